/*
 * Turns the stored inner shadow settings into a job for the shared mask renderer. One record
 * serves comparing, saving and loading. The affected region, the source rectangle and the drawing
 * each take their numbers from shadowRenderParams, so all three agree on offset and blur margin at
 * a given scale.
 */
#include "filters/effects/Effect_InnerShadow.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/EffectRecord.h"

#include <QColor>

namespace Orvex::Document {

using namespace DataStorage;

InnerShadowParams::InnerShadowParams() : combiner(effectCombiner(ModeMultiply, 0.5f)), colour(QColor(Qt::black)) {}

namespace {
const auto kRecord = effectRecord<InnerShadowParams>("InnerShadow", "OverlayColor",
                                                     numberField("Distance", &InnerShadowParams::distance),
                                                     numberField("Angle", &InnerShadowParams::angle),
                                                     numberField("Choke", &InnerShadowParams::choke),
                                                     numberField("Size", &InnerShadowParams::size));
} // namespace

bool InnerShadowParams::operator==(const InnerShadowParams& o) const
{
    return kRecord.same(*this, o);
}

// Angle and choke do not depend on the resolution and stay as they are; a factor of 0.5 turns the
// default distance and size of 10 into 5.
void InnerShadowParams::scale(float factor)
{
    distance = scaleEffectPixels(distance, factor, 3000);
    size = scaleEffectPixels(size, factor, 250);
}

void InnerShadow::SaveSettings(SettingsGroupRW& group) const
{
    kRecord.save(group, IsDisabled(), params);
}

void InnerShadow::LoadSettings(const SettingsGroupRO& group)
{
    SetDisabled(kRecord.load(group, params));
}

// Measured at scale 1, in the layer's own pixels. Only colour channels are passed on, because this
// shadow leaves the layer's shape alone.
void InnerShadow::AddAffectedRegion(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    const EffectParams p = shadowRenderParams(params, 1.0f);
    addReach(regions, effectOffset(p.angle, p.distance), effectMargin(p.size), bounds, channels & ChannelMasks::Color);
}

IRect InnerShadow::GetSourceRect(const IRect& rect, float scale) const
{
    const EffectParams p = shadowRenderParams(params, scale);
    return effectSourceRect(rect, effectOffset(p.angle, p.distance), effectMargin(p.size));
}

void InnerShadow::Apply(const ChannelRegions& changes, const DataChannel& layerAlpha, float scale,
                        PixelPlane& output, IRect& area, const std::atomic<int>& cancel, BufferMgr& buffers) const
{
    const EffectParams p = shadowRenderParams(params, scale);
    MaskEffectJob job;
    job.offset = effectOffset(p.angle, p.distance);
    job.size = p.size;
    job.choke = p.choke;
    // The inversion is what puts the shadow inside: the mask is the layer's transparency, so its
    // empty surroundings become full shadow.
    job.invert = true;
    job.joinUnmoved = true;
    // The glows pass their range where 100 stands here, so the contour works on the whole mask.
    job.contour = ContourMapping{p.contour, false, 100, 1001};
    job.colour = p.colour;
    renderMaskEffect(job, changes, layerAlpha, output, area, cancel, buffers);
}

} // namespace Orvex::Document
