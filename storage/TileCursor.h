#pragma once
// Tile cursors of a DataChannel (DataChannel::TileReadOnly, DataChannel::TileReadWrite): the way
// pixels are read and written, one 64 x 64 tile at a time.
//
// A read cursor pins its tile with a reader pin (a frozen tile needs none); the block stays valid (and unchanged, unless the
// channel itself writes that very tile in place) even after the channel replaced the tile.
// A write cursor makes its tile private first (copy on write) and holds a writer pin; commit()
// (also at switchTo() and destruction) ends the writing and decides whether the tile became
// uniform: an edge tile whose valid part is uniform, or an inner tile found uniform by a full
// scan (scanOnCommit 1), is replaced by the shared tile of its value; otherwise a cheap probe
// only marks the tile as a candidate for the next query.
//
// Element (x, y) of the current tile is at data() + ((y & 63) * 64 + (x & 63)) * element size;
// rows are 64 elements apart. Cursors hold pins, never row locks, while the caller works on the
// block (a write cursor takes its row's lock exclusive for a moment when it starts on a tile and
// when it commits; callers must not hold a row lock of that channel then). A cursor is not thread-safe; each thread uses its own. A channel must not be copied
// while a write cursor is on one of its tiles, and must outlive its cursors.

#include "storage/Tile.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {

class DataChannel;
class TileNode;

class TileReadOnly
{
public:
    TileReadOnly() noexcept = default;
    // Pins tile n when it lies in the table; any other number leaves the cursor empty.
    TileReadOnly(const DataChannel* channel, int n);
    TileReadOnly(const TileReadOnly& o) noexcept;
    TileReadOnly(TileReadOnly&& o) noexcept { swap(o); }
    TileReadOnly& operator=(const TileReadOnly& o) noexcept;
    TileReadOnly& operator=(TileReadOnly&& o) noexcept
    {
        TileReadOnly tmp(static_cast<TileReadOnly&&>(o));
        swap(tmp);
        return *this;
    }
    ~TileReadOnly();

    // Unpins the old tile and pins tile n (-1 = none). A number outside the table logs a
    // critical message on "lib.ds" and leaves the cursor empty.
    void switchTo(int n);
    // Moves cursors[i] to tile tiles[i] of channels[i] (a number outside the table leaves it
    // empty, as the constructor does), all at once: the row locks that are free at once are taken
    // together, so that the walks down the channels' tables overlap instead of each waiting for the
    // last. Where a lock is not free at once, the cursors are pinned one by one (a thread never
    // waits for a lock while it holds another).
    static void pinTogether(int count, TileReadOnly* cursors, const DataChannel* const* channels, const int* tiles);
    // The current tile's uniform value (no lock, no state check).
    void tileValue(void* out) const noexcept;
    void swap(TileReadOnly& o) noexcept;

    bool isOnTile() const noexcept { return tile_ != nullptr; }
    const DataChannel* channel() const noexcept { return channel_; }
    int tileNumber() const noexcept { return tNum_; }
    const uint8_t* data() const noexcept { return data_; }
    Tile* tile() const noexcept { return tile_; }
    // Address of element (x, y) (channel coordinates inside the current tile).
    const uint8_t* element(int x, int y) const noexcept;

private:
    void pin();
    // Entry tNum_ pinned; the caller holds its row lock shared. Returns the entry's table leaf.
    const TileNode* pinEntry();
    // The two halves of pinEntry(): tile_ found (returning its leaf), then pinned.
    const TileNode* findEntry();
    void pinFound() noexcept;
    // Starts loading what the next tile along the row will need (the row lock held).
    void prefetchNext(const TileNode* leaf) const;

    const DataChannel* channel_ = nullptr;
    int tNum_ = -1;
    bool pinned_ = false;  // tile_ holds a reader pin of this cursor (a frozen tile holds none)
    const uint8_t* data_ = nullptr;
    Tile* tile_ = nullptr;
};

class TileReadWrite
{
public:
    TileReadWrite() noexcept = default;
    // Makes tile n writable when it lies in the table; scanOnCommit 1 makes commit scan the
    // whole tile for uniformity. With overwrite the caller writes every element of each tile the
    // cursor makes writable before reading any: a shared tile is then replaced by an uninitialised one, not copied.
    TileReadWrite(DataChannel* channel, int n, int scanOnCommit = 0, bool overwrite = false);
    // One more writer pin on the same block: both cursors write it, and commits skip the
    // uniformity checks until one writer is left.
    TileReadWrite(const TileReadWrite& o) noexcept;
    TileReadWrite(TileReadWrite&& o) noexcept { swap(o); }
    TileReadWrite& operator=(const TileReadWrite& o);
    TileReadWrite& operator=(TileReadWrite&& o) noexcept
    {
        TileReadWrite tmp(static_cast<TileReadWrite&&>(o));
        swap(tmp);
        return *this;
    }
    ~TileReadWrite() { commit(); }

    // Commits the old tile and makes tile n (-1 = none) writable. A number outside the table
    // logs a debug message on "lib.ds" and leaves the cursor empty.
    void switchTo(int n);
    // Copy on write of the current tile (nothing when it is already writable).
    void makeWritable();
    // Ends writing of the current tile; the cursor is empty afterwards.
    void commit();
    void swap(TileReadWrite& o) noexcept;

    bool isOnTile() const noexcept { return tile_ != nullptr; }
    DataChannel* channel() const noexcept { return channel_; }
    int tileNumber() const noexcept { return tNum_; }
    uint8_t* data() const noexcept { return data_; }
    Tile* tile() const noexcept { return tile_; }
    int scanOnCommit() const noexcept { return scanOnCommit_; }
    uint8_t* element(int x, int y) const noexcept;

private:
    bool inTable(int n) const noexcept;

    DataChannel* channel_ = nullptr;
    int tNum_ = -1;
    uint8_t* data_ = nullptr;
    Tile* tile_ = nullptr;
    int scanOnCommit_ = 0;
    bool overwrite_ = false;
};

} // namespace DataStorage
} // namespace Orvex
