#pragma once
// Five read cursors on one channel: a centre tile and its four neighbours (above, left, right,
// below), for filters that look across tile borders. A neighbour outside the grid is an empty
// cursor. The diagonal tiles are opened on demand by the diagonal accessors and stay pinned until
// the next switchTo or reset, so a returned address stays valid until then. Not thread-safe; one
// per thread.

#include "storage/DataChannel.h"
#include "storage/TileBlocks.h"

namespace Orvex {
namespace DataStorage {

class TileNeighbourhood
{
public:
    enum Slot { Centre = 0, Above = 1, Left = 2, Right = 3, Below = 4 };

    explicit TileNeighbourhood(const DataChannel* channel);
    explicit TileNeighbourhood(const DataChannel& channel) : TileNeighbourhood(&channel) {}

    // Moves to grid position (x, y), x >= 0 and y >= 0: centre, then above, left, right, below.
    void switchTo(int x, int y);
    // All five cursors to no tile.
    void reset();

    const DataChannel::TileReadOnly& cursor(Slot s) const noexcept { return tiles_[s]; }
    const DataChannel::TileReadOnly& centre() const noexcept { return tiles_[Centre]; }
    const DataChannel::TileReadOnly& above() const noexcept { return tiles_[Above]; }
    const DataChannel::TileReadOnly& left() const noexcept { return tiles_[Left]; }
    const DataChannel::TileReadOnly& right() const noexcept { return tiles_[Right]; }
    const DataChannel::TileReadOnly& below() const noexcept { return tiles_[Below]; }
    int x() const noexcept { return x_; }
    int y() const noexcept { return y_; }

    // The five blocks as element pointers (null for an empty cursor); no diagonal block.
    template <typename T>
    TileBlocks<T> blocks() const
    {
        TileBlocks<T> b;
        b.c = block<T>(tiles_[Centre].data());
        b.up = block<T>(tiles_[Above].data());
        b.left = block<T>(tiles_[Left].data());
        b.right = block<T>(tiles_[Right].data());
        b.down = block<T>(tiles_[Below].data());
        return b;
    }

    // The diagonal neighbours of element i of the centre tile with edge flags p (TileBlocks.h);
    // for 8-bit and float channels alike. Only for neighbours inside the grid.
    template <typename T>
    const T* upLeft(int i, int p) const
    {
        return withDiagonal<T>(p, TileEdgeTop | TileEdgeLeft, -1, -1).upLeftOf(i, p);
    }
    template <typename T>
    const T* upRight(int i, int p) const
    {
        return withDiagonal<T>(p, TileEdgeTop | TileEdgeRight, 1, -1).upRightOf(i, p);
    }
    template <typename T>
    const T* downLeft(int i, int p) const
    {
        return withDiagonal<T>(p, TileEdgeBottom | TileEdgeLeft, -1, 1).downLeftOf(i, p);
    }
    template <typename T>
    const T* downRight(int i, int p) const
    {
        return withDiagonal<T>(p, TileEdgeBottom | TileEdgeRight, 1, 1).downRightOf(i, p);
    }

    // The block of the tile at (x + dx, y + dy), dx and dy -1 or 1; null outside the grid.
    const uint8_t* diagonal(int dx, int dy) const;

private:
    template <typename T>
    static const T* block(const uint8_t* d) noexcept
    {
        return reinterpret_cast<const T*>(d);
    }
    template <typename T>
    TileBlocks<T> withDiagonal(int p, int bits, int dx, int dy) const
    {
        TileBlocks<T> b = blocks<T>();
        if ((p & bits) == bits) {
            const T* d = block<T>(diagonal(dx, dy));
            b.upLeft = b.upRight = b.downLeft = b.downRight = d;
        }
        return b;
    }

    const DataChannel* channel_;
    DataChannel::TileReadOnly tiles_[5];
    // Up-left, up-right, down-left, down-right; opened by diagonal().
    mutable DataChannel::TileReadOnly diagonals_[4];
    int x_ = -1;
    int y_ = -1;
};

} // namespace DataStorage
} // namespace Orvex
