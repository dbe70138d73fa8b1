/*
 * Passes the save settings on to the base and calls MakePage when withPage is set, as
 * CreateSaveOptionsPage does and CreateSaveOptions does not.
 */
#include "formats/hdr/FileSaveOptionsHDR.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FileSaveOptionsHDR::FileSaveOptionsHDR(FileFormatBase* format, int used, int lost, const QString& settingsGroup,
                                       bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup)
{
    if (withPage)
        MakePage();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
