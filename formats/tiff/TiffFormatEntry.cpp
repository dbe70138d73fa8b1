/*
 * Builds the TIFF entry from its Raster kind, a pointer to the NewFormat function for
 * FileFormatTIFF, and the options page made from two TIFF option types.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/tiff/FileFormatTIFF.h"
#include "formats/tiff/FileSaveOptionsTIFF.h"
#include "formats/tiff/SaveOptionsTIFF.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry TiffFormatEntry()
{
    return {FormatEntry::Raster, &NewFormat<FileFormatTIFF>, SaveOptionsPageOf<SaveOptionsTIFF, FileSaveOptionsTIFF>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
