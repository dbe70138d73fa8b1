#pragma once
// Which regions of a region run must wait for which: region b (later in label order) waits for
// region a when a's writes meet b's reads or b's writes meet a's reads. Calls that wait for none
// of the running ones give, side by side, what they give in label order.
//
// A call writes the stroke map and the plane only inside its work rectangle (the region's bounds
// aligned outward to the 64-pixel grid, so that two calls never touch one tile where one of them
// writes) and reads them inside its work rectangle and its reach (the bounds grown by the
// engine's read margin, clipped to the plane).

#include "foundation/RectT.h"

#include <cstddef>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

struct RegionFootprint
{
    IRect workRect; // written and read
    IRect reach;    // read
};

// Whether the calls of the two regions must not run side by side.
bool regionsConflict(const RegionFootprint& a, const RegionFootprint& b);

struct RegionDependencies
{
    std::vector<int> waits;                  // per region: earlier regions it waits for
    std::vector<std::vector<int>> followers; // per region: later regions waiting for it
};

// Fills deps for the regions in label order. False (deps unusable) when more than maxEdges
// pairs conflict: so dense a run gains nothing from running side by side.
bool buildRegionDependencies(const std::vector<RegionFootprint>& regions, std::size_t maxEdges,
                             RegionDependencies& deps);

// The whole cost over the cost of the costliest chain of waits: how many calls side by side
// would keep busy on average (1 for a chain, n for n independent regions). 0 for no region.
double regionParallelism(const RegionDependencies& deps, const std::vector<double>& cost);

} // namespace Filters
} // namespace Document
} // namespace Orvex
