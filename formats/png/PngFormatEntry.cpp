/*
 * Ties PNG's format class and its save-options page to the Raster kind in a single FormatEntry, so
 * the framework reaches both through PngFormatEntry.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/png/FileFormatPNG.h"
#include "formats/png/FileSaveOptionsPNG.h"
#include "formats/png/SaveOptionsPNG.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry PngFormatEntry()
{
    return {FormatEntry::Raster, &NewFormat<FileFormatPNG>, SaveOptionsPageOf<SaveOptionsPNG, FileSaveOptionsPNG>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
