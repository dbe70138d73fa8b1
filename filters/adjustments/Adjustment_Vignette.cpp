/*
 * Lays the vignette over the merged region of all channels in one call to applyVignette, and lets
 * the adjustment be cloned and compared by its params.
 */
#include "filters/adjustments/Adjustment_Vignette.h"

#include "filters/adjustments/detail/ApplyProgress.h"
#include "filters/adjustments/vignette/VignetteApply.h"
#include "storage/ChannelRegions.h"

namespace Orvex::Document {

// A field added to the class must be copied here too, or Clone() would hand out its default.
Adjustment_Vignette::Adjustment_Vignette(const Adjustment_Vignette& other) : Adjustment(other), params(other.params)
{
}

Adjustment_Vignette* Adjustment_Vignette::Clone() const
{
    return new Adjustment_Vignette(*this);
}

bool Adjustment_Vignette::IsEqual(const Adjustment& other) const
{
    // The cast gives null for an adjustment of another type, which then compares unequal.
    const auto* o = qobject_cast<const Adjustment_Vignette*>(&other);
    return o && o->params == params;
}

void Adjustment_Vignette::Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                                const DataStorage::ChannelRegions& regions, int, DataStorage::ProgressData* progress,
                                PrecalcHolder&) const
{
    // The overlay's kernels count no steps of their own: the level ends counted.
    detail::ProgressLevel level(progress);
    const RectRegion region = regions.unitedRegion();
    if (!region.isEmpty() && !detail::cancelled(progress))
        applyVignette(params, source, destination, region, progress);
}

} // namespace Orvex::Document
