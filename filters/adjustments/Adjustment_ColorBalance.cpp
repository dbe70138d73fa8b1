/*
 * Connects the stored parameters to applyColorBalance, which takes the source before the
 * destination, the reverse of Apply's own order; IsEqual relies on qobject_cast giving null for
 * another adjustment type.
 */
#include "filters/adjustments/Adjustment_ColorBalance.h"

#include "storage/ChannelRegions.h"

namespace Orvex::Document {

using namespace DataStorage;

bool Adjustment_ColorBalance::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_ColorBalance*>(&other);
    return o && o->params == params;
}

void Adjustment_ColorBalance::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                    int, ProgressData* progress, PrecalcHolder&) const
{
    applyColorBalance(source, destination, params, regions.colorRegion(), progress);
}

} // namespace Orvex::Document
