#pragma once

#include "filters/adjustments/vignette/VignetteParams.h"
#include "foundation/RectRegion.h"

namespace Orvex::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Orvex::DataStorage

// Lays the vignette's colour over a plane through its mask (VignetteMask.h), with the opacity
// abs(amount) / 100: each colour channel of the source (ids 1..12) mixes towards the colour,
// converted opaque into the source's colour model and profile; with a transparency channel the
// colours blend by the generic blend and the transparency grows by the alpha blend. Only the
// region's rectangles of the destination are written; source and destination may be one plane.
//
// A destination of another sample type than 8-bit, 16-bit or float is left unchanged (false), as
// is everything when the cancel flag is set while the mask is built (false). Progress: half for
// the mask, half for the overlay. Threads: the planes' writer rules; the colour conversion runs
// on the calling thread.

namespace Orvex::Document {

bool applyVignette(const VignetteParams& params, const DataStorage::PixelPlane& source,
                   DataStorage::PixelPlane& destination, const RectRegion& region,
                   DataStorage::ProgressData* progress);

} // namespace Orvex::Document
