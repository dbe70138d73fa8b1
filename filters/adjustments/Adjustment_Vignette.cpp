#include "filters/adjustments/Adjustment_Vignette.h"

#include "filters/adjustments/vignette/VignetteApply.h"
#include "storage/ChannelRegions.h"

namespace Orvex::Document {

Adjustment_Vignette::Adjustment_Vignette(const Adjustment_Vignette& other) : Adjustment(other), params(other.params)
{
}

Adjustment_Vignette* Adjustment_Vignette::Clone() const
{
    return new Adjustment_Vignette(*this);
}

bool Adjustment_Vignette::ParametersEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_Vignette*>(&other);
    return o && o->params == params;
}

void Adjustment_Vignette::Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                                const DataStorage::ChannelRegions& regions, int, AdjustContext&) const
{
    const RectRegion region = regions.unitedRegion();
    if (!region.isEmpty())
        applyVignette(params, source, destination, region, nullptr);
}

} // namespace Orvex::Document
