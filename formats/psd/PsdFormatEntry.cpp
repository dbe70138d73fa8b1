#include "formats/framework/FormatEntry.h"
#include "formats/psd/FileFormatPSB.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry PsdFormatEntry()
{
    return {FormatEntry::Psd, &NewFormat<FileFormatPSD>, SaveOptionsPage()};
}

FormatEntry PsbFormatEntry()
{
    return {FormatEntry::Psd, &NewFormat<FileFormatPSB>, SaveOptionsPage()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
