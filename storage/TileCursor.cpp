#include "storage/TileCursor.h"

#include "storage/DataChannel.h"
#include "storage/StorageLog.h"
#include "storage/UniformTileCache.h"

#include <cstring>
#include <mutex>

namespace Orvex {
namespace DataStorage {

namespace {

bool inTableOf(const DataChannel* c, int n) noexcept
{
    return c && unsigned(n) < unsigned(c->tileCount());
}

} // namespace

// ---- TileReadOnly

TileReadOnly::TileReadOnly(const DataChannel* channel, int n) : channel_(channel), tNum_(n)
{
    if (inTableOf(channel_, tNum_))
        pin();
}

TileReadOnly::TileReadOnly(const TileReadOnly& o) noexcept
    : channel_(o.channel_), tNum_(o.tNum_), data_(o.data_), tile_(o.tile_)
{
    if (tile_)
        pinned_ = tile_->pinRead();
}

TileReadOnly& TileReadOnly::operator=(const TileReadOnly& o) noexcept
{
    // Pin the new tile before dropping the old one: they may be the same tile.
    const bool pinned = o.tile_ && o.tile_->pinRead();
    if (tile_)
        tile_->unpinRead(pinned_);
    pinned_ = pinned;
    channel_ = o.channel_;
    tNum_ = o.tNum_;
    data_ = o.data_;
    tile_ = o.tile_;
    return *this;
}

TileReadOnly::~TileReadOnly()
{
    if (tile_)
        tile_->unpinRead(pinned_);
}

void TileReadOnly::pin()
{
    std::shared_lock<DataChannel::RowLock> lock(channel_->rowLock(tNum_ / channel_->sizeInTiles_.width));
    prefetchNext(pinEntry());
}

const TileNode* TileReadOnly::pinEntry()
{
    const TileNode* leaf = findEntry();
    pinFound();
    return leaf;
}

const TileNode* TileReadOnly::findEntry()
{
    const TileNode* leaf = channel_->leafOf(tNum_);
    tile_ = leaf->entries()[(tNum_ % channel_->sizeInTiles_.width) & (kNodeFanout - 1)].get();
    return leaf;
}

void TileReadOnly::pinFound() noexcept
{
    pinned_ = tile_->pinRead();
    data_ = tile_->data();
}

void TileReadOnly::prefetchNext(const TileNode* leaf) const
{
    // Walks go along rows, and each tile object is a cache miss when it is first touched: start
    // loading the next tile's object when the same leaf holds it.
    const int at = (tNum_ % channel_->sizeInTiles_.width) & (kNodeFanout - 1);
    if (at + 1 < kNodeFanout && tNum_ + 1 < channel_->tileCount())
        __builtin_prefetch(leaf->entries()[at + 1].get());
}

void TileReadOnly::pinTogether(int count, TileReadOnly* cursors, const DataChannel* const* channels, const int* tiles)
{
    constexpr int kMaxHeld = 32;
    DataChannel::RowLock* held[kMaxHeld];
    int taken = 0;
    bool together = count <= kMaxHeld;
    for (int i = 0; i < count; ++i) {
        TileReadOnly& c = cursors[i];
        if (c.tile_)
            c.tile_->unpinRead(c.pinned_);
        c.tile_ = nullptr;
        c.data_ = nullptr;
        c.pinned_ = false;
        c.channel_ = channels[i];
        c.tNum_ = tiles[i];
        if (!together || !inTableOf(c.channel_, c.tNum_))
            continue;
        DataChannel::RowLock& lock = c.channel_->rowLock(c.tNum_ / c.channel_->sizeInTiles_.width);
        if (taken == 0)
            lock.lock_shared();
        else if (!lock.try_lock_shared())
            together = false;
        if (together)
            held[taken++] = &lock;
    }
    if (together) {
        // Every walk down a table before the first pin: with no atomic operation in between,
        // the walks overlap.
        const TileNode* leaves[kMaxHeld];
        for (int i = 0; i < count; ++i)
            leaves[i] = inTableOf(cursors[i].channel_, cursors[i].tNum_) ? cursors[i].findEntry() : nullptr;
        for (int i = 0; i < count; ++i)
            if (leaves[i])
                cursors[i].pinFound();
        for (int i = 0; i < count; ++i)
            if (leaves[i])
                cursors[i].prefetchNext(leaves[i]);
    }
    for (int h = 0; h < taken; ++h)
        held[h]->unlock_shared();
    if (!together) {
        for (int i = 0; i < count; ++i)
            if (inTableOf(cursors[i].channel_, cursors[i].tNum_))
                cursors[i].pin();
    }
}

void TileReadOnly::switchTo(int n)
{
    if (n == tNum_)
        return;
    if (tile_) {
        tile_->unpinRead(pinned_);
        tile_ = nullptr;
        data_ = nullptr;
    }
    if (n != -1 && !inTableOf(channel_, n)) {
        qCCritical(lcStorage, "DataChannel::TileReadOnly::switchTo() -- tNum_ = %d, tileNum = %d, size = %ld\n",
                   tNum_, n, long(channel_ ? channel_->tileCount() : 0));
        n = -1;
    }
    tNum_ = n;
    if (inTableOf(channel_, tNum_))
        pin();
}

void TileReadOnly::tileValue(void* out) const noexcept
{
    if (tile_)
        tile_->value(out);
}

void TileReadOnly::swap(TileReadOnly& o) noexcept
{
    std::swap(channel_, o.channel_);
    std::swap(tNum_, o.tNum_);
    std::swap(data_, o.data_);
    std::swap(tile_, o.tile_);
    std::swap(pinned_, o.pinned_);
}

const uint8_t* TileReadOnly::element(int x, int y) const noexcept
{
    return data_ + size_t((y & 63) * 64 + (x & 63)) * size_t(channel_->elementSize());
}

// ---- TileReadWrite

TileReadWrite::TileReadWrite(DataChannel* channel, int n, int scanOnCommit, bool overwrite)
    : channel_(channel), tNum_(n), scanOnCommit_(scanOnCommit), overwrite_(overwrite)
{
    if (inTable(tNum_))
        makeWritable();
}

TileReadWrite::TileReadWrite(const TileReadWrite& o) noexcept
    : channel_(o.channel_), tNum_(o.tNum_), data_(o.data_), tile_(o.tile_), scanOnCommit_(o.scanOnCommit_),
      overwrite_(o.overwrite_)
{
    if (tile_)
        tile_->lock(Tile::WritePin);
}

TileReadWrite& TileReadWrite::operator=(const TileReadWrite& o)
{
    // The source's fields are taken first: o may be this cursor.
    TileReadWrite incoming(o);  // one more writer pin on o's tile
    swap(incoming);
    incoming.commit();          // the old tile of this cursor
    return *this;
}

bool TileReadWrite::inTable(int n) const noexcept
{
    return inTableOf(channel_, n);
}

void TileReadWrite::swap(TileReadWrite& o) noexcept
{
    std::swap(channel_, o.channel_);
    std::swap(tNum_, o.tNum_);
    std::swap(data_, o.data_);
    std::swap(tile_, o.tile_);
    std::swap(scanOnCommit_, o.scanOnCommit_);
    std::swap(overwrite_, o.overwrite_);
}

uint8_t* TileReadWrite::element(int x, int y) const noexcept
{
    return data_ + size_t((y & 63) * 64 + (x & 63)) * size_t(channel_->elementSize());
}

void TileReadWrite::switchTo(int n)
{
    if (n == tNum_)
        return;
    const int old = tNum_;
    commit();
    if (n != -1 && !inTable(n)) {
        qCDebug(lcStorage, "DataChannel::TileReadWrite::switchTo() -- tNum_ = %d, tileNum = %d, size = %ld\n",
                old, n, long(channel_ ? channel_->tileCount() : 0));
        n = -1;
    }
    tNum_ = n;
    if (inTable(tNum_))
        makeWritable();
}

void TileReadWrite::makeWritable()
{
    if (tile_ || !inTable(tNum_))
        return;
    DataChannel& ch = *channel_;
    TileRef replaced;
    // A cursor that overwrites everything and will replace a shared tile makes its new tile before
    // the lock, which the writers of the other rows of the band wait for. Whether it will is
    // guessed from the last such cursor of the channel: writing a tile over and over in place
    // should not make and drop a tile each time.
    TileRef spare;
    const bool guess = overwrite_ && ch.overwriteFindsShared_.load(std::memory_order_relaxed);
    if (guess) {
        spare = Tile::create(ch.elemSize_);
        spare->lock(Tile::WritePin);
    }
    bool inPlace = false;
    {
        // Exclusive: no scan or copy of this row's tiles can run while a writer pin appears, and
        // two cursors starting on one shared tile cannot both install a private copy.
        std::unique_lock<DataChannel::RowLock> exclusive = ch.lockForWrite(tNum_ / ch.sizeInTiles_.width);
        TileRef& entry = ch.entryForWrite(tNum_);
        Tile* t = entry.get();
        // Private, or already written in place by another cursor (its extra references are
        // temporaries of this channel): write in place. Reader pins do not prevent that.
        inPlace = t->writableInPlace();
        if (inPlace) {
            tile_ = t;
            tile_->lock(Tile::WritePin);
        } else {
            TileRef copy = std::move(spare);
            if (!copy) {
                copy = Tile::create(ch.elemSize_);
                copy->lock(Tile::WritePin);
                if (!overwrite_)
                    std::memcpy(copy->data(), t->data(), copy->byteSize());
            }
            tile_ = copy.get();
            entry.swap(copy);
            replaced = std::move(copy);
        }
        tile_->setState(Tile::NotUniform);
    }
    data_ = tile_->data();
    if (overwrite_ && guess == inPlace)
        ch.overwriteFindsShared_.store(!inPlace, std::memory_order_relaxed);
    if (spare)
        spare->unlock(Tile::WritePin);  // not needed: the tile was written in place
    // replaced (the shared tile this entry held) and spare are released here, outside the lock
}

void TileReadWrite::commit()
{
    if (!tile_)
        return;
    Tile* const t = tile_;
    const int n = tNum_;
    DataChannel& ch = *channel_;
    tile_ = nullptr;
    data_ = nullptr;
    tNum_ = -1;

    const int es = ch.elemSize_;
    const int row = n / ch.sizeInTiles_.width;
    if (scanOnCommit_ != 1 && !ch.isEdgeTile(n)) {
        // Only a hint to decide, no entry to change: the shared lock keeps writer pins away while
        // the probe reads the block. A tile the channel replaced meanwhile is marked for nothing.
        std::shared_lock<DataChannel::RowLock> shared(ch.rowLock(row));
        if (t->writers() == 1 && t->probeUniform(es))
            t->markCandidate();
        t->unlock(Tile::WritePin);
        return;
    }
    TileRef released;  // dropped after the lock
    // Exclusive, so that no writer pin appears while the block is probed or scanned.
    std::unique_lock<DataChannel::RowLock> exclusive = ch.lockForWrite(row);
    TileRef& entry = ch.entryForWrite(n);
    // Another cursor still writes this block (the last one decides), or the entry was replaced
    // meanwhile by a fill or a share: nothing to decide.
    if (t->writers() != 1 || entry.get() != t) {
        t->unlock(Tile::WritePin);
        return;
    }

    if (ch.isEdgeTile(n)) {
        if (t->isRectUniform(es, ch.validTileRect(n))) {
            UniformTileCache::instance().uniformTile(released, es, t->data());
            entry.swap(released);
        }
    } else {
        t->setState(Tile::Candidate);
        if (t->scanUniform(es)) {
            released = entry;
            UniformTileCache::instance().canonicalize(released, es);
            if (released != entry)
                entry.swap(released);
        }
    }
    t->unlock(Tile::WritePin);
    exclusive.unlock();
}

} // namespace DataStorage
} // namespace Orvex
