#pragma once
// Hald images of a 3D LUT: for a level L (2..16) the cube has n = L * L nodes per axis and the
// image is L^3 x L^3 opaque RGB pixels; pixel p = r + g n + b n^2 (node indices of red, green and
// blue) lies at column p mod L^3, row p div L^3 and holds the LUT's output at that node, each
// value clamped to 0..1 and scaled to 0..255 rounded. A table without a grid gives the identity
// image. What the LUT editor's "Write to file" writes; other programs apply such images.

#include "filters/adjustments/lut/LutTable.h"

#include <QImage>
#include <QString>

namespace Orvex::Document {

// The image, or a null one with the reason ("Error: cube size is not the square of
// hald-level") when the table's grid is not level x level nodes per axis.
QImage haldImageOf(const cLUT_1D3_3D* table, int level, QString* error);
// Writes it as a PNG through a temporary that replaces the file only when complete.
bool writeHaldImage(const QString& path, const QImage& image, QString* error);

} // namespace Orvex::Document
