#pragma once

// The gradient energy of a fill, as the restore tests compare it with the picture's.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace retouch_test {

// Mean Sobel magnitude of the luminance (mean of R, G, B) of an RGB image over the pixels `where`
// picks (its 3 x 3 inside the picture).
inline double meanSobel(const std::vector<std::uint8_t>& rgb, int w, int h, const std::function<bool(int, int)>& where)
{
    const auto lum = [&](int x, int y) {
        const std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
        return (p[0] + p[1] + p[2]) / 3.0;
    };
    double sum = 0;
    long n = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            if (!where(x, y))
                continue;
            const double gx = lum(x + 1, y - 1) + 2 * lum(x + 1, y) + lum(x + 1, y + 1) - lum(x - 1, y - 1) -
                              2 * lum(x - 1, y) - lum(x - 1, y + 1);
            const double gy = lum(x - 1, y + 1) + 2 * lum(x, y + 1) + lum(x + 1, y + 1) - lum(x - 1, y - 1) -
                              2 * lum(x, y - 1) - lum(x + 1, y - 1);
            sum += std::hypot(gx, gy);
            ++n;
        }
    return n ? sum / double(n) : 0.0;
}

} // namespace retouch_test
