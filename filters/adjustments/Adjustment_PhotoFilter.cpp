/*
 * Compares photo filters by their parameters, asks for an RGB working format for CMYK without kept
 * luminosity, and leaves the pixel work to applyPhotoFilter over the colour region.
 */
#include "filters/adjustments/Adjustment_PhotoFilter.h"

#include "filters/adjustments/detail/Transparency.h"
#include "storage/ChannelRegions.h"

namespace Orvex::Document {

using namespace DataStorage;

bool Adjustment_PhotoFilter::IsEqual(const Adjustment& other) const
{
    // The cast gives null for another adjustment type, which then compares unequal.
    const auto* o = qobject_cast<const Adjustment_PhotoFilter*>(&other);
    return o && o->params == params;
}

void Adjustment_PhotoFilter::RequestFormat(uint32_t& channels, int&, ProfilePtr& profile) const
{
    // CMYK without kept luminosity is filtered through the working RGB.
    if ((channels & 0x1FFEu) == 0x1E0u && !params.preserveLuminosity)
        detail::rgbWorkingFormat(channels, profile);
}

void Adjustment_PhotoFilter::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                   int, ProgressData* progress, PrecalcHolder&) const
{
    // The routine takes the source first, the reverse of Apply's order.
    applyPhotoFilter(source, destination, params, regions.colorRegion(), progress);
}

} // namespace Orvex::Document
