#include "formats/framework/FormatEntry.h"
#include "formats/tiff/FileFormatTIFF.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

// No options page yet: a TIFF save takes the options as they stand.
FormatEntry TiffFormatEntry()
{
    return {FormatEntry::Raster, &NewFormat<FileFormatTIFF>, SaveOptionsPage()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
