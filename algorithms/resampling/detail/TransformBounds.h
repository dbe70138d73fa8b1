#pragma once

#include "foundation/AffineTransform.h"
#include "foundation/RectT.h"

// The integer rectangle that a source rectangle covers after a transform, for the supersampling
// resampler. An affine t, or a projective one whose image of the rectangle is convex, gives the
// bounds of the four mapped corners (right and bottom exclusive, rounded outward); a projective t
// that folds the rectangle through its vanishing line gives ProjectedAABB's bounds limited to
// clip. inverse must be t's inverse. Coordinates beyond +-2^30 are clamped and a non-finite result
// is the empty rectangle, so no int conversion overflows. Pure.

namespace Orvex {
namespace DataStorage {

IRect mappedRectBounds(const IRect& rect, const IRect& clip, const tAffineTransform<double>& t,
                       const tAffineTransform<double>& inverse);

} // namespace DataStorage
} // namespace Orvex
