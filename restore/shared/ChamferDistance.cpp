#include "restore/shared/ChamferDistance.h"

#include "restore/shared/BandedSweep.h"

#include <algorithm>
#include <cstddef>

namespace Orvex {
namespace DataStorage {

std::vector<std::uint32_t> chamferDistances(const std::vector<std::uint8_t>& seeds, int w, int h, bool outsideIsSeed)
{
    if (w <= 0 || h <= 0)
        return {};
    constexpr std::uint32_t kDiagonal = 4;
    // One ring around the grid holds what lies beyond it, so that no step needs a bounds test.
    const int W = w + 2;
    std::vector<std::uint32_t> d(std::size_t(W) * std::size_t(h + 2), outsideIsSeed ? 0 : kChamferFar);
    auto at = [&](int x, int y) -> std::uint32_t& { return d[std::size_t(y + 1) * W + std::size_t(x + 1)]; };
    // Each pass reads the cells before a cell in its raster order (the row before it up to one
    // past its column, and the cells before it in its row): the banded sweep of a nine-point
    // stencil hands it those as the pass in order would, on the job pool. Within a span the
    // steps from the row before come first, over the whole span at once, then the steps along
    // the row: the minimum of the same five terms, with only the row's own chain in order.
    bandedNinePointSweep(w, h, [&](int y, int x0, int x1) {
        std::uint32_t* row = &at(0, y);
        const std::uint32_t* up = row - W;
        const std::uint8_t* seed = seeds.data() + std::size_t(y) * w;
        for (int x = x0; x < x1; ++x)
            row[x] = std::min(std::min(kChamferFar, up[x] + kChamferStep), std::min(up[x - 1], up[x + 1]) + kDiagonal);
        std::uint32_t left = row[x0 - 1];
        for (int x = x0; x < x1; ++x) {
            left = seed[x] ? 0 : std::min(row[x], left + kChamferStep);
            row[x] = left;
        }
    });
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    // From the last cell back: row h - 1 - v, columns w - 1 - u0 down to w - u1.
    bandedNinePointSweep(w, h, [&](int v, int u0, int u1) {
        const int y = h - 1 - v, first = w - u1, last = w - 1 - u0;
        std::uint32_t* row = &at(0, y);
        const std::uint32_t* down = row + W;
        for (int x = first; x <= last; ++x)
            row[x] = std::min(std::min(row[x], down[x] + kChamferStep), std::min(down[x - 1], down[x + 1]) + kDiagonal);
        std::uint32_t right = row[last + 1];
        std::uint32_t* o = out.data() + std::size_t(y) * w;
        for (int x = last; x >= first; --x) {
            right = std::min(row[x], right + kChamferStep);
            row[x] = right;
            o[x] = right;
        }
    });
    return out;
}

std::vector<int> chamferNearestSeeds(const std::vector<std::uint8_t>& seed, int w, int h)
{
    constexpr std::uint32_t kDiagonal = 4;
    // One ring around the grid that no seed reaches, so that no step needs a bounds test.
    const int W = w + 2;
    std::vector<std::uint32_t> dist(size_t(W) * size_t(h + 2), kChamferFar);
    std::vector<int> from(dist.size(), -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (seed[size_t(y) * size_t(w) + size_t(x)]) {
                const size_t g = size_t(y + 1) * size_t(W) + size_t(x + 1);
                dist[g] = 0;
                from[g] = y * w + x;
            }
    const auto relax = [&](size_t g, size_t n, std::uint32_t step) {
        if (dist[n] + step < dist[g]) {
            dist[g] = dist[n] + step;
            from[g] = from[n];
        }
    };
    const size_t up = size_t(W);
    for (int y = 1; y <= h; ++y)
        for (size_t g = size_t(y) * up + 1, end = g + size_t(w); g < end; ++g)
            if (dist[g]) {
                relax(g, g - 1, kChamferStep);
                relax(g, g - up - 1, kDiagonal);
                relax(g, g - up, kChamferStep);
                relax(g, g - up + 1, kDiagonal);
            }
    for (int y = h; y >= 1; --y)
        for (size_t g = size_t(y) * up + size_t(w), end = size_t(y) * up; g > end; --g)
            if (dist[g]) {
                relax(g, g + 1, kChamferStep);
                relax(g, g + up + 1, kDiagonal);
                relax(g, g + up, kChamferStep);
                relax(g, g + up - 1, kDiagonal);
            }
    std::vector<int> out(seed.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] = from[size_t(y + 1) * up + size_t(x + 1)];
    return out;
}

} // namespace DataStorage
} // namespace Orvex
