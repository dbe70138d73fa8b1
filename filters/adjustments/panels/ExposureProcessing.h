#pragma once
// The exposure renderer: the grey channel of a grey plane, or the red, green and blue channels of
// an RGB plane, sample by sample: times e^(0.31 exposition), through the shadow offset curve (a
// positive offset lifts the blacks with a smooth toe, a negative one applies its inverse),
// clamped, raised to 1 / gamma and clamped again; integer results truncated. In single precision;
// 8-bit, 16-bit, float and double samples (over a large area integer samples take the curve of
// their value, made once, which gives the same results as sample by sample). Planes with any
// other colour channels or sample type are left alone; channels 13 and above are neither read
// nor written.
//
// Progress: a sub-stage, a stage per rectangle weighted by its area, one step per 64 x 64 tile;
// it stops after the tile during which the record was cancelled (the tiles done stay written).
// Threads: the calling thread only; the planes' writer rules.

#include "filters/adjustments/panels/ExposureParams.h"
#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/PixelPlane.h"

namespace Orvex::Document {

class PrecalcHolder;

// Runs the grey or the RGB routine by the source's colour channels (ids 1 to 12).
void ApplyExposure(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                   const ExposureParams& params, const RectRegion& region, DataStorage::ProgressData* progress);
void ApplyExposureGray(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                       const ExposureParams& params, const RectRegion& region, DataStorage::ProgressData* progress);
void ApplyExposureRGB(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                      const ExposureParams& params, const RectRegion& region, DataStorage::ProgressData* progress);

// The renderer as the exposure adjustment calls it; it keeps nothing in the holder.
inline void applyExposure(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                          const ExposureParams& params, const RectRegion& region, PrecalcHolder&,
                          DataStorage::ProgressData* progress)
{
    ApplyExposure(source, destination, params, region, progress);
}

} // namespace Orvex::Document
