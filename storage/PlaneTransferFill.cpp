// Fills of plane rectangles and regions with one pixel laid out by a PixelFormat.

#include "storage/PixelPlane.h"

#include "storage/SampleConversion.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {

namespace {

// Calls fill(channel, value) for every present channel the format names (first entry per id), the
// value converted to the channel's type; a null pixel gives a null (zero) value.
template <typename Fill>
void forFormatChannels(PixelPlane& plane, const void* pixel, const PixelFormat& format, Fill fill)
{
    for (int i = 0; i < format.count(); ++i) {
        const ChannelId id = format.id(i);
        if (id == 0 || format.slot(id) != i || !plane.hasChannel(id))
            continue;
        DataChannel* c = plane.channelRW(id);
        if (!pixel) {
            fill(id, *c, nullptr);
            continue;
        }
        const uint8_t* v = static_cast<const uint8_t*>(pixel) + format.offset(i);
        uint8_t converted[256];
        if (format.type(i) != c->type()) {
            if (!convertSamples(converted, v, c->type(), format.type(i), 1))
                continue;  // a user type against another type: nothing sensible to write
            v = converted;
        }
        fill(id, *c, v);
    }
}

}  // namespace

void PixelPlane::fillRect(const IRect& rect, const void* pixel, const PixelFormat& format)
{
    if (rect.isEmpty())
        return;
    forFormatChannels(*this, pixel, format, [&](ChannelId, DataChannel& c, const void* v) { c.fillRect(rect, v); });
}

void PixelPlane::fillRegion(const RectRegion& region, const void* pixel, const PixelFormat& format)
{
    if (region.isEmpty())
        return;
    forFormatChannels(*this, pixel, format, [&](ChannelId, DataChannel& c, const void* v) {
        for (const IRect& r : region) {
            const IRect clipped = r.intersected(rect());
            if (!clipped.isEmpty())
                c.fillRect(clipped, v);
        }
    });
}

void PixelPlane::fillChannelRegions(const ChannelRegions& regions, const void* pixel, const PixelFormat& format)
{
    if (regions.mask() == 0)
        return;
    forFormatChannels(*this, pixel, format, [&](ChannelId id, DataChannel& c, const void* v) {
        for (const IRect& r : regions.region(id)) {
            const IRect clipped = r.intersected(rect());
            if (!clipped.isEmpty())
                c.fillRect(clipped, v);
        }
    });
}

}  // namespace DataStorage
}  // namespace Orvex
