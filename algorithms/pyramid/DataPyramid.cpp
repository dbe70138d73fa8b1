// The pyramid object, its levels, creation, level geometry and the lazy validation and
// invalidation bookkeeping.

#include "algorithms/pyramid/DataPyramid.h"

#include "algorithms/pyramid/ChannelReduce.h"
#include "algorithms/pyramid/DataPyramidSupport.h"
#include "algorithms/pyramid/PlanePyramid.h"
#include "storage/StorageLog.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

IRect halved(const IRect& r)
{
    return IRect(r.left / 2, r.top / 2, (r.right + 1) / 2, (r.bottom + 1) / 2);
}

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

[[noreturn]] void fatal(const char* text)
{
    qFatal("%s", text);
    std::abort();  // qFatal does not return; keeps the compiler informed
}

[[noreturn]] void fatal(const char* format, int value)
{
    qFatal(format, value);
    std::abort();
}

// The creation checks, in their order; the first failure ends the process.
void checkFormat(const PixelFormat& format, bool indexed)
{
    bool first = true;
    ChannelType firstType = 0;
    for (int i = 0; i < format.count(); ++i) {
        const ChannelId id = format.id(i);
        const ChannelType type = format.type(i);
        if (id == 0)
            continue;
        if (id < 1 || id > 16)
            fatal("Unsupported ChannelId: %d\n", id);
        if (id == ChannelIds::Indexed && !indexed)
            fatal("For indexed mode, palette must be defined\n");
        if (id != ChannelIds::Indexed && indexed)
            fatal("Unsupported ChannelId: %d with palette\n", id);
        if (type >= 0)
            fatal("Unsupported ChannelType: %d\n", type);
        if (!first && type != firstType)
            fatal("Expected ChannelType: %d\n", firstType);
        if (first) {
            if (indexed && type != ChannelU8)
                fatal("Palette supported only 8bit channel type\n");
            firstType = type;
            first = false;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Level

DataPyramid::Level::Level(Level&& o) noexcept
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

DataPyramid::Level& DataPyramid::Level::operator=(Level&& o) noexcept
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

void DataPyramid::Level::init(DataPyramid* owner, int index, const ISize& size, const PixelFormat& format,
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
    if (index == owner->currentLevel_)
        validWords_.clear();
    else
        resetValidWords();
    if (index == 0)
        owner->pendingRegion_ = dirtyRegion_;
}

void DataPyramid::Level::copyFrom(const Level& source, DataPyramid* owner)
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

bool DataPyramid::Level::isCurrent() const
{
    return index_ == owner_->currentLevel_;
}

int DataPyramid::Level::channelCount() const
{
    Shared lock(lock_);
    int n = 0;
    for (const DataChannel::ptr_t& c : channels_)
        n += c ? 1 : 0;
    return n;
}

ChannelType DataPyramid::Level::channelType(ChannelId id) const
{
    Shared lock(lock_);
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

unsigned DataPyramid::Level::channelMask(unsigned mask) const
{
    Shared lock(lock_);
    unsigned m = 0;
    for (int i = 0; i < SlotCount; ++i)
        if (channels_[i])
            m |= 1u << i;
    return m & mask;
}

bool DataPyramid::Level::hasChannel(ChannelId id) const
{
    if (id < 0 || id >= SlotCount)
        return false;
    Shared lock(lock_);
    return bool(channels_[id]);
}

const DataChannel* DataPyramid::Level::channel(const IRect& r, ChannelId id) const
{
    if (id < 0 || id >= SlotCount)
        return nullptr;
    const IRect c = r.intersected(rect());
    if (!c.isEmpty())
        validate(c, id);
    Shared lock(lock_);
    return channels_[id].get();
}

DataChannel::ptr_t DataPyramid::Level::shareChannel(ChannelId id) const
{
    if (id < 0 || id >= SlotCount)
        return nullptr;
    validate(rect(), id);
    Shared lock(lock_);
    return channels_[id];
}

DataPalette::ptr_t DataPyramid::Level::palette() const
{
    return owner_->palette_;
}

ProfilePtr DataPyramid::Level::profile() const
{
    return owner_->profile_;
}

DataChannel* DataPyramid::Level::channelRW(const IRect& r, ChannelId id)
{
    if (id < 0 || id >= SlotCount)
        return nullptr;
    const IRect c = r.intersected(rect());
    if (!c.isEmpty()) {
        validate(c, id);
        invalidate(c, id);
    }
    Exclusive lock(lock_);
    return privateSlot(id);
}

DataChannel* DataPyramid::Level::privateSlot(ChannelId id) const
{
    DataChannel::ptr_t& slot = channels_[id];
    if (slot && slot->refCount() > 1)
        slot = DataChannel::ptr_t(new DataChannel(*slot));  // shares every tile
    return slot.get();
}

bool DataPyramid::Level::isTileValid(int tx, int ty, ChannelId id) const
{
    if (validWords_.empty())
        return true;
    if (tx < 0 || ty < 0 || tx >= tileCount_.width || ty >= tileCount_.height || id < 0 || id >= 32)
        return false;
    return (validWords_[size_t(ty) * size_t(tileCount_.width) + size_t(tx)] >> id) & 1u;
}

void DataPyramid::Level::validate(const IRect& r, ChannelId id) const
{
    dirtyRegion_.subtract(alignedToTiles(r));
    if (isCurrent() || validWords_.empty() || id < 1 || id >= SlotCount)
        return;
    if (!hasChannel(id))
        return;
    const Span rows(r.top, r.bottom, tileCount_.height), cols(r.left, r.right, tileCount_.width);
    const uint32_t bit = 1u << id;
    for (int ty = rows.first; ty < rows.end; ++ty)
        for (int tx = cols.first; tx < cols.end; ++tx)
            if (!(validWords_[size_t(ty) * size_t(tileCount_.width) + size_t(tx)] & bit))
                computeTile(tx, ty, id);
}

void DataPyramid::Level::computeTile(int tx, int ty, ChannelId id) const
{
    const DataPyramid& pyramid = *owner_;
    const IRect dst = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(rect());
    const bool coarser = index_ > pyramid.currentLevel_;
    const Level& from = pyramid.levels_[size_t(coarser ? index_ - 1 : index_ + 1)];
    const IRect src = (coarser ? doubled(dst) : halved(dst)).intersected(from.rect());
    // Pull in what this tile needs first; no lock is held across the recursion.
    from.validate(src, id);
    bool done;
    {
        Shared sourceLock(from.lock_);
        Exclusive targetLock(lock_);
        const DataChannel* s = from.channels_[id].get();
        DataChannel* d = privateSlot(id);
        if (!s || !d)
            return;
        if (!coarser) {
            // The whole tile square against its exact half keeps the ratio at 2 on odd-sized edge
            // tiles too (x takes x / 2); the resample clips both to the channels.
            const IRect square(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64);
            done = resampleRect(*d, *s, square, IRect(tx * 32, ty * 32, tx * 32 + 32, ty * 32 + 32), nullptr);
        } else if (pyramid.palette_ || !(pyramid.filterMode_ & 1)) {
            done = downsample2xPoint(*d, *s, dst, src, nullptr);
        } else {
            done = downsample2xBox(*d, *s, dst, src, nullptr);
        }
    }
    if (!done) {
        qCWarning(lcStorage, "DataPyramid: level %d tile (%d, %d) of channel %d not derived", index_, tx, ty, id);
        return;
    }
    validWords_[size_t(ty) * size_t(tileCount_.width) + size_t(tx)] |= 1u << id;
}

void DataPyramid::Level::invalidate(const IRect& r, ChannelId id)
{
    (void)id;  // a change of any channel makes every channel of the derived tiles stale
    if (r.isEmpty())
        return;
    const IRect R = alignedToTiles(r).intersected(rect());
    if (R.isEmpty())
        return;
    DataPyramid& pyramid = *owner_;
    const bool added = dirtyRegion_.add(R);
    const bool current = isCurrent();
    if (current) {
        pyramid.pendingRegion_.add(scaledUp(R, index_).intersected(pyramid.levels_[0].rect()));
    }
    if (!added)
        return;
    if (!current) {
        bool anyValid = false;
        const Span rows(R.top, R.bottom, tileCount_.height), cols(R.left, R.right, tileCount_.width);
        for (int ty = rows.first; ty < rows.end; ++ty) {
            uint32_t* w = validWords_.data() + size_t(ty) * size_t(tileCount_.width);
            for (int tx = cols.first; tx < cols.end; ++tx) {
                anyValid |= w[tx] != 0;
                w[tx] = 0;
            }
        }
        if (!anyValid)
            return;
    }
    const int count = pyramid.levelCount();
    if (index_ + 1 < count && index_ >= pyramid.currentLevel_)
        pyramid.levels_[size_t(index_ + 1)].invalidate(halved(R), id);
    if (index_ > 0 && index_ <= pyramid.currentLevel_)
        pyramid.levels_[size_t(index_ - 1)].invalidate(doubled(R), id);
}

// ---------------------------------------------------------------------------------------------
// DataPyramid: construction

DataPyramid::DataPyramid() : QObject(nullptr) {}

DataPyramid::DataPyramid(const DataPyramid& other)
    : QObject(nullptr),
      PlanePyramidSource(),
      currentLevel_(other.currentLevel_),
      palette_(other.palette_),
      profile_(other.profile_),
      filterMode_(other.filterMode_)
{
    levels_.resize(other.levels_.size());
    for (size_t i = 0; i < levels_.size(); ++i)
        levels_[i].copyFrom(other.levels_[i], this);
    if (!levels_.empty())
        pendingRegion_.setRect(levels_[0].rect());
}

DataPyramid::DataPyramid(DataPalette::ptr_t palette, const ISize& size, ProfilePtr profile)
    : QObject(nullptr), filterMode_(0)
{
    const PixelFormat::Entry entries[] = {{ChannelIds::Indexed, ChannelU8}, {-1, 0}};
    create(size, PixelFormat(entries), std::move(palette), std::move(profile), false);
}

DataPyramid::DataPyramid(const PixelFormat& format, const ISize& size, ProfilePtr profile) : QObject(nullptr)
{
    create(size, format, nullptr, std::move(profile), false);
}

DataPyramid::DataPyramid(unsigned mask, ChannelType type, const ISize& size, ProfilePtr profile)
    : QObject(nullptr)
{
    create(size, PixelFormat(mask, type), nullptr, std::move(profile), false);
}

DataPyramid::DataPyramid(const PixelPlane& plane) : QObject(nullptr)
{
    // Id 17 has no level slot: the pyramid shows ids 1 .. 16 only.
    const PixelFormat format = plane.pixelFormat(LevelIds);
    create(plane.size(), format, plane.palette(), plane.profile(), true);
    Level& level0 = levels_[0];
    for (int i = 0; i < format.count(); ++i) {
        const ChannelId id = format.id(i);
        DataChannel* c = plane.channel(id);
        DataChannel::ptr_t slot;
        // A channel of another size than the level (an empty plane) would break every tile walk.
        if (c && c->size() == level0.size())
            slot = DataChannel::ptr_t(c);
        else
            slot = DataChannel::ptr_t(new DataChannel(level0.size(), format.type(i)));
        Exclusive lock(level0.lock_);
        level0.channels_[id] = std::move(slot);
    }
}

DataPyramid::~DataPyramid()
{
    profile_.reset();
    palette_.reset();
    levels_.clear();
    pendingRegion_.clear();
}

void DataPyramid::create(ISize size, const PixelFormat& format, DataPalette::ptr_t palette, ProfilePtr profile,
                         bool shareLevel0)
{
    checkFormat(format, bool(palette));
    palette_ = std::move(palette);
    profile_ = std::move(profile);
    size = normalised(size);
    int n = levelCount(size);
    if (n == 0) {
        size = ISize(64, 64);
        n = 1;
    }
    levels_.resize(size_t(n));
    int w = size.width, h = size.height;
    for (int j = 0; j < n; ++j) {
        levels_[size_t(j)].init(this, j, ISize(w, h), format, !(j == 0 && shareLevel0));
        w = std::max(1, (w + 1) >> 1);
        h = std::max(1, (h + 1) >> 1);
    }
}

void DataPyramid::repoint()
{
    for (Level& l : levels_)
        l.owner_ = this;
}

// ---------------------------------------------------------------------------------------------
// DataPyramid: geometry and access

int DataPyramid::levelCount(const ISize& size)
{
    return Detail::pyramidLevelCount(size);
}

int DataPyramid::levelForScale(double& x) const
{
    const int count = levelCount();
    if (count == 0)
        return 0;
    const double eps = double(1e-6f);
    auto scaleOf = [](int i) { return 1.0 / double(1LL << i); };
    int i = 0;
    while (i < count && !(x + eps >= scaleOf(i)))
        ++i;
    if (i == 0)
        return 0;
    if (i == count || std::abs(x - scaleOf(i)) > eps)
        --i;
    x /= scaleOf(i);
    return i;
}

const DataChannel* DataPyramid::channel(ChannelId id) const
{
    if (levels_.empty())
        return nullptr;
    const Level& l = current();
    return l.channel(l.rect(), id);
}

bool DataPyramid::hasChannel(ChannelId id) const
{
    return !levels_.empty() && levels_[0].hasChannel(id);
}

PixelFormat DataPyramid::pixelFormat(unsigned mask) const
{
    return levels_.empty() ? PixelFormat() : levels_[0].pixelFormat(mask);
}

unsigned DataPyramid::level0Mask() const
{
    return levels_.empty() ? 0u : levels_[0].channelMask(LevelIds);
}

ChannelType DataPyramid::level0Type() const
{
    return levels_.empty() ? 0 : levels_[0].channelType(0);
}

bool palettesEqual(const DataPalette& a, const DataPalette& b)
{
    return a.colorCount() == b.colorCount() && std::equal(a.colors(), a.colors() + a.colorCount(), b.colors());
}

}  // namespace DataStorage
}  // namespace Orvex
