// The pyramid object: creation, level geometry and channel access.

#include "algorithms/pyramid/DataPyramid.h"

#include "algorithms/pyramid/detail/DataPyramidSupport.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace Orvex {
namespace DataStorage {

using namespace PyramidDetail;

namespace {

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
    // Entries with id 0 are skipped, so the reference type comes from the first entry that names a
    // channel, not from entry 0. With a palette every such entry must be Indexed and 8-bit;
    // without one none may be Indexed.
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
    // Readers on other threads may be deriving tiles of the source meanwhile.
    const std::lock_guard<std::recursive_mutex> guard(other.derivation_);
    // Sized before the loop because copyFrom fills existing levels in place. Passing this makes
    // the new levels answer to the copy instead of to other.
    levels_.resize(other.levels_.size());
    for (size_t i = 0; i < levels_.size(); ++i)
        levels_[i].copyFrom(other.levels_[i], this);
    if (!levels_.empty()) {
        // Listeners of the copy have seen none of it yet, so all of level 0 counts as changed,
        // whatever other still had pending.
        pendingRegion_.setRect(levels_[0].rect());
        changedRegion_.setRect(levels_[0].rect());
    }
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
    // The last argument leaves level 0's slots empty, so the loop below has to fill one for each
    // id of the format. The coarser levels get channels of their own from create and are derived
    // from the shared ones on demand.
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
    changedRegion_.clear();
}

// Runs once on a pyramid without levels. currentLevel_ must already be set, because init compares
// each level's index with it to decide which level holds the master data.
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
        // Rounding up keeps the last odd column or row: 101 becomes 51, then 26. The max keeps a
        // narrow side at 1 while the longer one is still being halved.
        w = std::max(1, (w + 1) >> 1);
        h = std::max(1, (h + 1) >> 1);
    }
}

// Moving a level carries its old owner_ along. A level finds the current index, the derivation
// lock and its neighbours through that pointer, so levels taken over from another pyramid must be
// repointed before they are used.
void DataPyramid::repoint()
{
    for (Level& l : levels_)
        l.owner_ = this;
}

// ---------------------------------------------------------------------------------------------
// DataPyramid: geometry and access

int DataPyramid::levelCount(const ISize& size)
{
    // Tiles are counted in 64 bits so that adding 63 cannot overflow near the int limit. A width
    // of 1000 gives 16 tiles, then 8, 4, 2 and 1, hence five levels; the longer side decides.
    const long long tw = size.width > 0 ? (static_cast<long long>(size.width) + 63) / 64 : 0;
    const long long th = size.height > 0 ? (static_cast<long long>(size.height) + 63) / 64 : 0;
    long long t = std::max(tw, th);
    if (t <= 0)
        return 0;
    int n = 1;
    for (; t > 1; t = (t + 1) / 2)
        ++n;
    return n;
}

// Prefers the level just finer than the wanted scale, so the view shrinks samples rather than
// enlarging them. A scale of 0.3 stops at i = 2 (0.25), steps back to level 1 (0.5) and leaves x =
// 0.6. A scale of 0.25 matches level 2 and leaves x = 1.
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
    // Steps back when the scale falls between two levels, or when the loop ran past the coarsest
    // one. With three levels, 0.01 ends on level 2 with a residual of 0.04. The tolerance keeps a
    // scale that is off by rounding on its exact level.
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
    // Nothing is derived here, since the current level is the master; the call only takes the area
    // out of that level's dirty region, which lets the next write there spread to the other levels
    // again.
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
    // Id 0 asks for the type of the first occupied slot. One channel can speak for all because
    // checkFormat refuses mixed types.
    return levels_.empty() ? 0 : levels_[0].channelType(0);
}

}  // namespace DataStorage
}  // namespace Orvex
