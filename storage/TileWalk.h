#pragma once
// Tile walks over a rectangle of a channel: the tile columns or rows a span touches, a tile's
// square, an element's index in its tile, and a visit of every tile part of a rectangle. Pure
// helpers over the fixed 64 x 64 tile grid; any thread.

#include "foundation/RectT.h"
#include "storage/ChannelType.h"

#include <type_traits>

namespace Orvex {
namespace DataStorage {
namespace Detail {

// The tile columns or rows that [a, b) touches; at least one.
struct TileSpan
{
    int first, end;
    TileSpan(int a, int b) : first(a >> TileShift), end((b + TileMask) >> TileShift)
    {
        if (end == first)
            ++end;
    }
    int count() const { return end - first; }
};

inline IRect tileSquare(int tx, int ty)
{
    return IRect(tx << TileShift, ty << TileShift, (tx + 1) << TileShift, (ty + 1) << TileShift);
}

inline int tileIndex(int x, int y) { return ((y & TileMask) << TileShift) | (x & TileMask); }

// Calls f(tx, ty, part) for every tile that r touches, rows top to bottom, part the tile's share
// of r (never empty). A bool f stops the walk by returning false; the result says whether the
// walk ran to its end.
template <class F>
bool forTileParts(const IRect& r, F&& f)
{
    const TileSpan rows(r.top, r.bottom), cols(r.left, r.right);
    for (int ty = rows.first; ty < rows.end; ++ty) {
        for (int tx = cols.first; tx < cols.end; ++tx) {
            const IRect part = tileSquare(tx, ty).intersected(r);
            if (part.isEmpty())
                continue;
            if constexpr (std::is_same_v<decltype(f(tx, ty, part)), bool>) {
                if (!f(tx, ty, part))
                    return false;
            } else {
                f(tx, ty, part);
            }
        }
    }
    return true;
}

}  // namespace Detail
}  // namespace DataStorage
}  // namespace Orvex
