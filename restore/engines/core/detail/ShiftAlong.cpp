/*
 * Tells whether moving pixels by a shift keeps them on the local lines of the picture. Brightness
 * gradients about a point are summed into a tensor, readShift turns that into a coherence and an
 * angle off the lines, and shiftRunsAlong holds both against the caller's limits.
 */
#include "restore/engines/core/detail/ShiftAlong.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Orvex {
namespace DataStorage {

namespace {

// Sums of gradient products: opposite gradients, as on a thin line's two sides, add up instead of
// cancelling.
struct Tensor
{
    double xx = 0, xy = 0, yy = 0;
};

Tensor structureTensor(const std::uint8_t* image, const std::uint8_t* known, int w, int h, int x, int y, int r)
{
    const auto grey = [&](int u, int v) {
        const std::uint8_t* p = image + (std::size_t(v) * w + u) * 3;
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    const auto has = [&](int u, int v) { return known[std::size_t(v) * w + u] != 0; };
    Tensor j;
    for (int v = std::max(1, y - r); v <= std::min(h - 2, y + r); ++v)
        for (int u = std::max(1, x - r); u <= std::min(w - 2, x + r); ++u) {
            // One unknown pixel among the five would put a false edge into the sums.
            if (!has(u, v) || !has(u - 1, v) || !has(u + 1, v) || !has(u, v - 1) || !has(u, v + 1))
                continue;
            const double gx = grey(u + 1, v) - grey(u - 1, v), gy = grey(u, v + 1) - grey(u, v - 1);
            j.xx += gx * gx;
            j.xy += gx * gy;
            j.yy += gy * gy;
        }
    return j;
}

} // namespace

ShiftReading readShift(const std::uint8_t* image, const std::uint8_t* known, int w, int h, int x, int y, int r, int dx,
                       int dy)
{
    ShiftReading reading;
    if (dx == 0 && dy == 0)
        return reading;
    const Tensor j = structureTensor(image, known, w, h, x, y, r);
    const double trace = j.xx + j.yy, spread = std::sqrt((j.xx - j.yy) * (j.xx - j.yy) + 4 * j.xy * j.xy);
    if (trace <= 0)
        return reading;
    // From 0 (no main direction) to 1 (all gradients on one axis): xx = 90, yy = 10, xy = 0 gives
    // 0.8.
    reading.coherence = spread / trace;
    // The angle between the shift and the gradient's axis, folded to [0, 90] degrees: 90 along
    // the isophotes.
    const double gradient = 0.5 * std::atan2(2 * j.xy, j.xx - j.yy), shift = std::atan2(double(dy), double(dx));
    // Zero along the lines, 90 across: for a vertical edge the gradient is 0, so shift (0, 5)
    // gives 0 and (5, 0) gives 90.
    reading.offDegrees = std::fabs(std::fmod(std::fabs(shift - gradient), M_PI) - M_PI / 2) * 180.0 / M_PI;
    return reading;
}

bool shiftRunsAlong(const std::uint8_t* image, const std::uint8_t* known, int w, int h, int x, int y, int r, int dx,
                    int dy, double degrees, double coherence)
{
    const ShiftReading reading = readShift(image, known, w, h, x, y, r, dx, dy);
    return reading.coherence >= coherence && reading.offDegrees <= degrees;
}

} // namespace DataStorage
} // namespace Orvex
