/*
 * Compares two solid gradient map adjustments and passes the gradient, its easing and the alpha
 * switch to applyGradientMapSolid for the update's colour region.
 */
#include "filters/adjustments/Adjustment_GradientMapSolid.h"

#include "filters/adjustments/gradientmap/SolidGradientMap.h"
#include "storage/ChannelRegions.h"

namespace Orvex::Document {

using namespace DataStorage;

bool GradientMapSolidParams::operator==(const GradientMapSolidParams& o) const
{
    // Two smoothness values take part, the block's own and the gradient's; stops are left to
    // sameStops, so what counts as the same stop is decided there.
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
    // The renderer takes the source plane first, the reverse of the order in Apply.
    applyGradientMapSolid(source, destination, regions.colorRegion(), params.gradient, params.smoothness,
                          params.useAlpha, progress);
}

} // namespace Orvex::Document
