// The formats the manager knows, one line each, in the order in which files are tried within
// their group; the groups themselves follow the manager's switches.
//
// Adding a format (TIFF, PSD, SVG, RAW, ...) is a folder and two lines:
//  - formats/<folder>/ holds the format: FileFormat<Name> (a FileFormatBase), its save options
//    FileSaveOptions<Name> (a FileSaveOptionsBase whose constructor ends with MakePage() when a
//    page is asked for), its options page SaveOptions<Name> (a SaveOptionsBaseWidget), the
//    entry function <Name>FormatEntry.cpp (FormatEntry <Name>FormatEntry(): group, factory,
//    page; see PngFormatEntry.cpp) and a CMakeLists.txt of one call:
//        orvex_add_format(<folder> UI SaveOptions<Name>.h SaveOptions<Name>.cpp <Name>FormatEntry.cpp
//                         DEPS <libraries the core needs>)
//    giving the core orvex_format_<folder> (no widgets) and orvex_format_<folder>_ui. Headers
//    no other folder includes go into formats/<folder>/detail/.
//  - the folder on the list in formats/CMakeLists.txt;
//  - its line X(<Name>FormatEntry) \ in the list below, in its place.
// Its tests go into tests/formats/<folder>/ (test_*.cpp, each a binary; other files are their
// helpers) and are picked up as they are.
#include "formats/manager/FileFormatManager.h"

#include "formats/framework/FormatEntry.h"

#define ORVEX_FORMAT_LIST(X) \
    X(PngFormatEntry)        \
    X(BmpFormatEntry)        \
    X(JpegFormatEntry)       \
    X(TiffFormatEntry)       \
    X(WebpFormatEntry)       \
    X(TgaFormatEntry)        \
    X(RawFormatEntry)        \
    X(HdrFormatEntry)        \
    X(OdiFormatEntry)        \
    X(PdfFormatEntry)        \
    X(OrvexFormatEntry)      \
    X(PsdFormatEntry)        \
    X(PsbFormatEntry)        \
    X(SvgFormatEntry)        \
    /* every line above ends in a backslash */

namespace Orvex {
namespace Document {
namespace FileFormat {

#define ORVEX_DECLARE_ENTRY(entry) FormatEntry entry();
ORVEX_FORMAT_LIST(ORVEX_DECLARE_ENTRY)

namespace Detail {

const std::vector<FormatEntry>& RegisteredFormats()
{
#define ORVEX_CALL_ENTRY(entry) entry(),
    static const std::vector<FormatEntry> formats = {ORVEX_FORMAT_LIST(ORVEX_CALL_ENTRY)};
    return formats;
}

}  // namespace Detail
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
