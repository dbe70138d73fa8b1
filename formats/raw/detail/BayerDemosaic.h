#pragma once
// BayerDemosaic: full colour at every site of a two-by-two Bayer mosaic. Colour differences are
// estimated along rows and columns, the direction of each site is the one whose differences
// change less over a 3 x 3 neighbourhood, and each missing colour is interpolated along it with
// weights that fall with the local gradients.
//
// It works on a window of the mosaic: sites Margin or more away from every window edge come out
// exact; the caller pads the image (period-two repeat keeps each padded site on its colour).
// Threads: any; windows are independent.

#include "formats/raw/detail/CfaPattern.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

class BayerDemosaic
{
public:
    static constexpr int Margin = 7;

    // pattern: colour (0 red, 1 green, 2 blue) of cell (y mod 8) * 2 + (x mod 2). The object
    // keeps its buffers from one window to the next.
    explicit BayerDemosaic(const std::array<uint8_t, 16>& pattern) : m_pattern(pattern) {}

    // mosaic: width * height samples, each in its own colour, the window's site (0, 0) being the
    // pattern's site (originX, originY). rgb: width * height triples; the inner sites are
    // written, the rest keep what they held.
    void DemosaicBayerImage(int width, int height, int originX, int originY, const float* mosaic, float* rgb);

private:
    int at(int x, int y) const { return y * m_w + x; }
    void differences(const float* v);
    void directions();
    void greens(const float* v, float* rgb);
    void opposites(const float* v, float* rgb);
    void greenSites(float* rgb);

    CfaPattern m_pattern;
    int m_w = 0, m_h = 0;
    std::vector<uint8_t> m_color;
    std::vector<float> m_gh, m_gv, m_sh, m_sv;
    std::vector<float> m_dh, m_dv;  // per site (own colour - k) along rows / columns, k = 0..2
    std::vector<uint8_t> m_horizontal;
};

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
