/*
 * Describes the ODI format to the framework, pairing its id with a factory for FileFormatODI and
 * the options page to show.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/odi/FileFormatODI.h"
#include "formats/png/FileSaveOptionsPNG.h"
#include "formats/png/SaveOptionsPNG.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry OdiFormatEntry()
{
    // The options and their page are PNG's, because the package's image is saved as a PNG entry.
    return {FormatEntry::Odi, &NewFormat<FileFormatODI>, SaveOptionsPageOf<SaveOptionsPNG, FileSaveOptionsPNG>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
