#pragma once
// Exact 2:1 reductions of a DataChannel rectangle: halveBox (mean of each 2 x 2 block) and
// halvePick (one sample of each block; never averages, so palette indices stay valid). An odd
// right end reduces vertical pairs, an odd bottom horizontal pairs, and both leave a corner copy.
//
// The entries run on the destination channel and write dstRect, which must equal (src.left / 2,
// src.top / 2, (src.right + 1) / 2, (src.bottom + 1) / 2); anything else, a source type outside
// ChannelU8 .. ChannelF64 or a destination of another type returns false without writing. A cancel
// through the progress record (one step per source tile) returns false; written tiles stay. A
// uniform source tile becomes a uniform quarter without reading samples.
//
// Calling thread only; source and destination must be different channels.

#include "foundation/PointT.h"
#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"

namespace Orvex {
namespace DataStorage {

bool downsample2x(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                  ProgressData* progress);
bool downsample2xBox(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                     ProgressData* progress);

// The per-type bodies (T = uint8_t, uint16_t, float, double); srcRect's left and top are even.
template <typename T>
bool halveBox(DataChannel& dst, const DataChannel& src, const IRect& srcRect, ProgressData* progress);
template <typename T>
bool halvePick(DataChannel& dst, const DataChannel& src, const IRect& srcRect, ProgressData* progress);

// 2:1 means of one source tile part (channel coordinates, even left and top) into a 64 x 64
// destination tile starting at dstOrigin = (left / 2, top / 2).
void halveBoxTile(float* dst, const IPoint& dstOrigin, const float* src, const IRect& part);
void halveBoxTile(double* dst, const IPoint& dstOrigin, const double* src, const IRect& part);

}  // namespace DataStorage
}  // namespace Orvex
