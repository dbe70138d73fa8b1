#pragma once

#include "algorithms/blur/BoxBlurPass.h"

// The row addresses the vector box passes walk: going down a lane only rows j + r (a) and
// j - r (d) are new, the other two are carried in registers from the row before.

namespace Orvex {
namespace DataStorage {

constexpr int kBoxRows = 64;

struct BoxRowPointers
{
    const float* a[kBoxRows];  // row j + r
    const float* d[kBoxRows];  // row j - r
    float* o[kBoxRows];
};

// Rows j0 .. j0 + rows - 1 (rows <= kBoxRows) of a non-transposed pass of radius r. Lines read in
// place from a channel's tiles are usually not cached: the rows of the next call (the next tile
// row) are fetched meanwhile, width lanes of them.
void gatherBoxRows(const LineRing& in, const LineRing& out, int r, int j0, int rows, int width, BoxRowPointers& p);

} // namespace DataStorage
} // namespace Orvex
