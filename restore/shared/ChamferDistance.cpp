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
    // stencil hands it those as the pass in order would, on the job pool.
    bandedNinePointSweep(w, h, [&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            at(x, y) = seeds[std::size_t(y) * w + x]
                           ? 0
                           : std::min({kChamferFar, at(x - 1, y) + kChamferStep, at(x, y - 1) + kChamferStep,
                                       at(x - 1, y - 1) + kDiagonal, at(x + 1, y - 1) + kDiagonal});
    });
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    // From the last cell back: row h - 1 - v, column w - 1 - u.
    bandedNinePointSweep(w, h, [&](int v, int u0, int u1) {
        const int y = h - 1 - v;
        for (int x = w - 1 - u0; x > w - 1 - u1; --x) {
            std::uint32_t& c = at(x, y);
            c = std::min({c, at(x + 1, y) + kChamferStep, at(x, y + 1) + kChamferStep, at(x + 1, y + 1) + kDiagonal,
                          at(x - 1, y + 1) + kDiagonal});
            out[std::size_t(y) * w + x] = c;
        }
    });
    return out;
}

} // namespace DataStorage
} // namespace Orvex
