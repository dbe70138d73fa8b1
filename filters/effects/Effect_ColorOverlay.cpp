/*
 * Fills the changed part of the effect plane with a single colour, converted once to the plane's
 * own pixel format and profile. The settings are the combiner and that colour, and missing ones
 * load as the defaults of a fresh record. Because the colour does not depend on the layer's
 * pixels, Apply reads neither the layer's alpha nor the scale.
 */
#include "filters/effects/Effect_ColorOverlay.h"

#include "filters/effects/EffectFrame.h"
#include "foundation/SettingsGroup.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"

#include <QColor>

#include <cstring>

namespace Orvex::Document {

using namespace DataStorage;

ColorOverlayParams::ColorOverlayParams() : combiner(new LayerCombiner()), colour(QColor(255, 0, 0)) {}

bool ColorOverlayParams::operator==(const ColorOverlayParams& o) const
{
    return sameCombiner(combiner.get(), o.combiner.get()) && colour.sameAs(o.colour, false);
}

void ColorOverlay::SaveSettings(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("ColorOverlay"));
    saveEffectHead(g, IsDisabled(), params.combiner.get());
    ColorExchange::writeSettings(g, QStringLiteral("OverlayColor"), params.colour);
}

void ColorOverlay::LoadSettings(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QStringLiteral("ColorOverlay"));
    const EffectParams d;
    SetDisabled(g.value(QStringLiteral("Disabled"), false).toBool());
    params.combiner = loadEffectCombiner(g, *d.combiner);
    params.colour = ColorExchange::readSettings(g, QStringLiteral("OverlayColor"), d.colour);
}

void ColorOverlay::Apply(const ChannelRegions& changes, const DataChannel&, float, PixelPlane& output,
                         IRect& area, const std::atomic<int>&, BufferMgr&) const
{
    if (area.isEmpty() || !changes.mask())
        return;
    // The regions of all changed channels are merged and cut to the area. A channel may be filled
    // where only another one changed, which is harmless because the value is the same everywhere.
    RectRegion R = changes.unitedRegion();
    R.intersect(area);
    if (R.isEmpty())
        return;
    // The format follows the channels the plane holds, not those that changed, so one converted
    // pixel serves every fill below.
    const unsigned present = output.channelMask(ChannelMasks::AllIds);
    const PixelFormat format = output.pixelFormat(present);
    alignas(16) unsigned char pixel[31 * 8];
    // Zeroed first so that bytes the conversion does not write have a defined value.
    std::memset(pixel, 0, sizeof pixel);
    params.colour.convertTo(format, output.profile(), pixel);
    ChannelRegions fill;
    // Colour channels are added together, the others one by one, and each only if it both changed
    // and exists in the plane. An alpha change on a plane without alpha adds nothing.
    if (changes.mask() & ChannelMasks::Color)
        fill.addRegion(changes.mask() & ChannelMasks::Color & present, R);
    for (ChannelId id = ChannelIds::Alpha; id <= ChannelIds::VMask; ++id)
        if (changes.mask() & present & channelBit(id))
            fill.addRegion(channelBit(id), R);
    output.fillChannelRegions(fill, pixel, format);
}

} // namespace Orvex::Document
