#include "formats/framework/FormatEntry.h"
#include "formats/svg/FileFormatSVG.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

// The SVG save offers no choices: no save-options page.
FormatEntry SvgFormatEntry()
{
    return {FormatEntry::Svg, &NewFormat<FileFormatSVG>, SaveOptionsPage()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
