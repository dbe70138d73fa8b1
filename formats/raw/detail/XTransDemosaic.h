#pragma once
// XTransDemosaic: full colour at every site of a six-by-six X-Trans mosaic. Colour differences
// are estimated along rows and columns (from the nearest greens, weighted towards the closer
// ones where a direction has one green only), two complete candidates are built, one per
// direction, and each site takes the candidate whose 3 x 3 neighbourhood changes less.
//
// Works on a window like BayerDemosaic: sites Margin or more away from the edges come out exact;
// the caller pads with a six-periodic repeat. Threads: any; windows are independent.

#include "formats/raw/detail/CfaPattern.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

class XTransDemosaic
{
public:
    static constexpr int Margin = 7;

    // pattern: colour (0 red, 1 green, 2 blue) of cell (y mod 6) * 6 + (x mod 6).
    explicit XTransDemosaic(const std::array<uint8_t, 36>& pattern) : m_pattern(pattern) {}

    void DemosaicXTransImage(int width, int height, int originX, int originY, const float* mosaic, float* rgb);

private:
    int at(int x, int y) const { return y * m_w + x; }
    int colorAt(int x, int y) const { return m_color[size_t(at(x, y))]; }
    void greenDifferences(const float* v);
    void colorDifferences(const float* v);
    void candidates(const float* v);
    void choose(float* rgb);

    CfaPattern m_pattern;
    int m_w = 0, m_h = 0;
    std::vector<uint8_t> m_color;
    std::vector<float> m_dh, m_dv;  // per site (own colour - k), k = 0..2
    std::vector<float> m_ch, m_cv;  // the two candidates
    std::vector<float> m_gh, m_gv;
};

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
