/*
 * Reads the plane's colours as floats, one band of rows after another, and turns a mask entry from
 * known to excluded when a sample of its pixel is NaN or infinite. Entries holding another value
 * are skipped before their samples are tested.
 */
#include "restore/engines/core_v3/detail/NonFiniteSources.h"

#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Orvex {
namespace Document {
namespace Filters {

using namespace DataStorage;

namespace {

constexpr int kBandRows = 64;

bool allFinite(const float* samples, int count)
{
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(samples[k]))
            return false;
    return true;
}

} // namespace

void excludeNonFiniteSources(const PixelPlane& plane, const IRect& rect, std::vector<std::uint8_t>& mask,
                             std::uint8_t known, std::uint8_t excluded)
{
    const PixelFormat format(plane.channelMask(ChannelMasks::Color), ChannelF32);
    const int ch = format.count();
    // Without colour channels or with an empty rect the mask also stays untouched.
    if (plane.channelType(0) != ChannelF32 || ch == 0 || rect.isEmpty())
        return;
    // A band of rows at a time: a float copy of a whole large work area is a large allocation.
    const int w = rect.width();
    std::vector<float> samples(std::size_t(w) * kBandRows * std::size_t(ch));
    for (int top = rect.top; top < rect.bottom; top += kBandRows) {
        const IRect band(rect.left, top, rect.right, std::min(rect.bottom, top + kBandRows));
        // The row stride is in bytes, 4 per float: 100 pixels of 3 channels give 1200.
        tGetData(plane, band, samples.data(), ch * 4 * w, format);
        // Mask row 0 is rect.top, so with width 10 the third band starts at entry 1280.
        const std::size_t first = std::size_t(top - rect.top) * std::size_t(w);
        const std::size_t count = std::size_t(band.height()) * std::size_t(w);
        for (std::size_t i = 0; i < count && first + i < mask.size(); ++i)
            if (mask[first + i] == known && !allFinite(&samples[i * ch], ch))
                mask[first + i] = excluded;
    }
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
