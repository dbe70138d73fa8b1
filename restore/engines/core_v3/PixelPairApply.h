#pragma once

#include "foundation/PointT.h"
#include "restore/engines/core_v3/RestorerRecords.h"

#include <vector>

// Applies ImageRestorerImpl1's (source, target) pairs to a plane at its own depth: for
// every colour channel present (ids 1 to 12, lowest first; alpha, masks and selection are left
// alone) the sample at origin + source is copied to origin + target, pair by pair in list order,
// then the stroke-map byte at every origin + target becomes 0.
//
// Only planes whose common channel type is 8-bit, 16-bit or float take pairs: any other type
// (64-bit float, mixed types) changes nothing, neither the plane nor the stroke map, and gives
// false. Pairs whose source or target falls outside the plane are skipped. A null stroke map (or
// one of another size or element type) is not written.
//
// Runs on the calling thread; the caller must be the only writer of the plane's colour channels
// and the stroke map meanwhile. Tiles are reached through one write cursor (target) and one read
// cursor (source, when it lies in another tile).

namespace Orvex {
namespace DataStorage {

class DataChannel;
class PixelPlane;

bool applyPixelPairs(PixelPlane& plane, DataChannel* strokeMap, const std::vector<ns_Pentimore_v3::PixelPair>& pairs,
                     const IPoint& origin);

} // namespace DataStorage
} // namespace Orvex
