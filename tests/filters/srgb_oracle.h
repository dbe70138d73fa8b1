#pragma once
// The sRGB transfer written out in double precision, the oracle of the colour conversion tests.

#include <cmath>

namespace Orvex::Test {

inline double decode(double c)
{
    return c > 0.03928 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

inline double encode(double c)
{
    return c > 0.00304 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : 12.92 * c;
}

} // namespace Orvex::Test
