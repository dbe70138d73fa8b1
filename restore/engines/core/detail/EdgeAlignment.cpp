/*
 * Walks a strip of cells along a line, sums the squared luminance gradients there, both whole and
 * projected on the line's normal, and returns the ratio of the two sums.
 */
#include "restore/engines/core/detail/EdgeAlignment.h"

#include <cmath>

namespace Orvex {
namespace DataStorage {

double edgeAlignment(int w, int h, const std::vector<float>& lum, const std::vector<std::uint8_t>& marks,
                     std::uint8_t hole, std::uint8_t blind, double x, double y, double dx, double dy, int from, int to,
                     int half)
{
    const auto usable = [&](int u, int v) {
        if (u < 0 || v < 0 || u >= w || v >= h)
            return false;
        const std::uint8_t m = marks[std::size_t(v) * w + u];
        return m != hole && m != blind;
    };
    const auto at = [&](int u, int v) { return double(lum[std::size_t(v) * w + u]); };
    double across = 0, all = 0;
    for (int t = from; t <= to; ++t)
        for (int k = -half; k <= half; ++k) {
            const int u = int(std::lround(x + t * dx - k * dy)), v = int(std::lround(y + t * dy + k * dx));
            // The central differences below read all four neighbours, so each must be inside the
            // field and unmarked; border cells drop out here too.
            if (!usable(u, v) || !usable(u - 1, v) || !usable(u + 1, v) || !usable(u, v - 1) || !usable(u, v + 1))
                continue;
            const double gx = at(u + 1, v) - at(u - 1, v), gy = at(u, v + 1) - at(u, v - 1);
            // The line's normal is (-dy, dx): an edge along the line has its gradient there.
            const double n = -gx * dy + gy * dx;
            across += n * n;
            all += gx * gx + gy * gy;
        }
    // For a line along x, a single gradient of (3, 4) gives 16 / 25 = 0.64; the test also avoids
    // dividing by zero.
    return all > 0 ? across / all : -1.0;
}

} // namespace DataStorage
} // namespace Orvex
