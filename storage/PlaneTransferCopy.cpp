// Copies between planes, from pyramid levels and between a plane and a single channel. Plain copies
// end in DataChannel::copyRect (which shares whole aligned tiles); colour ids go through a
// processing object when the two sides' colour spaces differ. Nothing creates channels.

#include "storage/PixelPlane.h"

namespace Orvex {
namespace DataStorage {

namespace {

IRect moved(const IRect& r, const IPoint& o)
{
    return r.translated(o.x, o.y);
}

IRect movedBack(const IRect& r, const IPoint& o)
{
    return r.translated(-o.x, -o.y);
}

bool isOrigin(const IPoint& p)
{
    return p.x == 0 && p.y == 0;
}

// Each rectangle r of region (source coordinates) copied to r + offset, cut to the destination
// rectangle bounds. Callers take dst (channelRW) before src: channelRW may replace a shared
// channel object, and a copy within one plane must read the one it writes.
void copyRegionCutToDestination(DataChannel& dst, const DataChannel& src, const RectRegion& region,
                                const IPoint& offset, const IRect& bounds)
{
    for (const IRect& r : region) {
        // Cut on the destination side, then moved back so that both rectangles have the same size:
        // r from 0 to 50 with offset 30 and bounds 0 to 64 gives D 30 to 64, read from 0 to 34.
        const IRect D = moved(r, offset).intersected(bounds);
        if (!D.isEmpty())
            dst.copyRect(src, movedBack(D, offset), D.topLeft());
    }
}

// Each rectangle r of region (destination coordinates) read from r - offset, cut to the source
// rectangle bounds.
void copyRegionCutToSource(DataChannel& dst, const DataChannel& src, const RectRegion& region, const IPoint& offset,
                           const IRect& bounds)
{
    for (const IRect& r : region) {
        // The mirror case, cut on the source side: r from 0 to 50 with offset 30 reads from -30 to
        // 20, is cut to 0 to 20 and lands on 30 to 50.
        const IRect S = movedBack(r, offset).intersected(bounds);
        if (!S.isEmpty())
            dst.copyRect(src, S, IPoint(S.left + offset.x, S.top + offset.y));
    }
}

// Ids of the mask that both sides have, ascending.
template <typename Fn>
void forCommonIds(unsigned mask, const PixelPlane& a, unsigned bMask, Fn fn)
{
    // Only ids present on both sides remain, which is why the callbacks dereference
    // source.channel(id) and channelRW(id) without a null check.
    const unsigned both = a.channelMask(mask) & bMask;
    for (ChannelIdIterator it(both); !it.atEnd(); ++it)
        if (*it < ChannelIds::SlotCount)
            fn(*it);
}

}  // namespace

// Built from the colour entries and profiles of both sides. A null result tells the callers that
// no conversion is needed, and they then copy the colour ids like any other channel.
ColorProcessing::ptr_t planeColorProcessing(const PixelPlane& source, const PixelPlane& destination)
{
    return makeColorProcessing(source.pixelFormat(ChannelMasks::Color), source.profile(),
                               destination.pixelFormat(ChannelMasks::Color), destination.profile());
}

ColorProcessing::ptr_t levelColorProcessing(const PlaneLevelSource& source, const PixelPlane& destination)
{
    return makeColorProcessing(source.pixelFormat(ChannelMasks::Color), source.profile(),
                               destination.pixelFormat(ChannelMasks::Color), destination.profile());
}

// Replaces a copy of everything by assigning the whole plane. True means the work is done; false
// means nothing was changed and the caller must copy. The checks cover what the assignment would
// otherwise change unasked, such as the size, the profile or the set of channels.
bool PixelPlane::shareIfWhole(const PixelPlane& source, unsigned mask, const IRect& rect, const IPoint& point)
{
    if (rect != source.rect() || size_ != source.size_ || !isOrigin(point))
        return false;
    // A type of 0 is refused even when both sides report it.
    const ChannelType t = channelType(0);
    if (t == 0 || t != source.channelType(0))
        return false;
    // Profiles must be the same object, so equal contents in two objects do not pass. Palettes are
    // compared by presence alone, not by their colours.
    if (profile_.get() != source.profile_.get() || bool(palette_) != bool(source.palette_))
        return false;
    // The mask must name exactly the ids of both planes. If this plane had one more channel than
    // the mask, the assignment would lose it.
    if (mask != source.channelMask(ChannelMasks::AllIds) || mask != channelMask(ChannelMasks::AllIds))
        return false;
    *this = source;
    return true;
}

// The level form of shareIfWhole, with the same contract: true when the plane has taken over the
// level, false with the plane unchanged.
bool PixelPlane::shareIfWholeLevel(const PlaneLevelSource& level, unsigned mask, const IRect& rect,
                                   const IPoint& point)
{
    const ISize s = level.size();
    if (rect != IRect(0, 0, s.width, s.height) || size_ != s || !isOrigin(point))
        return false;
    const ChannelType t = channelType(0);
    if (t == 0 || t != level.channelType(0))
        return false;
    const DataPalette::ptr_t palette = level.palette();
    if (profile_.get() != level.profile().get() || bool(palette_) != bool(palette))
        return false;
    // This plane's ids beyond 17 would be lost by the exchange, so they must be absent too.
    if (mask != level.channelMask(ChannelMasks::RegionIds) || mask != channelMask(ChannelMasks::AllIds))
        return false;
    assignFromLevel(level);
    return true;
}

// Colour goes first through the processing object, if there is one, and the remaining ids follow
// as a plain copy. After a conversion the mask must shrink to Unconverted, or the plain copy would
// overwrite the converted colour with the source's raw samples.
void PixelPlane::copyRect(const PixelPlane& source, const IRect& rect, const IPoint& point)
{
    ColorProcessing::ptr_t t = planeColorProcessing(source, *this);
    unsigned mask;
    if (t) {
        copyConvertedRect(source, *t, rect, point);
        mask = source.channelMask(ChannelMasks::Unconverted);
    } else {
        mask = source.channelMask(ChannelMasks::AllIds);
    }
    if (mask)
        copyChannelsRect(source, mask, rect, point);
}

void PixelPlane::copyRegion(const PixelPlane& source, const RectRegion& region, const IPoint& offset)
{
    ColorProcessing::ptr_t t = planeColorProcessing(source, *this);
    unsigned mask;
    if (t) {
        // copyConvertedRect takes a target point, not an offset, so each rectangle gets its own:
        // top-left (10, 20) with offset (5, -5) goes to (15, 15).
        for (const IRect& r : region)
            copyConvertedRect(source, *t, r, IPoint(r.left + offset.x, r.top + offset.y));
        mask = source.channelMask(ChannelMasks::Unconverted);
    } else {
        mask = source.channelMask(ChannelMasks::AllIds);
    }
    if (mask)
        copyChannelsRegion(source, mask, region, offset);
}

// Tries to share the whole plane, then clips to this plane and copies the ids that both sides
// have. The sharing test comes before the empty check and returns early on success.
void PixelPlane::copyChannelsRect(const PixelPlane& source, unsigned mask, const IRect& rect, const IPoint& point)
{
    if (shareIfWhole(source, mask, rect, point))
        return;
    if (rect.isEmpty())
        return;
    const IPoint d(point.x - rect.left, point.y - rect.top);
    const IRect D = moved(rect, d).intersected(this->rect());
    if (D.isEmpty())
        return;
    const IRect S = movedBack(D, d);
    forCommonIds(mask, source, channelMask(mask), [&](ChannelId id) {
        // From C++17 on, channelRW(id) is evaluated before the arguments, so in a copy within one
        // plane source.channel(id) already sees the object that channelRW may have put in place.
        channelRW(id)->copyRect(*source.channel(id), S, D.topLeft());
    });
}

// The region is in source coordinates and the offset is added on the way to the destination;
// copyFromPlaneRegion takes the region the other way round.
void PixelPlane::copyChannelsRegion(const PixelPlane& source, unsigned mask, const RectRegion& region,
                                    const IPoint& offset)
{
    // Sharing needs a single rectangle and no offset. Its own top-left is passed as the target
    // point, so shareIfWhole also requires it to start at (0, 0).
    if (region.count() == 1 && isOrigin(offset) && shareIfWhole(source, mask, region[0], region[0].topLeft()))
        return;
    // Testing the bounding rectangle first avoids calling channelRW, which may replace a shared
    // channel object, when no pixel can land in the plane.
    if (moved(region.boundingRect(), offset).intersected(rect()).isEmpty())
        return;
    forCommonIds(mask, source, channelMask(mask), [&](ChannelId id) {
        DataChannel* dst = channelRW(id);
        copyRegionCutToDestination(*dst, *source.channel(id), region, offset, rect());
    });
}

// Here the region is in destination coordinates: a pixel at p is read from p - offset, and each
// rectangle is cut to the source plane.
void PixelPlane::copyFromPlaneRegion(const RectRegion& region, const PixelPlane& source, unsigned mask,
                                     const IPoint& offset)
{
    if (region.count() == 1 && isOrigin(offset) && shareIfWhole(source, mask, region[0], region[0].topLeft()))
        return;
    if (movedBack(region.boundingRect(), offset).intersected(source.rect()).isEmpty())
        return;
    forCommonIds(mask, source, channelMask(mask), [&](ChannelId id) {
        DataChannel* dst = channelRW(id);
        copyRegionCutToSource(*dst, *source.channel(id), region, offset, source.rect());
    });
}

// Each id has its own region, in destination coordinates. An id whose region is empty or misses
// the source is left before channelRW is called, so its channel is not touched.
void PixelPlane::copyChannelRegions(const ChannelRegions& regions, const PixelPlane& source, const IPoint& offset)
{
    forCommonIds(regions.mask(), source, channelMask(regions.mask()), [&](ChannelId id) {
        const RectRegion& region = regions.region(id);
        if (region.isEmpty() || movedBack(region.boundingRect(), offset).intersected(source.rect()).isEmpty())
            return;
        DataChannel* dst = channelRW(id);
        copyRegionCutToSource(*dst, *source.channel(id), region, offset, source.rect());
    });
}

// Like copyChannelRegions, but the regions are in source coordinates and (dx, dy) is added to
// reach the destination.
void PixelPlane::copyChannelRegionsWithOffset(const PixelPlane& source, const ChannelRegions& regions, int dx, int dy)
{
    const IPoint offset(dx, dy);
    forCommonIds(regions.mask(), source, channelMask(regions.mask()), [&](ChannelId id) {
        const RectRegion& region = regions.region(id);
        if (region.isEmpty() || moved(region.boundingRect(), offset).intersected(rect()).isEmpty())
            return;
        DataChannel* dst = channelRW(id);
        // The helper cuts only at the destination, so the region is cut to the source beforehand.
        // With a source 100 wide, a region from 80 to 120, dx 30 and a plane 120 wide, 80 to 100
        // remains, lands on 110 to 130 and is cut to 110 to 120.
        copyRegionCutToDestination(*dst, *source.channel(id), clippedCopy(region, source.rect()), offset, rect());
    });
}

// The same two steps as copyRect, with the ids of a level limited to RegionIds when no conversion
// is needed.
void PixelPlane::copyFromLevel(const PlaneLevelSource& level, const IRect& rect, const IPoint& point)
{
    ColorProcessing::ptr_t t = levelColorProcessing(level, *this);
    unsigned mask;
    if (t) {
        copyConvertedFromLevel(level, *t, rect, point);
        mask = level.channelMask(ChannelMasks::Unconverted);
    } else {
        mask = level.channelMask(ChannelMasks::RegionIds);
    }
    if (mask)
        copyChannelsFromLevel(level, mask, rect, point);
}

void PixelPlane::copyFromLevel(const PlanePyramidSource& pyramid, const IRect& rect, const IPoint& point)
{
    // A pyramid that returns no finest level leaves the plane as it was.
    if (const PlaneLevelSource* level = pyramid.finestLevel())
        copyFromLevel(*level, rect, point);
}

void PixelPlane::copyChannelsFromLevel(const PlaneLevelSource& level, unsigned mask, const IRect& rect,
                                       const IPoint& point)
{
    if (shareIfWholeLevel(level, mask, rect, point))
        return;
    if (rect.isEmpty())
        return;
    const IPoint d(point.x - rect.left, point.y - rect.top);
    const IRect D = moved(rect, d).intersected(this->rect());
    if (D.isEmpty())
        return;
    const IRect S = movedBack(D, d);
    const unsigned both = level.channelMask(mask) & channelMask(mask);
    // The ids come in ascending order, so the first one beyond the level's slots ends the loop.
    for (ChannelIdIterator it(both); !it.atEnd(); ++it) {
        if (*it >= PlaneLevelSource::SlotCount)
            break;
        // The level is asked for a channel that serves the block S. If it returns null, this
        // plane's channel keeps its pixels, even though the level's mask names the id.
        if (const DataChannel* src = level.channel(S, *it))
            channelRW(*it)->copyRect(*src, S, D.topLeft());
    }
}

// The region is in destination coordinates and is cut to the channel's own rectangle. An id this
// plane lacks is ignored, since no channel is created for it.
void PixelPlane::copyFromChannel(const RectRegion& region, const DataChannel& channel, ChannelId id,
                                 const IPoint& offset)
{
    if (!hasChannel(id))
        return;
    copyRegionCutToSource(*channelRW(id), channel, region, offset, channel.rect());
}

// The opposite direction, with the region in the destination channel's coordinates. It is cut to
// the source plane's rectangle, and a source without the id leaves the destination unchanged.
void copyChannelFromPlane(DataChannel& destination, const RectRegion& region, const PixelPlane& source,
                          ChannelId id, const IPoint& offset)
{
    const DataChannel* src = source.channel(id);
    if (!src)
        return;
    copyRegionCutToSource(destination, *src, region, offset, source.rect());
}

}  // namespace DataStorage
}  // namespace Orvex
