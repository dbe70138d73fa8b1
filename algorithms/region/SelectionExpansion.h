#pragma once

#include "foundation/RectT.h"

#include <cstdint>
#include <vector>

// Growing a selection (mask value 255) by a disc: the disc kernel is stamped with a per-pixel
// maximum around every boundary pixel (a 255 pixel with a side neighbour inside the bounds that
// is not 255). Kernel values are at most 250, so stamps never look selected while stamping; a
// last pass rescales 1..250 onto 1..255. Only tiles holding selected pixels are visited, at most
// four tiles are open for writing at once. Calling thread only.

namespace Orvex {
namespace DataStorage {

class DataChannel;

// The (2r + 1)^2 kernel, row by row, r = min(radius, 31): hard (250 inside the disc of radius
// r + 0.25) or soft (edge cells weighted by the disc's coverage of 81 sample points).
std::vector<uint8_t> expansionKernel(int radius, bool soft);

// Grows the selection of an 8-bit mask by expansion pixels (at most 31) inside bounds. result:
// on entry bounds of the selected pixels; on return grown by the radius and clipped to bounds.
// Always true; an expansion of 0 or less changes nothing.
bool expandSelection(DataChannel& mask, const IRect& bounds, int expansion, bool soft, IRect& result);

} // namespace DataStorage
} // namespace Orvex
