#include "filters/effects/Effect_DropShadow.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/EffectMask.h"
#include "foundation/SettingsGroup.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"

#include <QColor>

namespace Orvex::Document {

using namespace DataStorage;

DropShadowParams::DropShadowParams() : combiner(effectCombiner(ModeMultiply, 0.65f)), colour(QColor(Qt::black)) {}

bool DropShadowParams::operator==(const DropShadowParams& o) const
{
    return sameCombiner(combiner.get(), o.combiner.get()) && colour.sameAs(o.colour, false) && distance == o.distance && angle == o.angle &&
           spread == o.spread && size == o.size && layerKnocks == o.layerKnocks && contour == o.contour;
}

void DropShadowParams::scale(float factor)
{
    distance = scaleEffectPixels(distance, factor, 3000);
    size = scaleEffectPixels(size, factor, 250);
}

void DropShadow::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("DropShadow"));
    saveEffectHead(g, IsDisabled(), params.combiner.get());
    ColorExchange::writeSettings(g, QStringLiteral("OverlayColor"), params.colour);
    g.setValue(QStringLiteral("Distance"), params.distance);
    g.setValue(QStringLiteral("Angle"), params.angle);
    g.setValue(QStringLiteral("Spread"), params.spread);
    g.setValue(QStringLiteral("Size"), params.size);
    g.setValue(QStringLiteral("LayerKnocks"), params.layerKnocks);
    params.contour.save(g);
}

void DropShadow::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QStringLiteral("DropShadow"));
    const EffectParams d;
    SetDisabled(g.value(QStringLiteral("Disabled"), false).toBool());
    params.combiner = loadEffectCombiner(g, *d.combiner);
    params.colour = ColorExchange::readSettings(g, QStringLiteral("OverlayColor"), d.colour);
    params.distance = g.value(QStringLiteral("Distance"), d.distance).toInt();
    params.angle = g.value(QStringLiteral("Angle"), d.angle).toInt();
    params.spread = g.value(QStringLiteral("Spread"), d.spread).toInt();
    params.size = g.value(QStringLiteral("Size"), d.size).toInt();
    params.layerKnocks = g.value(QStringLiteral("LayerKnocks"), d.layerKnocks).toBool();
    params.contour = d.contour;
    params.contour.load(g);
}

DropShadowParams DropShadow::renderParams(float scale) const
{
    EffectParams p(params);
    p.scale(scale);
    return p;
}

void DropShadow::ExpandRegions(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    const EffectParams p = renderParams(1.0f);
    addReach(regions, effectOffset(p.angle, p.distance), effectMargin(p.size), bounds, channels);
}

IRect DropShadow::GetAffectedRect(const IRect& rect, float scale) const
{
    if (rect.isEmpty())
        return rect;
    const EffectParams p = renderParams(scale);
    const IPoint d = effectOffset(p.angle, p.distance);
    const int m = effectMargin(p.size);
    const IRect r = rect.translated(d.x, d.y);
    return IRect(r.left - m, r.top - m, r.right + m, r.bottom + m);
}

void DropShadow::Render(const ChannelRegions& changes, const DataChannel& layerAlpha, float scale,
                        PixelPlane& output, IRect& area, const std::atomic<int>& cancel, Detail::AuxStore&) const
{
    const EffectParams p = renderParams(scale);
    MaskEffectJob job;
    job.offset = effectOffset(p.angle, p.distance);
    job.size = p.size;
    job.spread = p.spread;
    job.growsArea = true;
    job.contour = ContourMapping{p.contour, true, 100, 1001};
    job.colour = p.colour;
    renderMaskEffect(job, changes, layerAlpha, output, area, cancel);
}

} // namespace Orvex::Document
