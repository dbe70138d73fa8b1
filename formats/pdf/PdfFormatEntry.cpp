/*
 * Describes the PDF format to the framework, pairing its id with a factory for FileFormatPDF and
 * the page that edits FileSaveOptionsPDF.
 */
#include "formats/framework/FormatEntry.h"
#include "formats/framework/SaveOptionsBaseWidget.h"
#include "formats/pdf/FileFormatPDF.h"
#include "formats/pdf/FileSaveOptionsPDF.h"
#include "formats/pdf/SaveOptionsPDF.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FormatEntry PdfFormatEntry()
{
    return {FormatEntry::Pdf, &NewFormat<FileFormatPDF>, SaveOptionsPageOf<SaveOptionsPDF, FileSaveOptionsPDF>()};
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
