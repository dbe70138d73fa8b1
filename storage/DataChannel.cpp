#include "storage/DataChannel.h"

#include "storage/SampleConversion.h"
#include "storage/StorageLog.h"
#include "storage/UniformTileCache.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace Orvex {
namespace DataStorage {

namespace {

// Rejects what would crash or allocate absurdly later: unusable types, negative sizes, and sizes
// whose tile coordinates or tile count leave the int range of tile numbers.
void validate(const ISize& size, int type)
{
    if (type == 0)
        throw std::runtime_error("DataChannel with element size = 0");
    if (type < ChannelF64 || type > 255)
        throw std::invalid_argument("DataChannel with unsupported channel type");
    if (size.width < 0 || size.height < 0)
        throw std::invalid_argument("DataChannel with negative size");
    if (size.width > DataChannel::MaxSide || size.height > DataChannel::MaxSide)
        throw std::length_error("DataChannel size too large");
    const long long tw = (size.width + 63LL) / 64;
    const long long th = (size.height + 63LL) / 64;
    if (tw * th > DataChannel::MaxTiles)
        throw std::length_error("DataChannel size too large");
}

ISize tilesFor(const ISize& size)
{
    return ISize(int((size.width + 63LL) / 64), int((size.height + 63LL) / 64));
}

} // namespace

DataChannel::DataChannel() : DataChannel(ISize(0, 0), ChannelU8) {}

DataChannel::DataChannel(const ISize& size, int type)
{
    validate(size, type);
    type_ = type;
    elemSize_ = elementSizeOf(type);
    size_ = size;
    sizeInTiles_ = tilesFor(size);
    const size_t count = size_t(sizeInTiles_.width) * size_t(sizeInTiles_.height);
    if (count == 0)
        return;
    TileRef zero;
    UniformTileCache::instance().uniformTile(zero, elemSize_, nullptr);
    tiles_.reserve(count);
    // One counted increment for all entries instead of one per entry.
    zero->addRef(int32_t(count));
    for (size_t i = 0; i < count; ++i)
        tiles_.push_back(TileRef::adopt(zero.get()));
    createRowLocks("DataChannel(const ISize&, int): sizeInTiles_.h=");
}

DataChannel::DataChannel(const DataChannel& other)
    : RefCounted(), Tagged(), type_(other.type_), elemSize_(other.elemSize_), size_(other.size_),
      sizeInTiles_(other.sizeInTiles_)
{
    createRowLocks("DataChannel(const DataChannel&): sizeInTiles_.h=");
    shareTilesFrom(other);
}

DataChannel::DataChannel(const DataChannel& other, int type)
    : RefCounted(), Tagged()
{
    validate(other.size_, type);
    type_ = type;
    elemSize_ = elementSizeOf(type);
    size_ = other.size_;
    sizeInTiles_ = other.sizeInTiles_;
    createRowLocks("DataChannel(const DataChannel&, int): sizeInTiles_.h=");
    if (type == other.type_)
        shareTilesFrom(other);
    else
        convertTilesFrom(other);
}

DataChannel::DataChannel(DataChannel&& other) noexcept : RefCounted(), Tagged(), size_(0, 0), sizeInTiles_(0, 0)
{
    swap(other);
}

DataChannel::~DataChannel()
{
    releaseTiles(tiles_);
}

void DataChannel::releaseTiles(std::vector<TileRef>& tiles) noexcept
{
    // As in the copy: runs of one tile drop their references at once, and the scattered tile
    // objects are fetched ahead.
    constexpr size_t kAhead = 16;
    const size_t count = tiles.size();
    TileRef* entries = tiles.data();
    for (size_t i = 0; i < std::min(count, kAhead); ++i)
        __builtin_prefetch(entries[i].get(), 1);
    for (size_t i = 0; i < count;) {
        if (i + kAhead < count)
            __builtin_prefetch(entries[i + kAhead].get(), 1);
        Tile* t = entries[i].detach();
        size_t j = i + 1;
        while (j < count && entries[j].get() == t)
            entries[j++].detach();
        if (t)
            t->releaseRefs(int32_t(j - i));
        i = j;
    }
    tiles.clear();
}

DataChannel& DataChannel::operator=(const DataChannel& other)
{
    if (this != &other) {
        DataChannel copy(other);
        swap(copy);
    }
    return *this;
}

DataChannel& DataChannel::operator=(DataChannel&& other) noexcept
{
    swap(other);
    return *this;
}

void DataChannel::swap(DataChannel& other) noexcept
{
    if (&other == this)
        return;
    std::swap(type_, other.type_);
    std::swap(elemSize_, other.elemSize_);
    std::swap(size_, other.size_);
    std::swap(sizeInTiles_, other.sizeInTiles_);
    tiles_.swap(other.tiles_);
    mtxs_.swap(other.mtxs_);
}

void DataChannel::createRowLocks(const char* who)
{
    const int th = sizeInTiles_.height;
    mtxs_ = std::vector<RowLock>(size_t(th));
    if (int(mtxs_.size()) != th && lcStorage().isCriticalEnabled())
        qCCritical(lcStorage) << who << th << " mtxs_.size()=" << mtxs_.size();
}

void DataChannel::shareTilesFrom(const DataChannel& other)
{
    const int tw = sizeInTiles_.width;
    const int th = sizeInTiles_.height;
    if (tw == 0 || th == 0)
        return;  // no tiles: the source may have no row locks either
    tiles_.reserve(size_t(tw) * size_t(th));
    for (int r = 0; r < th; ++r) {
        std::shared_lock<RowLock> lock(other.mtxs_[size_t(r)]);
        const TileRef* row = other.tiles_.data() + size_t(r) * size_t(tw);
        // Runs of one tile (the shared zero tile of a fresh channel, typically) take one
        // counted increment. The tile objects lie anywhere in memory: fetch them ahead so that
        // the increments do not wait for one cache miss after the other.
        constexpr int kAhead = 16;
        for (int i = 0; i < std::min(tw, kAhead); ++i)
            __builtin_prefetch(row[i].get(), 1);
        for (int i = 0; i < tw;) {
            if (i + kAhead < tw)
                __builtin_prefetch(row[i + kAhead].get(), 1);
            Tile* t = row[i].get();
            int j = i + 1;
            while (j < tw && row[j].get() == t)
                ++j;
            t->addRef(j - i);
            for (int k = i; k < j; ++k)
                tiles_.push_back(TileRef::adopt(t));
            i = j;
        }
    }
}

void DataChannel::convertTilesFrom(const DataChannel& other)
{
    const int count = other.tileCount();
    const int tw = sizeInTiles_.width;
    tiles_.reserve(size_t(count));
    UniformTileCache& cache = UniformTileCache::instance();
    for (int j = 0; j < count; ++j) {
        uint8_t value[256];
        bool uniform;
        Tile* pinned = nullptr;
        {
            std::shared_lock<RowLock> lock(other.mtxs_[size_t(j / tw)]);
            const TileRef& entry = other.canonicalTile(j);
            uniform = entry->checkUniform() != Tile::NotUniform;
            if (uniform) {
                other.canonicalTile(j)->value(value);
            } else {
                pinned = entry.get();
                pinned->lock(Tile::ReadPin);
            }
        }
        if (uniform) {
            uint8_t converted[256];
            // A pair that cannot be converted has logged; the tile becomes zero rather than junk.
            const bool ok = convertSamples(converted, value, type_, other.type_, 1);
            TileRef u;
            cache.uniformTile(u, elemSize_, ok ? converted : nullptr);
            tiles_.push_back(std::move(u));
        } else {
            TileRef t = Tile::create(elemSize_);
            if (!convertSamples(t->data(), pinned->data(), type_, other.type_, 4096))
                std::memset(t->data(), 0, t->byteSize());
            pinned->unlock(Tile::ReadPin);
            tiles_.push_back(std::move(t));
        }
    }
}

IRect DataChannel::tileRect(int n) const noexcept
{
    const int tw = sizeInTiles_.width;
    if (tw <= 0)
        return IRect();
    const int x = (n % tw) * 64;
    const int y = (n / tw) * 64;
    return IRect(x, y, x + 64, y + 64);
}

bool DataChannel::isEdgeTile(int n) const noexcept
{
    const int tw = sizeInTiles_.width;
    const int th = sizeInTiles_.height;
    return ((n % tw) == tw - 1 && (size_.width & 63) != 0) || ((n / tw) == th - 1 && (size_.height & 63) != 0);
}

DataChannel::Tile* DataChannel::tileAt(int n) const
{
    if (n < 0 || size_t(n) >= tiles_.size())
        throw std::out_of_range("invalid vector subscript");
    std::shared_lock<RowLock> lock(mtxs_[size_t(n / sizeInTiles_.width)]);
    return tiles_[size_t(n)].get();
}

const TileRef& DataChannel::canonicalTile(int n) const
{
    TileRef& entry = tiles_[size_t(n)];
    Tile* const t = entry.get();
    const uint32_t epoch = t->writeEpoch();
    if (t->checkUniform() != Tile::BecameUniform)
        return entry;

    RowLock& row = mtxs_[size_t(n / sizeInTiles_.width)];
    // Held across the unlocked moment so that the tile's address cannot be reused meanwhile.
    TileRef keep = entry;
    row.unlock_shared();
    {
        std::unique_lock<RowLock> exclusive(row);
        TileRef& current = tiles_[size_t(n)];
        // Only a tile that nobody has started writing since the scan may be exchanged; a tile
        // adopted by the cache must never be written again.
        if (current == keep && t->writers() == 0 && t->writeEpoch() == epoch && t->state() == Tile::Uniform) {
            UniformTileCache::instance().canonicalize(keep, elemSize_);
            if (keep != current)
                current.swap(keep);
        }
    }
    row.lock_shared();
    keep.reset();
    return tiles_[size_t(n)];
}

void DataChannel::exchangeEntry(int n, TileRef& t)
{
    std::unique_lock<RowLock> exclusive(mtxs_[size_t(n / sizeInTiles_.width)]);
    tiles_[size_t(n)].swap(t);
}

} // namespace DataStorage
} // namespace Orvex
