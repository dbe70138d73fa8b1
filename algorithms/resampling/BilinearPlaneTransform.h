#pragma once
// Bilinear resampling of a rectangle of one plane from another through a destination-to-source
// transform: interpolation mode 1 of the plane transform (PlaneTransform.h).
//
// The sampling rules are those of the channel form (BilinearTransform.h): pixel-centre positions,
// block averages when an affine transform shrinks by 2 or more, a coverage factor at the source's
// border. The colour channels are the source's ids 1 to 12; the destination must hold each with
// the same type, and may have a transparency channel (id 13). Colour is weighted by the source's
// transparency (one that is everywhere full counts as none) and divided by the interpolated
// weight. A destination with transparency first gets transparency 0 over the rectangle and then
// colour and transparency; one without gets the fill colour (fill[k] per colour channel, the
// type's maximum when fill is null) and then the source composited over it. Pixels that no
// source pixel reaches keep that preparation; only the rectangle (clipped) is written.
//
// Runs on the calling thread, 64 x 64 destination tile after tile (planar source reads use the
// job pool; 8-bit areas of three or four channels are interleaved from the tiles). Tiles whose source area is uniform become uniform tiles, fully transparent source areas
// are skipped, and tiles well inside an opaque source take a fast path (an SSE2 one for 8-bit
// planes of three or four colour channels, chosen when the call starts). A progress record, when
// given, gets a sub-stage of one step per destination pixel and is tested for a cancel after
// each interpolated tile.
//
// Returns true when done (also for an empty rectangle or a source area that is missed), false
// when cancelled (tiles done so far stay written), and false without writing anything when
// refused (logged on "lib.ds"): a colour or transparency channel of another type than T on
// either side, a destination lacking a colour channel of the source, the same plane as source and
// destination, or a transform that is not finite or not invertible. The source must not change
// during the call.

#include "foundation/AffineTransform.h"
#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/PixelPlane.h"

namespace Orvex {
namespace DataStorage {

// T = uint8_t, uint16_t or float.
template <typename T>
bool transformPlaneBilinear(const PixelPlane& source, PixelPlane& destination, const IRect& dstRect,
                            const tAffineTransform<double>& dstToSrc, ProgressData* progress, const T* fill);

} // namespace DataStorage
} // namespace Orvex
