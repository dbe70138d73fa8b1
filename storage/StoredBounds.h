#pragma once
// Where a channel or plane holds anything but the shared zero tile. Outside that rectangle every
// element is 0, so a reader may skip it without looking at a pixel; inside it a tile may still be
// zero (a stored one is not looked into).

#include "foundation/RectT.h"

namespace Orvex {
namespace DataStorage {

class DataChannel;
class PixelPlane;

// The bounding rectangle (clipped to the channel) of the entries that are not the shared zero
// tile of the channel's element size; empty when all are. Takes the row locks shared, one at a
// time.
IRect storedBounds(const DataChannel& channel);
// The union of storedBounds over the plane's channels of the mask.
IRect storedBounds(const PixelPlane& plane, unsigned mask);

} // namespace DataStorage
} // namespace Orvex
