/*
 * Ties the BMP reader and writer to its options page in one raster entry, through a factory for
 * FileFormatBMP and a page-options pairing.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/bmp/FileFormatBMP.h"
#include "formats/bmp/FileSaveOptionsBMP.h"
#include "formats/bmp/SaveOptionsBMP.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry BmpFormatEntry()
{
    return {FormatEntry::Raster, &NewFormat<FileFormatBMP>, SaveOptionsPageOf<SaveOptionsBMP, FileSaveOptionsBMP>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
