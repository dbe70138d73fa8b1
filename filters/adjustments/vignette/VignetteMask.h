#pragma once

#include "filters/adjustments/vignette/VignetteParams.h"
#include "foundation/RectRegion.h"

namespace Orvex::DataStorage {
class DataChannel;
class ProgressData;
} // namespace Orvex::DataStorage

// The vignette's 8-bit mask (32-bit float arithmetic throughout).
//
// Geometry for a W x H mask: radii rx = W/2, ry = H/2, centre shifted by shiftX/100 of rx to the
// right and shiftY/100 of ry upwards; exponent p = 2, or 2 - 8 r for a roundness r < 0 (a
// superellipse); a roundness r > 0 moves both radii towards their mean by (rx - ry)/2 r; a size
// s other than 0.5 scales both by 1 + (0.5 - s)/2; the feather f gives the inner radii
// min(r - 1, (1 - f) r) and the outer max(r + 1, (1 + f) r). A pixel (centre x + 0.5, y + 0.5)
// inside the inner curve is 0, outside the outer 255, and in between smoothstep(t) * 255 of its
// place t between the two curves, measured along the axis whose side of the centre it is on.
//
// The mask is filled with 255 and only the region's rectangles are computed, in 64 x 64 tiles:
// tiles wholly inside the inner curve become the shared zero tile, tiles that lie in one quadrant
// with no corner inside the outer curve keep 255. An unshifted whole-image mask of at least
// 129 x 129 is computed on its top-left quadrant and mirrored.
//
// Threads: one call at a time per mask channel. The cancel flag is tested before each rectangle
// and after each tile; false when cancelled (the mask is then incomplete).

namespace Orvex::Document {

struct sVignetteGeometry
{
    float p = 2.0f;
    float cx = 0, cy = 0;
    float rx = 0, ry = 0;
    float rxi = 0, ryi = 0;
    float rxo = 0, ryo = 0;
};

sVignetteGeometry vignetteGeometry(const VignetteParams& params, int width, int height);

// The mask must be an 8-bit channel; its size is the image's.
bool buildVignetteMask(DataStorage::DataChannel& mask, const VignetteParams& params, const RectRegion& region,
                       DataStorage::ProgressData* progress);

} // namespace Orvex::Document
