/*
 * Ties the JPEG classes together as one raster entry for the framework: the function that makes
 * the format, and the options page with its options class.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/jpeg/FileFormatJpeg.h"
#include "formats/jpeg/FileSaveOptionsJpeg.h"
#include "formats/jpeg/SaveOptionsJpeg.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry JpegFormatEntry()
{
    return {FormatEntry::Raster, &NewFormat<FileFormatJpeg>, SaveOptionsPageOf<SaveOptionsJpeg, FileSaveOptionsJpeg>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
