#pragma once

#include "foundation/PointT.h"

#include <vector>

// The Linear Retouch engine: restores the marked pixels (kStrokeSelection) that a drawn line
// crosses. It walks the rasterised line; where the line enters a marked run from intact image it
// fills the run square by square along the line, each square of intact texture found near the
// line and joined by a minimum-cost seam. With the "Gradient" option a second pass fills the run
// from its exit backwards and the two fills are blended by the distances to entry and exit;
// pixels only one pass reached stay marked. On large images (with "Coarsening") the search runs
// on a box-reduced copy and is refined at full resolution.
//
// The work area is the stroke's bounding box grown by s x (zone + radius), clipped to the plane.
// On success the rebuilt pixels and the intact pixels that the seams around each run's entry and
// exit replaced are written into the work plane (every other pixel keeps its samples bit for bit,
// in every depth; alpha and masks are never written), the marks of rebuilt pixels become 0, and
// the work area goes into the update list (emptied when the run starts).
//
// Sources are looked for within the tool's window of the line first. When a target has no fully
// known square there (a line drawn along a defect, or over a crossing of defects), the whole call
// starts again with the window doubled (and the work area grown to match), up to 32 times the
// first, before it gives up: a user's line either restores what it crosses or says why not.
// Near a defect's end the window may hold intact squares only at the line's two ends, one on
// each side of an edge the defect runs along; a square that no window source fits (a root mean
// square of 10 levels) then looks along the line's sides, 4 zones out, and takes a source there
// that fits it and holds its structure (what a level and a slope leave of the difference) four
// times better. A run whose forward pass took such a source is committed without the backward
// pass: its blend with a fill from the far end would soften the edge again. That look reads the
// plane past the work area; it changes nothing outside it.
//
// Returns true when the work area was written (a run the line entered may still leave pixels
// marked). Returns false, touching neither plane nor stroke map, for fewer than two distinct
// points, a stroke outside the image, a line that enters no marked run from intact image (one
// that starts inside the marks and leaves them, or crosses none), a target without any fully known source square even in the widest window (near the
// image's edge a square may reach past it, its pixels there read at the edge), cancellation
// (polled before every square), an unsupported colour model or exhausted memory; every reason but
// cancellation is put into the filter's error text. Runs on the filter's worker thread with the
// filter's own progress record (2n steps for a path of n points, counted again by a wider look).

namespace Orvex {
namespace Document {
namespace Filters {

class RestoreContext;
struct RetouchToolOptions;

bool PentimoreLine(RestoreContext& filter, const std::vector<IPoint>& stroke, const RetouchToolOptions& options);

// How far past the stroke's bounding box a call may read the plane (its widest look); 0 without
// a plane.
int PentimoreLineReach(const RestoreContext& filter, const RetouchToolOptions& options);

} // namespace Filters
} // namespace Document
} // namespace Orvex
