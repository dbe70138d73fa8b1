/*
 * Makes the pixels of a RAW plane square by stretching one axis. PixelAspectFactors gives the
 * factors, ScaledSize the resulting size, and ScaleRaw resamples the plane's channels into a new
 * plane that takes the old one's place.
 */
#include "formats/raw/detail/RawScale.h"

#include "algorithms/resampling/Resample.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/LargestDocument.h"

#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

using namespace DataStorage;

ScaleFactors PixelAspectFactors(double pixelAspect)
{
    ScaleFactors f;
    if (!(pixelAspect > 0) || !std::isfinite(pixelAspect) || std::fabs(pixelAspect - 1) < 1e-6)
        return f;
    // The factor is never below 1, so no samples are thrown away: aspect 0.5 gives vertical 2, and
    // 1000 rows become 2000.
    if (pixelAspect < 1)
        f.vertical = float(1 / pixelAspect);
    else
        f.horizontal = float(pixelAspect);
    return f;
}

ISize ScaledSize(int width, int height, const ScaleFactors& f)
{
    // beyond the largest side the size is refused before anything is allocated
    const auto side = [](int n, float factor) {
        const double v = double(float(n) * factor) + 0.5;
        // The cap keeps the cast to int in range and still lies above the largest side.
        return v < double(LargestDocument::Side) * 2 ? int(v) : int(LargestDocument::Side * 2);
    };
    return ISize(side(width, f.horizontal), side(height, f.vertical));
}

void ScaleRaw(PixelPlane& plane, const ScaleFactors& f, ProgressData* progress)
{
    const ISize size = ScaledSize(plane.width(), plane.height(), f);
    LargestDocument::Check(size.width, size.height);
    const unsigned mask = plane.channelMask(0x3FFFEu);
    PixelPlane scaled(mask, plane.commonType(), size, plane.profile());
    for (ChannelId id = 1; id <= 17; ++id)
        if (mask & (1u << id))
            if (!resampleRectBicubic(*scaled.channelRW(id), *plane.channel(id), scaled.rect(), plane.rect(), progress))
                CheckCanceled(progress);
    // Swapping last leaves the plane as it was if an exception ends the work earlier.
    plane.swap(scaled);
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
