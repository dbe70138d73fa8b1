#pragma once

#include "foundation/PointT.h"
#include "foundation/RectT.h"

// The soft edge of a magic-wand selection: the 8-connected ring of unselected pixels around the
// selection (mask 255) gets graded values instead of 0, the ring pixel most similar to the seed
// 255 and the least similar 0, linearly in between by the worst channel's difference from the
// seed. Two tile passes over the selection's rectangle grown by one pixel; wholly selected tiles
// are skipped unopened.
//
// A ring whose pixels all differ alike is graded on the absolute scale of the raw values instead
// (difference 0 would give 255, the largest difference 0), so it never keeps raw values outside
// the returned rectangle. Float differences beyond 1 count as 1.
//
// T is the plane's sample type (uint8_t, uint16_t, float); the seed must lie inside the plane.
// Calling thread only.

namespace Orvex {
namespace DataStorage {

class DataChannel;
class PixelPlane;

// result: on entry the selection's bounding rectangle; when a ring was graded, the rectangle
// grown by one pixel and clipped to bounds. Always true.
template <typename T>
bool softEdge(DataChannel& mask, const PixelPlane& plane, unsigned channelMask, const IPoint& seed,
              const IRect& bounds, IRect& result);

} // namespace DataStorage
} // namespace Orvex
