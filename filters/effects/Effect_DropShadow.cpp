/*
 * Describes a drop shadow as a mask effect: the layer's shape moved by an offset, sized and
 * spread, then coloured. One table, kRecord, drives saving, loading and comparison, so the three
 * cover the same fields. Region, source rectangle and drawing each start from renderParams and
 * derive the same offset and margin from it. The mask itself is made by renderMaskEffect.
 */
#include "filters/effects/Effect_DropShadow.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/EffectMask.h"
#include "filters/effects/EffectRecord.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"

#include <QColor>

namespace Orvex::Document {

using namespace DataStorage;

// Multiply at 65 percent in black. The combiner must not be null here, because loading
// dereferences the one in a default record.
DropShadowParams::DropShadowParams() : combiner(effectCombiner(ModeMultiply, 0.65f)), colour(QColor(Qt::black)) {}

namespace {
// A number or flag added to this table is saved, loaded and compared without further code. Each
// key names a stored value, so renaming one makes existing settings load the default for it.
const auto kRecord = effectRecord<DropShadowParams>("DropShadow", "OverlayColor",
                                                    numberField("Distance", &DropShadowParams::distance),
                                                    numberField("Angle", &DropShadowParams::angle),
                                                    numberField("Spread", &DropShadowParams::spread),
                                                    numberField("Size", &DropShadowParams::size),
                                                    flagField("LayerKnocks", &DropShadowParams::layerKnocks));
} // namespace

bool DropShadowParams::operator==(const DropShadowParams& o) const
{
    return kRecord.same(*this, o);
}

// Distance and Size are the pixel lengths, capped at 3000 and 250. Angle and Spread keep their
// values at every scale.
void DropShadowParams::scale(float factor)
{
    distance = scaleEffectPixels(distance, factor, 3000);
    size = scaleEffectPixels(size, factor, 250);
}

void DropShadow::SaveSettings(SettingsGroupRW& group) const
{
    kRecord.save(group, IsDisabled(), params);
}

void DropShadow::LoadSettings(const SettingsGroupRO& group)
{
    // One call fills params and returns the stored "Disabled" flag, which belongs to the effect
    // and not to the record.
    SetDisabled(kRecord.load(group, params));
}

DropShadowParams DropShadow::renderParams(float scale) const
{
    return shadowRenderParams(params, scale);
}

void DropShadow::AddAffectedRegion(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    const EffectParams p = renderParams(1.0f);
    addReach(regions, effectOffset(p.angle, p.distance), effectMargin(p.size), bounds, channels);
}

IRect DropShadow::GetSourceRect(const IRect& rect, float scale) const
{
    // Offset and margin must come from the same scaled copy that Apply uses, or the source pixels
    // fetched would not match the shadow drawn.
    const EffectParams p = renderParams(scale);
    return effectSourceRect(rect, effectOffset(p.angle, p.distance), effectMargin(p.size));
}

void DropShadow::Apply(const ChannelRegions& changes, const DataChannel& layerAlpha, float scale,
                       PixelPlane& output, IRect& area, const std::atomic<int>& cancel, BufferMgr& buffers) const
{
    const EffectParams p = renderParams(scale);
    MaskEffectJob job;
    // The offset is computed from the scaled distance, so the shadow keeps its relative position
    // in a reduced view.
    job.offset = effectOffset(p.angle, p.distance);
    job.size = p.size;
    job.spread = p.spread;
    job.areaRule = MaskEffectJob::AreaRule::JoinsReach;
    job.contour = ContourMapping{p.contour, true, 100, 1001};
    job.colour = p.colour;
    renderMaskEffect(job, changes, layerAlpha, output, area, cancel, buffers);
}

} // namespace Orvex::Document
