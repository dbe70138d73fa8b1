#pragma once

#include "foundation/AffineTransform.h"
#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/PixelPlane.h"

#include <cstdint>

// Bicubic resampling of a rectangle of one plane from another through a destination-to-source
// transform (Keys kernel, a = -0.75, over 4 x 4 samples), with block averaging first when an
// affine transform shrinks by 2 or more along an axis.
//
// Destination pixel (x, y) is sampled at toSource(x + 0.5, y + 0.5); source pixel (i, j) covers
// [i, i + 1) x [j, j + 1). The colour channels are the source's ids 1 to 30 without the
// transparency (id 13), at most 16. Colour is weighted by the source's transparency (a source
// whose transparency is everywhere full counts as having none) and pixels at the source's border
// get a coverage factor. A destination with a transparency channel first gets transparency 0
// over the rectangle and then colour with transparency; one without gets the fill colour (fill[k]
// per colour channel, the type's maximum when fill is null) and then the source composited over
// it. Pixels that no source pixel reaches keep that preparation. Only the rectangle (clipped to
// the destination) is written.
//
// Work runs on the calling thread in 64 x 64 destination tiles (planar reads of source areas
// use the job pool; 8-bit areas of three or four channels are interleaved from the tiles). A progress record, when given, gets a sub-stage of one step per destination
// pixel and is tested for a cancel after each interpolated tile.
//
// Returns true when done, also when the rectangle is empty or misses the source. Returns false
// when cancelled (tiles done so far stay written), and, without writing anything, when the input
// is unusable: a sample type other than the instance's in a colour or transparency channel of
// either plane, a destination lacking a colour channel of the source, the same plane as source
// and destination, or a transform that is not finite or not invertible. Throws nothing of its
// own. The source must not be changed by another thread during the call.

namespace Orvex {
namespace DataStorage {

// T = uint8_t, uint16_t or float.
template <typename T>
bool transformPlaneSupersampled(const PixelPlane& source, PixelPlane& destination, const IRect& rect,
                                const tAffineTransform<double>& toSource, ProgressData* progress, const T* fill);

// The instance of the source's common type (8-bit, 16-bit, float); false for any other type.
// fill, when given, points at samples of that type.
bool transformPlaneSupersampled(const PixelPlane& source, PixelPlane& destination, const IRect& rect,
                                const tAffineTransform<double>& toSource, ProgressData* progress,
                                const void* fill = nullptr);

// The channel form that the selection and layer-mask transforms call for the bicubic mode: the
// same kernel, block averaging and tile walk on one channel without transparency. Pixels the
// source does not reach keep fill; pixels whose footprint crosses the source's border get
// (1 - coverage) * fill + coverage * value. srcRect (source content bounds) only bounds the source
// area of a perspective map whose image is not convex. Integer results are rounded and clamped;
// float results are limited to 0..1 only with clampFloat. Returns and refuses as the plane form
// (another type than T, the same channel on both sides, an unusable transform).
template <typename T>
bool supersampledTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                           const tAffineTransform<double>& toSource, ProgressData* progress, T fill,
                           bool clampFloat = true);

} // namespace DataStorage
} // namespace Orvex
