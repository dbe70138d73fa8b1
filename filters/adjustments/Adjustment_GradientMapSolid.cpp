#include "filters/adjustments/Adjustment_GradientMapSolid.h"

#include "filters/adjustments/gradientmap/GradientMapPlane.h"
#include "filters/adjustments/gradientmap/SolidGradient.h"

#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;
using namespace GradientMap;

bool Adjustment_GradientMapSolid::sParams::operator==(const sParams& o) const
{
    return smoothness == o.smoothness && useAlpha == o.useAlpha &&
           GradientData::sameStops(gradient.stops, o.gradient.stops) && gradient.smooth == o.gradient.smooth;
}

bool Adjustment_GradientMapSolid::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_GradientMapSolid*>(&other);
    return o && o->params == params;
}

void Adjustment_GradientMapSolid::Apply(PixelPlane& destination, const PixelPlane& source,
                                        const ChannelRegions& regions, int, ProgressData* progress,
                                        PrecalcHolder&) const
{
    const Model model = modelOf(source);
    const IRect rect = regions.colorRegion().boundingRect();
    if (model == Model::None || rect.isEmpty() || params.gradient.stops.isEmpty())
        return;
    // Colours are managed once per stop, never per pixel.
    SolidStops colours(4), opacities(1);
    for (const GradientStop& stop : params.gradient.stops) {
        const QColor q = stop.color.toQColor();
        float rgb[3] = {float(q.redF()), float(q.greenF()), float(q.blueF())};
        if (model != Model::Rgb)
            for (float& c : rgb)
                c = roundHalfAway(c * 255) / 255;
        float values[4] = {0, 0, 0, 0};
        convertColour(rgb, false, model, values);
        colours.add(stop.position, values);
        if (stop.opacityEnabled) {
            const float opacity = float(stop.opacity) * 0.01f;
            opacities.add(stop.position, &opacity);
        }
    }
    colours.compact();
    opacities.compact();
    const float s = params.smoothness / 200;
    const bool useAlpha = params.useAlpha && opacities.count() > 0;
    mapPixels(
        destination, source, rect, useAlpha, false,
        [&](float l, float* out, float& alpha) {
            colours.sample(l, s, out);
            if (useAlpha)
                opacities.sample(l, s, &alpha);
        },
        progress);
}

} // namespace Orvex::Document
