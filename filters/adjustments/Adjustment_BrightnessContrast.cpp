#include "filters/adjustments/Adjustment_BrightnessContrast.h"

#include "filters/adjustments/ProcessingBrightnessContrast.h"
#include "filters/adjustments/detail/ApplyProgress.h"
#include "filters/adjustments/detail/ChannelKernels.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

Adjustment_BrightnessContrast::Adjustment_BrightnessContrast(const Adjustment_BrightnessContrast& other)
    : Adjustment(other), brightness(other.brightness), contrast(other.contrast)
{
}

Adjustment_BrightnessContrast* Adjustment_BrightnessContrast::Clone() const
{
    return new Adjustment_BrightnessContrast(*this);
}

bool Adjustment_BrightnessContrast::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_BrightnessContrast*>(&other);
    return o && o->brightness == brightness && o->contrast == contrast;
}

void Adjustment_BrightnessContrast::gainOffset(double brightness, double contrast, float middle, float top,
                                                bool cmyk, float& gain, float& offset)
{
    float b = float(brightness);
    if (b > 0)
        b = b + b;
    const float f = float(double(b) / 200 + 1);
    const float k = float(double(float(contrast)) / 200 + 1);
    gain = f * k;
    offset = f * middle - gain * middle;
    if (cmyk)
        offset = (1 - gain) * top - offset;
}

void Adjustment_BrightnessContrast::Apply(PixelPlane& destination, const PixelPlane& source,
                                          const ChannelRegions& regions, int, ProgressData* progress,
                                          PrecalcHolder&) const
{
    const int type = source.channelType(0);
    if (type != ChannelU8 && type != ChannelU16 && type != ChannelF32)
        return;
    const int model = planeColorModel(source);
    const float middle = type == ChannelU8 ? 127.5f : (type == ChannelU16 ? 32767.5f : 0.5f);
    const float top = type == ChannelU8 ? 255.0f : (type == ChannelU16 ? 65535.0f : 1.0f);
    float gain = 1, offset = 0;
    gainOffset(brightness, contrast, middle, top, model == 3, gain, offset);

    unsigned ids = regions.mask() & 0x1FFEu & source.channelMask(0x1FFEu) & destination.channelMask(0x1FFEu);
    const RectRegion region = regions.unitedRegion();
    if (model == 4) {
        ids &= ~((1u << 10) | (1u << 11));
        if (&destination != &source)
            for (ChannelId ab : {ChannelId(10), ChannelId(11)})
                if (source.channel(ab) && destination.channel(ab))
                    for (const IRect& r : regions.colorRegion())
                        destination.channelRW(ab)->copyRect(*source.channel(ab), r, r.topLeft());
    }
    detail::forSampleType(type, [&](auto sample) {
        using T = decltype(sample);
        ProcessingBrightnessContrast<T> kernel(gain, offset);
        detail::runOnChannels(kernel, ids, destination, source, region, progress);
    });
}

} // namespace Orvex::Document
