/*
 * Builds the table mayExceed() reads, in one pass down the image. build() has measureRow() reduce
 * each image row to a sum, maximum and count per column, then merges those over the rows of each
 * pixel's box. Rows are measured in order, just before the first box that reaches them. Once
 * filled, the table stands alone: the pixel and mask pointers are not kept.
 */
#include "restore/engines/core_v3/detail/LitMargins.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace ns_Pentimore_v3 {

void LitMargins::measureRow(const std::uint32_t* pixels, const std::uint8_t* mask, std::uint8_t knownMarker,
                            int half, Across* out) const
{
    for (int x = 0; x < m_width; ++x) {
        Across a{0.0, 0.0, 0};
        for (int u = std::max(x - half, 0); u <= std::min(x + half, m_width - 1); ++u) {
            if (mask[u] != knownMarker)
                continue;
            const double luma = lumaOf(pixels[u]);
            a.sum += luma;
            a.brightest = std::max(a.brightest, luma);
            ++a.count;
        }
        out[x] = a;
    }
}

void LitMargins::build(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, int maskStride,
                       std::uint8_t knownMarker, int width, int height, int half)
{
    m_width = width;
    m_bound.assign(std::size_t(width) * std::size_t(height), 0);
    if (width <= 0 || height <= 0)
        return;
    // The rows' sums across, kept for the 2 x half + 1 rows a box spans.
    const int span = 2 * half + 1;
    std::vector<Across> rows(std::size_t(span) * std::size_t(width));
    // Row y takes slot y % span. With half = 2, row 5 overwrites row 0, which the boxes from y = 3
    // on no longer reach.
    auto rowOf = [&](int y) { return rows.data() + std::size_t(y % span) * std::size_t(width); };
    int measured = 0;
    for (int y = 0; y < height; ++y) {
        const int top = std::max(y - half, 0), bottom = std::min(y + half, height - 1);
        for (; measured <= bottom; ++measured)
            measureRow(pixels + std::size_t(measured) * std::size_t(pixelStride),
                       mask + std::size_t(measured) * std::size_t(maskStride), knownMarker, half, rowOf(measured));
        std::uint16_t* bound = m_bound.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            double sum = 0.0, brightest = 0.0;
            int count = 0;
            for (int v = top; v <= bottom; ++v) {
                const Across& a = rowOf(v)[x];
                sum += a.sum;
                brightest = std::max(brightest, a.brightest);
                count += a.count;
            }
            // A margin of exactly 20 is stored as 1281, so a limit of 20 still passes to the exact
            // measure. Luma ends at 255, so the value stays near 16321 at most and fits 16 bits.
            if (count > 0)
                bound[x] = std::uint16_t(std::ceil(std::max(brightest - sum / count, 0.0) * kScale) + 1.0);
        }
    }
}

void LitMargins::clear()
{
    m_width = 0;
    m_bound.clear();
    m_bound.shrink_to_fit();
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
