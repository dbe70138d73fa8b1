#include "filters/adjustments/Adjustment_Posterize.h"

#include "filters/adjustments/PosterizeProcessing.h"
#include "filters/adjustments/detail/ChannelKernels.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "storage/ChannelId.h"

#include <algorithm>

namespace Orvex::Document {

using namespace DataStorage;

bool Adjustment_Posterize::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_Posterize*>(&other);
    return o && o->levels == levels;
}

float Adjustment_Posterize::posterized(float x, int32_t levels)
{
    const float stepOut = 255.0f / float(levels - 1), stepIn = 255.0f / float(levels);
    // The small bias keeps an input on a band boundary (and 1 itself) in the lower band.
    const float t = x * 255.0f / stepIn - 0.001f;
    const float k = float(int64_t(std::max(0.0f, std::min(t, float(levels)))));
    return std::min(1.0f, std::max(0.0f, k * stepOut / 255.0f));
}

namespace {

// The channels of the model that the colour ids of a plane form.
unsigned modelChannels(unsigned colours)
{
    switch (SubsetColorModel(colours)) {
    case 2:
        return 0x1Cu;
    case 3:
        return 0x1E0u;
    case 4:
        return 0xE00u;
    default:
        return 0x2u;
    }
}

} // namespace

void Adjustment_Posterize::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                                 ProgressData* progress, PrecalcHolder&) const
{
    const int32_t n = levels;
    const unsigned set = regions.mask() & 0x1FFEu;
    if (n < 2 || set == 0)
        return;
    const unsigned ids = modelChannels(set) & set;
    const RectRegion region = regions.unitedRegion();
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        PosterizeProcessing<decltype(sample)> kernel(n);
        detail::runOnChannels(kernel, ids, destination, source, region, progress);
    });
}

} // namespace Orvex::Document
