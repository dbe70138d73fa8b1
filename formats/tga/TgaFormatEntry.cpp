/*
 * Describes TGA to the format framework as a raster format, pairing the address of a factory
 * function, so no FileFormatTGA is constructed here, with its save options page.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/tga/FileFormatTGA.h"
#include "formats/tga/FileSaveOptionsTGA.h"
#include "formats/tga/SaveOptionsTGA.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry TgaFormatEntry()
{
    return {FormatEntry::Raster, &NewFormat<FileFormatTGA>, SaveOptionsPageOf<SaveOptionsTGA, FileSaveOptionsTGA>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
