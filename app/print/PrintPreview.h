#pragma once
// The paper preview: the sheet (or every sheet of a poster, side by side) as white paper with the
// document drawn where and as large as it will print, its frames and background, the printable
// area outlined or the sheet grid drawn. Rendered at pixelsPerInch; a preview too large for that
// resolution is drawn at a lower one (previewScale says which).

#include "algorithms/pyramid/DataPyramid.h"
#include "app/print/PrintParams.h"

#include <QImage>

namespace Orvex::PrintPreview {

// The longest side of the preview image in pixels.
constexpr int kMaxPreviewSide = 4096;

// The resolution the preview is drawn at: pixelsPerInch, lowered so that the paper fits.
double previewResolution(const tPrintParams& p, double pixelsPerInch);
// A 32-bit image with alpha as an 8-bit blue, green, red and alpha pyramid without profile.
DataStorage::DataPyramid pyramidFromImage(const QImage& image);
// The preview; a null image when the sheet has no size.
QImage renderPreview(const tPrintParams& p, const QImage& document, double pixelsPerInch);

} // namespace Orvex::PrintPreview
