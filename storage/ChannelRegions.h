#pragma once
// An update area split by channel group: one region shared by the colour ids 1-12 and one region
// each for ids 13-17, with the mask of the ids that were given an area. A plain value; no locks.
//
// The operations below the basic ones (addRegion .. unitedRegion) keep the rule that a group's
// bit stands in the mask exactly when its region is not empty: an emptied colour region clears
// all twelve colour bits, an emptied special region its own bit.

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

    // Adds the region to the groups of channels (a copy into an empty group); false for an empty
    // region, channels 0, or nothing new.
    bool addRegion(unsigned channels, const RectRegion& region);
    // Removes the other's regions from the groups both name; whether anything changed.
    bool subtract(const ChannelRegions& other);
    // ORs the other's mask in and adds its six regions.
    bool merge(const ChannelRegions& other);
    // A colour id clears the colour group, an id 13-17 its own group, other ids nothing.
    void clearChannel(ChannelId id);
    void swap(ChannelRegions& other) noexcept;
    // The union of the present groups the mask names.
    RectRegion regionOf(unsigned mask) const;
    // Every region clipped to rect (an empty rect empties the set).
    void clip(const IRect& rect);
    // In place: masks ANDed, each group intersected with the other's.
    void intersect(const ChannelRegions& other);
    // A set in which every group of mask holds a copy of region (nothing for an empty region).
    static ChannelRegions setRegion(unsigned mask, const RectRegion& region);
    // Removes region from the groups of channels that are present.
    bool subtractRegion(unsigned channels, const RectRegion& region);
    bool subtractFromChannel(ChannelId id, const RectRegion& region);
    // The union of all six regions.
    RectRegion unitedRegion() const;
    bool isEmpty() const { return mask_ == 0; }
    bool operator==(const ChannelRegions& other) const;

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
    void settle();

    unsigned mask_ = 0;
    RectRegion color_;
    RectRegion extra_[ExtraCount];
};

// A copy of the region clipped to rect.
RectRegion clippedCopy(const RectRegion& region, const IRect& rect);

}  // namespace DataStorage
}  // namespace Orvex
