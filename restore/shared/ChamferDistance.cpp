#include "restore/shared/ChamferDistance.h"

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
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            at(x, y) = seeds[std::size_t(y) * w + x]
                           ? 0
                           : std::min({kChamferFar, at(x - 1, y) + kChamferStep, at(x, y - 1) + kChamferStep,
                                       at(x - 1, y - 1) + kDiagonal, at(x + 1, y - 1) + kDiagonal});
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            std::uint32_t& v = at(x, y);
            v = std::min({v, at(x + 1, y) + kChamferStep, at(x, y + 1) + kChamferStep, at(x + 1, y + 1) + kDiagonal,
                          at(x - 1, y + 1) + kDiagonal});
            out[std::size_t(y) * w + x] = v;
        }
    return out;
}

} // namespace DataStorage
} // namespace Orvex
