/*
 * Derives the widths, weights and tile margins of the repeated box blur from sigma, and shrinks
 * runs of set flags in a byte row.
 */
#include "algorithms/blur/BoxBlurParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {
namespace DataStorage {

BoxParams gaussBoxSizes(float sigma, int n)
{
    BoxParams p;
    n = n > 0 ? n : 1;
    if (!std::isfinite(sigma))
        sigma = 0.0f;
    double b = 12.0 * double(sigma) * double(sigma) / n + 1.0;  // squared ideal box width
    // Far beyond any channel side; keeps the integer arithmetic below in range.
    int d = int(std::fmin(std::sqrt(b), double(1 << 24)));
    // An even d puts the odd widths e and f around the ideal one. Sigma 2 with n 3 gives b 17 and
    // d 4, so e is 3, f is 5 and g is 0.5; innerOnly is then 1/6 and outer 0.1, and the taps sum
    // to 1.
    if (d & 1)
        ++d;
    const double e = d - 1, f = d + 1;
    b = std::fmin(std::fmax(b, e * e), f * f);  // only a clamped width needs it
    const double g = (f * f - b) / (f * f - e * e);
    p.radius = d / 2;
    p.passes = n;
    p.innerOnly = float(g / e);
    p.outer = float((1.0 - g) / f);
    p.inner = p.innerOnly + p.outer;
    p.onePassMargin = d / 128 + 1;
    p.allPassesMargin = int(std::min<long long>((long long)n * (d / 2) / 64 + 1, 1 << 30));
    p.zero = std::fabs(sigma) <= 1e-6f;
    return p;
}

void gaussBoxParams(float sigmaX, float sigmaY, int n, BoxParams& x, BoxParams& y)
{
    x = gaussBoxSizes(sigmaX, n);
    y = gaussBoxSizes(sigmaY, n);
}

void bitRowShrink(uint8_t* dst, const uint8_t* src, int count, int n)
{
    if (count <= 0)
        return;
    std::memcpy(dst, src, size_t(count));
    for (int i = 0; i < count; ++i) {
        // The walks test src, not dst, so flags cleared here do not affect later walks.
        if (src[i])
            continue;
        for (int k = i + 1; k < count && k <= i + n && src[k]; ++k)
            dst[k] = 0;
        for (int k = i - 1; k >= 0 && k >= i - n && src[k]; --k)
            dst[k] = 0;
    }
}

} // namespace DataStorage
} // namespace Orvex
