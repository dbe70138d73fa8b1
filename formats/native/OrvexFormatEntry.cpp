/*
 * Describes the native format to the framework: its kind, the function that makes a
 * FileFormatOrvex, and the page that edits its save options.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/native/FileFormatOrvex.h"
#include "formats/native/FileSaveOptionsOrvex.h"
#include "formats/native/SaveOptionsOrvex.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry OrvexFormatEntry()
{
    return {FormatEntry::Native, &NewFormat<FileFormatOrvex>, SaveOptionsPageOf<SaveOptionsOrvex, FileSaveOptionsOrvex>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
