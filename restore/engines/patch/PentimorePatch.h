#pragma once

#include "foundation/PointT.h"

// The Patch Tool engine: rebuilds the marked pixels (kStrokeSelection) of the square of half-size
// patchSize around the destination point from the same-sized square around the source point,
// mirrored left to right and/or top to bottom when the options ask, joined to the destination
// along the graph-cut seam of least colour difference: marked pixels always take the source,
// pixels on the square's border keep their colour, and in between the seam decides (on intact
// colours only: what the marked pixels hold does not sway it). Both squares are read before
// anything changes, so they may overlap. Where the source square leaves the image its nearest
// pixel inside the image is repeated.
//
// On success only the destination square is written: its rebuilt pixels and the intact pixels
// the seam replaced (every other pixel keeps its samples bit for bit, in every depth; alpha and
// masks are never written); its selection marks become 0 (other marks stay), and the square goes
// into the update list (emptied first).
//
// Returns false, writing nothing, when there is no work plane, the points are equal or outside
// the image, the source point carries any mark, the destination point is excluded
// (kStrokeExclusion), the destination square holds no marked pixel, the colour model cannot be
// worked on, or memory runs out. No error text, no progress steps. Runs on the filter's worker
// thread.

namespace Orvex {
namespace Document {
namespace Filters {

class RestoreContext;
struct RetouchToolOptions;

bool PentimorePatch(RestoreContext& filter, const IPoint& from, const IPoint& to, const RetouchToolOptions& options);

} // namespace Filters
} // namespace Document
} // namespace Orvex
