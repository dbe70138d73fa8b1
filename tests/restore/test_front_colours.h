#pragma once

// Drawn building fronts: their colours, the noise laid over them and the colour class a filled
// pixel is read as.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace front_test {

using Colour = std::array<int, 3>;

// Noise of about +-4 levels from a fixed generator.
inline int grain(std::uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return int((s >> 24) % 9) - 4;
}

// The class of each pixel: the index of the front's colour nearest to it.
inline std::vector<int> colourClasses(const std::vector<std::uint8_t>& rgb, const std::vector<Colour>& palette)
{
    std::vector<int> classes(rgb.size() / 3, 0);
    for (std::size_t i = 0; i < classes.size(); ++i) {
        double nearest = 1e9;
        for (std::size_t c = 0; c < palette.size(); ++c) {
            double d = 0;
            for (int k = 0; k < 3; ++k)
                d += std::pow(double(rgb[i * 3 + k]) - palette[c][std::size_t(k)], 2.0);
            if (d < nearest) {
                nearest = d;
                classes[i] = int(c);
            }
        }
    }
    return classes;
}

// A drawn front: colourAt(x, y) plus grain from seed into rgb (w x h, three bytes a pixel), and the
// ellipse around (cx, cy) with half axes rx, ry marked 1 in hole.
template <class ColourAt>
void drawWithHole(int w, int h, ColourAt colourAt, std::uint32_t seed, int cx, int cy, int rx, int ry,
                  std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& hole)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour col = colourAt(x, y);
            for (int k = 0; k < 3; ++k)
                rgb[(std::size_t(y) * w + x) * 3 + k] =
                    std::uint8_t(std::clamp(col[std::size_t(k)] + grain(seed), 0, 255));
            const double u = double(x - cx) / rx, v = double(y - cy) / ry;
            hole[std::size_t(y) * w + x] = u * u + v * v <= 1.0 ? 1 : 0;
        }
}

} // namespace front_test
