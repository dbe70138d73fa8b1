#pragma once
// TileReader and TileWriter: one cursor on one channel, moved by tile position (x, y) in the
// tile grid. The usual loop over the tiles of a rectangle moves one of them with switchTo() and
// reads or writes the 64-element rows of the current block directly. A TileWriter commits the
// previous tile at each move (probe only, no full scan) and at destruction.
//
// A position outside the tile grid leaves the cursor empty (with the cursor's message), rather
// than wrapping to a tile of another row. Not thread-safe; one per thread.

#include "storage/DataChannel.h"

namespace Orvex {
namespace DataStorage {

class TileReader
{
public:
    explicit TileReader(const DataChannel* channel = nullptr) : cursor_(channel, -1) {}
    explicit TileReader(const DataChannel& channel) : cursor_(&channel, -1) {}

    void switchTo(int x, int y) { cursor_.switchTo(gridTile(cursor_.channel(), x, y)); }
    // Rebinds to another channel (tile -1); unpins the old tile.
    void setChannel(const DataChannel* channel) { cursor_ = DataChannel::TileReadOnly(channel, -1); }
    void reset() { cursor_.switchTo(-1); }

    const DataChannel::TileReadOnly& cursor() const noexcept { return cursor_; }
    bool isOnTile() const noexcept { return cursor_.isOnTile(); }
    const uint8_t* data() const noexcept { return cursor_.data(); }
    Tile* tile() const noexcept { return cursor_.tile(); }
    const uint8_t* element(int x, int y) const noexcept { return cursor_.element(x, y); }
    template <typename T>
    const T* row(int y) const noexcept { return reinterpret_cast<const T*>(cursor_.data()) + (y & 63) * 64; }

    // Tile number of grid position (x, y), or the table size (an invalid number) outside the grid.
    static int gridTile(const DataChannel* c, int x, int y) noexcept;

private:
    DataChannel::TileReadOnly cursor_;
};

class TileWriter
{
public:
    explicit TileWriter(DataChannel* channel = nullptr) : cursor_(channel, -1, 0) {}
    explicit TileWriter(DataChannel& channel) : cursor_(&channel, -1, 0) {}

    void switchTo(int x, int y) { cursor_.switchTo(TileReader::gridTile(cursor_.channel(), x, y)); }
    // Rebinds to another channel (tile -1); commits the old tile.
    void setChannel(DataChannel* channel) { cursor_ = DataChannel::TileReadWrite(channel, -1, 0); }
    void commit() { cursor_.commit(); }

    const DataChannel::TileReadWrite& cursor() const noexcept { return cursor_; }
    bool isOnTile() const noexcept { return cursor_.isOnTile(); }
    uint8_t* data() const noexcept { return cursor_.data(); }
    Tile* tile() const noexcept { return cursor_.tile(); }
    uint8_t* element(int x, int y) const noexcept { return cursor_.element(x, y); }
    template <typename T>
    T* row(int y) const noexcept { return reinterpret_cast<T*>(cursor_.data()) + (y & 63) * 64; }

private:
    DataChannel::TileReadWrite cursor_;
};

inline int TileReader::gridTile(const DataChannel* c, int x, int y) noexcept
{
    if (!c)
        return -1;
    const ISize& t = c->sizeInTiles();
    if (x < 0 || y < 0 || x >= t.width || y >= t.height)
        return c->tileCount();
    return t.width * y + x;
}

} // namespace DataStorage
} // namespace Orvex
