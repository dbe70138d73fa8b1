#pragma once
// The one entry through which a whole plane is resampled through a 3 x 3 matrix, as the raster
// and smart-object layer transforms do: it picks the resampler by the source's common sample type
// and the interpolation mode and hands every argument on unchanged.
//
// Modes (eInterpolationMode): 1 bilinear (BilinearPlaneTransform.h), 2 bicubic with block
// averaging when shrinking (SupersampledTransform.h), 0 and every other value nearest neighbour
// (NearestTransform.h). The source's common type must be 8-bit, 16-bit or float; the destination
// must have the same type (only the source's is looked at here). fill, when given, points at one
// sample of that type per carried colour channel (ascending ids); null means the type's maximum.
//
// Returns the resampler's result: true when done (also for an empty rectangle), false when
// cancelled or refused. A source of any other common type (0 for mixed types) returns false at
// once without touching the destination or the progress record.

#include "foundation/AffineTransform.h"
#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/PixelPlane.h"

namespace Orvex {
namespace DataStorage {

enum eInterpolationMode : int
{
    eInterpolationNearest = 0,
    eInterpolationBilinear = 1,
    eInterpolationBicubic = 2,
};

bool transformPlane(const PixelPlane& source, PixelPlane& destination, const IRect& dstRect,
                    const tAffineTransform<double>& dstToSrc, int mode, ProgressData* progress,
                    const void* fill = nullptr);

} // namespace DataStorage
} // namespace Orvex
