/*
 * Keeps the stroke's settings and turns them into a job for renderStrokeMask. Values load and save
 * unchanged; each rendering method copies the record and scales the copy, which also brings Size
 * and Smooth within their limits. The reach and the source rectangle both take their width from
 * margin, so they agree on how far a stroke extends.
 */
#include "filters/effects/Effect_ColorStroke.h"

#include "filters/adjustments/detail/SettingsValues.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/stroke/StrokeMask.h"
#include "foundation/SettingsGroup.h"
#include "storage/ChannelId.h"

#include <QColor>

#include <algorithm>

namespace Orvex::Document {

using namespace DataStorage;

ColorStrokeParams::ColorStrokeParams() : combiner(new LayerCombiner()), colour(QColor(Qt::black)) {}

bool ColorStrokeParams::operator==(const ColorStrokeParams& o) const
{
    return sameCombiner(combiner.get(), o.combiner.get()) && colour.sameAs(o.colour, false) && size == o.size &&
           smooth == o.smooth && position == o.position;
}

// A stroke is at least 1 pixel wide at any scale, while Smooth may fall to 0. Factor 1 only
// applies the limits, so a stored Size of 300 becomes 250.
void ColorStrokeParams::scale(float factor)
{
    size = std::max(1, scaleEffectPixels(size, factor, 250));
    smooth = scaleEffectPixels(smooth, factor, 50);
}

// Uses the members as they stand, so call scale first. A centred stroke counts half its size;
// inside and outside strokes count all of it. Size 10 with Smooth 2 gives 2 * (2 + 6) + 4 = 20
// when centred and 2 * (2 + 11) + 4 = 30 otherwise.
int ColorStrokeParams::margin() const
{
    const float k = position == 1 ? 0.5f : 1.0f;
    return 2 * (smooth + int(float(size) * k + 0.5f + 0.5f)) + 4;
}

void ColorStroke::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("ColorStroke"));
    saveEffectHead(g, IsDisabled(), params.combiner.get());
    ColorExchange::writeSettings(g, QStringLiteral("OverlayColor"), params.colour);
    g.setValue(QStringLiteral("Size"), params.size);
    g.setValue(QStringLiteral("Smooth"), params.smooth);
    g.setValue(QStringLiteral("Position"), params.position);
}

void ColorStroke::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QStringLiteral("ColorStroke"));
    // A fresh record supplies the value for each missing key, so nothing from the earlier settings
    // survives a load.
    const EffectParams d;
    SetDisabled(g.value(QStringLiteral("Disabled"), false).toBool());
    params.combiner = loadEffectCombiner(g, *d.combiner);
    params.colour = ColorExchange::readSettings(g, QStringLiteral("OverlayColor"), d.colour);
    params.size = detail::readStoredInt(g, QStringLiteral("Size"), d.size);
    params.smooth = detail::readStoredInt(g, QStringLiteral("Smooth"), d.smooth);
    params.position = detail::readStoredInt(g, QStringLiteral("Position"), d.position);
}

void ColorStroke::AddAffectedRegion(const IRect& bounds, uint32_t channels, ChannelRegions& regions) const
{
    EffectParams p(params);
    p.scale(1.0f);
    // With no changed region there is nothing to extend, so the regions stay empty.
    if (regions.unitedRegion().isEmpty())
        return;
    // Alpha is always included, even when the caller's channels lack it, because the stroke's
    // shape is written as transparency.
    addReach(regions, IPoint(0, 0), p.margin(), bounds, channels | channelBit(ChannelIds::Alpha));
}

IRect ColorStroke::GetSourceRect(const IRect& rect, float scale) const
{
    EffectParams p(params);
    p.scale(scale);
    return effectSourceRect(rect, IPoint(0, 0), p.margin());
}

void ColorStroke::Apply(const ChannelRegions& changes, const DataChannel& layerAlpha, float scale,
                        PixelPlane& output, IRect& area, const std::atomic<int>& cancel, BufferMgr& buffers) const
{
    if (area.isEmpty())
        return;
    EffectParams p(params);
    p.scale(scale);
    // Filled by position, so the order must match the members of StrokeJob; the first three are
    // numbers and would swap without an error.
    const StrokeJob job{p.size, p.smooth, p.position, p.colour};
    renderStrokeMask(job, changes.unitedRegion(), area, layerAlpha, output, cancel, buffers);
}

} // namespace Orvex::Document
