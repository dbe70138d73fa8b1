/*
 * Rebuilds marked regions of a plane by calling a restore engine once per region or group. Each
 * call first writes kStrokeLocalRun over its own pixels in the stroke map, and the engine gets
 * that value as its hole. runCalls chooses between runInOrder and runSideBySide, the latter only
 * if the schedule gives a read margin, workers are available and the dependencies leave enough
 * parallelism. The public entry points check the filter, reset the result and wrap the work in
 * wholeOrAsItWas, so that running out of memory undoes the whole run. Dirty tiles gather in one
 * union that ends up in filter.dirtyTiles.
 */
#include "restore/jobs/RegionRun.h"

#include "algorithms/region/ConnectedComponents.h"
#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "processing/ProcessingRunner.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/engines/core_ai/PentimoreCore_ai.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/jobs/MaskKernels.h"
#include "restore/jobs/detail/ConcurrentRegionRun.h"
#include "restore/jobs/detail/RegionDependencies.h"
#include "restore/shared/NoMemoryRollback.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/ValueBoundsScanner.h"
#include "restore/shared/WorkBuffers.h"
#include "restore/shared/WorkPlaneTransfer.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <exception>
#include <new>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using DataStorage::ComponentInfo;
using DataStorage::DataChannel;
using DataStorage::ProgressData;

namespace {

// Beyond this many conflicting pairs the regions crowd too much to gain from running side by side.
constexpr std::size_t kMaxDependencies = std::size_t(1) << 22;
// Below this many calls kept busy on average the calls' hand-overs between threads cost more
// than running side by side gains (chains of scratches that all see each other).
constexpr double kMinParallelism = 1.3;

// The stroke map is both first source and destination, so pixels inside the bounds that carry a
// foreign label keep their value. Labels and strokes share one coordinate system, hence the zero
// offsets.
void markCall(DataChannel& strokes, const DataChannel& labels, const RegionGroup& call)
{
    UpdateMask_DP<DataStorage::ChannelU8, int> mark(kStrokeLocalRun, call.labels);
    DataStorage::ProcessingTarget target;
    target.channel = &strokes;
    target.area = RectRegion(call.bounds);
    DataStorage::runProcessing3(mark, target, DataStorage::ProcessingSource{&strokes, IPoint(0, 0)},
                                DataStorage::ProcessingSource{&labels, IPoint(0, 0)});
}

// Pool workers for the calls, 0 when they are to run in label order.
int concurrentWorkers(const RestoreContext& filter, const RegionSchedule& schedule, ProgressData* progress,
                      std::uint8_t markValue, std::size_t regions)
{
    // With markValue equal to kStrokeLocalRun, regions still waiting would already look like holes
    // to a running call. Without the caller's own progress record the calls run in order too.
    if (schedule.readMargin < 0 || !progress || markValue == kStrokeLocalRun || regions < 2)
        return 0;
    int workers = 0;
    try {
        // A pool that throws here only costs the parallel run: the calls then go in order.
        workers = JobsPool::instance().threadCount();
    } catch (const std::exception&) {
        return 0;
    }
    if (workers < 2)
        return 0;
    // Marks of an earlier run that stopped would be part of whichever call's hole meets them.
    DataStorage::ValueBoundsScanner stale(*filter.strokeMap, filter.strokeMap->rect(), kStrokeLocalRun);
    // One leftover mark anywhere in the map is enough to fall back to label order.
    stale.scan(filter.strokeMap->rect());
    if (!stale.result().isEmpty())
        return 0;
    return workers;
}

bool runInOrder(RestoreContext& filter, const RestoreEngine& engine, ProgressData* progress, ProgressData* p,
                const DataChannel& labels, const std::vector<RegionGroup>& calls, double totalWeight, int seam,
                RectRegion& updates, RegionRunResult& r)
{
    DataChannel& strokes = *filter.strokeMap;
    const IRect full = strokes.rect();
    for (const RegionGroup& call : calls) {
        if (p->IsCanceled())
            return false;
        // Each call gets its part of the total weight: weights 200 and 600 give 0.25 and 0.75. The
        // 1.0 avoids a division by zero when all weights are 0.
        p->NextStage(totalWeight > 0 ? call.weight / totalWeight : 1.0);
        markCall(strokes, labels, call);
        const bool ok = engine(filter, kStrokeLocalRun, regionWorkRect(call.bounds, full, seam), progress);
        // Done before ok is looked at, so tiles of a failed call are reported as well. Writing the
        // union back keeps the earlier calls' tiles in the filter while the next engine call runs.
        updates.unite(filter.dirtyTiles);
        filter.dirtyTiles = updates;
        if (!ok) {
            r.failedLabel = call.labels.empty() ? 0 : call.labels.front();
            return false;
        }
        ++r.rebuilt;
    }
    return true;
}

bool runSideBySide(RestoreContext& filter, const RestoreEngine& engine, ProgressData* p, int workers,
                   const RegionDependencies& deps, const DataChannel& labels, const std::vector<RegionGroup>& calls,
                   int seam, RectRegion& updates, RegionRunResult& r)
{
    // A channel the plane shares would be replaced by its copy at the first write: no other call
    // may hold it then.
    DataStorage::PixelPlane& plane = *filter.snapshot;
    // Called for its effect only: it gives the plane its own copy of each colour channel before
    // the tasks start.
    for (DataStorage::ChannelIdIterator it(plane.channelMask(DataStorage::ChannelMasks::Color)); !it.atEnd(); ++it)
        plane.channelRW(*it);

    DataChannel& strokes = *filter.strokeMap;
    const IRect full = strokes.rect();
    std::vector<double> weights(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
        weights[i] = calls[i].weight;
    // One element per call, sized before the start: each task writes only at its own index, so
    // these vectors need no lock and must not be resized while tasks run.
    std::vector<QString> errors(calls.size());
    std::vector<RectRegion> tiles(calls.size());
    const RegionTask task = [&](int i, ProgressData& progress) {
        const RegionGroup& region = calls[std::size_t(i)];
        markCall(strokes, labels, region);
        // Every task has a context of its own, because error text, dirty tiles and progress belong
        // to one call. The plane and the stroke map are the filter's own, and the dependencies
        // keep conflicting calls apart.
        RestoreContext call;
        call.snapshot = filter.snapshot;
        call.strokeMap = filter.strokeMap;
        call.coarsening = filter.coarsening;
        call.params = filter.params;
        call.planeShared = true;
        call.setJobProgress(&progress);
        const bool ok = engine(call, kStrokeLocalRun, regionWorkRect(region.bounds, full, seam), &progress);
        errors[std::size_t(i)] = call.errorText;
        tiles[std::size_t(i)] = call.dirtyTiles;
        return ok;
    };
    const ConcurrentRegionOutcome outcome = runRegionsConcurrently(deps, weights, workers, *p, task);

    // Merged after all the calls have ended, the failed ones included, and before the error
    // handling, so that filter.dirtyTiles is up to date on every way out.
    for (const RectRegion& t : tiles)
        updates.unite(t);
    filter.dirtyTiles = updates;
    r.rebuilt = outcome.succeeded;
    if (outcome.firstFailed >= 0) {
        const RegionGroup& failed = calls[std::size_t(outcome.firstFailed)];
        r.failedLabel = failed.labels.empty() ? 0 : failed.labels.front();
        // Passed on only after failedLabel is set; wholeOrAsItWas, further out, needs to see a
        // bad_alloc in order to undo the run.
        if (outcome.exception)
            std::rethrow_exception(outcome.exception);
        // An empty text does not overwrite what the filter already holds.
        if (!errors[std::size_t(outcome.firstFailed)].isEmpty())
            filter.errorText = errors[std::size_t(outcome.firstFailed)];
        return false;
    }
    return !outcome.cancelled;
}

// The calls in order, or side by side where the schedule allows and it pays.
bool runCalls(RestoreContext& filter, const RestoreEngine& engine, ProgressData* progress, ProgressData* p,
              const DataChannel& labels, const std::vector<RegionGroup>& calls, const RegionSchedule& schedule,
              std::uint8_t markValue, RegionRunResult& r)
{
    double totalWeight = 0;
    for (const RegionGroup& call : calls)
        totalWeight += call.weight;
    RectRegion updates;

    // The caller's progress goes in here, not the fallback p, since a null one has to mean running
    // in order.
    const int workers = concurrentWorkers(filter, schedule, progress, markValue, calls.size());
    if (workers > 0) {
        const IRect full = filter.strokeMap->rect();
        std::vector<RegionFootprint> footprints(calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const IRect& b = calls[i].bounds;
            const int m = schedule.readMargin;
            // workRect is the rectangle the engine will be given; reach is how far around its hole
            // the call may read. Both are clipped to the map.
            footprints[i].workRect = regionWorkRect(b, full, schedule.seamMargin);
            footprints[i].reach = IRect(b.left - m, b.top - m, b.right + m, b.bottom + m).intersected(full);
        }
        RegionDependencies deps;
        // A call's cost follows its work area more than its hole.
        std::vector<double> cost(calls.size());
        // With a read margin of 50, a hole of 10 x 10 away from the edges costs 110 x 110 = 12100,
        // so small holes weigh almost as much as middling ones.
        for (std::size_t i = 0; i < calls.size(); ++i)
            cost[i] = double(footprints[i].reach.width()) * footprints[i].reach.height();
        // If either test fails, control drops to runInOrder below; nothing has been marked by
        // then, so the switch costs only the planning.
        if (buildRegionDependencies(footprints, kMaxDependencies, deps) &&
            regionParallelism(deps, cost) >= kMinParallelism) {
            if (p->IsCanceled())
                return false;
            return runSideBySide(filter, engine, p, workers, deps, labels, calls, schedule.seamMargin, updates, r);
        }
    }
    return runInOrder(filter, engine, progress, p, labels, calls, totalWeight, schedule.seamMargin, updates, r);
}

// Out of memory (a call's or the run's own) the whole run is put back, the calls' marks too, once
// its calls have ended: a call puts back only its own writes.
template <class Body>
bool wholeOrAsItWas(RestoreContext& filter, Body body)
{
    // Memory can run out in two forms: as an exception, or as an engine returning false with the
    // memory text. The second is turned into a bad_alloc so that both take the same way back;
    // other failures are returned as they are.
    return failCleanlyWithoutMemory(filter, [&] {
        const bool ok = body();
        if (!ok && filter.errorText == restoreText(kMemoryText))
            throw std::bad_alloc();
        return ok;
    });
}

bool usableFilter(const RestoreContext& filter, const RestoreEngine& engine)
{
    // Equal sizes matter because one set of rectangles addresses both the stroke map and the
    // plane.
    const DataChannel* strokes = filter.strokeMap;
    return engine && filter.snapshot && strokes && strokes->type() == DataStorage::ChannelU8 &&
           strokes->size() == filter.snapshot->size();
}

} // namespace

RestoreEngine engineForAlgorithm(int algorithm)
{
    switch (algorithm) {
    case AlgorithmSmallDetails:
        return &PentimoreCore_v3;
    case AlgorithmGeneralProcessing:
        return &PentimoreCore;
    // Every other algorithm number ends up here, so an unknown one still gets a working engine.
    default:
        return [](RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress) {
            return PentimoreCore_ai(filter, holeValue, workRect, progress);
        };
    }
}

IRect regionWorkRect(const IRect& bounds, const IRect& full, int seamMargin)
{
    // Bounds of 100 to 130 with a margin of 10 become 90 to 140, then 64 to 192 on the 64 grid; a
    // plane 150 wide cuts that to 64 to 150.
    const int m = seamMargin;
    return DataStorage::alignOutward64(IRect(bounds.left - m, bounds.top - m, bounds.right + m, bounds.bottom + m))
        .intersected(full);
}

RegionSchedule scheduleForAlgorithm(int algorithm, const RestoreContext& filter)
{
    if (algorithm != AlgorithmGeneralProcessing || !filter.snapshot)
        return RegionSchedule();
    RegionSchedule schedule;
    // Set whether or not the transfer opens, as calls in order use the seam margin too. Only
    // readMargin, which permits running side by side, depends on the kind of transfer.
    schedule.seamMargin = PentimoreCoreSeamReach(filter);
    DataStorage::WorkPlaneTransfer transfer;
    if (transfer.open(*filter.snapshot) && transfer.kind() != DataStorage::WorkPlaneTransfer::Kind::Transformed)
        schedule.readMargin = PentimoreCoreReach(filter);
    return schedule;
}

namespace {

bool labelAndRun(RestoreContext& filter, const RestoreEngine& engine, ProgressData* progress, RegionRunResult* result,
                 std::uint8_t markValue, const RegionSchedule& schedule)
{
    RegionRunResult local;
    RegionRunResult& r = result ? *result : local;
    // Reset before the first check, so a refused filter does not leave the numbers of an earlier
    // run.
    r = RegionRunResult();
    if (!usableFilter(filter, engine))
        return false;
    ProgressData* p = progress ? progress : &filter.progress();
    ProgressData::SubStageGuard stage(p);

    DataChannel labels;
    std::vector<ComponentInfo> regions;
    // The labels go to a channel of their own and are taken once, so the marks written later do
    // not change which pixels belong to which region.
    DataStorage::labelComponents(labels, regions, *filter.strokeMap, markValue);
    r.regions = int(regions.size());
    // Nothing marked counts as success.
    if (regions.empty())
        return true;
    std::vector<RegionGroup> calls;
    calls.reserve(regions.size());
    // One call per region, weighted by its bounding box: 20 x 10 gives 200, however few of those
    // pixels are marked.
    for (const ComponentInfo& region : regions)
        calls.push_back(RegionGroup{region.bounds, {region.label},
                                   double(region.bounds.width()) * region.bounds.height()});
    return runCalls(filter, engine, progress, p, labels, calls, schedule, markValue, r);
}

} // namespace

bool runRegions(RestoreContext& filter, const RestoreEngine& engine, ProgressData* progress, RegionRunResult* result,
                std::uint8_t markValue, const RegionSchedule& schedule)
{
    return wholeOrAsItWas(filter, [&] { return labelAndRun(filter, engine, progress, result, markValue, schedule); });
}

bool runRegionGroups(RestoreContext& filter, const RestoreEngine& engine, ProgressData* progress,
                     const DataChannel& labels, const std::vector<RegionGroup>& groups,
                     const RegionSchedule& schedule, RegionRunResult* result)
{
    RegionRunResult local;
    RegionRunResult& r = result ? *result : local;
    r = RegionRunResult();
    // The labels come from the caller here and are read at the stroke map's coordinates, so they
    // must have its size.
    if (!usableFilter(filter, engine) || !(labels.size() == filter.strokeMap->size()))
        return false;
    ProgressData* p = progress ? progress : &filter.progress();
    ProgressData::SubStageGuard stage(p);
    // Counts labels, while rebuilt counts calls: three groups of two labels give 6 regions and at
    // most 3 rebuilt.
    for (const RegionGroup& g : groups)
        r.regions += int(g.labels.size());
    // No labelling takes place on this path; kStrokeSelection only serves the comparison in
    // concurrentWorkers.
    return wholeOrAsItWas(
        filter, [&] { return runCalls(filter, engine, progress, p, labels, groups, schedule, kStrokeSelection, r); });
}

bool runRegions(RestoreContext& filter, int algorithm, ProgressData* progress, RegionRunResult* result,
                std::uint8_t markValue)
{
    // Engine and schedule have to come from the same algorithm, because the margins describe how
    // far that engine reaches.
    return runRegions(filter, engineForAlgorithm(algorithm), progress, result, markValue,
                      scheduleForAlgorithm(algorithm, filter));
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
