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

namespace {

// Gain and offset for values far past the panel's range, where the float formula overflows to
// infinities (their difference NaN) and the integer one would clamp them apart: the formula in
// double, both then scaled down together to `most` at most. That keeps the step between dark
// and light where it was and so steep that every sample but one within a hair of the step still
// falls on the side of the range it fell on.
void heldGainOffset(double brightness, double contrast, double middle, double top, bool cmyk, double most,
                    float& gain, float& offset)
{
    const double b = std::clamp(brightness, -1e150, 1e150), c = std::clamp(contrast, -1e150, 1e150);
    const double f = (b > 0 ? b + b : b) / 200 + 1, g = f * (c / 200 + 1);
    double o = f * middle - g * middle;
    if (cmyk)
        o = (1 - g) * top - o;
    const double larger = std::max(std::fabs(g), std::fabs(o));
    if (!(larger > most)) // a NaN among the values stays as it is
        return;
    gain = float(g / larger * most);
    offset = float(o / larger * most);
}

} // namespace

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
    const float most = type == ChannelF32 ? 1e30f : ProcessingBrightnessContrast<uint8_t>::kIntegerMost;
    if (!(std::fabs(gain) <= most && std::fabs(offset) <= most))
        heldGainOffset(brightness, contrast, middle, top, model == 3, most, gain, offset);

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
