/*
 * Maps which centres have a fully usable square around them, then has rateCentres try just those
 * near a target. build() comes first, over a rectangle covering the centres to be tried. The map
 * is a snapshot: pixels changed afterwards count as they stood until build() runs again.
 */
#include "restore/engines/core/detail/NearbySearch.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

void SourceSquares::build(const PatchField& f, int R, int x0, int x1, int y0, int y1)
{
    // Centres whose whole square lies in the field.
    x0 = std::max(x0, R);
    y0 = std::max(y0, R);
    x1 = std::min(x1, f.width - 1 - R);
    y1 = std::min(y1, f.height - 1 - R);
    m_x0 = x0;
    m_y0 = y0;
    m_w = std::max(0, x1 - x0 + 1);
    m_h = std::max(0, y1 - y0 + 1);
    m_whole.assign(std::size_t(m_w) * std::size_t(m_h), 0);
    if (m_w == 0 || m_h == 0)
        return;
    // Per row of the squares' reach: whether the row's stretch around each centre holds a pixel
    // that may not serve; then per centre, how many of its square's rows do.
    const int rows = m_h + 2 * R;
    std::vector<std::uint8_t> rowBad(std::size_t(rows) * std::size_t(m_w));
    // before[i] counts the bad pixels among the row's first i, so equal counts at both ends of a
    // stretch mean none inside. With R = 1 and bad flags 0 1 0 0 0, before is 0 0 1 1 1 1: centre
    // 0 fails (1 against 0), centre 2 passes (1 against 1).
    std::vector<int> before(std::size_t(m_w + 2 * R) + 1);
    for (int j = 0; j < rows; ++j) {
        const int v = y0 - R + j;
        const std::size_t row = std::size_t(v) * std::size_t(f.width);
        before[0] = 0;
        for (int i = 0; i < m_w + 2 * R; ++i) {
            const std::size_t p = row + std::size_t(x0 - R + i);
            before[std::size_t(i) + 1] = before[std::size_t(i)] + (f.known[p] == 0 || f.forbidden[p] == 1 ? 1 : 0);
        }
        std::uint8_t* out = rowBad.data() + std::size_t(j) * std::size_t(m_w);
        for (int i = 0; i < m_w; ++i)
            out[i] = before[std::size_t(i) + std::size_t(2 * R) + 1] != before[std::size_t(i)] ? 1 : 0;
    }
    // Starts one row short of a square: each step below adds the last row, tests, then drops the
    // first.
    std::vector<int> bad(std::size_t(m_w), 0);
    for (int j = 0; j < 2 * R; ++j)
        for (int i = 0; i < m_w; ++i)
            bad[std::size_t(i)] += rowBad[std::size_t(j) * std::size_t(m_w) + std::size_t(i)];
    for (int c = 0; c < m_h; ++c) {
        const std::uint8_t* in = rowBad.data() + std::size_t(c + 2 * R) * std::size_t(m_w);
        const std::uint8_t* out = rowBad.data() + std::size_t(c) * std::size_t(m_w);
        std::uint8_t* whole = m_whole.data() + std::size_t(c) * std::size_t(m_w);
        for (int i = 0; i < m_w; ++i) {
            bad[std::size_t(i)] += in[i];
            whole[i] = bad[std::size_t(i)] == 0 ? 1 : 0;
            bad[std::size_t(i)] -= out[i];
        }
    }
}

bool searchNearby(int r, int P, int tx, int ty, const PatchField& f, const SourceSquares& squares, bool levelling,
                  int& bound, int& sx, int& sy, float& ratio)
{
    if (r < 0)
        return false;
    // Captures nothing, so it converts to a plain function pointer; the map travels as the
    // context.
    const CentreFilter whole = [](const void* context, int x, int y) {
        return static_cast<const SourceSquares*>(context)->whole(x, y);
    };
    return rateCentres(tx - r, tx + r, ty - r, ty + r, P, tx, ty, f, levelling, bound, sx, sy, ratio, whole, &squares);
}

} // namespace DataStorage
} // namespace Orvex
