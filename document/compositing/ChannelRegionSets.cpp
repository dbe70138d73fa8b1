/*
 * Forwards region operations to ChannelRegions and RectRegion, and lets RefreshPyramid decide how
 * much of a pyramid is kept before compositing into it: everything, the levels under a new
 * profile, or nothing.
 */
#include "document/compositing/ChannelRegionSets.h"

#include "storage/ChannelId.h"

namespace Orvex::Document {

using namespace DataStorage;

void IntersectRegion(RectRegion& region, const RectRegion& other)
{
    region.intersectRegion(other);
}

ChannelRegions MakeChannelRegions(unsigned mask, const RectRegion& area)
{
    return ChannelRegions::setRegion(mask, area);
}

void IntersectRegions(ChannelRegions& set, const ChannelRegions& other)
{
    set.intersect(other);
}

void IntersectRegions(ChannelRegions& set, const IRect& rect)
{
    if (set.mask() != 0)
        set.clip(rect);
}

bool SubtractRegions(ChannelRegions& set, unsigned mask, const RectRegion& area)
{
    return set.subtractRegion(mask, area);
}

bool SubtractChannelRegion(ChannelRegions& set, int id, const RectRegion& area)
{
    return set.subtractFromChannel(id, area);
}

int RefreshPyramid(PlanePyramid& pyramid, const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                   int minimumSide)
{
    // An empty pyramid is compared as size (0, 0) with a default format and a null profile, so
    // asking for any other size rebuilds it without reading a level that is not there.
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
    // The swap keeps the caller's object; its former levels go with the local at return.
    pyramid.swap(fresh);
    return 1;
}

} // namespace Orvex::Document
