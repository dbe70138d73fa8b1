/*
 * Keeps a mask of channel ids beside six regions, one shared by the colour ids and five for ids
 * 13-17, and applies area operations group by group. The adding operations OR the ids into the
 * mask before they touch a region. Subtracting, clipping and intersecting can empty a region, so
 * they finish in settle(), which brings the mask back in line. One colour bit is enough to select
 * the shared colour region, so a change made for Red also holds for Blue.
 */
#include "storage/ChannelRegions.h"

#include <utility>

namespace Orvex {
namespace DataStorage {

bool ChannelRegions::add(unsigned mask, const IRect& rect)
{
    if (rect.isEmpty() || mask == 0)
        return false;
    // The ids are recorded whether or not an area grows: adding one rect for Red and then for
    // Green returns false the second time, yet the mask goes from 0x4 to 0xc.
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
    // One colour id present in both masks drops the whole colour group: with mask_ at 0x1c,
    // passing 0x4 leaves no colour bit and no colour area.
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

void ChannelRegions::settle()
{
    // One region stands for twelve ids, so their bits go together. Bits outside ids 1-17 have no
    // region here and stay as they are.
    if (color_.isEmpty())
        mask_ &= ~ChannelMasks::Color;
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (extraRegion(id).isEmpty())
            mask_ &= ~channelBit(id);
}

bool ChannelRegions::addRegion(unsigned channels, const RectRegion& region)
{
    if (region.isEmpty() || channels == 0)
        return false;
    mask_ |= channels;
    bool changed = false;
    if (channels & ChannelMasks::Color)
        changed |= RectRegion::addRegion(color_, region);
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (channels & channelBit(id))
            changed |= RectRegion::addRegion(extraRegion(id), region);
    return changed;
}

namespace {
// The area taken from r; the area may be r itself.
bool subtractArea(RectRegion& r, const RectRegion& area)
{
    if (r.isEmpty() || area.isEmpty())
        return false;
    // Subtracting a set from itself passes each region as its own area. The result is known to be
    // empty, so it is cleared directly instead of being changed while it is read.
    if (&area == &r) {
        r.clear();
        return true;
    }
    return r.subtract(area);
}
}  // namespace

bool ChannelRegions::subtract(const ChannelRegions& other)
{
    // The colour areas are compared only when the two masks share a colour id; a set holding just
    // Red loses nothing to one holding just Green.
    const unsigned both = mask_ & other.mask_;
    if (both == 0)
        return false;
    bool changed = false;
    if (both & ChannelMasks::Color)
        changed |= subtractArea(color_, other.color_);
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (both & channelBit(id))
            changed |= subtractArea(extraRegion(id), other.extraRegion(id));
    settle();
    return changed;
}

bool ChannelRegions::merge(const ChannelRegions& other)
{
    if (&other == this)
        return false;
    const unsigned before = mask_;
    mask_ |= other.mask_;
    // New ids count as a change here even if no region grows, unlike in add() and addRegion().
    bool changed = mask_ != before;
    changed |= RectRegion::addRegion(color_, other.color_);
    for (int i = 0; i < ExtraCount; ++i)
        changed |= RectRegion::addRegion(extra_[i], other.extra_[i]);
    return changed;
}

void ChannelRegions::clearChannel(ChannelId id)
{
    if (id >= ChannelIds::Gray && id <= ChannelIds::Indexed) {
        mask_ &= ~ChannelMasks::Color;
        color_.clear();
    } else if (isExtraId(id)) {
        mask_ &= ~channelBit(id);
        extraRegion(id).clear();
    }
}

void ChannelRegions::swap(ChannelRegions& other) noexcept
{
    std::swap(mask_, other.mask_);
    std::swap(color_, other.color_);
    for (int i = 0; i < ExtraCount; ++i)
        std::swap(extra_[i], other.extra_[i]);
}

RectRegion ChannelRegions::regionOf(unsigned mask) const
{
    // The stored mask decides which groups are present, so an area that set() left in a group
    // outside its mask is not returned.
    const unsigned m = mask & mask_;
    RectRegion r;
    if (m == 0)
        return r;
    if (m & ChannelMasks::Color)
        r = color_;
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (m & channelBit(id))
            RectRegion::addRegion(r, extraRegion(id));
    r.boundingRect();
    return r;
}

void ChannelRegions::clip(const IRect& rect)
{
    if (rect.isEmpty()) {
        clear();
        return;
    }
    color_.intersect(rect);
    for (RectRegion& r : extra_)
        r.intersect(rect);
    // Clipping may empty a region whose bits still stand, so the mask is corrected last.
    settle();
}

void ChannelRegions::intersect(const ChannelRegions& other)
{
    if (mask_ == 0)
        return;
    if (other.mask_ == 0) {
        clear();
        return;
    }
    mask_ &= other.mask_;
    // Tests the ANDed mask: Red, 0x4, against Green, 0x8, gives 0, so the colour area is cleared
    // even where the two overlap.
    if (mask_ & ChannelMasks::Color)
        color_.intersectRegion(other.color_);
    else
        color_.clear();
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id) {
        if (mask_ & channelBit(id))
            extraRegion(id).intersectRegion(other.extraRegion(id));
        else
            extraRegion(id).clear();
    }
    settle();
}

ChannelRegions ChannelRegions::setRegion(unsigned mask, const RectRegion& region)
{
    ChannelRegions s;
    // Leaving before the mask is stored keeps bits from standing over empty regions.
    if (region.isEmpty())
        return s;
    s.mask_ = mask;
    if (mask & ChannelMasks::Color)
        s.color_ = region;
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (mask & channelBit(id))
            s.extraRegion(id) = region;
    return s;
}

bool ChannelRegions::subtractRegion(unsigned channels, const RectRegion& region)
{
    const unsigned m = channels & mask_;
    if (m == 0 || region.isEmpty())
        return false;
    bool changed = false;
    if (m & ChannelMasks::Color)
        changed |= subtractArea(color_, region);
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (m & channelBit(id))
            changed |= subtractArea(extraRegion(id), region);
    settle();
    return changed;
}

bool ChannelRegions::subtractFromChannel(ChannelId id, const RectRegion& region)
{
    // channelBit() wraps its argument at 32, so without this check id 34 would become bit 2 and
    // cut the area of Red.
    if (id < 0 || id > 31)
        return false;
    return subtractRegion(channelBit(id), region);
}

RectRegion ChannelRegions::unitedRegion() const
{
    // Reads the regions without consulting the mask, unlike regionOf().
    RectRegion r = color_;
    for (const RectRegion& e : extra_)
        RectRegion::addRegion(r, e);
    return r;
}

bool ChannelRegions::operator==(const ChannelRegions& other) const
{
    // The ids matter as well as the areas: the same rectangle held for Red and for Green compares
    // unequal.
    if (mask_ != other.mask_ || color_ != other.color_)
        return false;
    for (int i = 0; i < ExtraCount; ++i)
        if (extra_[i] != other.extra_[i])
            return false;
    return true;
}

RectRegion clippedCopy(const RectRegion& region, const IRect& rect)
{
    RectRegion r = region;
    r.intersect(rect);
    return r;
}

const RectRegion& ChannelRegions::region(ChannelId id) const
{
    // Being static, this region outlives the set; the other two returns refer to members and are
    // valid only as long as the set is.
    static const RectRegion none;
    if (id >= ChannelIds::Gray && id <= ChannelIds::Indexed)
        return color_;
    if (isExtraId(id))
        return extraRegion(id);
    return none;
}

}  // namespace DataStorage
}  // namespace Orvex
