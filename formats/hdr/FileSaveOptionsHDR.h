#pragma once
// FileSaveOptionsHDR: an HDR save has no choices of its own; the base holds what it needs.

#include "formats/framework/FileSaveOptionsBase.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsHDR : public FileSaveOptionsBase
{
public:
    FileSaveOptionsHDR(FileFormatBase* format, int used, int lost, const QString& settingsGroup, bool withPage);
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
