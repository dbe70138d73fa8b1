#include "restore/engines/core_v3/detail/NonFiniteSources.h"

#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <cmath>
#include <cstddef>

namespace Orvex {
namespace Document {
namespace Filters {

using namespace DataStorage;

void excludeNonFiniteSources(const PixelPlane& plane, const IRect& rect, std::vector<std::uint8_t>& mask,
                             std::uint8_t known, std::uint8_t excluded)
{
    const PixelFormat format(plane.channelMask(ChannelMasks::Color), ChannelF32);
    const int ch = format.count();
    if (plane.channelType(0) != ChannelF32 || ch == 0 || rect.isEmpty())
        return;
    const std::size_t pixels = std::size_t(rect.width()) * std::size_t(rect.height());
    std::vector<float> samples(pixels * std::size_t(ch));
    tGetData(plane, rect, samples.data(), ch * 4 * rect.width(), format);
    for (std::size_t i = 0; i < pixels && i < mask.size(); ++i) {
        if (mask[i] != known)
            continue;
        for (int k = 0; k < ch; ++k)
            if (!std::isfinite(samples[i * ch + k])) {
                mask[i] = excluded;
                break;
            }
    }
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
