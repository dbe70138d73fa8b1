#pragma once
// DataChannel: one channel of an image, width x height elements of one channel type, stored in
// 64 x 64 tiles.
//
// Tiles are shared: copying a channel shares its tile table (TileRow.h), whose nodes are copied
// along the path to an entry when the channel first changes it, and a shared tile is copied just
// before it is written (per tile). A version of a channel thus costs the tiles it wrote and a few
// small table nodes per tile, whatever its size. A tile whose elements are all equal is
// replaced by the shared tile of its value from the UniformTileCache, so a new channel costs no
// pixel memory. Pixels are read and written through the tile cursors (TileCursor.h, TileReader.h)
// or the bulk operations below.
//
// Threads: the table is guarded by reader/writer locks per band of kBandRows tile rows (a few
// bands share one lock), shared to read an entry, exclusive to change one; the nodes over bands
// are made private with all of them held. Tile data carries no lock. Many threads may read and
// write different tiles of one channel at once. swap, assignment, resize and destruction take no
// locks: the channel must be idle. A channel must not be copied while a write cursor is on one of
// its tiles. Lock order: a destination row exclusive before a source row shared; the uniform-tile
// cache's locks after row locks.
//
// Failures: the constructors throw std::runtime_error "DataChannel with element size = 0" for
// type 0, std::invalid_argument for other unusable types (below -4, above 255) or a negative
// size, std::length_error for a size beyond 2^31 - 64 on a side or 2^26 tiles. Nothing is left
// allocated then. The bulk operations report through "lib.ds" and never throw, except
// fillRectMax (std::logic_error on user types) and tileAt (std::out_of_range).

#include "foundation/PointT.h"
#include "foundation/RectRegion.h"
#include "foundation/RectT.h"
#include "foundation/RefCounted.h"
#include "foundation/SizeT.h"
#include "foundation/Tagged.h"
#include "storage/ChannelType.h"
#include "storage/Tile.h"
#include "storage/TileCursor.h"
#include "storage/TileRow.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <shared_mutex>  // std::shared_lock over the row locks

namespace Orvex {
namespace DataStorage {

class DataChannel : public RefCounted<MultiThreadedLocks>, public Tagged
{
public:
    using ptr_t = RefPtr<DataChannel>;
    using Tile = DataStorage::Tile;
    using TileReadOnly = DataStorage::TileReadOnly;
    using TileReadWrite = DataStorage::TileReadWrite;
    using RowLock = DataStorage::RowLock;

    // Largest side and tile count accepted by the constructors.
    static constexpr int MaxSide = 0x7fffffff - 63;
    static constexpr long long MaxTiles = 1LL << 26;

    // 0 x 0, type ChannelU8, no tiles.
    DataChannel();
    // Every tile refers to the shared zero tile.
    DataChannel(const ISize& size, int type);
    // Same type and size, sharing every tile.
    DataChannel(const DataChannel& other);
    // Same size, content converted to type (tiles shared when the type is the same). A pair
    // that cannot be converted (a user type against another type) logs and gives zeros.
    DataChannel(const DataChannel& other, int type);
    // Takes over the other's contents; the source is left without tiles (destroy or assign it).
    DataChannel(DataChannel&& other) noexcept;
    ~DataChannel() override;

    DataChannel& operator=(const DataChannel& other);
    DataChannel& operator=(DataChannel&& other) noexcept;
    // Exchanges contents (not the reference count or tag). Both channels must be idle.
    void swap(DataChannel& other) noexcept;

    ChannelType type() const noexcept { return type_; }
    int elementSize() const noexcept { return elemSize_; }
    const ISize& size() const noexcept { return size_; }
    int width() const noexcept { return size_.width; }
    int height() const noexcept { return size_.height; }
    IRect rect() const noexcept { return IRect(0, 0, size_.width, size_.height); }
    const ISize& sizeInTiles() const noexcept { return sizeInTiles_; }
    int tileCount() const noexcept { return sizeInTiles_.width * sizeInTiles_.height; }
    // Tile number of tile column tx, row ty.
    int tileNumber(int tx, int ty) const noexcept { return ty * sizeInTiles_.width + tx; }
    // Tile n's 64 x 64 rectangle, and that rectangle clipped to the channel (its valid part).
    IRect tileRect(int n) const noexcept;
    IRect validTileRect(int n) const noexcept { return tileRect(n).intersected(rect()); }
    bool isEdgeTile(int n) const noexcept;

    // The tile object of entry n (no reference added). std::out_of_range "invalid vector
    // subscript" outside the table.
    Tile* tileAt(int n) const;
    // Entry n, after a tile just found uniform was replaced by the shared tile of its value.
    // The caller holds row lock n / tw shared; it is dropped for a moment inside, so entries
    // read before the call may have changed.
    const TileRef& canonicalTile(int n) const;

    // Entry n of the table (its row lock held by the caller), and the row locks.
    const TileRef& tileEntry(int n) const noexcept
    {
        return leafOf(n)->entries()[(n % sizeInTiles_.width) & (kNodeFanout - 1)];
    }
    // The table leaf that holds entry n (its row lock held by the caller).
    const TileNode* leafOf(int n) const noexcept
    {
        const int r = n / sizeInTiles_.width, c = n % sizeInTiles_.width;
        const TileNode* node = root_.get();
        for (int s = upperShift_; s >= 0; s -= kNodeBits)
            node = node->children()[((r / kBandRows) >> s) & (kNodeFanout - 1)].get();
        node = node->children()[r % kBandRows].get();
        for (int s = columnShift_; s > 0; s -= kNodeBits)
            node = node->children()[(c >> s) & (kNodeFanout - 1)].get();
        return node;
    }
    RowLock& rowLock(int row) const noexcept { return locks_[(row / kBandRows) % kLockStripes].lock; }
    int rowLockCount() const noexcept { return sizeInTiles_.width > 0 ? sizeInTiles_.height : 0; }
    // Whether tile row `row` refers to the same tiles in both channels (of one size); table parts
    // they share are not looked into. Takes no lock: both channels must be idle.
    bool sharesRow(const DataChannel& other, int row) const noexcept;
    // Heap bytes of the table nodes this channel holds that `other` does not share (all of them
    // for a null other). Takes no lock: both channels must be idle.
    size_t tableBytesApartFrom(const DataChannel* other) const;

    // ---- Bulk operations (DataChannelOps.cpp). Rectangles are in element coordinates of the
    // channel named; a null value means the all-zero element.

    // Whole tiles (or the whole valid part of edge tiles) inside r become the shared tile of the
    // value; only tiles cut by r's border are written.
    void fillRect(const IRect& r, const void* value);
    // The largest value of the type: 255, 65535, 1.0f, 1.0. User types: std::logic_error
    // "fillRectMax() for user channel type called".
    void fillRectMax(const IRect& r);
    // Entry n becomes the shared tile of the value.
    void fillTile(int n, const void* value);
    // Entry n refers to the tile of entry m of source (which may be this channel).
    void shareTile(int n, const DataChannel& source, int m);
    // Copies rectangle r of source so that its top-left lands at p, converting types; whole
    // aligned tiles of equal element size are shared. Clipped to both channels.
    void copyRect(const DataChannel& source, const IRect& r, const IPoint& p);
    // copyRect of every member of g to (left + o.x, top + o.y).
    void copyRects(const DataChannel& source, const RectRegion& g, const IPoint& o);
    // d inside one tile of this channel, q of the same size inside one tile of source.
    void copyTilePart(const DataChannel& source, const IRect& d, const IRect& q);
    // Adds to g the area (tile by tile, clipped) where this channel and other refer to different
    // tile objects; the whole channel when the sizes differ.
    void diffTiles(const DataChannel& other, RectRegion& g) const;
    // Whether every element of r (clipped) has one value; the value goes to out (may be null).
    // An empty clipped rectangle gives true and leaves out untouched.
    bool isUniform(const IRect& r, void* out) const;
    bool isUniformAll(void* out) const { return isUniform(rect(), out); }
    // A Candidate tile is scanned here and, when uniform, shared.
    bool isTileUniform(int n) const;
    // Tile n's uniform value (meaningful only for a uniform tile).
    void tileValue(int n, void* out) const;
    // New size, all zero; with keep the tiles of the common tile grid are kept whole.
    void resize(const ISize& size, bool keep);

private:
    friend class DataStorage::TileReadOnly;
    friend class DataStorage::TileReadWrite;

    // Entry n for a change: the nodes on its path made private first. The caller holds the row
    // through lockForWrite (or owns the channel alone).
    TileRef& entryForWrite(int n) const
    {
        const int r = n / sizeInTiles_.width, c = n % sizeInTiles_.width;
        TileNode* node = root_.makePrivate();
        for (int s = upperShift_; s >= 0; s -= kNodeBits)
            node = node->children()[((r / kBandRows) >> s) & (kNodeFanout - 1)].makePrivate();
        node = node->children()[r % kBandRows].makePrivate();
        for (int s = columnShift_; s > 0; s -= kNodeBits)
            node = node->children()[(c >> s) & (kNodeFanout - 1)].makePrivate();
        return node->entries()[c & (kNodeFanout - 1)];
    }
    // The row's lock held exclusively, with the nodes over its band private to this channel (made
    // so with every lock held, then the row's lock taken again). The caller holds no row lock of
    // this channel.
    std::unique_lock<RowLock> lockForWrite(int row) const;
    bool upperPathPrivate(int band) const noexcept;
    // The node of band `band` (a lock of the channel held, or the channel idle).
    const TileNode* bandNode(int band) const noexcept;
    int bandCount() const noexcept { return (sizeInTiles_.height + kBandRows - 1) / kBandRows; }
    int lockCount() const noexcept { return bandCount() < kLockStripes ? bandCount() : kLockStripes; }
    void lockAll(bool exclusive) const noexcept;
    void unlockAll(bool exclusive) const noexcept;
    // The table's shape for the current size; a fresh table of it where every entry is `tile`
    // (equal subtrees shared; a null tile gives null entries).
    void setShape();
    void buildTable(Tile* tile);
    void shareTilesFrom(const DataChannel& other);
    // copyRect of the whole of a channel of this size and type to the origin: its table shared
    // at once, as a copy of the channel would. False (nothing done) for any other copy.
    bool shareWhole(const DataChannel& source, const IRect& r, const IPoint& p);
    void convertTilesFrom(const DataChannel& other);
    // Puts t into entry n under the row's exclusive lock; t receives the old entry.
    void exchangeEntry(int n, TileRef& t);

    ChannelType type_ = ChannelU8;
    int elemSize_ = 1;
    ISize size_;
    ISize sizeInTiles_;
    // Bit shift of the top digit over bands (-kNodeBits: the root is the only band's node) and
    // over columns.
    int upperShift_ = -kNodeBits;
    int columnShift_ = 0;
    mutable TileNodeRef root_;
    // Whether the last overwriting write cursor to start here found its tile shared: the next one
    // then makes its new tile before taking the lock (a guess; written only when it changes).
    mutable std::atomic<bool> overwriteFindsShared_{true};
    mutable RowLockLine locks_[kLockStripes];
};

// Copy rectangle r between channel c and a buffer whose first row holds r's top row (r.left at
// the row's start, stride bytes from row to row), in the channel's element type. r must lie
// inside the channel. The tiles run on the job pool in at most three chunks of tile rows; an
// exception of a chunk reaches the caller after all chunks finished. setData commits each tile
// with a full scan, so tiles it makes uniform are shared at once.
void getData(const DataChannel& c, const RectT<int>& r, void* buffer, unsigned stride);
void setData(DataChannel& c, const RectT<int>& r, const void* buffer, unsigned stride);

} // namespace DataStorage
} // namespace Orvex
