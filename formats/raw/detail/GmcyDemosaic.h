#pragma once
// GmcyDemosaic: all four colours at every site of a complementary four-colour (GMCY) mosaic,
// whose rows alternate between two kinds, each carrying two colours in alternating columns.
// Each row's missing colour of its pair comes from colour differences along the row; the other
// pair from the rows above and below; the four are then rebuilt from their mean and three colour
// differences smoothed over 3 x 3 sites, each clamped at 0.
//
// It works on a window of the mosaic: sites Margin or more away from every window edge come out
// exact; the caller pads the image (the padding repeats the pattern's period).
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

class GmcyDemosaic
{
public:
    static constexpr int Margin = 4;

    // pattern: colour number (0 ... 3) of cell (y mod 8) * 2 + (x mod 2).
    explicit GmcyDemosaic(const std::array<uint8_t, 16>& pattern) : m_pattern(pattern) {}

    // mosaic: width * height samples, the window's site (0, 0) being the pattern's site
    // (originX, originY). out: width * height quadruples indexed by colour number; the inner sites
    // are written, the rest keep what they held.
    void DemosaicGMCYImage(int width, int height, int originX, int originY, const float* mosaic, float* out);

private:
    int colorAt(int x, int y) const { return m_pattern.colorAt8x2(uint32_t(m_ox + x), uint32_t(m_oy + y)); }
    void completeRows(const float* mosaic);
    void composites();

    CfaPattern m_pattern;
    int m_w = 0, m_h = 0, m_ox = 0, m_oy = 0;
    std::vector<float> m_rows;     // quadruples: each row with both colours of its pair
    std::vector<float> m_l, m_p, m_q, m_r;  // mean and the three differences of the composites
};

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
