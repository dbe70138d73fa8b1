#pragma once
// SaveOptionsPDF: the PDF options page: its title only, since the format has no choices. GUI thread.

#include "formats/framework/SaveOptionsBaseWidget.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsPDF;

class SaveOptionsPDF : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsPDF(FileSaveOptionsPDF* options);
    ~SaveOptionsPDF() override;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
