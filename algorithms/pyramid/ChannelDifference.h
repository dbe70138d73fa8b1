#pragma once
// Where two channels of one type and size hold different samples, to the element: what a write
// that shares whole tiles actually changed.

#include "foundation/RectRegion.h"
#include "foundation/RectT.h"
#include "storage/DataChannel.h"

#include <cstdint>

namespace Orvex::DataStorage {

// The bounding rectangle of the elements of r (clipped) where a and b differ; empty when they
// agree. Tiles both refer to are not read. Channels of different types or sizes differ over
// the whole of r.
IRect differenceBounds(const DataChannel& a, const DataChannel& b, const IRect& r);

// Elements in the region's rectangles.
int64_t pixelCount(const RectRegion& g);
// Writes over at most this many elements are compared with what they replace; larger ones count
// as changed throughout (comparing would cost more than drawing them again saves).
constexpr int64_t kComparedPixels = int64_t(256) * 64 * 64;

}  // namespace Orvex::DataStorage
