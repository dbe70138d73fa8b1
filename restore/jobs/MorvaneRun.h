#pragma once
// The Morvane run of the retouching filter (eTaskMorvaneRun): after Morvane Brush strokes have
// painted a clone source into the filter's source plane and marked the painted pixels in its
// brush coverage, every colour channel is re-solved inside the painted area by the Poisson solver
// (PoissonSolver.h), so that the area keeps its own inner differences (texture, detail) while
// its values join the plane's values around it without a seam.
//
// The run works on the filter's members, which it is handed by reference:
//   sourcePlane    colour channels (ids 1..12 of channelSet) are read and rewritten in place over
//                  the blend region; other ids are never touched. Ids of channelSet that the plane
//                  does not hold, and channels of user types, are skipped.
//   brushCoverage  16-bit, non-zero where the brush painted (another type: the run fails).
//   strokeRects    the rectangles the strokes changed; read only.
//   dirtyTiles     rebuilt: the stroke rectangles aligned outward to the 64-pixel grid, for the
//                  commit that applies them from sourcePlane to the layer.
// Blend region: the bounding rectangle of strokeRects grown by 2 and clipped to the coverage.
// Inside it a pixel is free (solved) where the coverage is non-zero and fixed elsewhere; every
// solved channel is clamped to 0..1 (float samples outside that range too, also where the
// coverage is 0) and converted back (integer samples rounded from v x 255 or v x 65535).
//
// Progress and failure: the progress record is optional and not owned. solveChannels clears its
// cancel flag once at the start (a stale request of an earlier job is dropped), opens one
// sub-stage with a share of 1 / n per channel, and returns false when cancelled; channels
// written back before the cancel stay solved, the others unchanged. Memory running out ends
// evalMorvaneRun the same way (false, no exception). Runs on the filter's worker
// thread; only the cancel flag is written by other threads meanwhile.

#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

namespace Orvex {
namespace Document {
namespace Filters {

class MorvaneRun
{
public:
    MorvaneRun(DataStorage::PixelPlane& sourcePlane, unsigned channelSet, const DataStorage::DataChannel& brushCoverage,
               const RectRegion& strokeRects, RectRegion& dirtyTiles, DataStorage::ProgressData* progress);

    // The whole task: true when every channel was solved (or nothing was to be solved); false
    // when cancelled or out of memory.
    bool evalMorvaneRun();
    // Whether the last evalMorvaneRun ended for want of memory.
    bool outOfMemory() const { return outOfMemory_; }

    // Solves every processed colour channel over region with mask (8-bit, 0 free, 1 fixed, the
    // region's size) as solve mask. The mask's content moves into the solver: the caller's
    // channel is left empty. False when cancelled.
    bool solveChannels(DataStorage::DataChannel& mask, const IRect& region);

    // The blend region of these strokes over a coverage of this size.
    static IRect blendRegion(const RectRegion& strokeRects, const ISize& coverage);
    // strokeRects aligned outward to the tile grid, in list order, not clipped.
    static void alignedTiles(const RectRegion& strokeRects, RectRegion& dirtyTiles);

private:
    bool solveRegion();
    bool cancelled() const { return progress_ && progress_->IsCanceled(); }

    DataStorage::PixelPlane& sourcePlane_;
    unsigned channelSet_;
    const DataStorage::DataChannel& brushCoverage_;
    const RectRegion& strokeRects_;
    RectRegion& dirtyTiles_;
    DataStorage::ProgressData* progress_;
    bool outOfMemory_ = false;
};

} // namespace Filters
} // namespace Document
} // namespace Orvex
