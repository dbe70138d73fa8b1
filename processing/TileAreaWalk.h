#pragma once
// The tile walk of kernels that take whole tiles at once where they can: every tile an area
// meets is offered whole when it lies inside both the area's rectangle and the part all the
// channels cover; a tile the whole form declines, or one the area cuts, goes to the plain form
// as the piece the rectangle holds.

#include "storage/DataChannel.h"

namespace Orvex::DataStorage {

inline bool onTileGrid(IPoint o)
{
    return (o.x & TileMask) == 0 && (o.y & TileMask) == 0;
}

// A channel's rectangle where an offset puts it.
inline IRect placedAt(const DataChannel& c, IPoint offset)
{
    return c.rect().translated(offset.x, offset.y);
}

// whole(tx, ty) answers true when it wrote tile (tx, ty); piece(rect) runs the plain form.
template <class Whole, class Piece>
void walkAreaTiles(const RectRegion& area, const IRect& inner, Whole&& whole, Piece&& piece)
{
    for (const IRect& m : area) {
        for (int ty = m.top >> TileShift; ty < (m.bottom + TileMask) >> TileShift; ++ty) {
            for (int tx = m.left >> TileShift; tx < (m.right + TileMask) >> TileShift; ++tx) {
                const IRect tile(tx * TileSide, ty * TileSide, tx * TileSide + TileSide, ty * TileSide + TileSide);
                if (m.contains(tile) && inner.contains(tile) && whole(tx, ty))
                    continue;
                const IRect part = tile.intersected(m);
                if (!part.isEmpty())
                    piece(part);
            }
        }
    }
}

// The tiles that a walk over channel pairs reads at tile (tx, ty) of the destination, pinned in
// one go (TileReadOnly::pinTogether): the two channels every pair shares into reads[0] and
// reads[1], then pair i's two into reads[2 + 2i] and reads[3 + 2i]. An offset puts a channel's
// origin there. reads holds 2 + 2 * pairs cursors, pairs <= 15.
inline void pinPairSources(int tx, int ty, int pairs, TileReadOnly* reads, const DataChannel* a, IPoint aOffset,
                           const DataChannel* b, IPoint bOffset, const DataChannel* const* x1,
                           const DataChannel* const* x2, IPoint x2Offset)
{
    auto tileOf = [&](const DataChannel& c, IPoint offset) {
        return ((ty * TileSide - offset.y) >> TileShift) * c.sizeInTiles().width + ((tx * TileSide - offset.x) >> TileShift);
    };
    constexpr int kMax = 32;
    const DataChannel* channels[kMax] = {a, b};
    int tiles[kMax] = {tileOf(*a, aOffset), tileOf(*b, bOffset)};
    for (int i = 0; i < pairs; ++i) {
        channels[2 + 2 * i] = x1[i];
        tiles[2 + 2 * i] = tileOf(*x1[i], IPoint(0, 0));
        channels[3 + 2 * i] = x2[i];
        tiles[3 + 2 * i] = tileOf(*x2[i], x2Offset);
    }
    TileReadOnly::pinTogether(2 + 2 * pairs, reads, channels, tiles);
}

} // namespace Orvex::DataStorage
