#include "document/compositing/ChannelRegionSets.h"

#include "storage/ChannelId.h"

namespace Orvex::Document {

using namespace DataStorage;

namespace {

constexpr unsigned kColour = ChannelMasks::Color;

void settleColour(ChannelRegions& s)
{
    if (s.colorRegion().isEmpty())
        s.setMask(s.mask() & ~kColour);
}

void settleExtra(ChannelRegions& s, ChannelId id)
{
    if (s.extraRegion(id).isEmpty())
        s.setMask(s.mask() & ~channelBit(id));
}

} // namespace

void IntersectRegion(RectRegion& region, const RectRegion& other)
{
    RectRegion result;
    for (const IRect& a : region)
        for (const IRect& b : other) {
            const IRect c = a.intersected(b);
            if (!c.isEmpty())
                result.add(c);
        }
    region = result;
}

ChannelRegions MakeChannelRegions(unsigned mask, const RectRegion& area)
{
    ChannelRegions s;
    if (area.isEmpty())
        return s;
    s.setMask(mask);
    if (mask & kColour)
        s.colorRegion() = area;
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (mask & channelBit(id))
            s.extraRegion(id) = area;
    return s;
}

void IntersectRegions(ChannelRegions& set, const ChannelRegions& other)
{
    if (set.mask() == 0)
        return;
    if (other.mask() == 0) {
        set.clear();
        return;
    }
    const unsigned old = set.mask();
    set.setMask(old & other.mask());
    if ((old & other.mask()) & kColour) {
        IntersectRegion(set.colorRegion(), other.colorRegion());
        settleColour(set);
    } else {
        set.colorRegion().clear();
    }
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id) {
        if (set.mask() & channelBit(id)) {
            IntersectRegion(set.extraRegion(id), other.extraRegion(id));
            settleExtra(set, id);
        } else {
            set.extraRegion(id).clear();
        }
    }
}

void IntersectRegions(ChannelRegions& set, const IRect& rect)
{
    if (set.mask() == 0)
        return;
    if (rect.isEmpty()) {
        set.clear();
        return;
    }
    if (!set.colorRegion().isEmpty()) {
        set.colorRegion().intersect(rect);
        // Members clipped away leave empty rectangles behind: keep only what remains.
        RectRegion kept;
        for (const IRect& r : set.colorRegion())
            if (!r.isEmpty())
                kept.add(r);
        set.colorRegion() = kept;
        settleColour(set);
    }
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id) {
        if (!(set.mask() & channelBit(id)))
            continue;
        RectRegion& r = set.extraRegion(id);
        r.intersect(rect);
        RectRegion kept;
        for (const IRect& m : r)
            if (!m.isEmpty())
                kept.add(m);
        r = kept;
        settleExtra(set, id);
    }
}

namespace {
// Removes every rectangle of area from r; the area may be r itself.
bool subtractArea(RectRegion& r, const RectRegion& area)
{
    if (r.isEmpty() || area.isEmpty())
        return false;
    if (&area == &r) {
        r.clear();
        return true;
    }
    bool changed = false;
    for (const IRect& a : area)
        changed = r.subtractRect(a) || changed;
    return changed;
}
} // namespace

bool SubtractRegions(ChannelRegions& set, unsigned mask, const RectRegion& area)
{
    const unsigned m = mask & set.mask();
    if (m == 0)
        return false;
    int changes = 0;
    if (m & kColour) {
        if (&area == &set.colorRegion()) {
            set.colorRegion().clear();
            ++changes;
        } else if (set.colorRegion().subtract(area)) {
            ++changes;
        }
        settleColour(set);
    }
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id) {
        if (!(m & channelBit(id)))
            continue;
        if (subtractArea(set.extraRegion(id), area))
            ++changes;
        settleExtra(set, id);
    }
    return changes > 0;
}

bool SubtractChannelRegion(ChannelRegions& set, int id, const RectRegion& area)
{
    if (area.isEmpty())
        return false;
    const unsigned b = 1u << (unsigned(id) & 31u);
    if (!(set.mask() & b))
        return false;
    bool changed = false;
    if (b & kColour) {
        changed = subtractArea(set.colorRegion(), area);
        settleColour(set);
    }
    if (!(b & ChannelMasks::ExtraIds))
        return changed;
    const bool extra = subtractArea(set.extraRegion(id), area);
    settleExtra(set, id);
    return changed || extra;
}

int RefreshPyramid(PlanePyramid& pyramid, const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                   int minimumSide)
{
    const bool hasLevels = pyramid.levelCount() > 0;
    const ISize current = hasLevels ? pyramid.level(0).plane().size() : ISize(0, 0);
    if (current == size) {
        const PixelFormat have = hasLevels ? pyramid.level(0).plane().pixelFormat(ChannelMasks::RegionIds) : PixelFormat();
        if (have == format) {
            const ProfilePtr now = hasLevels ? pyramid.level(0).plane().profile() : ProfilePtr();
            if (now == profile)
                return 0;
            pyramid.setProfile(profile);
            return -1;
        }
    }
    PlanePyramid fresh(format, size, profile, minimumSide);
    pyramid.swap(fresh);
    return 1;
}

} // namespace Orvex::Document
