/*
 * Bundles what the program needs to offer HDR: the format id, a function for making FileFormatHDR,
 * and the pairing of options page with save options.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/hdr/FileFormatHDR.h"
#include "formats/hdr/FileSaveOptionsHDR.h"
#include "formats/hdr/SaveOptionsHDR.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry HdrFormatEntry()
{
    return {FormatEntry::Hdr, &NewFormat<FileFormatHDR>, SaveOptionsPageOf<SaveOptionsHDR, FileSaveOptionsHDR>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
