#pragma once
// Bilinear resampling of a rectangle of one channel from another through a destination-to-source
// transform: the selection and layer-mask transforms (bilinear mode) call it once per channel.
//
// Destination pixel (x, y) is sampled at toSource(x + 0.5, y + 0.5); source pixel (i, j) covers
// [i, i + 1) x [j, j + 1). An affine transform that shrinks by 2 or more along an axis first
// averages the source in blocks of that whole factor. Pixels whose footprint crosses the source's
// edge are blended with fill by the part that lies inside; pixels mapping farther out keep fill.
// srcRect (source content bounds) only bounds the source area of a perspective map whose image of
// a rectangle is not convex. Only the rectangle (clipped to the destination) is written: first
// with fill, then tile by tile; whole tiles of one value become shared uniform tiles.
//
// The 64 x 64 destination tiles are spread over the job pool; each tile is written by one thread.
// A progress record, when given, gets a sub-stage of one step per destination pixel and is tested
// for a cancel after each interpolated tile; tiles not reached then keep fill.
//
// Returns true when done (also for an empty rectangle or a source area that is missed), false
// when cancelled, and false without writing anything when refused (logged on "lib.ds"): a
// channel of another type than T, the same channel as source and destination, or a transform
// that is not finite or not invertible. The source must not change during the call.

#include "foundation/AffineTransform.h"
#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"

namespace Orvex {
namespace DataStorage {

// T = uint8_t, uint16_t or float.
template <typename T>
bool bilinearTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                       const tAffineTransform<double>& dstToSrc, ProgressData* progress, T fill);

} // namespace DataStorage
} // namespace Orvex
