// A pyramid level: its creation and copies, channel access, and the lazy validation and
// invalidation bookkeeping.

#include "algorithms/pyramid/DataPyramidLevel.h"

#include "algorithms/pyramid/DataPyramid.h"
#include "algorithms/pyramid/detail/DataPyramidSupport.h"
#include "algorithms/resampling/Halve.h"
#include "algorithms/resampling/Resample.h"
#include "foundation/JobsPool.h"
#include "storage/StorageLog.h"

#include <algorithm>
#include <mutex>

namespace Orvex {
namespace DataStorage {

using namespace PyramidDetail;

namespace {

ISize tilesOf(const ISize& s)
{
    return ISize(int((static_cast<long long>(s.width) + 63) / 64), int((static_cast<long long>(s.height) + 63) / 64));
}

// Widened outward to the 64-pixel grid.
IRect alignedToTiles(const IRect& r)
{
    return IRect(r.left & ~63, r.top & ~63, int((static_cast<long long>(r.right) + 63) & ~63LL),
                 int((static_cast<long long>(r.bottom) + 63) & ~63LL));
}

// The tile columns or rows [first, end) that [a, b) touches, at least one, limited to [0, count).
struct Span
{
    // The shift rounds down for negative coordinates as well, where a division would round towards
    // zero. The range 70 to 130 gives first = 1 and end = 3, so tiles 1 and 2; an empty range at
    // 64 still gives tile 1.
    int first, end;
    Span(int a, int b, int count)
    {
        first = a >> 6;
        end = int((static_cast<long long>(b) + 63) >> 6);
        if (end <= first)
            end = first + 1;
        first = std::max(first, 0);
        end = std::min(end, count);
    }
};

// Rounds outward for the non-negative coordinates it is given, so every coarser sample that
// depends on r is covered: 64 to 101 becomes 32 to 51.
IRect halved(const IRect& r)
{
    return IRect(r.left / 2, r.top / 2, (r.right + 1) / 2, (r.bottom + 1) / 2);
}

// Can reach one sample past an odd-sized finer level (51 doubles to 102 where the level has 101),
// so the result has to be clipped to that level.
IRect doubled(const IRect& r)
{
    return IRect(r.left * 2, r.top * 2, r.right * 2, r.bottom * 2);
}

// r times 2^shift, saturated to the int range.
IRect scaledUp(const IRect& r, int shift)
{
    auto up = [shift](int v) {
        return int(std::clamp(static_cast<long long>(v) * (1LL << shift), -0x7fffffffLL - 1, 0x7fffffffLL));
    };
    return IRect(up(r.left), up(r.top), up(r.right), up(r.bottom));
}

}  // namespace

// The lock stays behind: each level object keeps its own, so neither level may be in use by
// another thread during a move. owner_ is carried over unchanged, which is why a pyramid repoints
// levels it takes from another one.
DataPyramidLevel::DataPyramidLevel(DataPyramidLevel&& o) noexcept
    : PlaneLevelSource(),
      owner_(o.owner_),
      size_(o.size_),
      tileCount_(o.tileCount_),
      index_(o.index_),
      dirtyRegion_(std::move(o.dirtyRegion_)),
      validWords_(std::move(o.validWords_))
{
    for (int i = 0; i < SlotCount; ++i)
        channels_[i] = std::move(o.channels_[i]);
}

DataPyramidLevel& DataPyramidLevel::operator=(DataPyramidLevel&& o) noexcept
{
    if (this != &o) {
        owner_ = o.owner_;
        size_ = o.size_;
        tileCount_ = o.tileCount_;
        index_ = o.index_;
        dirtyRegion_ = std::move(o.dirtyRegion_);
        validWords_ = std::move(o.validWords_);
        for (int i = 0; i < SlotCount; ++i)
            channels_[i] = std::move(o.channels_[i]);
    }
    return *this;
}

// Starts the level with everything dirty and nothing derived. The owner's currentLevel_ must be
// final by now, because it decides which form the valid words take.
void DataPyramidLevel::init(DataPyramid* owner, int index, const ISize& size, const PixelFormat& format,
                              bool withChannels)
{
    owner_ = owner;
    index_ = index;
    size_ = size;
    tileCount_ = tilesOf(size);
    {
        Exclusive lock(lock_);
        for (DataChannel::ptr_t& c : channels_)
            c.reset();
        if (withChannels)
            for (int i = 0; i < format.count(); ++i)
                if (format.id(i) != 0)
                    channels_[format.id(i)] = DataChannel::ptr_t(new DataChannel(size, format.type(i)));
    }
    dirtyRegion_.clear();
    dirtyRegion_.add(rect());
    // Empty valid words mean that every tile counts as valid, which is right only for the level
    // holding the master data. Any other level needs one word per tile, with one bit per channel
    // id.
    if (index == owner->currentLevel_)
        validWords_.clear();
    else
        resetValidWords();
    if (index == 0) {
        owner->pendingRegion_ = dirtyRegion_;
        owner->changedRegion_ = dirtyRegion_;
    }
}

// The caller holds the source pyramid's derivation lock: the dirty region and the valid words are
// guarded by it, while the level's own lock covers just the slots. The words can be copied as they
// are because the new channels refer to the same tiles.
void DataPyramidLevel::copyFrom(const DataPyramidLevel& source, DataPyramid* owner)
{
    Shared lock(source.lock_);
    owner_ = owner;
    size_ = source.size_;
    tileCount_ = source.tileCount_;
    index_ = source.index_;
    dirtyRegion_ = source.dirtyRegion_;
    validWords_ = source.validWords_;
    for (int i = 0; i < SlotCount; ++i)
        channels_[i] = source.channels_[i] ? DataChannel::ptr_t(new DataChannel(*source.channels_[i])) : nullptr;
}

bool DataPyramidLevel::isCurrent() const
{
    return index_ == owner_->currentLevel_;
}

int DataPyramidLevel::channelCount() const
{
    Shared lock(lock_);
    int n = 0;
    for (const DataChannel::ptr_t& c : channels_)
        n += c ? 1 : 0;
    return n;
}

ChannelType DataPyramidLevel::channelType(ChannelId id) const
{
    Shared lock(lock_);
    // Here 0 is a request for the first occupied slot, not a channel id.
    if (id == 0) {
        for (const DataChannel::ptr_t& c : channels_)
            if (c)
                return c->type();
        return 0;
    }
    if (id < 0 || id >= SlotCount || !channels_[id])
        return 0;
    return channels_[id]->type();
}

unsigned DataPyramidLevel::channelMask(unsigned mask) const
{
    Shared lock(lock_);
    unsigned m = 0;
    for (int i = 0; i < SlotCount; ++i)
        if (channels_[i])
            m |= 1u << i;
    return m & mask;
}

bool DataPyramidLevel::hasChannel(ChannelId id) const
{
    if (id < 0 || id >= SlotCount)
        return false;
    Shared lock(lock_);
    return bool(channels_[id]);
}

const DataChannel* DataPyramidLevel::channel(const IRect& r, ChannelId id) const
{
    if (id < 0 || id >= SlotCount)
        return nullptr;
    const IRect c = r.intersected(rect());
    // Must finish before the shared lock is taken, since deriving tiles takes this level's lock
    // exclusively and would otherwise wait for its own thread. The pointer returned is borrowed
    // from the slot, and a later write may put another object there.
    if (!c.isEmpty())
        validate(c, id);
    Shared lock(lock_);
    return channels_[id].get();
}

// The extra reference makes the next channelRW put a private copy into the slot, so the holder
// keeps its own channel object while the level goes on changing.
DataChannel::ptr_t DataPyramidLevel::shareChannel(ChannelId id) const
{
    if (id < 0 || id >= SlotCount)
        return nullptr;
    validate(rect(), id);
    Shared lock(lock_);
    return channels_[id];
}

DataPalette::ptr_t DataPyramidLevel::palette() const
{
    return owner_->palette_;
}

ProfilePtr DataPyramidLevel::profile() const
{
    return owner_->profile_;
}

DataChannel* DataPyramidLevel::channelRW(const IRect& r, ChannelId id)
{
    if (id < 0 || id >= SlotCount)
        return nullptr;
    const IRect c = r.intersected(rect());
    if (!c.isEmpty()) {
        // The order matters. Validating first derives the stale tiles, so samples the writer
        // leaves untouched are correct, and it clears the area from the dirty region. Without
        // that, invalidate would find nothing newly dirty and stop before marking the other levels
        // stale.
        validate(c, id);
        invalidate(c, id);
    }
    Exclusive lock(lock_);
    return privateSlot(id);
}

// Needs the exclusive lock, as it may replace the slot. It is used for derived tiles as well as
// for writes, so neither ends up in a channel object that someone else holds.
DataChannel* DataPyramidLevel::privateSlot(ChannelId id) const
{
    DataChannel::ptr_t& slot = channels_[id];
    if (slot && slot->refCount() > 1)
        slot = DataChannel::ptr_t(new DataChannel(*slot));  // shares every tile
    return slot.get();
}

bool DataPyramidLevel::isTileValid(int tx, int ty, ChannelId id) const
{
    if (validWords_.empty())
        return true;
    if (tx < 0 || ty < 0 || tx >= tileCount_.width || ty >= tileCount_.height || id < 0 || id >= 32)
        return false;
    // One word per tile in row order, one bit per id: in a level 4 tiles wide, tile (2, 1) has
    // word 6, and channel 3 is bit 3 of it.
    return (validWords_[size_t(ty) * size_t(tileCount_.width) + size_t(tx)] >> id) & 1u;
}

// Brings the tiles under r up to date for one channel. The lock is recursive because computeTiles
// calls validate on the neighbouring level, and so on until the current level ends the chain.
void DataPyramidLevel::validate(const IRect& r, ChannelId id) const
{
    const std::lock_guard<std::recursive_mutex> guard(owner_->derivation_);
    // Done for the current level too. The dirty region holds what has changed and not been read
    // since, and invalidate relies on reads removing their area from it. Whole tiles are removed
    // because whole tiles are added.
    dirtyRegion_.subtract(alignedToTiles(r));
    if (isCurrent() || validWords_.empty() || id < 1 || id >= SlotCount)
        return;
    if (!hasChannel(id))
        return;
    const Span rows(r.top, r.bottom, tileCount_.height), cols(r.left, r.right, tileCount_.width);
    const uint32_t bit = 1u << id;
    // Filled row by row, left to right; computeTiles depends on this order to find the first and
    // last tile of each row.
    std::vector<int> todo;
    for (int ty = rows.first; ty < rows.end; ++ty)
        for (int tx = cols.first; tx < cols.end; ++tx)
            if (!(validWords_[size_t(ty) * size_t(tileCount_.width) + size_t(tx)] & bit))
                todo.push_back(ty * tileCount_.width + tx);
    if (!todo.empty())
        computeTiles(todo, id);
}

// A level is always derived from the neighbour on the side of the current level. For tile column
// 1, covering 64 to 128, a coarser level reads 128 to 256 of the finer one and a finer level reads
// 32 to 64 of the coarser one.
IRect DataPyramidLevel::sourceOf(int tx, int ty) const
{
    const DataPyramid& pyramid = *owner_;
    const bool coarser = index_ > pyramid.currentLevel_;
    const DataPyramidLevel& from = pyramid.levels_[size_t(coarser ? index_ - 1 : index_ + 1)];
    const IRect dst = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(rect());
    return (coarser ? doubled(dst) : halved(dst)).intersected(from.rect());
}

bool DataPyramidLevel::deriveTile(int tx, int ty, DataChannel& d, const DataChannel& s) const
{
    const DataPyramid& pyramid = *owner_;
    const IRect dst = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(rect());
    const IRect src = sourceOf(tx, ty);
    if (index_ < pyramid.currentLevel_) {
        // The whole tile square against its exact half keeps the ratio at 2 on odd-sized edge
        // tiles too (x takes x / 2); the resample clips both to the channels.
        const IRect square(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64);
        return resampleRect(d, s, square, IRect(tx * 32, ty * 32, tx * 32 + 32, ty * 32 + 32), nullptr);
    }
    // Palette indices must not be averaged, so a palette forces point picks whatever filterMode_
    // says.
    if (pyramid.palette_ || !(pyramid.filterMode_ & 1))
        return downsample2x(d, s, dst, src, nullptr);
    return downsample2xBox(d, s, dst, src, nullptr);
}

// Called with the derivation lock held and with tiles whose bit for id is unset. It first makes
// the source area valid, then locks both levels and derives the tiles in parallel.
void DataPyramidLevel::computeTiles(const std::vector<int>& todo, ChannelId id) const
{
    const DataPyramid& pyramid = *owner_;
    const bool coarser = index_ > pyramid.currentLevel_;
    const DataPyramidLevel& from = pyramid.levels_[size_t(coarser ? index_ - 1 : index_ + 1)];
    const int tw = tileCount_.width;
    // The source first, a band of tile rows at a time (rows with the same span of tiles to derive
    // merged), so that it too is derived in parallel and the tiles below need no recursion.
    size_t i = 0;
    IRect band;
    int bandEnd = -1;
    auto flush = [&] {
        // Has to happen before the two level locks below are taken, because validating the source
        // may lock that level exclusively.
        if (!band.isEmpty())
            from.validate(band, id);
        band = IRect();
    };
    while (i < todo.size()) {
        const int ty = todo[i] / tw;
        const size_t first = i;
        while (i < todo.size() && todo[i] / tw == ty)
            ++i;
        // Spans from the first to the last listed tile of the row, including valid tiles in
        // between; validating a little more of the source costs time but does no harm.
        const IRect a = sourceOf(todo[first] % tw, ty), b = sourceOf(todo[i - 1] % tw, ty);
        const IRect rowSource(a.left, a.top, b.right, b.bottom);
        // Rows join only when they follow each other and read the same columns. On a coarser
        // level, tiles 0 and 1 of rows 0 and 1 read 0 to 256 across, 0 to 128 and 128 to 256 down,
        // which becomes one 256 x 256 request.
        if (!band.isEmpty() && ty == bandEnd && rowSource.left == band.left && rowSource.right == band.right) {
            band.bottom = std::max(band.bottom, rowSource.bottom);
        } else {
            flush();
            band = rowSource;
        }
        bandEnd = ty + 1;
    }
    flush();

    // Two levels of a pyramid are always locked finer first: the source is the finer neighbour
    // below the current level and the coarser one above it, so a fixed order needs the choice.
    Shared sourceLock(from.lock_, std::defer_lock);
    Exclusive targetLock(lock_, std::defer_lock);
    if (from.index_ < index_) {
        sourceLock.lock();
        targetLock.lock();
    } else {
        targetLock.lock();
        sourceLock.lock();
    }
    const DataChannel* s = from.channels_[id].get();
    DataChannel* d = privateSlot(id);
    if (!s || !d)
        return;
    // Distinct tiles of one channel may be written at once; each tile has its own valid word.
    std::vector<uint8_t> failed(todo.size(), 0);
    JobsPool::parallelFor(0, unsigned(todo.size()), [&](unsigned begin, unsigned end) {
        for (unsigned k = begin; k < end; ++k) {
            const int tx = todo[k] % tw, ty = todo[k] / tw;
            // The bit is set only after success, so a failed tile stays stale and is tried again
            // at the next read. The workers take no lock of their own; the calling thread holds
            // them all until the loop ends.
            if (deriveTile(tx, ty, *d, *s))
                validWords_[size_t(todo[k])] |= 1u << id;
            else
                failed[k] = 1;
        }
    }, kTilesPerChunk);
    for (size_t k = 0; k < todo.size(); ++k)
        if (failed[k])
            qCWarning(lcStorage, "DataPyramid: level %d tile (%d, %d) of channel %d not derived", index_,
                      todo[k] % tw, todo[k] / tw, id);
}

// Marks the area dirty and passes the change on, away from the current level, to the levels
// derived from it. It stops early where nothing further out can still be valid.
void DataPyramidLevel::invalidate(const IRect& r, ChannelId id)
{
    (void)id;  // a change of any channel makes every channel of the derived tiles stale
    if (r.isEmpty())
        return;
    const IRect R = alignedToTiles(r).intersected(rect());
    if (R.isEmpty())
        return;
    DataPyramid& pyramid = *owner_;
    const std::lock_guard<std::recursive_mutex> guard(pyramid.derivation_);
    const bool added = dirtyRegion_.add(R);
    const bool current = isCurrent();
    // Recorded before the early return below, because reads empty the dirty region but not the
    // pending one, so an area may be dirty already and still have to be reported. A tile from 0 to
    // 64 on level 2 is reported as 0 to 256 on level 0.
    if (current) {
        const IRect level0 = pyramid.levels_[0].rect();
        pyramid.pendingRegion_.add(scaledUp(R, index_).intersected(level0));
        // A coarser level's change reaches level 0 by enlargement, whole tiles at a time.
        pyramid.changedRegion_.add(index_ == 0 ? r.intersected(level0) : scaledUp(R, index_).intersected(level0));
    }
    // An area that is still dirty has not been read since its last change. Deriving a neighbour
    // would have validated it and removed it from the region, so the levels beyond are stale
    // already.
    if (!added)
        return;
    if (!current) {
        bool anyValid = false;
        const Span rows(R.top, R.bottom, tileCount_.height), cols(R.left, R.right, tileCount_.width);
        for (int ty = rows.first; ty < rows.end; ++ty) {
            uint32_t* w = validWords_.data() + size_t(ty) * size_t(tileCount_.width);
            for (int tx = cols.first; tx < cols.end; ++tx) {
                anyValid |= w[tx] != 0;
                // Clears the bits of all channels at once, in line with the unused id.
                w[tx] = 0;
            }
        }
        // Levels further out are derived through these tiles, so if none of them was valid there
        // is nothing beyond to mark.
        if (!anyValid)
            return;
    }
    const int count = pyramid.levelCount();
    // The current level passes the change both ways, a coarser one only to coarser levels and a
    // finer one only to finer levels, so the recursion never turns back. Halving 64 to 128 gives
    // 32 to 64, which the next call widens to the whole tile 0 to 64.
    if (index_ + 1 < count && index_ >= pyramid.currentLevel_)
        pyramid.levels_[size_t(index_ + 1)].invalidate(halved(R), id);
    if (index_ > 0 && index_ <= pyramid.currentLevel_)
        pyramid.levels_[size_t(index_ - 1)].invalidate(doubled(R), id);
}

}  // namespace DataStorage
}  // namespace Orvex
