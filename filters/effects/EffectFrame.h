#pragma once
// The geometry and plane steps the mask-based effects share: rounding of effect geometry (half
// away from zero), the offset of an angle and a distance (y down: 135 points to the lower right),
// scaling of pixel sizes to a pyramid level, moved and grown regions, the float scratch mask
// loaded from the layer's transparency, and the colour fill of an effect plane.

#include "cmm/manager/ColorExchange.h"
#include "document/compositing/LayerCombiner.h"
#include "document/core/BufferMgr.h"
#include "filters/effects/EffectMask.h"
#include "storage/ChannelRegions.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"

namespace Orvex::DataStorage {
class PixelPlane;
} // namespace Orvex::DataStorage

namespace Orvex::Document {

int roundHalfAway(double v);
// A fresh combiner read from the group's "Combiner" items; the effect's defaults without them.
LayerCombiner::ptr_t loadEffectCombiner(const SettingsGroupRO& group, const LayerCombiner& defaults);
// (round(-cos a x D), round(sin a x D)) for the angle a in degrees.
IPoint effectOffset(int angle, int distance);
// round(value x factor) limited to 0..top.
int scaleEffectPixels(int value, float factor, int top);
// A shadow's distance at full resolution: as stored (files bring up to 30000, beyond the panel's
// 3000), held only where the offsets and regions stay in range.
int fullResolutionDistance(int distance);

// The shadow parameters a render uses: a reduced view scales them into the panels' ranges; full
// resolution keeps the stored distance and holds the size to the panel's range, as the scratch
// plane grows with it.
template <class Params>
Params shadowRenderParams(const Params& stored, float scale)
{
    Params p(stored);
    if (scale != 1.0f) {
        p.scale(scale);
    } else {
        p.distance = fullResolutionDistance(p.distance);
        p.size = scaleEffectPixels(p.size, 1.0f, 250);
    }
    return p;
}

RectRegion movedRegion(const RectRegion& region, int dx, int dy);
// Every member grown by m on all sides.
RectRegion grownRegion(const RectRegion& region, int m);
// a without the members of b (a and b unchanged).
RectRegion regionDifference(const RectRegion& a, const RectRegion& b);
// The channel's samples set to 0 over the region (whole tiles become shared zero tiles).
void clearRegion(DataStorage::DataChannel& channel, const RectRegion& region);

// Whether an effect renders for a transparency of this type (8-bit, 16-bit, float).
bool effectRenders(int alphaType);

// The owner's float scratch plane "tmp_pp" of box's size, its transparency holding the layer's
// transparency over needed (clipped to the layer), moved by minus box's top-left corner; zero
// elsewhere, NaN as 0, values within 0..1.
DataStorage::DataChannel& loadEffectMask(const DataStorage::DataChannel& layerAlpha, const RectRegion& needed,
                                         const IRect& box, BufferMgr& buffers);

// The colour in the plane's colour format (with its profile) over the region, for the colour
// channels of the mask.
void fillEffectColour(DataStorage::PixelPlane& plane, const DataStorage::ColorExchange& colour, unsigned mask,
                      const RectRegion& region);

// One rendering of a mask-based effect (drop shadow, outer glow, inner shadow, inner glow): the
// layer's transparency moved by the offset, spread or choked and blurred, inverted for the inner
// glow and shadow, shaped by the contour, coloured.
struct MaskEffectJob
{
    IPoint offset;
    int size = 0, spread = 0, choke = 0;
    bool invert = false;
    // How the area follows the reach (the area moved by the offset, grown by the margin, within
    // the layer): kept by the inner effects; joined with it by the drop shadow; replaced by it
    // by the outer glow. The outer effects clear the transparency outside the new area.
    enum class AreaRule { Kept, JoinsReach, BecomesReach };
    AreaRule areaRule = AreaRule::Kept;
    // The inner shadow also produces where the unmoved changes lie.
    bool joinUnmoved = false;
    ContourMapping contour;
    DataStorage::ColorExchange colour;
};
void renderMaskEffect(const MaskEffectJob& job, const DataStorage::ChannelRegions& changes,
                      const DataStorage::DataChannel& layerAlpha, DataStorage::PixelPlane& output, IRect& area,
                      const std::atomic<int>& cancel, BufferMgr& buffers);

// Settings shared by every effect's group: "Disabled" and the combiner's items.
void saveEffectHead(SettingsGroupRW& group, bool disabled, const LayerCombiner* combiner);
// Combiners compared by mode, opacity and fill opacity (two null ones are equal).
bool sameCombiner(const LayerCombiner* a, const LayerCombiner* b);
// A combiner of a mode and opacity.
LayerCombiner::ptr_t effectCombiner(int mode, float opacity);
// The changes' united region grown by m (moved by offset first), clipped, added under channels.
void addReach(DataStorage::ChannelRegions& regions, IPoint offset, int m, const IRect& bounds, uint32_t channels);
// The layer rectangle an effect reads to render rect: rect moved back by the offset and grown by
// m on every side (an empty rect stays empty).
IRect effectSourceRect(const IRect& rect, IPoint offset, int m);
// A range outside 1..100 is repaired to 100.
int repairedRange(int range);

} // namespace Orvex::Document
