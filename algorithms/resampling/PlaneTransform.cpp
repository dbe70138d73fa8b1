/*
 * Turns two run-time choices into one template call: transformPlane picks the sample type from the
 * source, and transformAs picks the resampler for that type from the mode. No pixel is touched
 * here, so the result is whatever the chosen resampler returns.
 */
#include "algorithms/resampling/PlaneTransform.h"

#include "algorithms/resampling/BilinearPlaneTransform.h"
#include "algorithms/resampling/NearestTransform.h"
#include "algorithms/resampling/SupersampledTransform.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {

namespace {

template <typename T>
bool transformAs(const PixelPlane& source, PixelPlane& destination, const IRect& dstRect,
                 const tAffineTransform<double>& dstToSrc, int mode, ProgressData* progress, const void* fill)
{
    // The cast holds because T was chosen from the source's common type, the type fill must have;
    // a null fill stays null.
    const T* f = static_cast<const T*>(fill);
    switch (mode) {
    case eInterpolationBilinear:
        return transformPlaneBilinear<T>(source, destination, dstRect, dstToSrc, progress, f);
    case eInterpolationBicubic:
        return transformPlaneSupersampled<T>(source, destination, dstRect, dstToSrc, progress, f);
    default:
        return transformPlaneNearest<T>(source, destination, dstRect, dstToSrc, progress, f);
    }
}

} // namespace

bool transformPlane(const PixelPlane& source, PixelPlane& destination, const IRect& dstRect,
                    const tAffineTransform<double>& dstToSrc, int mode, ProgressData* progress, const void* fill)
{
    // A new sample type needs a case here, and all three resamplers must then compile for it.
    switch (source.commonType()) {
    case ChannelU8:
        return transformAs<uint8_t>(source, destination, dstRect, dstToSrc, mode, progress, fill);
    case ChannelU16:
        return transformAs<uint16_t>(source, destination, dstRect, dstToSrc, mode, progress, fill);
    case ChannelF32:
        return transformAs<float>(source, destination, dstRect, dstToSrc, mode, progress, fill);
    default:
        return false;
    }
}

} // namespace DataStorage
} // namespace Orvex
