#include "filters/effects/Effect_OuterGlow.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "foundation/SettingsGroup.h"

#include <QColor>

namespace Orvex::Document {

using namespace DataStorage;

OuterGlowParams::OuterGlowParams() : combiner(effectCombiner(ModeNormal, 0.35f)), colour(QColor(Qt::white)) {}

bool OuterGlowParams::operator==(const OuterGlowParams& o) const
{
    return sameCombiner(combiner.get(), o.combiner.get()) && colour.sameAs(o.colour, false) && spread == o.spread &&
           range == o.range && size == o.size && contour == o.contour;
}

void OuterGlowParams::scale(float factor)
{
    size = scaleEffectPixels(size, factor, 250);
}

void OuterGlow::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("OuterGlow"));
    saveEffectHead(g, IsDisabled(), params.combiner.get());
    ColorExchange::writeSettings(g, QStringLiteral("GlowColor"), params.colour);
    g.setValue(QStringLiteral("Range"), params.range);
    g.setValue(QStringLiteral("Spread"), params.spread);
    g.setValue(QStringLiteral("Size"), params.size);
    params.contour.save(g);
}

void OuterGlow::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QStringLiteral("OuterGlow"));
    const EffectParams d;
    SetDisabled(g.value(QStringLiteral("Disabled"), false).toBool());
    params.combiner = loadEffectCombiner(g, *d.combiner);
    params.colour = ColorExchange::readSettings(g, QStringLiteral("GlowColor"), d.colour);
    params.range = repairedRange(g.value(QStringLiteral("Range"), d.range).toInt());
    params.spread = g.value(QStringLiteral("Spread"), d.spread).toInt();
    params.size = g.value(QStringLiteral("Size"), d.size).toInt();
    params.contour = d.contour;
    params.contour.load(g);
}

void OuterGlow::ExpandRegions(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    EffectParams p(params);
    p.scale(1.0f);
    addReach(regions, IPoint(0, 0), effectMargin(p.size), bounds, channels);
}

IRect OuterGlow::GetAffectedRect(const IRect& rect, float scale) const
{
    EffectParams p(params);
    p.scale(scale);
    const int m = effectMargin(p.size);
    return rect.isEmpty() ? rect : IRect(rect.left - m, rect.top - m, rect.right + m, rect.bottom + m);
}

void OuterGlow::Render(const ChannelRegions& changes, const DataChannel& layerAlpha, float scale,
                       PixelPlane& output, IRect& area, const std::atomic<int>& cancel, Detail::AuxStore&) const
{
    EffectParams p(params);
    p.scale(scale);
    MaskEffectJob job;
    job.size = p.size;
    job.spread = p.spread;
    job.growsArea = true;
    job.contour = ContourMapping{p.contour, true, p.range, 1001};
    job.colour = p.colour;
    renderMaskEffect(job, changes, layerAlpha, output, area, cancel);
}

} // namespace Orvex::Document
