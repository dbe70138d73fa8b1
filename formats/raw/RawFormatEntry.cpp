#include "formats/framework/FormatEntry.h"
#include "formats/raw/FileFormatLibRaw.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry RawFormatEntry()
{
    return {FormatEntry::Raw, &NewFormat<FileFormatLibRaw>, SaveOptionsPage()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
