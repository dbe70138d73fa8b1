#include "filters/effects/EffectFrame.h"

#include "filters/effects/EffectMask.h"
#include "foundation/SettingsGroup.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"
#include "storage/PixelPlane.h"

#include <cmath>
#include <cstring>

namespace Orvex::Document {

using namespace DataStorage;

int roundHalfAway(double v)
{
    return int(v < 0 ? v - 0.5 : v + 0.5);
}

LayerCombiner::ptr_t loadEffectCombiner(const SettingsGroupRO& group, const LayerCombiner& defaults)
{
    LayerCombiner::ptr_t c(new LayerCombiner(defaults));
    if (SettingsGroupRO(group, QStringLiteral("Combiner")).exists())
        c->LoadSettings(group);
    return c;
}

IPoint effectOffset(int angle, int distance)
{
    const double a = double(angle) * 0.017453292519943295;
    return IPoint(roundHalfAway(-std::cos(a) * distance), roundHalfAway(std::sin(a) * distance));
}

int scaleEffectPixels(int value, float factor, int top)
{
    const float v = float(value) * factor;
    if (!(v > 0.0f))
        return 0;
    if (v >= float(top))
        return top;
    return int(v + 0.5f);
}

RectRegion movedRegion(const RectRegion& region, int dx, int dy)
{
    RectRegion out;
    for (const IRect& r : region)
        out.add(r.translated(dx, dy));
    return out;
}

RectRegion grownRegion(const RectRegion& region, int m)
{
    RectRegion out;
    for (const IRect& r : region)
        out.add(IRect(r.left - m, r.top - m, r.right + m, r.bottom + m));
    return out;
}

bool effectRenders(int alphaType)
{
    return alphaType == ChannelU8 || alphaType == ChannelU16 || alphaType == ChannelF32;
}

DataChannel loadEffectMask(const DataChannel& layerAlpha, const RectRegion& needed, const IRect& box)
{
    DataChannel mask(box.size(), ChannelF32);
    RectRegion inside = needed;
    inside.intersect(layerAlpha.rect());
    mask.copyRects(layerAlpha, inside, IPoint(-box.left, -box.top));
    if (layerAlpha.type() == ChannelF32)
        sanitizeMask(movedRegion(inside, -box.left, -box.top), mask);
    return mask;
}

void fillEffectColour(PixelPlane& plane, const ColorExchange& colour, unsigned mask, const RectRegion& region)
{
    const unsigned colours = plane.channelMask(ChannelMasks::Color) & mask;
    if (!colours || region.isEmpty())
        return;
    const PixelFormat format = plane.pixelFormat(plane.channelMask(ChannelMasks::Color));
    alignas(16) unsigned char pixel[12 * 8];
    std::memset(pixel, 0, sizeof pixel);
    colour.convertTo(format, plane.profile(), pixel);
    plane.fillChannelRegions(ChannelRegions::setRegion(colours, region), pixel, format);
}

} // namespace Orvex::Document
