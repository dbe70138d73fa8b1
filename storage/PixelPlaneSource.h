#pragma once
// What a plane needs of a multi-resolution pyramid and its levels, to be built from them or to
// copy from them. The data pyramid of the region algorithms implements these; storage sees only
// the interfaces, so it does not depend on that library.
//
// A level has up to 17 channel slots (ids 0 .. 16), all of its size, and one reader/writer lock
// guarding them. channel() brings the tiles under the rectangle up to date before it returns the
// level's own channel object; shareChannel() does so for the whole level and returns a reference
// taken under the level's lock (shared). Implementations are thread-safe in that sense.

#include "foundation/RectT.h"
#include "foundation/SizeT.h"
#include "storage/ColorProcessing.h"
#include "storage/DataChannel.h"
#include "storage/DataPalette.h"
#include "storage/PixelFormat.h"

namespace Orvex {
namespace DataStorage {

class PlaneLevelSource
{
public:
    static constexpr int SlotCount = 17;

    virtual ~PlaneLevelSource() = default;

    virtual ISize size() const = 0;
    // Number of occupied slots.
    virtual int channelCount() const = 0;
    // The channel's type; id 0 gives the type of the level's first channel.
    virtual ChannelType channelType(ChannelId id) const = 0;
    // The present ids of the level within the mask.
    virtual unsigned channelMask(unsigned mask) const = 0;
    virtual bool hasChannel(ChannelId id) const = 0;
    // The level's channel with the tiles under r up to date (no reference added); null if absent.
    virtual const DataChannel* channel(const IRect& r, ChannelId id) const = 0;
    // The whole channel up to date, with a reference taken under the level's lock.
    virtual DataChannel::ptr_t shareChannel(ChannelId id) const = 0;
    virtual DataPalette::ptr_t palette() const = 0;
    virtual ProfilePtr profile() const = 0;

    ISize sizeInTiles() const { return tileGridOf(size()); }
    // One entry per present id of the mask, ascending, each with its channel's type.
    PixelFormat pixelFormat(unsigned mask) const
    {
        PixelFormat f;
        for (ChannelIdIterator it(channelMask(mask)); !it.atEnd() && f.count() < PixelFormat::MaxEntries; ++it)
            f.add(*it, channelType(*it));
        f.update();
        return f;
    }
};

class PlanePyramidSource
{
public:
    virtual ~PlanePyramidSource() = default;
    // The finest level, or null when the pyramid has no levels.
    virtual const PlaneLevelSource* finestLevel() const = 0;
    virtual DataPalette::ptr_t palette() const = 0;
    virtual ProfilePtr profile() const = 0;
};

}  // namespace DataStorage
}  // namespace Orvex
