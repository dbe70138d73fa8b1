/*
 * Traces pasted pixels back to the photo pixels they show, and counts how often each of those is
 * shown. reset() sizes the fields first; then each paste is bracketed by before(), which stores
 * the placement and its old contents, and after(), which relies on them to find what changed.
 */
#include "restore/engines/core/detail/PasteSources.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace DataStorage {

void PasteSources::reset(int width, int height)
{
    m_w = width;
    m_h = height;
    m_source.assign(std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)), -1);
    m_depth.assign(m_source.size(), 0);
    // The trailing () starts the counts at zero. The old array is freed, so a pointer taken from
    // shown() earlier no longer holds.
    m_shown.reset(new std::atomic<std::uint16_t>[m_source.size()]());
}

void PasteSources::before(const std::uint8_t* image, const std::uint8_t* labels, int tx, int ty, int q)
{
    m_tx = tx;
    m_ty = ty;
    m_q = q;
    m_placement = IRect(tx - q, ty - q, tx + q + 1, ty + q + 1).intersected(IRect(0, 0, m_w, m_h));
    const int pw = std::max(0, m_placement.width()), ph = std::max(0, m_placement.height());
    m_labels.resize(std::size_t(pw) * ph);
    m_colours.resize(std::size_t(pw) * ph * 3);
    for (int y = 0; y < ph; ++y) {
        const std::size_t row = std::size_t(m_placement.top + y) * m_w + m_placement.left;
        std::memcpy(m_labels.data() + std::size_t(y) * pw, labels + row, std::size_t(pw));
        std::memcpy(m_colours.data() + std::size_t(y) * pw * 3, image + row * 3, std::size_t(pw) * 3);
    }
}

void PasteSources::after(const std::uint8_t* image, const std::uint8_t* labels, int sx, int sy)
{
    const int pw = std::max(0, m_placement.width());
    // The same limits as in fillPatch, so that u, v below name the pixel whose colour was pasted.
    // With sx = 1 and m_q = 3, k0 is -1: a target pixel at offset -3 reads column 0.
    const int k0 = std::max(-m_q, -sx), k1 = std::min(m_w - sx - 1, m_q);
    const int i0 = std::max(-m_q, -sy), i1 = std::min(m_h - sy - 1, m_q);
    // Sources are read as they were before this paste: its own square may overlap the patch's.
    m_taken.clear();
    for (int y = m_placement.top; y < m_placement.bottom; ++y)
        for (int x = m_placement.left; x < m_placement.right; ++x) {
            const std::size_t k = std::size_t(y - m_placement.top) * pw + (x - m_placement.left);
            const std::size_t t = std::size_t(y) * m_w + x;
            const bool filled = !m_labels[k] && labels[t];
            if (!filled && std::memcmp(m_colours.data() + k * 3, image + t * 3, 3) == 0)
                continue;
            const int u = sx + std::clamp(x - m_tx, k0, k1), v = sy + std::clamp(y - m_ty, i0, i1);
            const std::int32_t s = v * m_w + u;
            // A copy of a rebuilt pixel is a copy of what that pixel was copied from.
            const std::int32_t origin = m_source[std::size_t(s)] >= 0 ? m_source[std::size_t(s)] : s;
            // Capped before it is narrowed to a byte: 255 + 1 would wrap to 0, the depth of an
            // untouched pixel.
            const int depth = std::min(255, m_depth[std::size_t(s)] + 1);
            m_taken.push_back({std::int32_t(t), origin, std::uint8_t(depth)});
        }
    for (const Taken& k : m_taken) {
        std::int32_t& was = m_source[std::size_t(k.target)];
        // A pixel pasted over again stops showing its old origin: going from 40 to 70 lowers the
        // count of 40 and raises that of 70.
        if (was >= 0)
            unshow(was);
        was = k.source;
        show(k.source);
        m_depth[std::size_t(k.target)] = k.depth;
    }
}

// A count that reached the top stays there: it no longer knows how many it was.
void PasteSources::show(std::int32_t origin)
{
    std::atomic<std::uint16_t>& n = m_shown[std::size_t(origin)];
    // A separate load and store lose no count only because a single thread writes.
    const std::uint16_t was = n.load(std::memory_order_relaxed);
    if (was < kMostShown)
        n.store(std::uint16_t(was + 1), std::memory_order_relaxed);
}

void PasteSources::unshow(std::int32_t origin)
{
    std::atomic<std::uint16_t>& n = m_shown[std::size_t(origin)];
    const std::uint16_t was = n.load(std::memory_order_relaxed);
    // A count of 0 stays, as lowering it would wrap to kMostShown and stick there.
    if (was > 0 && was < kMostShown)
        n.store(std::uint16_t(was - 1), std::memory_order_relaxed);
}

} // namespace DataStorage
} // namespace Orvex
