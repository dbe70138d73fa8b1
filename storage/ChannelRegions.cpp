#include "storage/ChannelRegions.h"

namespace Orvex {
namespace DataStorage {

bool ChannelRegions::add(unsigned mask, const IRect& rect)
{
    if (rect.isEmpty() || mask == 0)
        return false;
    mask_ |= mask;
    bool grew = false;
    if (mask & ChannelMasks::Color)
        grew |= color_.add(rect);
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (mask & channelBit(id))
            grew |= extraRegion(id).add(rect);
    return grew;
}

void ChannelRegions::set(unsigned mask, const IRect& rect)
{
    if (!rect.isEmpty()) {
        mask_ = mask;
        if (mask & ChannelMasks::Color)
            color_ = RectRegion(rect);
        for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
            if (mask & channelBit(id))
                extraRegion(id) = RectRegion(rect);
        return;
    }
    const unsigned m = mask & mask_;
    if (m & ChannelMasks::Color) {
        mask_ &= ~ChannelMasks::Color;
        color_ = RectRegion();
    }
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (m & channelBit(id)) {
            mask_ &= ~channelBit(id);
            extraRegion(id) = RectRegion();
        }
}

void ChannelRegions::clear()
{
    mask_ = 0;
    color_ = RectRegion();
    for (RectRegion& r : extra_)
        r = RectRegion();
}

const RectRegion& ChannelRegions::region(ChannelId id) const
{
    static const RectRegion none;
    if (id >= ChannelIds::Gray && id <= ChannelIds::Indexed)
        return color_;
    if (isExtraId(id))
        return extraRegion(id);
    return none;
}

}  // namespace DataStorage
}  // namespace Orvex
