#pragma once
// The stretch of non-square sensor pixels, a stage of the development that works on the linear
// camera values once the white balance has been taken out again: the factors of a pixel aspect,
// the size they give a plane and the resampling of the plane's channels (bicubic, whole channel
// into whole channel). One thread at a time per plane; the resampling spreads over the job pool.

#include "foundation/ProgressData.h"
#include "storage/PixelPlane.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

struct ScaleFactors
{
    float horizontal = 1, vertical = 1;
    bool Identity() const { return horizontal == 1 && vertical == 1; }
};

// The short side of each pixel stretched to its long side, as LibRaw's own development and its
// reported output size do: an aspect below 1 (pixels taller than wide) stretches the rows, one
// above 1 the columns, whatever the plane's orientation.
ScaleFactors PixelAspectFactors(double pixelAspect);
// Each side times its factor, rounded half up.
ISize ScaledSize(int width, int height, const ScaleFactors& f);
// The plane's channels of ids 1 to 17 resampled to the scaled size in the plane's common channel
// type; the plane is replaced. "Canceled by user" from the progress record.
void ScaleRaw(DataStorage::PixelPlane& plane, const ScaleFactors& f, DataStorage::ProgressData* progress);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
