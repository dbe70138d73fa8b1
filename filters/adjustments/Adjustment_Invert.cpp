/*
 * Writes the complement of each selected source channel into the destination, first choosing the
 * channels from the update's mask and then the arithmetic from the sample type.
 */
#include "filters/adjustments/Adjustment_Invert.h"

#include "filters/adjustments/detail/ChannelMap.h"
#include "storage/ChannelId.h"

#include <bitset>

namespace Orvex::Document {

using namespace DataStorage;

bool Adjustment_Invert::IsEqual(const Adjustment& other) const
{
    // With no parameters to compare, the same type is enough.
    return qobject_cast<const Adjustment_Invert*>(&other) != nullptr;
}

void Adjustment_Invert::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                              ProgressData* progress, PrecalcHolder&) const
{
    unsigned ids = regions.mask();
    // Mask 0x1D loses bit 0 and becomes 0x1C, while mask 1 names a single channel and stays.
    if (std::bitset<32>(ids).count() != 1)
        ids &= 0x1FFEu;
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        detail::forEachChannel(ids, progress, [&](ChannelId id) {
            if (!destination.channel(id))
                return;
            // For integers ~v is computed as int and cut back to the sample: 10 becomes -11,
            // stored in 8 bits as 245.
            detail::mapChannel<T>(destination, source, regions.region(id), id, progress, [](T v) {
                if constexpr (std::is_same_v<T, float>)
                    return 1.0f - v;
                else
                    return T(~v);
            });
        });
    });
}

} // namespace Orvex::Document
