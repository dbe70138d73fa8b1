/*
 * Compares two noise gradient map adjustments value by value and hands the pixel work, with the
 * whole parameter block and the update's colour region, to applyGradientMapNoise.
 */
#include "filters/adjustments/Adjustment_GradientMapNoise.h"

#include "filters/adjustments/gradientmap/NoiseGradientMap.h"
#include "storage/ChannelRegions.h"

namespace Orvex::Document {

using namespace DataStorage;

bool GradientMapNoiseParams::operator==(const GradientMapNoiseParams& o) const
{
    // Exact float comparison: a NaN bound makes a block unequal even to itself, and there is no
    // tolerance for rounding.
    for (int c = 0; c < 3; ++c)
        if (!(minimum[c] == o.minimum[c]) || !(maximum[c] == o.maximum[c]))
            return false;
    return colorModel == o.colorModel && seed == o.seed && roughness == o.roughness &&
           useTransparency == o.useTransparency && dithering == o.dithering;
}

bool Adjustment_GradientMapNoise::IsEqual(const Adjustment& other) const
{
    // The cast gives null for another kind of adjustment, so such a pair is unequal before params
    // is read.
    const auto* o = qobject_cast<const Adjustment_GradientMapNoise*>(&other);
    return o && o->params == params;
}

void Adjustment_GradientMapNoise::Apply(PixelPlane& destination, const PixelPlane& source,
                                        const ChannelRegions& regions, int, ProgressData* progress,
                                        PrecalcHolder&) const
{
    applyGradientMapNoise(source, destination, params, regions.colorRegion(), progress);
}

} // namespace Orvex::Document
