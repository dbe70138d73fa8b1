#pragma once
// Printing tests: documents as pyramids, PDF printers of a known sheet, and the printed PDF
// rendered back by pdftoppm.

#include "algorithms/pyramid/DataPyramid.h"
#include "app/print/PrintParams.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

class QPrinter;

namespace OrvexTest {

// 8 x 10 in paper at 100 dpi, half-inch margins, a 2 x 1 in image in the centre.
Orvex::tPrintParams centredSheet();
// An RGB 8-bit document of the size in one colour.
Orvex::DataStorage::DataPyramid solidDocument(int width, int height, const QColor& color);
// A PDF printer at 300 dpi on a sheet of the size in inches with the margins in inches.
std::unique_ptr<QPrinter> pdfPrinter(const QString& file, double widthIn, double heightIn, double marginIn);
// Page `page` (1-based) of the PDF rendered at 300 dpi; null when pdftoppm fails.
QImage renderPdfPage(const QString& pdf, int page);
// The page count that pdfinfo reports; -1 on failure.
int pdfPageCount(const QString& pdf);
// Bounding box of the pixels that are not white (each channel below 250).
QRect inkBounds(const QImage& image);

} // namespace OrvexTest
