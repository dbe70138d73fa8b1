#pragma once

// Circular grey-scale dilation (maxFilterCircle) and erosion (minFilterCircle) of a channel:
// inside the update area every sample becomes the maximum or minimum of the source samples under
// a disc of the given radius centred on it (the disc polygon of DiscFilter.h); beyond the
// channel's edges the nearest edge sample stands in. 8-bit, 16-bit and float channels.
//
// The channel is worked in megatiles of about 1024 x 1024 samples read with a border of the
// radius, so memory stays bounded whatever the image size. Every megatile that meets the area is
// written over the bounding rectangle of its part of the area; samples outside those rectangles
// are never touched. A megatile whose read rectangle holds one value is copied (tiles shared).
//
// Contract: source and destination may be the same channel (the filter reads a tile-sharing
// snapshot taken at its start) and must have the same size and type; a destination that does not
// match, an unsupported type or an empty area writes nothing. A radius of 0 or less copies the
// area's rectangles (nothing in place). Runs on the calling thread; the channel transfers use the
// job pool. Nothing is reported: a cancel (progress may be null) leaves the finished megatiles
// written and the rest as it was, and the caller learns of it from its own ProgressData. A radius
// whose scratch buffers would be unreasonably large throws std::bad_alloc before anything is
// written.

namespace Orvex {
class RectRegion;
namespace DataStorage {

class DataChannel;
class ProgressData;

void maxFilterCircle(int radius, const DataChannel& source, DataChannel& destination, RectRegion& area,
                     ProgressData* progress);
void minFilterCircle(int radius, const DataChannel& source, DataChannel& destination, RectRegion& area,
                     ProgressData* progress);

} // namespace DataStorage
} // namespace Orvex
