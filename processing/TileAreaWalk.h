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

} // namespace Orvex::DataStorage
