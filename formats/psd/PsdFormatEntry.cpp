/*
 * Each function returns an entry by value that joins a factory for its own format class to a save
 * options page; both pages are built from the same SaveOptionsPSD and FileSaveOptionsPSD pair.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/psd/FileFormatPSB.h"
#include "formats/psd/FileSaveOptionsPSD.h"
#include "formats/psd/SaveOptionsPSD.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry PsdFormatEntry()
{
    return {FormatEntry::Psd, &NewFormat<FileFormatPSD>, SaveOptionsPageOf<SaveOptionsPSD, FileSaveOptionsPSD>()};
}

FormatEntry PsbFormatEntry()
{
    return {FormatEntry::Psd, &NewFormat<FileFormatPSB>, SaveOptionsPageOf<SaveOptionsPSD, FileSaveOptionsPSD>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
