/*
 * Finds the bounds of one value in a byte channel by growing m_result tile by tile, through
 * unite() for uniform tiles and include() for single pixels. Nothing resets the result between
 * calls, so several scan() calls on one scanner give their joint bounds.
 */
#include "restore/shared/ValueBoundsScanner.h"

namespace Orvex {
namespace DataStorage {

ValueBoundsScanner::ValueBoundsScanner(const DataChannel& channel, const IRect& clip, std::uint8_t value,
                                       ProgressData* progress)
    : m_channel(channel), m_reader(&channel), m_clip(clip), m_value(value), m_progress(progress)
{
}

void ValueBoundsScanner::include(int x, int y)
{
    // An empty result means nothing was found yet, so the first hit replaces it. Hits at (5, 9)
    // and (3, 12) give (3, 9, 6, 13).
    if (m_result.isEmpty()) {
        m_result = IRect(x, y, x + 1, y + 1);
        return;
    }
    if (x < m_result.left) m_result.left = x;
    if (y < m_result.top) m_result.top = y;
    if (x >= m_result.right) m_result.right = x + 1;
    if (y >= m_result.bottom) m_result.bottom = y + 1;
}

void ValueBoundsScanner::scan(const IRect& rect)
{
    if (m_channel.elementSize() != 1)
        return;
    const IRect r = rect.intersected(m_channel.rect());
    if (r.isEmpty())
        return;
    // The end indices are exclusive: a right edge of 64 ends at tile 1, an edge of 65 at tile 2.
    const int tx0 = r.left >> 6, tx1 = (r.right + 63) >> 6;
    const int ty0 = r.top >> 6, ty1 = (r.bottom + 63) >> 6;
    for (int ty = ty0; ty < ty1; ++ty) {
        for (int tx = tx0; tx < tx1; ++tx) {
            if (m_progress)
                m_progress->step();
            m_tileX = tx;
            m_tileY = ty;
            const int n = m_channel.tileNumber(tx, ty);
            const IRect square(tx << 6, ty << 6, (tx << 6) + 64, (ty << 6) + 64);
            if (m_channel.isTileUniform(n)) {
                std::uint8_t v = 0;
                m_channel.tileValue(n, &v);
                if (v == m_value)
                    m_result.unite(square.intersected(m_clip).intersected(m_channel.rect()));
            } else {
                m_reader.switchTo(tx, ty);
                const std::uint8_t* tile = m_reader.data();
                if (tile) {
                    const IRect part = square.intersected(r);
                    for (int y = part.top; y < part.bottom; ++y) {
                        const std::uint8_t* row = tile + ((y & 63) << 6);
                        for (int x = part.left; x < part.right; ++x)
                            if (row[x & 63] == m_value)
                                include(x, y);
                    }
                }
            }
            // After a cancel the result covers only the tiles visited so far.
            if (m_progress && m_progress->IsCanceled()) {
                m_reader.reset();
                return;
            }
        }
    }
    m_reader.reset();
}

// The clip is the whole channel, so rect should be tile-aligned: (10, 10, 20, 20) on a full
// uniform tile that holds the value yields (0, 0, 64, 64).
IRect valueBounds(const DataChannel& channel, std::uint8_t value, const IRect& rect)
{
    ValueBoundsScanner scanner(channel, channel.rect(), value, nullptr);
    scanner.scan(rect);
    return scanner.result();
}

} // namespace DataStorage
} // namespace Orvex
