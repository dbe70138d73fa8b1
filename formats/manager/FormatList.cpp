// The formats the manager knows, one line each, in the order in which files are tried within
// their group; the groups themselves follow the manager's switches.
#include "formats/manager/FileFormatManager.h"

#include "formats/bmp/FileFormatBMP.h"
#include "formats/jpeg/FileFormatJpeg.h"
#include "formats/native/FileFormatOrvex.h"
#include "formats/png/FileFormatPNG.h"
#include "formats/tiff/FileFormatTIFF.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Detail {

const std::vector<FormatEntry>& RegisteredFormats()
{
    static const std::vector<FormatEntry> formats = {
        {FormatEntry::Raster, []() -> FileFormatBase* { return new FileFormatPNG(); }},
        {FormatEntry::Raster, []() -> FileFormatBase* { return new FileFormatBMP(); }},
        {FormatEntry::Raster, []() -> FileFormatBase* { return new FileFormatJpeg(); }},
        {FormatEntry::Raster, []() -> FileFormatBase* { return new FileFormatTIFF(); }},
        {FormatEntry::Native, []() -> FileFormatBase* { return new FileFormatOrvex(); }},
    };
    return formats;
}

}  // namespace Detail
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
