#pragma once

#include <cstdint>
#include <vector>

// Of each pixel, a bound from above on how far the brightest known pixel of the box of half side
// `half` around it stands above the mean luma of the box's known pixels (0 where the box holds
// none). The full search asks whether a candidate's box holds a lit stroke for every candidate
// of a deep target in fine grain; the bound rules nearly all of them out without reading the
// box, and the caller measures the rest exactly. Known pixels never change, so one table serves
// the whole fill. Read from any thread once built.

namespace Orvex {
namespace ns_Pentimore_v3 {

class LitMargins
{
public:
    // The luma (Rec. 601) of a pixel 0x..RRGGBB.
    static double lumaOf(std::uint32_t p)
    {
        return 0.114 * double(p & 0xff) + 0.587 * double((p >> 8) & 0xff) + 0.299 * double((p >> 16) & 0xff);
    }

    void build(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, int maskStride,
               std::uint8_t knownMarker, int width, int height, int half);
    bool built() const { return !m_bound.empty(); }
    void clear();
    // False proves the margin at (x, y) is at most limit.
    bool mayExceed(int x, int y, double limit) const
    {
        return double(m_bound[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]) > limit * kScale;
    }

private:
    // Bounds are kept in steps of 1 / kScale level, rounded up and one step over, which holds
    // far more than any difference the order of the sums makes.
    static constexpr double kScale = 64.0;
    struct Across
    {
        double sum;
        double brightest;
        int count;
    };
    void measureRow(const std::uint32_t* pixels, const std::uint8_t* mask, std::uint8_t knownMarker, int half,
                    Across* out) const;

    int m_width = 0;
    std::vector<std::uint16_t> m_bound;
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
