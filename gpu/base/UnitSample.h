#pragma once
// A float or double sample on the 0 .. 1 scale as an 8-bit value, clamped to the scale first
// (NaN gives 0): the ordinary sample conversion wraps values past the scale round it, so 1.2
// would show dark and a mask at 1.01 would count as outside.

#include <cstdint>

namespace Orvex::GPU {

template <typename T>
inline uint8_t unitToU8(T v)
{
    if (!(v > T(0)))
        return 0;
    return v >= T(1) ? 255 : uint8_t(int(v * T(255) + T(0.5)));
}

}  // namespace Orvex::GPU
