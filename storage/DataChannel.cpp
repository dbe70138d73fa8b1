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
    const int tw = sizeInTiles_.width, th = sizeInTiles_.height;
    if (tw == 0 || th == 0)
        return;
    TileRef zero;
    UniformTileCache::instance().uniformTile(zero, elemSize_, nullptr);
    // One counted increment for all entries instead of one per entry.
    zero->addRef(int32_t(size_t(tw) * size_t(th)));
    buildTable(zero.get());
    createRowLocks();
}

DataChannel::DataChannel(const DataChannel& other)
    : RefCounted(), Tagged(), type_(other.type_), elemSize_(other.elemSize_), size_(other.size_),
      sizeInTiles_(other.sizeInTiles_)
{
    createRowLocks();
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
    createRowLocks();
    if (type == other.type_)
        shareTilesFrom(other);
    else
        convertTilesFrom(other);
}

DataChannel::DataChannel(DataChannel&& other) noexcept : RefCounted(), Tagged(), size_(0, 0), sizeInTiles_(0, 0)
{
    swap(other);
}

DataChannel::~DataChannel() = default;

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
    bands_.swap(other.bands_);
    mtxs_.swap(other.mtxs_);
}

void DataChannel::createRowLocks()
{
    if (sizeInTiles_.width > 0 && sizeInTiles_.height > 0)
        mtxs_.reset(new RowLock[size_t(bandCount())]);
}

void DataChannel::buildTable(Tile* tile)
{
    const int tw = sizeInTiles_.width, th = sizeInTiles_.height, ppr = pagesPerRow();
    bands_.reserve(size_t(bandCount()));
    for (int b = 0; b < bandCount(); ++b) {
        const int rows = std::min(kBandRows, th - b * kBandRows);
        TileBandRef band(TileBand::create(rows * ppr));
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < ppr; ++k) {
                const int count = std::min(kPageTiles, tw - k * kPageTiles);
                TileRowRef page(TileRow::create(count));
                if (tile)
                    for (int i = 0; i < count; ++i)
                        page->entries()[i] = TileRef::adopt(tile);
                band->pages()[r * ppr + k] = std::move(page);
            }
        bands_.push_back(std::move(band));
    }
}

bool DataChannel::sharesRow(const DataChannel& other, int row) const noexcept
{
    const TileBand* mine = bands_[size_t(row / kBandRows)].get();
    const TileBand* theirs = other.bands_[size_t(row / kBandRows)].get();
    if (mine == theirs)
        return true;
    const int ppr = pagesPerRow(), first = (row % kBandRows) * ppr;
    for (int k = first; k < first + ppr; ++k)
        if (mine->pages()[k].get() != theirs->pages()[k].get())
            return false;
    return true;
}

void DataChannel::shareTilesFrom(const DataChannel& other)
{
    const int tw = sizeInTiles_.width;
    const int th = sizeInTiles_.height;
    if (tw == 0 || th == 0)
        return;  // no tiles: the source has no row locks either
    bands_.reserve(size_t(bandCount()));
    for (int b = 0; b < bandCount(); ++b) {
        std::shared_lock<RowLock> lock(other.mtxs_[size_t(b)]);
        bands_.push_back(other.bands_[size_t(b)]);
    }
}

void DataChannel::convertTilesFrom(const DataChannel& other)
{
    const int count = other.tileCount();
    const int tw = sizeInTiles_.width;
    if (count == 0)
        return;
    buildTable(nullptr);
    UniformTileCache& cache = UniformTileCache::instance();
    for (int j = 0; j < count; ++j) {
        uint8_t value[256];
        bool uniform;
        Tile* pinned = nullptr;
        {
            std::shared_lock<RowLock> lock(other.rowLock(j / tw));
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
            entryForWrite(j) = std::move(u);
        } else {
            TileRef t = Tile::create(elemSize_);
            if (!convertSamples(t->data(), pinned->data(), type_, other.type_, 4096))
                std::memset(t->data(), 0, t->byteSize());
            pinned->unlock(Tile::ReadPin);
            entryForWrite(j) = std::move(t);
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
    if (n < 0 || n >= tileCount())
        throw std::out_of_range("invalid vector subscript");
    std::shared_lock<RowLock> lock(rowLock(n / sizeInTiles_.width));
    return tileEntry(n).get();
}

const TileRef& DataChannel::canonicalTile(int n) const
{
    const TileRef& entry = tileEntry(n);
    Tile* const t = entry.get();
    const uint32_t epoch = t->writeEpoch();
    if (t->checkUniform() != Tile::BecameUniform)
        return entry;

    RowLock& row = rowLock(n / sizeInTiles_.width);
    // Held across the unlocked moment so that the tile's address cannot be reused meanwhile.
    TileRef keep = entry;
    row.unlock_shared();
    {
        std::unique_lock<RowLock> exclusive(row);
        // Only a tile that nobody has started writing since the scan may be exchanged; a tile
        // adopted by the cache must never be written again.
        if (tileEntry(n) == keep && t->writers() == 0 && t->writeEpoch() == epoch && t->state() == Tile::Uniform) {
            UniformTileCache::instance().canonicalize(keep, elemSize_);
            if (keep != tileEntry(n))
                entryForWrite(n).swap(keep);
        }
    }
    row.lock_shared();
    keep.reset();
    return tileEntry(n);
}

void DataChannel::exchangeEntry(int n, TileRef& t)
{
    std::unique_lock<RowLock> exclusive(rowLock(n / sizeInTiles_.width));
    entryForWrite(n).swap(t);
}

} // namespace DataStorage
} // namespace Orvex
