/*
 * Scores how much a candidate square would add to a visible row of repeats around one target
 * pixel. gather() must run first: it records which photo pixel each sampled neighbour shows and at
 * what shift, sorted by cell of origin. The queries then all rest on otherShifts(), which looks up
 * the candidate's photo pixel there and counts the distinct shifts; penalty() turns that count
 * into a cost and refuses() into a yes or no. With nothing gathered, they report no repeat.
 */
#include "restore/engines/core/detail/RepeatGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Orvex {
namespace DataStorage {

// The row stride leaves room for a neighbour lookup one cell past the right edge. With m_w 100 and
// m_near 8 the stride is 14, while origins reach cx 12 and lookups 13, so no key runs into the
// next row.
std::int64_t RepeatGuard::cellKey(int cx, int cy) const { return std::int64_t(cy) * (m_w / m_near + 2) + cx; }

void RepeatGuard::gather(const std::int32_t* sources, const std::uint8_t* content, int w, int h, int tx, int ty,
                         int reach, int step, int near, const float* contrast, float floor, int known)
{
    // The pointers are kept, not the arrays, so both must outlive the queries that follow.
    m_sources = sources;
    m_contrast = contrast;
    m_floor = floor;
    m_known = known;
    m_w = w;
    m_tx = tx;
    m_ty = ty;
    m_near = std::max(1, near);
    step = std::max(1, step);
    m_seen.clear();
    if (!sources || !content || !contrast || known <= 0)
        return;
    const IRect r = span(w, h, tx, ty, reach);
    for (int y = r.top; y < r.bottom; y += step)
        for (int x = r.left; x < r.right; x += step) {
            const std::size_t i = std::size_t(y) * w + x;
            if (!content[i])
                continue;
            const std::int32_t o = sources[i] >= 0 ? sources[i] : std::int32_t(i);
            const int ox = o % w, oy = o / w;
            m_seen.push_back({cellKey(ox / m_near, oy / m_near), ox, oy, x - ox, y - oy});
        }
    // otherShifts() finds a cell by binary search, so equal cells must lie together in ascending
    // order.
    std::sort(m_seen.begin(), m_seen.end(), [](const Seen& a, const Seen& b) {
        return a.cell != b.cell ? a.cell < b.cell : (a.oy != b.oy ? a.oy < b.oy : a.ox < b.ox);
    });
}

IRect RepeatGuard::span(int w, int h, int tx, int ty, int reach)
{
    return IRect(std::max(0, tx - reach), std::max(0, ty - reach), std::min(w, tx + reach + 1),
                 std::min(h, ty + reach + 1));
}

double RepeatGuard::penalty(int sx, int sy) const
{
    if (m_seen.empty())
        return 0.0;
    const float v = m_contrast[std::size_t(sy) * m_w + sx];
    if (v < 0.0f)
        return 0.0;
    // Undoes the stored ln(contrast + floor) to get back to levels.
    const double c = std::exp(double(v)) - m_floor;
    if (c <= kFlat)
        return 0.0;
    const int n = otherShifts(sx, sy);
    if (m_refuse && seenGrain(c) && n >= kShown)
        return kRefused;
    // With known 10, c 3 and n 4, the cost is 2 * 10 * 9 = 180 before growth.
    return n >= kShown ? kWeight * m_known * c * c * growth(sx, sy, n) : 0.0;
}

double RepeatGuard::growth(int sx, int sy, int n) const
{
    // The photo's own squares carry the grain afresh; only copies of copies stack up.
    const bool copied = m_sources[std::size_t(sy) * m_w + sx] >= 0;
    const bool faint = m_expected >= kFaintFrom && m_expected < kFaintBelow;
    // Starts at 1 when n equals kShown, so 6 shifts give a factor of 3.
    return copied && faint ? double(n - kShown + 1) : 1.0;
}

bool RepeatGuard::refuses(int sx, int sy) const
{
    if (m_seen.empty())
        return false;
    const float v = m_contrast[std::size_t(sy) * m_w + sx];
    return v >= 0.0f && seenGrain(std::exp(double(v)) - m_floor) && repeats(sx, sy);
}

bool RepeatGuard::repeats(int sx, int sy) const { return otherShifts(sx, sy) >= kShown; }

int RepeatGuard::otherShifts(int sx, int sy) const
{
    if (m_seen.empty())
        return 0;
    const std::size_t c = std::size_t(sy) * m_w + sx;
    const std::int32_t o = m_sources[c] >= 0 ? m_sources[c] : std::int32_t(c);
    const int ox = o % m_w, oy = o / m_w;
    // The shift the candidate's centre would show its photo pixel at.
    const int dx = m_tx - ox, dy = m_ty - oy;
    // The other shifts met so far, each told apart from the others by more than m_near.
    int shifts[kMostShown][2];
    int found = 0;
    // Origins within m_near of each other lie at most one cell apart, so these nine cells hold
    // every match.
    for (int v = -1; v <= 1; ++v)
        for (int u = -1; u <= 1; ++u) {
            const int cx = ox / m_near + u, cy = oy / m_near + v;
            if (cx < 0 || cy < 0)
                continue;
            const std::int64_t cell = cellKey(cx, cy);
            auto it = std::lower_bound(m_seen.begin(), m_seen.end(), cell,
                                       [](const Seen& s, std::int64_t k) { return s.cell < k; });
            for (; it != m_seen.end() && it->cell == cell; ++it) {
                if (std::abs(it->ox - ox) > m_near || std::abs(it->oy - oy) > m_near ||
                    std::max(std::abs(it->dx - dx), std::abs(it->dy - dy)) <= m_near)
                    continue;
                bool known = false;
                // Compared with the first shift kept of each group, not chained: with m_near 2,
                // shifts 10, 12 and 13 along one axis count as two.
                for (int k = 0; k < found && !known; ++k)
                    known = std::max(std::abs(shifts[k][0] - it->dx), std::abs(shifts[k][1] - it->dy)) <= m_near;
                if (known)
                    continue;
                shifts[found][0] = it->dx;
                shifts[found][1] = it->dy;
                // Stopping here also keeps writes inside shifts.
                if (++found >= kMostShown)
                    return found;
            }
        }
    return found;
}

} // namespace DataStorage
} // namespace Orvex
