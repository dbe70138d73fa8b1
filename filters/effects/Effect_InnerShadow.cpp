#include "filters/effects/Effect_InnerShadow.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "foundation/SettingsGroup.h"

#include <QColor>

namespace Orvex::Document {

using namespace DataStorage;

InnerShadowParams::InnerShadowParams() : combiner(effectCombiner(ModeMultiply, 0.5f)), colour(QColor(Qt::black)) {}

bool InnerShadowParams::operator==(const InnerShadowParams& o) const
{
    return sameCombiner(combiner.get(), o.combiner.get()) && colour.sameAs(o.colour, false) &&
           distance == o.distance && angle == o.angle && choke == o.choke && size == o.size && contour == o.contour;
}

void InnerShadowParams::scale(float factor)
{
    distance = scaleEffectPixels(distance, factor, 3000);
    size = scaleEffectPixels(size, factor, 250);
}

void InnerShadow::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("InnerShadow"));
    saveEffectHead(g, IsDisabled(), params.combiner.get());
    ColorExchange::writeSettings(g, QStringLiteral("OverlayColor"), params.colour);
    g.setValue(QStringLiteral("Distance"), params.distance);
    g.setValue(QStringLiteral("Angle"), params.angle);
    g.setValue(QStringLiteral("Choke"), params.choke);
    g.setValue(QStringLiteral("Size"), params.size);
    params.contour.save(g);
}

void InnerShadow::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QStringLiteral("InnerShadow"));
    const EffectParams d;
    SetDisabled(g.value(QStringLiteral("Disabled"), false).toBool());
    params.combiner = loadEffectCombiner(g, *d.combiner);
    params.colour = ColorExchange::readSettings(g, QStringLiteral("OverlayColor"), d.colour);
    params.distance = g.value(QStringLiteral("Distance"), d.distance).toInt();
    params.angle = g.value(QStringLiteral("Angle"), d.angle).toInt();
    params.choke = g.value(QStringLiteral("Choke"), d.choke).toInt();
    params.size = g.value(QStringLiteral("Size"), d.size).toInt();
    params.contour = d.contour;
    params.contour.load(g);
}

void InnerShadow::ExpandRegions(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    EffectParams p(params);
    p.scale(1.0f);
    addReach(regions, effectOffset(p.angle, p.distance), effectMargin(p.size), bounds, channels & ChannelMasks::Color);
}

IRect InnerShadow::GetAffectedRect(const IRect& rect, float scale) const
{
    EffectParams p(params);
    p.scale(scale);
    const IPoint d = effectOffset(p.angle, p.distance);
    const int m = effectMargin(p.size);
    const IRect r = rect.translated(d.x, d.y).united(rect);
    return rect.isEmpty() ? rect : IRect(r.left - m, r.top - m, r.right + m, r.bottom + m);
}

void InnerShadow::Render(const ChannelRegions& changes, const DataChannel& layerAlpha, float scale,
                         PixelPlane& output, IRect& area, const std::atomic<int>& cancel, Detail::AuxStore&) const
{
    EffectParams p(params);
    p.scale(scale);
    MaskEffectJob job;
    job.offset = effectOffset(p.angle, p.distance);
    job.size = p.size;
    job.choke = p.choke;
    job.invert = true;
    job.joinUnmoved = true;
    job.contour = ContourMapping{p.contour, false, 100, 1001};
    job.colour = p.colour;
    renderMaskEffect(job, changes, layerAlpha, output, area, cancel);
}

} // namespace Orvex::Document
