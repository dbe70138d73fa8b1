/*
 * Asks for float RGB, then copies transparency and runs VibranceSaturationProcessing over the
 * affected area. Apply relies on the sample type set in RequestFormat: with another one it returns
 * before writing anything.
 */
#include "filters/adjustments/Adjustment_VibranceSaturation.h"

#include "filters/adjustments/VibranceSaturationProcessing.h"
#include "filters/adjustments/detail/Transparency.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

bool Adjustment_VibranceSaturation::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_VibranceSaturation*>(&other);
    // The doubles are compared exactly, so the smallest difference makes two adjustments unequal.
    return o && o->vibrance == vibrance && o->saturation == saturation;
}

void Adjustment_VibranceSaturation::RequestFormat(uint32_t& channels, int& type, ProfilePtr& profile) const
{
    type = ChannelF32;
    detail::rgbWorkingFormat(channels, profile);
}

void Adjustment_VibranceSaturation::Apply(PixelPlane& destination, const PixelPlane& source,
                                          const ChannelRegions& regions, int, ProgressData* progress,
                                          PrecalcHolder&) const
{
    if (destination.channelType(0) != ChannelF32)
        return;
    detail::copyTransparency(destination, source, regions);
    // A copy, widened by the regions of channels 13 to 17, so pixels listed only for one of those
    // are processed too.
    RectRegion region = regions.colorRegion();
    for (int id = 13; id <= 17; ++id)
        region.unite(regions.region(ChannelId(id)));
    VibranceSaturationProcessing(vibrance, saturation).run(destination, source, region, progress);
}

} // namespace Orvex::Document
