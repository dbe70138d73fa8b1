/*
 * Renders a mask-based effect into its plane, with the geometry, region and settings helpers that
 * this needs. renderMaskEffect settles the area, derives the output region from the changes, then
 * steps back by offset and margin to the layer samples to read. Those samples go into a float
 * scratch mask that is spread or choked, blurred, possibly inverted and shaped by the contour, and
 * finally copied out as transparency over a flat colour fill. The scratch mask has its own origin,
 * so regions are shifted on the way in and again on the way out.
 */
#include "filters/effects/EffectFrame.h"

#include "filters/effects/EffectMask.h"
#include "foundation/SettingsGroup.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"
#include "storage/PixelPlane.h"

#include <algorithm>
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
    // The test looks for the child group, but LoadSettings receives the parent, the same level at
    // which saveEffectHead calls SaveSettings.
    if (SettingsGroupRO(group, QStringLiteral("Combiner")).exists())
        c->LoadSettings(group);
    return c;
}

IPoint effectOffset(int angle, int distance)
{
    const double a = double(angle) * 0.017453292519943295;
    // Angle 135 at distance 10 gives 7.07 on both axes, hence (7, 7).
    return IPoint(roundHalfAway(-std::cos(a) * distance), roundHalfAway(std::sin(a) * distance));
}

int scaleEffectPixels(int value, float factor, int top)
{
    const float v = float(value) * factor;
    // The negated test also sends NaN to 0, and the limit is checked before the conversion so that
    // a huge product never reaches int. 3 at factor 0.5 is 1.5 and becomes 2.
    if (!(v > 0.0f))
        return 0;
    if (v >= float(top))
        return top;
    return int(v + 0.5f);
}

int fullResolutionDistance(int distance)
{
    return std::min(std::max(distance, 0), 30000);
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

RectRegion regionDifference(const RectRegion& a, const RectRegion& b)
{
    RectRegion out = a;
    out.subtract(b);
    return out;
}

void clearRegion(DataChannel& channel, const RectRegion& region)
{
    for (const IRect& r : region)
        channel.fillRect(r, nullptr);
}

bool effectRenders(int alphaType)
{
    return alphaType == ChannelU8 || alphaType == ChannelU16 || alphaType == ChannelF32;
}

DataChannel& loadEffectMask(const DataChannel& layerAlpha, const RectRegion& needed, const IRect& box,
                            BufferMgr& buffers)
{
    PixelPlane& scratch =
        buffers.GetTypedPlane(QStringLiteral("tmp_pp"), ChannelF32, box.size(), channelBit(ChannelIds::Alpha), true);
    DataChannel& mask = *scratch.channelRW(ChannelIds::Alpha);
    RectRegion inside = needed;
    inside.intersect(layerAlpha.rect());
    // Whatever the copy below leaves out is zeroed, so samples beyond needed or the layer's edge
    // read as transparent when the blur reaches them.
    clearRegion(mask, regionDifference(RectRegion(mask.rect()), movedRegion(inside, -box.left, -box.top)));
    mask.copyRects(layerAlpha, inside, IPoint(-box.left, -box.top));
    // Integer samples cannot hold NaN or leave 0..1, so only a float layer needs this pass.
    if (layerAlpha.type() == ChannelF32)
        sanitizeMask(movedRegion(inside, -box.left, -box.top), mask);
    return mask;
}

void fillEffectColour(PixelPlane& plane, const ColorExchange& colour, unsigned mask, const RectRegion& region)
{
    const unsigned colours = plane.channelMask(ChannelMasks::Color) & mask;
    if (!colours || region.isEmpty())
        return;
    // The format covers all colour channels of the plane, even when mask selects fewer, so the
    // pixel is always laid out in full.
    const PixelFormat format = plane.pixelFormat(plane.channelMask(ChannelMasks::Color));
    alignas(16) unsigned char pixel[12 * 8];
    std::memset(pixel, 0, sizeof pixel);
    colour.convertTo(format, plane.profile(), pixel);
    plane.fillChannelRegions(ChannelRegions::setRegion(colours, region), pixel, format);
}

void renderMaskEffect(const MaskEffectJob& job, const ChannelRegions& changes, const DataChannel& layerAlpha,
                      PixelPlane& output, IRect& area, const std::atomic<int>& cancel, BufferMgr& buffers)
{
    if (area.isEmpty() || !effectRenders(layerAlpha.type()))
        return;
    DataChannel* outAlpha = output.channelRW(ChannelIds::Alpha);
    if (!outAlpha)
        return;
    const IPoint d = job.offset;
    const int M = effectMargin(job.size);
    const IRect layer = output.rect().intersected(layerAlpha.rect());
    const bool outer = job.areaRule != MaskEffectJob::AreaRule::Kept;
    // The area is updated before the changes are examined, so a call without changes still moves
    // it.
    if (outer) {
        const IRect moved = area.translated(d.x, d.y);
        const IRect reach = IRect(moved.left - M, moved.top - M, moved.right + M, moved.bottom + M).intersected(layer);
        if (job.areaRule == MaskEffectJob::AreaRule::BecomesReach)
            area = reach;
        else if (!reach.isEmpty())
            area = area.united(reach);
    }
    const RectRegion U = changes.unitedRegion();
    if (!changes.mask() || U.isEmpty())
        return;
    RectRegion moved = movedRegion(U, d.x, d.y);
    if (job.joinUnmoved)
        moved.unite(U);
    RectRegion P = grownRegion(moved, M);
    P.intersect(area);
    if (P.isEmpty())
        return;
    // With offset 7 and size 20 (margin 25), a change spanning 100..110 is produced over 82..142
    // and needs layer samples 50..160. In the mask, whose origin is then 50, the output span is
    // 25..85; the final copy adds 7 + 50 to return to 82..142.
    const RectRegion N = grownRegion(movedRegion(P, -d.x, -d.y), M);
    const IRect B = N.boundingRect();
    DataChannel& mask = loadEffectMask(layerAlpha, N, B, buffers);
    const RectRegion Q = movedRegion(P, -d.x - B.left, -d.y - B.top);
    if (cancel.load(std::memory_order_relaxed) || !spreadAndBlurMask(job.size, job.spread, job.choke, Q, mask, &cancel))
        return;
    // Inversion follows the blur, so the zeros outside the shape become full strength and fade
    // inwards.
    if (job.invert)
        invertMask(Q, mask);
    if (cancel.load(std::memory_order_relaxed) || !applyContour(job.contour, Q, mask, &cancel))
        return;
    fillEffectColour(output, job.colour, changes.mask(), P);
    if (cancel.load(std::memory_order_relaxed))
        return;
    outAlpha->copyRects(mask, Q, IPoint(d.x + B.left, d.y + B.top));
    if (outer)
        clearRegion(*outAlpha, regionDifference(RectRegion(output.rect()), RectRegion(area)));
}

void saveEffectHead(SettingsGroupRW& group, bool disabled, const LayerCombiner* combiner)
{
    group.setValue(QStringLiteral("Disabled"), disabled);
    if (combiner)
        combiner->SaveSettings(group);
}

bool sameCombiner(const LayerCombiner* a, const LayerCombiner* b)
{
    // One null and one set combiner are unequal.
    return a && b ? a->Equals(*b) : a == b;
}

LayerCombiner::ptr_t effectCombiner(int mode, float opacity)
{
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetMode(mode);
    c->SetOpacity(opacity);
    return c;
}

void addReach(ChannelRegions& regions, IPoint offset, int m, const IRect& bounds, uint32_t channels)
{
    // The union includes what earlier calls added, so repeated calls build on each other. A span
    // 10..20 with offset 5 and m 3 adds 12..28.
    RectRegion u = grownRegion(movedRegion(regions.unitedRegion(), offset.x, offset.y), m);
    u.intersect(bounds);
    if (channels)
        regions.addRegion(channels, u);
}

IRect effectSourceRect(const IRect& rect, IPoint offset, int m)
{
    if (rect.isEmpty())
        return rect;
    const IRect r = rect.translated(-offset.x, -offset.y);
    return IRect(r.left - m, r.top - m, r.right + m, r.bottom + m);
}

int repairedRange(int range)
{
    // Out-of-range values are not moved to the nearest bound: 0 becomes 100, not 1.
    return range < 1 || range > 100 ? 100 : range;
}

} // namespace Orvex::Document
