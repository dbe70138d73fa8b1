/*
 * Marks the centres whose whole square is free of marked cells, using a summed table so that the
 * cost per centre doesn't grow with the radius.
 */
#include "restore/engines/core/detail/ClearSquares.h"

#include <cstddef>

namespace Orvex {
namespace DataStorage {

std::vector<std::uint8_t> clearSquareCentres(int w, int h, const std::vector<std::uint8_t>& marks, int r)
{
    // The extra zero row and column spare the sums a special case at the top and left edges.
    const std::size_t tw = std::size_t(w) + 1;
    std::vector<int> table(tw * (std::size_t(h) + 1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            table[(y + 1) * tw + x + 1] = (marks[std::size_t(y) * w + x] != 0 ? 1 : 0) + table[y * tw + x + 1] +
                                          table[(y + 1) * tw + x] - table[y * tw + x];
    std::vector<std::uint8_t> clear(std::size_t(w) * h, 0);
    // Centres nearer than r to an edge keep their 0; a 3 x 3 field with r = 1 tests only (1, 1).
    for (int y = r; y + r < h; ++y)
        for (int x = r; x + r < w; ++x) {
            const std::size_t x0 = std::size_t(x - r), x1 = std::size_t(x + r + 1);
            const std::size_t y0 = std::size_t(y - r), y1 = std::size_t(y + r + 1);
            clear[std::size_t(y) * w + x] =
                table[y1 * tw + x1] - table[y0 * tw + x1] - table[y1 * tw + x0] + table[y0 * tw + x0] == 0;
        }
    return clear;
}

} // namespace DataStorage
} // namespace Orvex
