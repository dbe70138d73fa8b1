/*
 * Turns a table's 3D grid into a square 8-bit image, with red made the fastest axis instead of the
 * slowest, and writes a finished image as a PNG. haldImageOf checks the level against the grid
 * before it allocates the image. Failures show in the return value, and in error when one is
 * given.
 */
#include "filters/adjustments/lut/LutHald.h"

#include "foundation/AtomicFileWriter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

int toByte(float v)
{
    // NaN has to be caught first: clamp would hand it on, and lround has no defined result for it.
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return int(std::lround(double(c) * 255.0));
}

} // namespace

QImage haldImageOf(const cLUT_1D3_3D* table, int level, QString* error)
{
    const bool grid = table && table->grid.axes() == 3 && table->grid.geometry().channels == 3;
    const int n = level * level;
    if (level < 2 || level > 16 || (grid && table->grid.geometry().size != n)) {
        if (error)
            *error = QCoreApplication::translate("Adjustment_LUT3D", "Error: cube size is not the square of hald-level");
        return {};
    }
    // The n^3 nodes fill the side^2 pixels exactly: level 2 gives 4 nodes per axis, 64 nodes and
    // an 8 x 8 image.
    const int side = level * level * level;
    QImage image(side, side, QImage::Format_RGB32);
    const std::vector<float>* values = grid ? &table->grid.values() : nullptr;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const int p = r + g * n + b * n * n;
                QRgb px;
                if (values) {
                    // red is the slowest axis of the grid, blue the fastest
                    const size_t at = size_t((r * n + g) * n + b) * 3;
                    px = qRgb(toByte((*values)[at]), toByte((*values)[at + 1]), toByte((*values)[at + 2]));
                } else {
                    // With n = 4, node 1 gives (255 + 2) / 3 = 85 and node 3 gives 767 / 3 = 255.
                    auto identity = [n](int t) { return (t * 255 + n / 2) / (n - 1); };
                    px = qRgb(identity(r), identity(g), identity(b));
                }
                image.setPixel(p % side, p / side, px);
            }
    return image;
}

bool writeHaldImage(const QString& path, const QImage& image, QString* error)
{
    AtomicFileWriter writer(path);
    QFile* file = writer.prepare() ? writer.file() : nullptr;
    if (!file || !image.save(file, "PNG") || !writer.commit()) {
        if (error)
            *error = writer.errorString().isEmpty() ? QStringLiteral("can't write %1").arg(path) : writer.errorString();
        return false;
    }
    return true;
}

} // namespace Orvex::Document
