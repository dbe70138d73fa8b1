#pragma once
// SaveOptionsHDR: the HDR options page: its title only, since the format has no choices. GUI thread.

#include "formats/framework/SaveOptionsBaseWidget.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsHDR;

class SaveOptionsHDR : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsHDR(FileSaveOptionsHDR* options);
    ~SaveOptionsHDR() override;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
