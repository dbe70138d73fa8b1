#include "foundation/RationalApprox.h"

#include <cmath>
#include <limits>

namespace Orvex {

void RationalApproximation(double x, int64_t maxDen, int64_t* numerator, int64_t* denominator)
{
    constexpr double kTwo63 = 9223372036854775808.0;
    if (!std::isfinite(x)) {
        *numerator = 0;
        *denominator = 1;
        return;
    }
    if (std::fabs(x) >= kTwo63) {
        *numerator = x < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        *denominator = 1;
        return;
    }
    if (maxDen <= 1) {
        *numerator = static_cast<int64_t>(x);
        *denominator = 1;
        return;
    }

    // |x| = n / d exactly, d a power of two. A value with bits below 2^-62 stops at d = 2^62 and
    // drops them; n then stays below 2^53.
    double v = std::fabs(x);
    int64_t d = 1;
    while (v != std::floor(v) && d < (int64_t(1) << 62)) {
        v *= 2;
        d *= 2;
    }
    int64_t n = static_cast<int64_t>(v);

    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    int64_t p = 0, q = 1;
    for (int step = 0;; ) {
        const int64_t a = d != 0 ? n / d : 0;
        if (step > 0 && a == 0) {
            p = p1;
            q = q1;
            break;
        }
        const int64_t rest = d != 0 ? n % d : 0;
        n = d;
        d = rest;
        // 128-bit: a can be up to 2^53 and q1 up to maxDen.
        const __int128 q2 = static_cast<__int128>(q1) * a + q0;
        if (q2 >= maxDen) {
            const int64_t k = q1 != 0 ? (maxDen - q0) / q1 : 0;
            if (2 * static_cast<__int128>(k) >= a || q1 >= maxDen) {
                p = k * p1 + p0;
                q = k * q1 + q0;
            } else {
                p = p1;
                q = q1;
            }
            break;
        }
        const __int128 p2 = static_cast<__int128>(a) * p1 + p0;
        if (p2 > std::numeric_limits<int64_t>::max()) {
            p = p1;  // the next convergent no longer fits
            q = q1;
            break;
        }
        p0 = p1;
        p1 = static_cast<int64_t>(p2);
        q0 = q1;
        q1 = static_cast<int64_t>(q2);
        if (++step >= 64) {
            p = p1;
            q = q1;
            break;
        }
    }
    *numerator = x < 0 ? -p : p;
    *denominator = q;
}

} // namespace Orvex
