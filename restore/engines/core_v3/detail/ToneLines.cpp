#include "restore/engines/core_v3/detail/ToneLines.h"

#include "restore/engines/core_v3/detail/BandProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

struct RimBlock
{
    int x, y;
    double gx, gy; // the tensor's main axis: across the structure's edges
    bool coarse;   // read at the coarse scale only: its runs must show one band at both ends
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

// Central differences and Sobel gradients of the known pixels over the 3 x 3 blocks around a
// rim block.
void fineTensors(const LumaPlane& plane, int bx, int by, int block, Tensor& plain, Tensor& sobel)
{
    const Window w(plane, bx, by, block, 1);
    auto luma = [&](int x, int y) { return plane.luma(x, y); };
    for (int y = std::max(w.y0, 1); y < std::min(w.y1, plane.height - 1); ++y)
        for (int x = std::max(w.x0, 1); x < std::min(w.x1, plane.width - 1); ++x) {
            if (!plane.known(x, y) || !plane.known(x - 1, y) || !plane.known(x + 1, y) || !plane.known(x, y - 1)
                || !plane.known(x, y + 1))
                continue;
            plain.add(double(luma(x + 1, y) - luma(x - 1, y)), double(luma(x, y + 1) - luma(x, y - 1)));
            if (!plane.known(x - 1, y - 1) || !plane.known(x + 1, y - 1) || !plane.known(x - 1, y + 1)
                || !plane.known(x + 1, y + 1))
                continue;
            sobel.add(double(luma(x + 1, y - 1) + 2 * luma(x + 1, y) + luma(x + 1, y + 1) - luma(x - 1, y - 1)
                             - 2 * luma(x - 1, y) - luma(x - 1, y + 1)),
                      double(luma(x - 1, y + 1) + 2 * luma(x, y + 1) + luma(x + 1, y + 1) - luma(x - 1, y - 1)
                             - 2 * luma(x, y - 1) - luma(x + 1, y - 1)));
        }
}

// Sobel gradients of the luma smoothed by a Gaussian (kCoarseSigma) over the blocks within
// kCoarseReach of a rim block, where the whole kernel lies on known pixels.
Tensor coarseTensor(const LumaPlane& plane, int bx, int by, int block)
{
    constexpr int r = kCoarseRadius;
    double weights[2 * r + 1];
    double total = 0.0;
    for (int k = -r; k <= r; ++k)
        total += weights[k + r] = std::exp(-double(k * k) / (2.0 * kCoarseSigma * kCoarseSigma));
    for (double& wk : weights)
        wk /= total;

    const Window w(plane, bx, by, block, kCoarseReach);
    // The patch holds the window and the kernel's and Sobel's reach around it; NaN: not all known.
    const int px0 = std::max(w.x0 - r - 1, 0), py0 = std::max(w.y0 - r - 1, 0);
    const int px1 = std::min(w.x1 + r + 1, plane.width), py1 = std::min(w.y1 + r + 1, plane.height);
    const int pw = px1 - px0, ph = py1 - py0;
    const double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> across(std::size_t(pw) * std::size_t(ph), none), smooth(across.size(), none);
    auto at = [pw](int x, int y) { return std::size_t(y) * std::size_t(pw) + std::size_t(x); };
    for (int y = 0; y < ph; ++y)
        for (int x = r; x + r < pw; ++x) {
            double sum = 0.0;
            bool whole = true;
            for (int k = -r; k <= r && whole; ++k) {
                whole = plane.known(px0 + x + k, py0 + y);
                sum += whole ? weights[k + r] * plane.luma(px0 + x + k, py0 + y) : 0.0;
            }
            if (whole)
                across[at(x, y)] = sum;
        }
    for (int y = r; y + r < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            double sum = 0.0;
            for (int k = -r; k <= r; ++k)
                sum += weights[k + r] * across[at(x, y + k)];
            smooth[at(x, y)] = sum; // NaN where any tap is
        }
    Tensor t;
    for (int y = std::max(w.y0, py0 + 1); y < std::min(w.y1, py1 - 1); ++y)
        for (int x = std::max(w.x0, px0 + 1); x < std::min(w.x1, px1 - 1); ++x) {
            auto v = [&](int dx, int dy) { return smooth[at(x - px0 + dx, y - py0 + dy)]; };
            const double gx = v(1, -1) + 2.0 * v(1, 0) + v(1, 1) - v(-1, -1) - 2.0 * v(-1, 0) - v(-1, 1);
            const double gy = v(-1, 1) + 2.0 * v(0, 1) + v(1, 1) - v(-1, -1) - 2.0 * v(0, -1) - v(1, -1);
            if (!std::isnan(gx) && !std::isnan(gy))
                t.add(gx, gy);
        }
    return t;
}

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
    const LumaPlane plane{pixels, pixelStride, mask, knownMarker, width, height};

    // Rim blocks whose known pixels around show one coherent orientation.
    std::vector<RimBlock> rim;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            if (!knownBlock(bx, by))
                continue;
            const bool beside = (bx > 0 && !knownBlock(bx - 1, by)) || (bx + 1 < across && !knownBlock(bx + 1, by))
                                || (by > 0 && !knownBlock(bx, by - 1)) || (by + 1 < down && !knownBlock(bx, by + 1));
            if (!beside)
                continue;
            Tensor plain, sobel, coarse;
            fineTensors(plane, bx, by, block, plain, sobel);
            // A hard edge at a slant steps a pixel at a time and central differences point each
            // step along a row or a column: a stem at 15-20 degrees reads 0.6-0.7, its Sobel
            // gradients 0.85-0.92. On soft grain (clouds, foliage) Sobel gains under 0.1 and would
            // start lines across every stroke there, so only a large gain takes its reading.
            // A soft edge under grain reads 0.6-0.85 either way, its smoothed gradients over a
            // wider window 0.9 and more; grain smoothed may line up as well, so those readings
            // start only the runs whose two ends show one band across them (sameBand()).
            const Tensor* reading = &plain;
            bool soft = false;
            if (!plain.coherent()) {
                if (sobel.coherent() && sobel.coherence() - plain.coherence() >= kLineStepGain) {
                    reading = &sobel;
                } else {
                    coarse = coarseTensor(plane, bx, by, block);
                    if (!coarse.coherent())
                        continue;
                    reading = &coarse;
                    soft = true;
                }
            }
            double gx = 0.0, gy = 0.0;
            reading->axis(gx, gy);
            rim.push_back({bx, by, gx, gy, soft});
        }

    const std::size_t cells = std::size_t(across) * std::size_t(down);
    std::vector<double> levelSums(cells * 3, 0.0), slantSums(cells * 3, 0.0);
    std::vector<std::uint32_t> levelRuns(cells, 0), slantRuns(cells, 0);
    std::vector<std::size_t> path;
    Profile profiles[2];
    double centres[2];
    onLine.assign(cells, 0);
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
            // A long run within the angle can still end a band or two further across the
            // structure than it began: its middle blends stacked bands (kLineAcross).
            const bool level =
                std::abs(dx * a.gx + dy * a.gy) < kLineAcross && std::abs(dx * b.gx + dy * b.gy) < kLineAcross;
            std::vector<double>& sums = level ? levelSums : slantSums;
            std::vector<std::uint32_t>& runs = level ? levelRuns : slantRuns;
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
            if (contrast < kLineContrast)
                continue;
            if (a.coarse || b.coarse) {
                if (!sameBand(plane, a.x, a.y, b.x, b.y, block, ux, uy, profiles, centres))
                    continue;
                layProfile(profiles, centres, a.x, a.y, b.x, b.y, block, known, across, down, sums, runs);
            } else {
                if (gap(tone, ca, ends) > kLineShare * contrast)
                    continue;
                for (int k = 1; k < n; ++k) {
                    const std::size_t c = path[std::size_t(k - 1)];
                    ++runs[c];
                    for (int ch = 0; ch < 3; ++ch) {
                        const double from = double(tone[ch].data()[ca]);
                        sums[c * 3 + std::size_t(ch)] +=
                            from + (double(tone[ch].data()[cb]) - from) * double(k) / double(n);
                    }
                }
            }
            for (const std::size_t c : path)
                onLine[c] = 1;
        }
    for (std::size_t c = 0; c < cells; ++c) {
        const bool level = levelRuns[c] != 0;
        const std::uint32_t runs = level ? levelRuns[c] : slantRuns[c];
        if (!runs)
            continue;
        const std::vector<double>& sums = level ? levelSums : slantSums;
        for (int ch = 0; ch < 3; ++ch)
            tone[ch].data()[c] = float(sums[c * 3 + std::size_t(ch)] / double(runs));
    }
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
