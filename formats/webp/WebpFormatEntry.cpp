/*
 * Describes WebP to the format framework as a raster format, with the function that creates its
 * format object and the options page for saving.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/webp/FileFormatWebp.h"
#include "formats/webp/FileSaveOptionsWebp.h"
#include "formats/webp/SaveOptionsWebp.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry WebpFormatEntry()
{
    return {FormatEntry::Raster, &NewFormat<FileFormatWebp>, SaveOptionsPageOf<SaveOptionsWebp, FileSaveOptionsWebp>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
