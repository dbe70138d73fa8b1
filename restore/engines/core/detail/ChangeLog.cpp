/*
 * Records which pixels of the search buffers changed, so that a result found on an older snapshot
 * can be tested against later edits. Each edit is bracketed by before() and after(), which share
 * the clipped rectangle and the saved bytes. Positions in the log are absolute numbers that stay
 * valid when old entries are dropped, and asking about dropped ones yields false.
 */
#include "restore/engines/core/detail/ChangeLog.h"

#include "restore/engines/core/detail/SearchSnapshot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Orvex {
namespace DataStorage {

void ChangeLog::before(const PatchField& f, const IRect& rect)
{
    m_rect = rect.intersected(IRect(0, 0, f.width, f.height));
    m_before.resize(std::size_t(std::max(0, m_rect.width())) * std::size_t(std::max(0, m_rect.height())) * 5);
    std::uint8_t* b = m_before.data();
    for (int v = m_rect.top; v < m_rect.bottom; ++v)
        for (int u = m_rect.left; u < m_rect.right; ++u, b += 5) {
            const std::size_t i = std::size_t(v) * std::size_t(f.width) + std::size_t(u);
            b[0] = f.known[i];
            b[1] = f.forbidden[i];
            std::memcpy(b + 2, f.image + i * 3, 3);
        }
}

void ChangeLog::after(const PatchField& f)
{
    const std::uint8_t* b = m_before.data();
    for (int v = m_rect.top; v < m_rect.bottom; ++v)
        for (int u = m_rect.left; u < m_rect.right; ++u, b += 5) {
            const std::size_t i = std::size_t(v) * std::size_t(f.width) + std::size_t(u);
            const bool colour = std::memcmp(b + 2, f.image + i * 3, 3) != 0;
            const bool known = f.known[i] != 0, wasKnown = b[0] != 0;
            const bool usable = known && f.forbidden[i] != 1, wasUsable = wasKnown && b[1] != 1;
            // A recoloured unknown pixel, or a forbidden byte going from 0 to 2, is logged with
            // both flags false: it upsets no search, but bringUp() still has to copy it. A known
            // pixel whose forbidden byte goes from 0 to 1 sets asSource alone.
            if (colour || known != wasKnown || f.forbidden[i] != b[1])
                m_changes.push_back(
                    Change{u, v, known != wasKnown || (known && colour), usable != wasUsable || (usable && colour)});
        }
}

bool ChangeLog::holds(std::size_t since, int x, int y, int R, const IRect& window) const
{
    // Forgotten changes can't be checked, so the answer is the cautious one.
    if (since < m_from)
        return false;
    for (std::size_t c = since - m_from; c < m_changes.size(); ++c) {
        const Change& d = m_changes[c];
        if ((d.asTarget && std::abs(d.x - x) <= R && std::abs(d.y - y) <= R) ||
            (d.asSource && window.contains(d.x, d.y)))
            return false;
    }
    return true;
}

bool ChangeLog::bringUp(SearchSnapshot& snapshot, const PatchField& f, std::size_t since) const
{
    if (since < m_from)
        return false;
    for (std::size_t c = since - m_from; c < m_changes.size(); ++c)
        snapshot.update(f, std::size_t(m_changes[c].y) * std::size_t(f.width) + std::size_t(m_changes[c].x));
    return true;
}

void ChangeLog::forgetBefore(std::size_t oldest)
{
    // In large steps: every erase moves what is left.
    if (oldest <= m_from || oldest - m_from < std::max<std::size_t>(1024, m_changes.size() / 2))
        return;
    // With 3000 entries from 0, oldest = 1200 erases nothing and oldest = 1500 erases 1500. The
    // minimum keeps m_from from passing now().
    const std::size_t n = std::min(oldest - m_from, m_changes.size());
    m_changes.erase(m_changes.begin(), m_changes.begin() + std::ptrdiff_t(n));
    m_from += n;
}

} // namespace DataStorage
} // namespace Orvex
