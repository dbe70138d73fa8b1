#pragma once
// The channel-to-channel moves between resolutions that the pyramid and the plane resampler use,
// under the names the rest of the system calls them by. The per-type bodies live in the tiled
// storage (storage/Halve.h, storage/Resample.h); these entries only forward.
//
// Each is called with the destination channel first. The 2:1 reductions need
// dstRect == (src.left / 2, src.top / 2, (src.right + 1) / 2, (src.bottom + 1) / 2); a broken
// contract, a type outside -1 .. -4, or a cancel through the progress record returns false.

#include "algorithms/resampling/Halve.h"
#include "algorithms/resampling/Resample.h"

namespace Orvex {
namespace DataStorage {

// One sample of each 2 x 2 block (never averages: palette indices stay valid).
inline bool downsample2xPoint(DataChannel& dst, const DataChannel& src, const IRect& dstRect, const IRect& srcRect,
                              ProgressData* progress)
{
    return downsample2x(dst, src, dstRect, srcRect, progress);
}

// downsample2xBox (rounded 2 x 2 means), resampleRect (nearest sample) and resampleRectBicubic
// come from the storage headers above.

}  // namespace DataStorage
}  // namespace Orvex
