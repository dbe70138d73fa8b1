#pragma once

// Float samples no photo should hold, scattered over a plane: of every eleven samples along the
// pattern one is NaN, one +inf, one -inf and one negative; the rest are the caller's.

#include <limits>

namespace retouch_test {

inline double oddSampleOr(int x, int y, int k, double usual)
{
    switch ((x * 5 + y * 3 + k) % 11) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 3:
        return std::numeric_limits<double>::infinity();
    case 6:
        return -std::numeric_limits<double>::infinity();
    case 8:
        return -0.7;
    default:
        return usual;
    }
}

} // namespace retouch_test
