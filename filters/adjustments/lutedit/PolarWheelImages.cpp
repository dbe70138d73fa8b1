// The two pictures behind the polar grid: the colour wheel of a model and the scatter of an
// image's colours on it. Both run on worker threads and stop between rows when cancelled.

#include "filters/adjustments/lutedit/PolarColorModel.h"

#include "foundation/ProgressData.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orvex::Document {

namespace {

// Without a progress object a render cannot be cancelled.
bool cancelled(const DataStorage::ProgressData* progress)
{
    return progress && progress->IsCanceled();
}

} // namespace

bool PolarColorModel::drawWheel(int index, int radius, int margin, float scale, QImage& out,
                                DataStorage::ProgressData* progress) const
{
    // The odd side of 2n + 1 puts the centre on a pixel: radius 350 and margin 10 give 721 x 721
    // with the centre at 360.
    const int n = radius + margin;
    out = QImage(2 * n + 1, 2 * n + 1, QImage::Format_RGB32);
    const double d = double(radius) * scale;
    for (int i = 0; i <= 2 * n; ++i) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(i));
        for (int j = 0; j <= 2 * n; ++j) {
            const double x = j - n, y = n - i;
            // Full saturation is reached d pixels from the centre; beyond that r stays 1, so the
            // margin and corners continue the rim's colours.
            const float r = float(std::min(std::sqrt(x * x + y * y) / d, 1.0));
            // HSV brightens towards the rim, so that its centre is not black.
            const float lightness = index == 1 ? 0.4f + 0.4f * r : index == 3 ? 0.6f : 0.4f;
            float rgb[3];
            polarToRgb(index, float(std::atan2(y, x)), r, lightness, rgb);
            int v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = std::clamp(int(std::floor(rgb[c] + 0.5f)), 0, 255);
            line[j] = qRgb(v[0], v[1], v[2]);
        }
        // On cancel out is left partly painted, so a caller must drop it when the result is false.
        if (cancelled(progress))
            return false;
    }
    return true;
}

bool PolarColorModel::drawScatter(int index, int radius, int margin, float scale, QImage& out, const QImage& source,
                                  DataStorage::ProgressData* progress) const
{
    const int D = 2 * (radius + margin);
    const double c = radius + margin + 0.5, e = double(radius) * scale;
    // The dot radius in pixels: 2.5 until e reaches 450, where it becomes 3.5.
    const double u = std::max(2.5, std::floor(e / 150) + 0.5), u2 = u * u;
    const int sw = source.width(), sh = source.height();
    // Bigger sources get fainter dots: 1024 x 1024 pixels give 4 / 2048, about 0.002. An empty
    // source gives 0 instead of dividing by zero.
    const double w = sw + sh > 0 ? 4.0 / (sw + sh) : 0;
    std::vector<float> acc(size_t(D + 1) * size_t(D + 1), 0.0f);
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < sh; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < sw; ++x) {
            const PolarPoint p = rgbToPolar(index, float(qRed(line[x])), float(qGreen(line[x])), float(qBlue(line[x])));
            const double X = c + p.radius * e * std::cos(p.angle), Y = c - p.radius * e * std::sin(p.angle);
            // The dot's box is clipped to the picture, so a colour that lands wholly outside adds
            // nothing and cannot write past acc.
            const int k1 = std::min(D, int(Y + u)), q1 = std::min(D, int(X + u));
            for (int k = std::max(0, int(Y - u)); k <= k1; ++k)
                for (int q = std::max(0, int(X - u)); q <= q1; ++q) {
                    const double d2 = (q + 0.5 - X) * (q + 0.5 - X) + (k + 0.5 - Y) * (k + 0.5 - Y);
                    if (d2 >= u2)
                        continue;
                    const double t = 1 - d2 / u2;
                    float& a = acc[size_t(k) * size_t(D + 1) + size_t(q)];
                    // A hit covers a share of what is still open, so overlapping dots approach 1
                    // without passing it while w is at most 1. With w = 0.01, two hits at a
                    // pixel's centre give 0.01 and then 0.0199.
                    a = float(a + t * t * w * (1 - a));
                }
        }
        if (cancelled(progress))
            return false;
    }
    out = QImage(D + 1, D + 1, QImage::Format_ARGB32);
    for (int k = 0; k <= D; ++k) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(k));
        // The density becomes the alpha of pure white, so the wheel shows through where no colour
        // fell.
        for (int q = 0; q <= D; ++q)
            line[q] = qRgba(255, 255, 255, std::clamp(int(255 * acc[size_t(k) * size_t(D + 1) + size_t(q)] + 0.5f), 0, 255));
    }
    return true;
}

} // namespace Orvex::Document
