#pragma once
// How an engine is called for the marked regions of the stroke map: the per-region run. The
// retouching filter's area run and batch processing rebuild a whole selection through it; the
// local run calls the engine of the algorithm setting for its one region directly.
//
// runRegions labels the 4-connected regions of the stroke-map pixels that hold markValue
// (labelComponents) and rebuilds them one after another in label order: the region's pixels
// become kStrokeLocalRun (UpdateMask_DP over its bounds) and the engine is called with that hole
// value and the region's bounds (grown by the schedule's seam margin) aligned outward to the
// 64-pixel grid and clipped to the plane. The regions not yet rebuilt keep markValue meanwhile, so no engine takes its sources from
// another defect. Each region is one progress stage weighted by its share of the regions'
// bounding areas.
//
// progress: handed to the engines as it is (null: live mode, the engines report on the filter's
// own record and show intermediate results); the stages and the cancel test use it, or the
// filter's own record when it is null. A set cancel flag stops the run before the next region.
//
// Returns true when every region was rebuilt (also when none is marked). False, at the first
// region whose engine call fails (the engine's error text stays in the filter), when cancelled,
// or when the filter has no work plane or no stroke map of the plane's size; the regions
// rebuilt before stay rebuilt, and the region that failed may keep kStrokeLocalRun marks. The
// filter's update list ends as the union of every call's, in label order. Runs on the filter's
// worker thread (or the batch thread), like the engines it calls.
//
// Side by side: with a schedule that gives the engine's read margin, in batch mode, the calls of
// regions that cannot see each other run at once on the job pool, and the plane and stroke map
// end byte for byte as in label order. Region b waits for an earlier region a when a's work
// rectangle meets b's work rectangle or reach (b's bounds grown by the margin, clipped to the
// plane) or b's work rectangle meets a's reach. Each call gets a context of its own (the
// filter's plane, stroke map and settings, no signal) and a progress record of its own; the
// region stages become one stage filled by the regions' weights as they finish. A cancel starts
// no further region and reaches the running calls; a failure starts no later region, the earlier
// ones still run, and the first failing region in label order is reported with its error text
// (later regions that were already running stay rebuilt). The run falls back to label order
// when the stroke map already holds kStrokeLocalRun marks (they would join several calls'
// holes), when markValue is kStrokeLocalRun, with fewer than two pool workers, or when the
// regions wait for each other so much that on average fewer than 1.3 calls could run at once
// (weighing each by its reach's area).

#include "foundation/RectT.h"
#include "restore/shared/RetouchValues.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Orvex {
namespace DataStorage {
class DataChannel;
class ProgressData;
}
namespace Document {
namespace Filters {

class RestoreContext;

// An engine entry as PentimoreCore, PentimoreCore_v3 and PentimoreCore_ai are: rebuilds the
// stroke-map pixels of holeValue inside workRect.
using RestoreEngine = std::function<bool(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect,
                                         DataStorage::ProgressData* progress)>;

// The engine of the algorithm setting: PentimoreCore_v3 for AlgorithmSmallDetails, PentimoreCore
// for AlgorithmGeneralProcessing, PentimoreCore_ai for any other value. None throws std::bad_alloc:
// out of memory each fails with the memory text.
RestoreEngine engineForAlgorithm(int algorithm);

// How runRegions may schedule an engine's calls. readMargin < 0: one after another in label
// order. readMargin >= 0: a call reads the plane and the stroke map only within its work
// rectangle and the region's bounds grown by readMargin, writes them only within its work
// rectangle, keeps no state between calls and may run beside other calls on other threads.
//
// seamMargin: how far past a region's marked pixels the engine's seams may change unmarked pixels.
// The work rectangle is the region's bounds grown by it, aligned outward to the 64-pixel grid and
// clipped to the plane; with 0, a hole edge that falls on the grid gets no room for its seams.
struct RegionSchedule
{
    int readMargin = -1;
    int seamMargin = 0;
};

// The schedule of the algorithm setting for this filter: side by side for
// AlgorithmGeneralProcessing on planes it reads as grey or RGB (other colour models go through
// shared colour transforms), with PentimoreCoreReach as margin, and PentimoreCoreSeamReach as
// seam margin on any plane; in label order for every other algorithm (Small Details' restorer is
// process-wide, the AI service takes one call at a time).
RegionSchedule scheduleForAlgorithm(int algorithm, const RestoreContext& filter);

// The work rectangle of a call over these bounds: grown by seamMargin, aligned outward to the
// 64-pixel grid and clipped to full. The filter's live area run hands its groups the same.
IRect regionWorkRect(const IRect& bounds, const IRect& full, int seamMargin);

struct RegionRunResult
{
    int regions = 0;     // marked regions found
    int rebuilt = 0;     // regions whose engine call succeeded
    int failedLabel = 0; // the label of the region whose engine call failed, 0 for none
};

// Out of memory (the labelling's or an engine's std::bad_alloc) a run fails with the memory text.
bool runRegions(RestoreContext& filter, const RestoreEngine& engine, DataStorage::ProgressData* progress,
                RegionRunResult* result = nullptr, std::uint8_t markValue = kStrokeSelection,
                const RegionSchedule& schedule = RegionSchedule());
// The calls of a run whose regions the caller grouped (labels as labelComponents gave them, of
// kStrokeSelection marks): each group's regions become one hole, rebuilt by one engine call over
// their bounds (grown by the seam margin) aligned outward to the 64-pixel grid, in the groups'
// order or side by side as above; weight is a group's progress share. failedLabel names the first label of the failing
// group; regions counts the groups' labels.
struct RegionGroup
{
    IRect bounds; // of the group's marked pixels
    std::vector<int> labels;
    double weight = 1.0;
};

bool runRegionGroups(RestoreContext& filter, const RestoreEngine& engine, DataStorage::ProgressData* progress,
                     const DataStorage::DataChannel& labels, const std::vector<RegionGroup>& groups,
                     const RegionSchedule& schedule, RegionRunResult* result = nullptr);

// The same with the engine and the schedule of the algorithm setting.
bool runRegions(RestoreContext& filter, int algorithm, DataStorage::ProgressData* progress,
                RegionRunResult* result = nullptr, std::uint8_t markValue = kStrokeSelection);

} // namespace Filters
} // namespace Document
} // namespace Orvex
