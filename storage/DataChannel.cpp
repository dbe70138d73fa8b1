/*
 * Builds, shares and changes the tile table of a channel, a tree that leads from the root over
 * bands of tile rows, then the rows of a band, then columns, to leaf entries referring to tiles.
 * The constructors check size and type, fix the tree's depth, and then fill the table with the
 * zero tile, share another channel's root or convert its tiles one by one. A later change first
 * calls lockForWrite, which makes the nodes above the band private, and then entryForWrite, which
 * does the same for the rest of the path.
 */
#include "storage/DataChannel.h"

#include "storage/SampleConversion.h"
#include "storage/StorageLog.h"
#include "storage/UniformTileCache.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

namespace Orvex {
namespace DataStorage {

namespace {

// Rejects what would crash or allocate absurdly later: unusable types, negative sizes, and sizes
// whose tile coordinates or tile count leave the int range of tile numbers.
void validate(const ISize& size, int type)
{
    if (type == 0)
        throw std::runtime_error("DataChannel with element size = 0");
    // The cap of 255 also keeps one element within the 256-byte value buffers of convertTilesFrom.
    if (type < ChannelF64 || type > 255)
        throw std::invalid_argument("DataChannel with unsupported channel type");
    if (size.width < 0 || size.height < 0)
        throw std::invalid_argument("DataChannel with negative size");
    if (size.width > DataChannel::MaxSide || size.height > DataChannel::MaxSide)
        throw std::length_error("DataChannel size too large");
    // Multiplied in 64 bits, since two accepted sides can exceed int. A square of 524288 has 8192
    // x 8192 = 2^26 tiles and just passes; one more pixel of width is refused.
    if (static_cast<long long>(tilesAlong(size.width)) * tilesAlong(size.height) > DataChannel::MaxTiles)
        throw std::length_error("DataChannel size too large");
}

} // namespace

DataChannel::DataChannel() : DataChannel(ISize(0, 0), ChannelU8) {}

DataChannel::DataChannel(const ISize& size, int type)
{
    validate(size, type);
    type_ = type;
    elemSize_ = elementSizeOf(type);
    size_ = size;
    sizeInTiles_ = tileGridOf(size);
    const int tw = sizeInTiles_.width, th = sizeInTiles_.height;
    // A channel without tiles keeps a null root, so code that walks the table must test for an
    // empty grid first.
    if (tw == 0 || th == 0)
        return;
    TileRef zero;
    UniformTileCache::instance().uniformTile(zero, elemSize_, nullptr);
    setShape();
    buildTable(zero.get());
}

DataChannel::DataChannel(const DataChannel& other)
    : RefCounted(), Tagged(), type_(other.type_), elemSize_(other.elemSize_), size_(other.size_),
      sizeInTiles_(other.sizeInTiles_)
{
    // The shape is worked out again from the copied grid, and the locks start fresh: they belong
    // to the object, not to its contents.
    setShape();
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
    setShape();
    if (type == other.type_)
        shareTilesFrom(other);
    else
        convertTilesFrom(other);
}

DataChannel::DataChannel(DataChannel&& other) noexcept : RefCounted(), Tagged(), size_(0, 0), sizeInTiles_(0, 0)
{
    // The source receives this object's initial state: 0 x 0, type ChannelU8 and a null root.
    swap(other);
}

DataChannel::~DataChannel() = default;

DataChannel& DataChannel::operator=(const DataChannel& other)
{
    if (this != &other) {
        // The copy is complete before anything here changes, so an exception leaves this channel
        // as it was. The old tiles go when the copy is destroyed.
        DataChannel copy(other);
        swap(copy);
    }
    return *this;
}

DataChannel& DataChannel::operator=(DataChannel&& other) noexcept
{
    // The old contents pass to the other channel and live until it is destroyed or assigned.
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
    std::swap(upperShift_, other.upperShift_);
    std::swap(columnShift_, other.columnShift_);
    std::swap(root_, other.root_);
}

// Finds the fewest levels whose fanout covers all bands and all tile columns. One band needs no
// upper level, so upperShift_ becomes -kNodeBits and the root is the band's node; columns always
// have at least the leaf level.
void DataChannel::setShape()
{
    int upper = 0;  // levels over bands
    while ((1LL << (kNodeBits * upper)) < bandCount())
        ++upper;
    int columns = 1;  // levels over columns, the leaves included
    while ((1LL << (kNodeBits * columns)) < sizeInTiles_.width)
        ++columns;
    upperShift_ = kNodeBits * (upper - 1);
    columnShift_ = kNodeBits * (columns - 1);
}

void DataChannel::buildTable(Tile* tile)
{
    if (sizeInTiles_.width == 0 || sizeInTiles_.height == 0)
        return;
    // The tree is built from the leaf upwards with a single node per level, referred to by every
    // slot of its parent, so a fresh table costs one node per level whatever the size. Slots
    // beyond the real grid are filled too.
    TileNodeRef below = TileNodeRef::adopt(TileNode::create(kNodeFanout, true));
    if (tile) {
        // All the leaf's references are added in one step; each adopt below then takes over one of
        // them.
        tile->addRef(kNodeFanout);
        for (int i = 0; i < kNodeFanout; ++i)
            below->entries()[i] = TileRef::adopt(tile);
    }
    auto level = [&](int count) {
        TileNodeRef node = TileNodeRef::adopt(TileNode::create(count, false));
        for (int i = 0; i < count; ++i)
            node->children()[i] = below;
        below = std::move(node);
    };
    for (int s = kNodeBits; s <= columnShift_; s += kNodeBits)
        level(kNodeFanout);
    level(kBandRows);
    for (int s = 0; s <= upperShift_; s += kNodeBits)
        level(kNodeFanout);
    root_ = std::move(below);
}

// Locks are taken in ascending order by every caller, so two threads that want them all cannot
// block each other.
void DataChannel::lockAll(bool exclusive) const noexcept
{
    for (int i = 0; i < lockCount(); ++i)
        exclusive ? locks_[i].lock.lock() : locks_[i].lock.lock_shared();
}

void DataChannel::unlockAll(bool exclusive) const noexcept
{
    for (int i = lockCount() - 1; i >= 0; --i)
        exclusive ? locks_[i].lock.unlock() : locks_[i].lock.unlock_shared();
}

// Tells whether the nodes above the band's own node belong to this channel alone. The band node is
// left out, as the row's lock already guards it and entryForWrite can replace it under that lock.
bool DataChannel::upperPathPrivate(int band) const noexcept
{
    if (upperShift_ < 0)
        return true;  // the root is the band's own node
    const TileNode* node = root_.get();
    if (node->refs() != 1)
        return false;
    for (int s = upperShift_; s > 0; s -= kNodeBits) {
        node = node->children()[(band >> s) & (kNodeFanout - 1)].get();
        if (node->refs() != 1)
            return false;
    }
    return true;
}

std::unique_lock<RowLock> DataChannel::lockForWrite(int row) const
{
    const int band = row / kBandRows;
    // Between unlockAll and taking the row's lock again another thread may copy the channel and
    // share the root once more, so the path is checked anew on each round.
    for (;;) {
        std::unique_lock<RowLock> exclusive(rowLock(row));
        if (upperPathPrivate(band))
            return exclusive;
        // lockAll takes this same lock as well, so it has to be released first.
        exclusive.unlock();
        // Readers of other bands walk these nodes: they are replaced only with every lock held.
        lockAll(true);
        TileNode* node = root_.makePrivate();
        for (int s = upperShift_; s > 0; s -= kNodeBits)
            node = node->children()[(band >> s) & (kNodeFanout - 1)].makePrivate();
        unlockAll(true);
    }
}

namespace {

// Entry c of the row subtree `node` whose top digit is at shift s.
const TileRef& rowEntry(const TileNode* node, int s, int c) noexcept
{
    for (; s > 0; s -= kNodeBits)
        node = node->children()[(c >> s) & (kNodeFanout - 1)].get();
    return node->entries()[c & (kNodeFanout - 1)];
}

void collectNodes(const TileNode* node, std::unordered_set<const TileNode*>& seen)
{
    // Stopping at a node already seen keeps the walk short where one subtree hangs under many
    // slots, as in a fresh table.
    if (!node || !seen.insert(node).second || node->leaf())
        return;
    for (int i = 0; i < node->count(); ++i)
        collectNodes(node->children()[i].get(), seen);
}

} // namespace

const TileNode* DataChannel::bandNode(int band) const noexcept
{
    const TileNode* node = root_.get();
    for (int s = upperShift_; s >= 0; s -= kNodeBits)
        node = node->children()[(band >> s) & (kNodeFanout - 1)].get();
    return node;
}

bool DataChannel::sharesRow(const DataChannel& other, int row) const noexcept
{
    if (other.sizeInTiles_ != sizeInTiles_ || row < 0 || row >= sizeInTiles_.height)
        return false;
    const TileNode* mine = bandNode(row / kBandRows)->children()[row % kBandRows].get();
    const TileNode* theirs = other.bandNode(row / kBandRows)->children()[row % kBandRows].get();
    if (mine == theirs)
        return true;
    // Tiles are compared by address, so separate tiles with equal pixels count as different.
    for (int c = 0; c < sizeInTiles_.width; ++c)
        if (rowEntry(mine, columnShift_, c).get() != rowEntry(theirs, other.columnShift_, c).get())
            return false;
    return true;
}

size_t DataChannel::tableBytesApartFrom(const DataChannel* other) const
{
    std::unordered_set<const TileNode*> theirs, mine;
    if (other)
        collectNodes(other->root_.get(), theirs);
    collectNodes(root_.get(), mine);
    size_t bytes = 0;
    for (const TileNode* n : mine)
        if (!theirs.count(n))
            bytes += TileNode::bytesFor(n->count());
    return bytes;
}

void DataChannel::shareTilesFrom(const DataChannel& other)
{
    if (sizeInTiles_.width == 0 || sizeInTiles_.height == 0)
        return;
    // With every lock held no writer is half-way through a change of the shared nodes.
    other.lockAll(false);
    // One more reference to the root shares the whole table; the next writer of either channel
    // finds the count above 1 and copies its path.
    root_ = other.root_;
    other.unlockAll(false);
}

bool DataChannel::shareWhole(const DataChannel& source, const IRect& r, const IPoint& p)
{
    // Pixel sizes must match, not just grids: widths 65 and 100 both give 2 tile columns but
    // differ in their valid part.
    if (&source == this || r != source.rect() || p != IPoint(0, 0) || size_ != source.size_ ||
        type_ != source.type_ || sizeInTiles_.width == 0 || sizeInTiles_.height == 0)
        return false;
    // Never two channels' locks at once (two opposite copies cannot deadlock); the old table is
    // released with `table`, after the locks.
    TileNodeRef table;
    source.lockAll(false);
    table = source.root_;
    source.unlockAll(false);
    lockAll(true);
    std::swap(root_, table);
    unlockAll(true);
    return true;
}

void DataChannel::convertTilesFrom(const DataChannel& other)
{
    const int count = other.tileCount();
    const int tw = sizeInTiles_.width;
    if (count == 0)
        return;
    // Entries start null and each is filled below. This channel is still under construction, so
    // its own rows need no lock.
    buildTable(nullptr);
    UniformTileCache& cache = UniformTileCache::instance();
    for (int j = 0; j < count; ++j) {
        uint8_t value[256];
        bool uniform;
        Tile* pinned = nullptr;
        {
            // The source row is locked only while the value is copied or the tile pinned; the
            // conversion itself runs without the lock.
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

// For a channel 200 wide, tw is 4 and tile 6 is column 2, row 1, giving (128, 64, 192, 128).
// MaxSide keeps x + 64 within int.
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
    // Only a partly filled last column or row counts: width 100 leaves 36 pixels in column 1,
    // while width 128 has no edge column.
    return ((n % tw) == tw - 1 && (size_.width & 63) != 0) || ((n / tw) == th - 1 && (size_.height & 63) != 0);
}

DataChannel::Tile* DataChannel::tileAt(int n) const
{
    if (n < 0 || n >= tileCount())
        throw std::out_of_range("invalid vector subscript");
    std::shared_lock<RowLock> lock(rowLock(n / sizeInTiles_.width));
    // The lock ends on return, so the caller must keep entry n from changing while it uses the
    // pointer.
    return tileEntry(n).get();
}

const TileRef& DataChannel::canonicalTile(int n) const
{
    const TileRef& entry = tileEntry(n);
    Tile* const t = entry.get();
    // Read before the scan, so that a write begun and finished afterwards still shows as a changed
    // epoch.
    const uint32_t epoch = t->writeEpoch();
    if (t->checkUniform() != Tile::BecameUniform)
        return entry;

    RowLock& row = rowLock(n / sizeInTiles_.width);
    // Held across the unlocked moment so that the tile's address cannot be reused meanwhile.
    TileRef keep = entry;
    // lockForWrite takes the same lock exclusively, so the shared hold must go first.
    row.unlock_shared();
    {
        std::unique_lock<RowLock> exclusive = lockForWrite(n / sizeInTiles_.width);
        // Only a tile that nobody has started writing since the scan may be exchanged; a tile
        // adopted by the cache must never be written again.
        if (tileEntry(n) == keep && t->writers() == 0 && t->writeEpoch() == epoch && t->state() == Tile::Uniform) {
            UniformTileCache::instance().canonicalize(keep, elemSize_);
            // When the entry already refers to the tile the cache settled on, the table stays
            // untouched.
            if (keep != tileEntry(n))
                entryForWrite(n).swap(keep);
        }
    }
    // The exclusive lock ended with the block above; the entry is then read again, as another
    // thread may have replaced it meanwhile.
    row.lock_shared();
    keep.reset();
    return tileEntry(n);
}

void DataChannel::exchangeEntry(int n, TileRef& t)
{
    std::unique_lock<RowLock> exclusive = lockForWrite(n / sizeInTiles_.width);
    // The old entry leaves through t, so its reference is dropped by the caller after the lock is
    // released.
    entryForWrite(n).swap(t);
}

} // namespace DataStorage
} // namespace Orvex
