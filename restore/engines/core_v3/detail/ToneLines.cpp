#include "restore/engines/core_v3/detail/ToneLines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

struct RimBlock
{
    int x, y;
    double gx, gy; // the tensor's main axis: across the structure's edges
};

// A structure tensor: sums of the gradients' products.
struct Tensor
{
    double jxx = 0.0, jyy = 0.0, jxy = 0.0;
    void add(double gx, double gy)
    {
        jxx += gx * gx;
        jyy += gy * gy;
        jxy += gx * gy;
    }
    double spread() const { return std::sqrt((jxx - jyy) * (jxx - jyy) + 4.0 * jxy * jxy); }
    // (l1 - l2) / (l1 + l2), 0 without a gradient.
    double coherence() const { return jxx + jyy > 0.0 ? spread() / (jxx + jyy) : 0.0; }
    bool coherent() const { return jxx + jyy > 0.0 && spread() >= kLineCoherence * (jxx + jyy); }
    // The main axis, across the edges.
    void axis(double& gx, double& gy) const
    {
        const double angle = 0.5 * std::atan2(2.0 * jxy, jxx - jyy);
        gx = std::cos(angle);
        gy = std::sin(angle);
    }
};

// p / q to the nearest integer, halves away from zero; q > 0.
int divRound(int p, int q) { return p >= 0 ? (2 * p + q) / (2 * q) : -((-2 * p + q) / (2 * q)); }

double gap(const DataStorage::MembraneValues (&tone)[3], std::size_t a, const double (&b)[3])
{
    double sum = 0.0;
    for (int ch = 0; ch < 3; ++ch) {
        const double d = double(tone[ch].data()[a]) - b[ch];
        sum += d * d;
    }
    return sum;
}

} // namespace

void continueToneLines(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, std::uint8_t knownMarker,
                       int width, int height, int block, const std::vector<std::uint8_t>& known,
                       int across, int down, DataStorage::MembraneValues (&tone)[3], std::vector<std::uint8_t>& onLine)
{
    auto knownBlock = [&](int bx, int by) { return known[std::size_t(by) * std::size_t(across) + std::size_t(bx)] != 0; };
    auto knownAt = [&](int x, int y) { return mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] == knownMarker; };
    auto luma = [&](int x, int y) {
        const std::uint32_t p = pixels[std::size_t(y) * std::size_t(pixelStride) + std::size_t(x)];
        return int(p & 255) + int((p >> 8) & 255) + int((p >> 16) & 255);
    };

    // Rim blocks whose 3 x 3 blocks of known pixels show one coherent orientation.
    std::vector<RimBlock> rim;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            if (!knownBlock(bx, by))
                continue;
            const bool beside = (bx > 0 && !knownBlock(bx - 1, by)) || (bx + 1 < across && !knownBlock(bx + 1, by))
                                || (by > 0 && !knownBlock(bx, by - 1)) || (by + 1 < down && !knownBlock(bx, by + 1));
            if (!beside)
                continue;
            Tensor plain, sobel;
            const int x0 = std::max((bx - 1) * block, 1), x1 = std::min((bx + 2) * block, width - 1);
            const int y0 = std::max((by - 1) * block, 1), y1 = std::min((by + 2) * block, height - 1);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    if (!knownAt(x, y) || !knownAt(x - 1, y) || !knownAt(x + 1, y) || !knownAt(x, y - 1)
                        || !knownAt(x, y + 1))
                        continue;
                    plain.add(double(luma(x + 1, y) - luma(x - 1, y)), double(luma(x, y + 1) - luma(x, y - 1)));
                    if (!knownAt(x - 1, y - 1) || !knownAt(x + 1, y - 1) || !knownAt(x - 1, y + 1)
                        || !knownAt(x + 1, y + 1))
                        continue;
                    sobel.add(double(luma(x + 1, y - 1) + 2 * luma(x + 1, y) + luma(x + 1, y + 1) - luma(x - 1, y - 1)
                                     - 2 * luma(x - 1, y) - luma(x - 1, y + 1)),
                              double(luma(x - 1, y + 1) + 2 * luma(x, y + 1) + luma(x + 1, y + 1) - luma(x - 1, y - 1)
                                     - 2 * luma(x, y - 1) - luma(x + 1, y - 1)));
                }
            // A hard edge at a slant steps a pixel at a time and central differences point each
            // step along a row or a column: a stem at 15-20 degrees reads 0.6-0.7, its Sobel
            // gradients 0.85-0.92. On soft grain (clouds, foliage) Sobel gains under 0.1 and would
            // start lines across every stroke there, so only a large gain takes its reading.
            const Tensor* reading = &plain;
            if (!plain.coherent()) {
                if (!sobel.coherent() || sobel.coherence() - plain.coherence() < kLineStepGain)
                    continue;
                reading = &sobel;
            }
            double gx = 0.0, gy = 0.0;
            reading->axis(gx, gy);
            rim.push_back({bx, by, gx, gy});
        }

    const std::size_t cells = std::size_t(across) * std::size_t(down);
    std::vector<double> sums(cells * 3, 0.0);
    std::vector<std::uint32_t> runs(cells, 0);
    std::vector<std::size_t> path;
    for (std::size_t i = 0; i < rim.size(); ++i)
        for (std::size_t j = i + 1; j < rim.size(); ++j) {
            const RimBlock& a = rim[i];
            const RimBlock& b = rim[j];
            const int dx = b.x - a.x, dy = b.y - a.y;
            const int n = std::max(std::abs(dx), std::abs(dy));
            if (n < 3)
                continue;
            const double length = std::sqrt(double(dx * dx + dy * dy));
            const double ux = dx / length, uy = dy / length;
            if (std::abs(ux * a.gx + uy * a.gy) > kLineAngleSine || std::abs(ux * b.gx + uy * b.gy) > kLineAngleSine)
                continue;
            path.clear();
            bool through = true;
            for (int k = 1; k < n && through; ++k) {
                const int x = a.x + divRound(k * dx, n), y = a.y + divRound(k * dy, n);
                through = !knownBlock(x, y);
                path.push_back(std::size_t(y) * std::size_t(across) + std::size_t(x));
            }
            if (!through)
                continue;
            const std::size_t ca = std::size_t(a.y) * std::size_t(across) + std::size_t(a.x);
            const std::size_t cb = std::size_t(b.y) * std::size_t(across) + std::size_t(b.x);
            double ends[3], half[3];
            for (int ch = 0; ch < 3; ++ch) {
                ends[ch] = double(tone[ch].data()[cb]);
                const double from = double(tone[ch].data()[ca]);
                half[ch] = from + (ends[ch] - from) * double(n / 2) / double(n);
            }
            const double contrast = gap(tone, path[std::size_t(n / 2 - 1)], half);
            if (contrast < kLineContrast || gap(tone, ca, ends) > kLineShare * contrast)
                continue;
            for (int k = 1; k < n; ++k) {
                const std::size_t c = path[std::size_t(k - 1)];
                ++runs[c];
                for (int ch = 0; ch < 3; ++ch) {
                    const double from = double(tone[ch].data()[ca]);
                    sums[c * 3 + std::size_t(ch)] += from + (double(tone[ch].data()[cb]) - from) * double(k) / double(n);
                }
            }
        }
    onLine.assign(cells, 0);
    for (std::size_t c = 0; c < cells; ++c) {
        if (!runs[c])
            continue;
        onLine[c] = 1;
        for (int ch = 0; ch < 3; ++ch)
            tone[ch].data()[c] = float(sums[c * 3 + std::size_t(ch)] / double(runs[c]));
    }
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
