#pragma once
// Nearest-neighbour resampling through a destination-to-source transform: the default mode (any
// mode other than 1 and 2) of the plane transform (PlaneTransform.h), and the channel form that
// the selection and layer-mask transforms call for that mode.
//
// Destination pixel (x, y) takes the source sample whose pixel contains toSource(x + 0.5, y + 0.5)
// (a centre on the border between two pixels takes the right or lower one). The plane form
// carries the source's colour ids 1 to 12 and its transparency (one that is everywhere full
// counts as none): a destination with transparency first gets transparency 0 over the rectangle,
// then each reached pixel gets the source's colour and transparency (a transparent source pixel
// leaves it alone); one without gets the fill colour (fill[k] per carried channel, the maximum
// when fill is null), then the source composited over it as (s * a + f * (max - a)) / max. The
// channel form prepares the rectangle with fill and copies the reached samples. srcRect (source
// content bounds) only bounds the source area of a perspective map whose image is not convex.
//
// Both run on the calling thread in 64 x 64 destination tiles; uniform source areas become
// uniform tiles. A progress record, when given, gets a sub-stage of one step per destination pixel
// and is tested for a cancel after each resampled tile.
//
// Both return true when done (also for an empty rectangle or a missed source), false when
// cancelled (the tiles done so far stay written), and false without writing anything when refused
// (logged on "lib.ds"): a channel of another type than T, a destination lacking a carried
// channel, the same plane or channel as source and destination, or a transform that is not finite
// or not invertible. The source must not change during the call.

#include "foundation/AffineTransform.h"
#include "foundation/ProgressData.h"
#include "foundation/RectT.h"
#include "storage/PixelPlane.h"

namespace Orvex {
namespace DataStorage {

// T = uint8_t, uint16_t or float.
template <typename T>
bool transformPlaneNearest(const PixelPlane& source, PixelPlane& destination, const IRect& dstRect,
                           const tAffineTransform<double>& dstToSrc, ProgressData* progress, const T* fill);

template <typename T>
bool nearestTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                      const tAffineTransform<double>& dstToSrc, ProgressData* progress, T fill);

} // namespace DataStorage
} // namespace Orvex
