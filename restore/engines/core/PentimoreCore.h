#pragma once

#include "foundation/RectT.h"

#include <cstdint>

// The "General Processing" restoration engine: rebuilds every pixel of the work plane whose
// stroke-map value is holeValue, by pasting square patches from the surrounding image into the
// hole one after another, each joined to what is already there along a minimum-cost graph-cut
// seam. Pixels with many known neighbours and strong structure go first, so edges are carried
// into the hole before flat areas are filled; on images of 1950 pixels and more (with the
// "Coarsening" flag) the search for a hole more than 32 pixels deep runs on reduced buffers and is
// refined at full resolution. A hole more than 32 pixels deep is first filled whole on a copy reduced by at
// least 2, so that the picture is laid out across it before the fronts from its sides meet;
// targets deep inside also rate the square that reduced fill points to.
//
// A run reads the work area (the hole's bounds grown by the patch radius plus twice the search
// window, clipped to the plane) into 8-bit RGB buffers, fills it there and writes the result back
// at commit points: the rebuilt pixels into the work plane, their stroke marks set to 0, and the
// 64-aligned squares of all pasted patches into the update list. A seam may also cross unmarked
// pixels within a patch radius of the hole and inside workRect, where the patch joins the image
// best: those take the patch's samples too. Every other pixel keeps its samples bit for bit;
// pixels that carry another stroke (protection, areas marked for other runs) and pixels outside
// workRect are never changed. Sources are squares of known pixels that carry no other stroke:
// unmarked pixels and the pixels this run has pasted. What the hole's pixels hold (in real use
// the defect) is never copied and steers neither the fill order, the matching nor the reduced
// copies; only the seams see it, and keep away from it. What areas marked for other runs hold is
// not looked at either.
//
// progress null: live mode on the filter's own record; intermediate results are committed and
// shown (kReportPartial through the filter's signal) at most every 200 ms. progress given: batch
// mode; the result is written only at the end.
//
// Returns true when the hole is rebuilt or workRect holds no hole pixel (the update list is then
// empty). Returns false when cancelled (the plane and stroke map keep what the last live commit
// wrote; in batch mode nothing) or when no source patch exists (error text "Can not find a
// suitable patch, the boundary is blocked by a forbidden stroke"), when the plane's colour model
// cannot be worked on, when the stroke map's size is not the plane's, or when memory runs out.
// Runs on the filter's worker thread; the pastes go one after another there (each reads what the
// one before wrote), while the set-up, the deep-hole guide's rounds and the seam blend run parts
// on the job pool, with the same bytes at any thread count.

namespace Orvex {
namespace DataStorage {
class ProgressData;
}
namespace Document {
namespace Filters {

class RestoreContext;

bool PentimoreCore(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect,
                   DataStorage::ProgressData* progress);

// How far past the hole's bounds a call reads the plane and the stroke map with this filter's
// settings and plane (the work area's growth): patch radius at full resolution plus twice the
// search window. 0 without a plane.
int PentimoreCoreReach(const RestoreContext& filter);

// How far past the hole a call's seams may change unmarked pixels with this filter's settings and
// plane (the largest pasted square's radius): a caller's work rectangle needs that much room around
// the hole for the seams to find their way. 0 without a plane.
int PentimoreCoreSeamReach(const RestoreContext& filter);

} // namespace Filters
} // namespace Document
} // namespace Orvex
