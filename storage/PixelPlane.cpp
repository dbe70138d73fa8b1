#include "storage/PixelPlane.h"

#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"

#include <mutex>
#include <utility>

namespace Orvex {
namespace DataStorage {

namespace {

using Shared = std::shared_lock<RowLock>;
using Exclusive = std::unique_lock<RowLock>;

}  // namespace

PixelPlane::PixelPlane() = default;

PixelPlane::PixelPlane(const PixelPlane& other) : RefCounted(), Tagged()
{
    Shared lock(other.lock_);
    size_ = other.size_;
    sizeInTiles_ = other.sizeInTiles_;
    channelCount_ = other.channelCount_;
    commonType_ = other.commonType_;
    palette_ = other.palette_;
    profile_ = other.profile_;
    for (int id = 0; id < ChannelIds::SlotCount; ++id)
        channels_[id] = other.channels_[id];
}

PixelPlane::PixelPlane(PixelPlane&& other) noexcept : PixelPlane()
{
    swap(other);
}

PixelPlane::PixelPlane(const DataChannel& channel, ChannelId id) : size_(channel.size()), sizeInTiles_(channel.sizeInTiles())
{
    setChannel(id, channel);
}

PixelPlane::PixelPlane(const PixelFormat& format, const ISize& size, ProfilePtr profile)
    : size_(size), sizeInTiles_(tileGridOf(size)), profile_(std::move(profile))
{
    Exclusive lock(lock_);
    for (int i = 0; i < format.count(); ++i)
        if (format.id(i) != 0)
            addChannelLocked(format.id(i), format.type(i));
}

PixelPlane::PixelPlane(unsigned mask, ChannelType type, const ISize& size, ProfilePtr profile)
    : size_(size), sizeInTiles_(tileGridOf(size)), commonType_(type), profile_(std::move(profile))
{
    Exclusive lock(lock_);
    for (ChannelIdIterator it(mask); !it.atEnd() && *it < ChannelIds::SlotCount; ++it)
        addChannelLocked(*it, type);
}

PixelPlane::PixelPlane(const PlanePyramidSource& pyramid)
{
    if (const PlaneLevelSource* level = pyramid.finestLevel())
        initFromLevel(*level, pyramid.palette(), pyramid.profile());
}

PixelPlane::PixelPlane(const PlaneLevelSource& level)
{
    initFromLevel(level, level.palette(), level.profile());
}

void PixelPlane::initFromLevel(const PlaneLevelSource& level, DataPalette::ptr_t palette, ProfilePtr profile)
{
    size_ = level.size();
    sizeInTiles_ = tileGridOf(size_);
    channelCount_ = level.channelCount();
    commonType_ = level.channelType(0);
    palette_ = std::move(palette);
    profile_ = std::move(profile);
    for (int id = 0; id < PlaneLevelSource::SlotCount; ++id)
        if (level.hasChannel(id))
            channels_[id] = level.shareChannel(id);
}

PixelPlane::~PixelPlane()
{
    for (DataChannel::ptr_t& c : channels_)
        c.reset();
    profile_.reset();
    palette_.reset();
}

PixelPlane& PixelPlane::operator=(const PixelPlane& other)
{
    if (this != &other) {
        PixelPlane copy(other);
        swap(copy);
    }
    return *this;
}

PixelPlane& PixelPlane::operator=(PixelPlane&& other) noexcept
{
    swap(other);
    return *this;
}

void PixelPlane::assignFromPyramid(const PlanePyramidSource& pyramid)
{
    PixelPlane p(pyramid);
    swap(p);
}

void PixelPlane::assignFromLevel(const PlaneLevelSource& level)
{
    PixelPlane p(level);
    swap(p);
}

DataChannel* PixelPlane::channel(ChannelId id) const
{
    Shared lock(lock_);
    return channels_[id].get();
}

DataChannel* PixelPlane::channelRW(ChannelId id)
{
    Exclusive lock(lock_);
    DataChannel::ptr_t& slot = channels_[id];
    if (slot && slot->refCount() >= 2)
        slot = DataChannel::ptr_t(new DataChannel(*slot));  // shares every tile
    return slot.get();
}

DataChannel* PixelPlane::channelForOverwrite(ChannelId id)
{
    {
        DataChannel* c = channels_[id].get();
        if (c && c->refCount() < 2)
            return c;
    }
    Exclusive lock(lock_);
    DataChannel::ptr_t& slot = channels_[id];
    if (slot && slot->refCount() > 1)
        slot = DataChannel::ptr_t(new DataChannel(slot->size(), slot->type()));
    return slot.get();
}

bool PixelPlane::hasChannel(ChannelId id) const
{
    Shared lock(lock_);
    return bool(channels_[id]);
}

unsigned PixelPlane::channelMask(unsigned mask) const
{
    Shared lock(lock_);
    unsigned m = 0;
    for (int id = 0; id < ChannelIds::SlotCount; ++id)
        if (channels_[id])
            m |= 1u << id;
    return m & mask;
}

ChannelType PixelPlane::channelType(ChannelId id) const
{
    Shared lock(lock_);
    if (id == 0)
        return commonType_;
    return channels_[id] ? channels_[id]->type() : 0;
}

ChannelType PixelPlane::commonType() const
{
    Shared lock(lock_);
    if (commonType_ != 0)
        return commonType_;
    ChannelType t = 0;
    for (int id = ChannelIds::Gray; id <= ChannelIds::Indexed; ++id) {
        if (!channels_[id])
            continue;
        if (t == 0)
            t = channels_[id]->type();
        else if (t != channels_[id]->type())
            return 0;
    }
    return t;
}

PixelFormat PixelPlane::pixelFormat(unsigned mask) const
{
    Shared lock(lock_);
    PixelFormat f;
    for (ChannelIdIterator it(mask); !it.atEnd() && f.count() < PixelFormat::MaxEntries; ++it)
        if (*it < ChannelIds::SlotCount && channels_[*it])
            f.add(*it, channels_[*it]->type());
    f.update();
    return f;
}

bool PixelPlane::matchesProfile(const ProfilePtr& profile) const
{
    if ((size_.width == 0 && size_.height == 0) || !profile)
        return true;
    quint32 space = 0;
    switch (channelMask(0xfffeu) & ChannelMasks::Color) {
    case 0x2u: space = CMM::sig("GRAY"); break;
    case 0x1cu:
    case 0x1000u: space = CMM::sig("RGB "); break;
    case 0x1e0u: space = CMM::sig("CMYK"); break;
    case 0xe00u: space = CMM::sig("Lab "); break;
    default: return false;
    }
    return profile->colorSpace() == space;
}

void PixelPlane::setChannel(ChannelId id, const DataChannel& channel)
{
    DataChannel::ptr_t copy(new DataChannel(channel));  // the plane never holds the caller's object
    Exclusive lock(lock_);
    if (!channels_[id])
        ++channelCount_;
    channels_[id] = std::move(copy);
    if (channelCount_ == 1) {
        commonType_ = channel.type();
        size_ = channel.size();
        sizeInTiles_ = channel.sizeInTiles();
    } else if (channel.type() != commonType_) {
        commonType_ = 0;
    }
}

void PixelPlane::addChannel(ChannelId id, ChannelType type)
{
    Exclusive lock(lock_);
    addChannelLocked(id, type);
}

void PixelPlane::addChannelLocked(ChannelId id, ChannelType type)
{
    DataChannel::ptr_t& slot = channels_[id];
    if (slot && slot->type() == type)
        return;
    if (slot) {
        slot = DataChannel::ptr_t(new DataChannel(*slot, type));
    } else {
        DataChannel::ptr_t fresh(new DataChannel(size_, type));  // may throw for type 0
        slot = std::move(fresh);
        ++channelCount_;
    }
    if (channelCount_ == 1)
        commonType_ = type;
    else if (type != commonType_)
        commonType_ = 0;
}

void PixelPlane::removeChannel(ChannelId id)
{
    Exclusive lock(lock_);
    if (!channels_[id])
        return;
    --channelCount_;
    channels_[id].reset();
    if (channelCount_ == 0) {
        commonType_ = 0;
    } else if (commonType_ == 0) {
        ChannelType t = 0;
        for (int i = 1; i < ChannelIds::SlotCount; ++i) {
            if (!channels_[i])
                continue;
            if (t == 0) {
                t = channels_[i]->type();
            } else if (t != channels_[i]->type()) {
                t = 0;
                break;
            }
        }
        commonType_ = t;
    }
}

void PixelPlane::swapChannels(ChannelId id, PixelPlane& other, ChannelId otherId)
{
    auto exchange = [&] {
        DataChannel::ptr_t& a = channels_[id];
        DataChannel::ptr_t& b = other.channels_[otherId];
        if (&other != this && bool(a) != bool(b)) {
            // Keep the counts right when one side was empty; a channel of another type arriving
            // makes the plane mixed.
            const int d = a ? -1 : 1;
            channelCount_ += d;
            other.channelCount_ -= d;
            if (b && commonType_ != 0 && b->type() != commonType_)
                commonType_ = 0;
            if (a && other.commonType_ != 0 && a->type() != other.commonType_)
                other.commonType_ = 0;
        }
        a.swap(b);
    };
    if (&other == this) {
        Exclusive lock(lock_);
        exchange();
        return;
    }
    Exclusive otherLock(other.lock_);
    Exclusive lock(lock_);
    exchange();
}

void PixelPlane::resize(const ISize& size, bool keepContent)
{
    PixelPlane record;
    record.size_ = size;
    record.sizeInTiles_ = tileGridOf(size);
    record.palette_ = palette_;
    record.profile_ = profile_;
    {
        Exclusive lock(lock_);
        record.channelCount_ = channelCount_;
        record.commonType_ = commonType_;
        for (int id = 0; id < ChannelIds::SlotCount; ++id) {
            const DataChannel::ptr_t& c = channels_[id];
            if (!c)
                continue;
            if (c->size() == size) {
                record.channels_[id] = c;
            } else if (keepContent) {
                record.channels_[id] = c;
                record.channelRW(id)->resize(size, true);
            } else {
                record.channels_[id] = DataChannel::ptr_t(new DataChannel(size, c->type()));
            }
        }
        swapUnlocked(record);
    }
}

void PixelPlane::setProfile(ProfilePtr profile)
{
    if (profile.get() != profile_.get())
        profile_ = std::move(profile);
}

void PixelPlane::swap(PixelPlane& other)
{
    if (&other == this)
        return;
    Exclusive lock(lock_);
    Exclusive otherLock(other.lock_);
    swapUnlocked(other);
}

void PixelPlane::swapUnlocked(PixelPlane& other) noexcept
{
    std::swap(size_, other.size_);
    std::swap(sizeInTiles_, other.sizeInTiles_);
    std::swap(channelCount_, other.channelCount_);
    std::swap(commonType_, other.commonType_);
    palette_.swap(other.palette_);
    profile_.swap(other.profile_);
    for (int id = 0; id < ChannelIds::SlotCount; ++id)
        channels_[id].swap(other.channels_[id]);
}

int PixelPlane::channelCount() const
{
    Shared lock(lock_);
    return channelCount_;
}

}  // namespace DataStorage
}  // namespace Orvex
