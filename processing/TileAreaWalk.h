#pragma once
// The tile walk of kernels that take whole tiles at once where they can: every tile an area
// meets is offered whole when it lies inside both the area's rectangle and the part all the
// channels cover; a tile the whole form declines, or one the area cuts, goes to the plain form
// as the piece the rectangle holds.

#include "storage/DataChannel.h"

#include <cstddef>
#include <new>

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

// Up to N cursors, made only as far as a tile uses them (default-constructing all of them costs
// more than the pins of a tile). Built empty (count 0); add() makes the next one.
template <class Cursor, int N>
class CursorArray
{
public:
    CursorArray() = default;
    CursorArray(const CursorArray&) = delete;
    CursorArray& operator=(const CursorArray&) = delete;
    ~CursorArray()
    {
        while (made_ > 0)
            (*this)[--made_].~Cursor();
    }

    // n empty cursors (n <= N), after those already made.
    Cursor* add(int n)
    {
        Cursor* first = data() + made_;
        for (int i = 0; i < n; ++i, ++made_)
            ::new (static_cast<void*>(room_ + size_t(made_) * sizeof(Cursor))) Cursor();
        return first;
    }
    Cursor* data() noexcept { return std::launder(reinterpret_cast<Cursor*>(room_)); }
    Cursor& operator[](int i) noexcept { return data()[i]; }

private:
    alignas(Cursor) unsigned char room_[N * sizeof(Cursor)];
    int made_ = 0;
};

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
    // Filled only as far as used: zeroing the whole arrays costs more than the pins of a tile.
    constexpr int kMax = 32;
    const DataChannel* channels[kMax];
    int tiles[kMax];
    channels[0] = a;
    tiles[0] = tileOf(*a, aOffset);
    channels[1] = b;
    tiles[1] = tileOf(*b, bOffset);
    for (int i = 0; i < pairs; ++i) {
        channels[2 + 2 * i] = x1[i];
        tiles[2 + 2 * i] = tileOf(*x1[i], IPoint(0, 0));
        channels[3 + 2 * i] = x2[i];
        tiles[3 + 2 * i] = tileOf(*x2[i], x2Offset);
    }
    TileReadOnly::pinTogether(2 + 2 * pairs, reads, channels, tiles);
}

} // namespace Orvex::DataStorage
