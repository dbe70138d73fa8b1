#pragma once
// An update area split by channel group: one region shared by the colour ids 1-12 and one region
// each for ids 13-17, with the mask of the ids that were given an area. A plain value; no locks.

#include "foundation/RectRegion.h"
#include "storage/ChannelId.h"

namespace Orvex {
namespace DataStorage {

class ChannelRegions
{
public:
    static constexpr int ExtraCount = 5;  // ids 13 .. 17

    ChannelRegions() = default;

    // Adds rect to the groups of the mask (ORing the mask in); false when rect is empty, the mask
    // is 0, or no region grew.
    bool add(unsigned mask, const IRect& rect);
    // With a non-empty rect: the mask becomes the given one and each group of it is exactly rect
    // (groups outside the mask keep their content). With an empty rect: clears the groups of
    // mask AND the current mask.
    void set(unsigned mask, const IRect& rect);
    void clear();

    unsigned mask() const { return mask_; }
    void setMask(unsigned mask) { mask_ = mask; }

    // Region of an id's group: the colour region for 1-12, the id's own for 13-17, and one shared
    // always-empty region for every other id (never write through that one).
    const RectRegion& region(ChannelId id) const;
    RectRegion& colorRegion() { return color_; }
    const RectRegion& colorRegion() const { return color_; }
    RectRegion& extraRegion(ChannelId id) { return extra_[id - ChannelIds::Alpha]; }
    const RectRegion& extraRegion(ChannelId id) const { return extra_[id - ChannelIds::Alpha]; }

    static bool isExtraId(ChannelId id) { return id >= ChannelIds::Alpha && id <= ChannelIds::VMask; }

private:
    unsigned mask_ = 0;
    RectRegion color_;
    RectRegion extra_[ExtraCount];
};

}  // namespace DataStorage
}  // namespace Orvex
