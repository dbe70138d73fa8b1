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

DropShadow::EffectParams::EffectParams() : combiner(new LayerCombiner()), colour(QColor(Qt::black))
{
    combiner->SetMode(ModeMultiply);
    combiner->SetOpacity(0.65f);
}

bool DropShadow::EffectParams::operator==(const EffectParams& o) const
{
    const bool sameCombiner = combiner && o.combiner ? combiner->Equals(*o.combiner) : combiner == o.combiner;
    return sameCombiner && colour.sameAs(o.colour, false) && distance == o.distance && angle == o.angle &&
           spread == o.spread && size == o.size && layerKnocks == o.layerKnocks && contour == o.contour;
}

void DropShadow::EffectParams::scale(float factor)
{
    distance = scaleEffectPixels(distance, factor, 3000);
    size = scaleEffectPixels(size, factor, 250);
}

bool DropShadow::SameParameters(const LayerEffect& other) const
{
    const auto* o = qobject_cast<const DropShadow*>(&other);
    return o && params == o->params;
}

void DropShadow::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("DropShadow"));
    g.setValue(QStringLiteral("Disabled"), IsDisabled());
    if (params.combiner)
        params.combiner->SaveSettings(g);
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

DropShadow::EffectParams DropShadow::renderParams(float scale) const
{
    EffectParams p(params);
    p.scale(scale);
    return p;
}

void DropShadow::ExpandRegions(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    const EffectParams p = renderParams(1.0f);
    const IPoint d = effectOffset(p.angle, p.distance);
    RectRegion u = grownRegion(movedRegion(regions.unitedRegion(), d.x, d.y), effectMargin(p.size));
    u.intersect(bounds);
    regions.addRegion(channels, u);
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
    if (area.isEmpty() || !effectRenders(layerAlpha.type()))
        return;
    DataChannel* outAlpha = output.channelRW(ChannelIds::Alpha);
    if (!outAlpha)
        return;
    const EffectParams p = renderParams(scale);
    const IPoint d = effectOffset(p.angle, p.distance);
    const int M = effectMargin(p.size);
    const IRect layer = output.rect().intersected(layerAlpha.rect());
    const IRect moved = area.translated(d.x, d.y);
    const IRect reach = IRect(moved.left - M, moved.top - M, moved.right + M, moved.bottom + M).intersected(layer);
    if (!reach.isEmpty())
        area = area.united(reach);
    const RectRegion U = changes.unitedRegion();
    if (!changes.mask() || U.isEmpty())
        return;
    RectRegion P = grownRegion(movedRegion(U, d.x, d.y), M);
    P.intersect(area);
    if (P.isEmpty())
        return;
    const RectRegion N = grownRegion(movedRegion(P, -d.x, -d.y), M);
    const IRect B = N.boundingRect();
    DataChannel mask = loadEffectMask(layerAlpha, N, B);
    const RectRegion Q = movedRegion(P, -d.x - B.left, -d.y - B.top);
    if (cancel.load(std::memory_order_relaxed) ||
        !spreadChokeBlur(p.size, p.spread, 0, Q, mask, &cancel))
        return;
    const ContourMapping contour{p.contour, true, 100, 1001};
    if (!contour.applyToChannel(Q, mask, &cancel))
        return;
    fillEffectColour(output, p.colour, changes.mask(), P);
    if (cancel.load(std::memory_order_relaxed))
        return;
    outAlpha->copyRects(mask, Q, IPoint(d.x + B.left, d.y + B.top));
    RectRegion outside(output.rect());
    outside.subtract(area);
    for (const IRect& r : outside)
        outAlpha->fillRect(r, nullptr);
}

} // namespace Orvex::Document
