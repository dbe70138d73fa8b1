#include "filters/effects/Effect_InnerGlow.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "foundation/SettingsGroup.h"

#include <QColor>

namespace Orvex::Document {

using namespace DataStorage;

InnerGlowParams::InnerGlowParams() : combiner(effectCombiner(ModeNormal, 0.35f)), colour(QColor(Qt::white)) {}

bool InnerGlowParams::operator==(const InnerGlowParams& o) const
{
    return sameCombiner(combiner.get(), o.combiner.get()) && colour.sameAs(o.colour, false) && choke == o.choke &&
           range == o.range && size == o.size && contour == o.contour;
}

void InnerGlowParams::scale(float factor)
{
    size = scaleEffectPixels(size, factor, 250);
}

void InnerGlow::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("InnerGlow"));
    saveEffectHead(g, IsDisabled(), params.combiner.get());
    ColorExchange::writeSettings(g, QStringLiteral("GlowColor"), params.colour);
    g.setValue(QStringLiteral("Range"), params.range);
    g.setValue(QStringLiteral("Choke"), params.choke);
    g.setValue(QStringLiteral("Size"), params.size);
    params.contour.save(g);
}

void InnerGlow::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QStringLiteral("InnerGlow"));
    const EffectParams d;
    SetDisabled(g.value(QStringLiteral("Disabled"), false).toBool());
    params.combiner = loadEffectCombiner(g, *d.combiner);
    params.colour = ColorExchange::readSettings(g, QStringLiteral("GlowColor"), d.colour);
    params.range = repairedRange(g.value(QStringLiteral("Range"), d.range).toInt());
    params.choke = g.value(QStringLiteral("Choke"), d.choke).toInt();
    params.size = g.value(QStringLiteral("Size"), d.size).toInt();
    params.contour = d.contour;
    params.contour.load(g);
}

void InnerGlow::ExpandRegions(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    EffectParams p(params);
    p.scale(1.0f);
    addReach(regions, IPoint(0, 0), effectMargin(p.size), bounds, channels & ChannelMasks::Color);
}

IRect InnerGlow::GetAffectedRect(const IRect& rect, float scale) const
{
    EffectParams p(params);
    p.scale(scale);
    const int m = effectMargin(p.size);
    return rect.isEmpty() ? rect : IRect(rect.left - m, rect.top - m, rect.right + m, rect.bottom + m);
}

void InnerGlow::Render(const ChannelRegions& changes, const DataChannel& layerAlpha, float scale,
                       PixelPlane& output, IRect& area, const std::atomic<int>& cancel, Detail::AuxStore&) const
{
    EffectParams p(params);
    p.scale(scale);
    MaskEffectJob job;
    job.size = p.size;
    job.choke = p.choke;
    job.invert = true;
    job.contour = ContourMapping{p.contour, false, p.range, 1001};
    job.colour = p.colour;
    renderMaskEffect(job, changes, layerAlpha, output, area, cancel);
}

} // namespace Orvex::Document
