#pragma once
// Runs the calls of a region run side by side on the job pool: region i starts once every
// region it waits for (RegionDependencies) has finished, lowest label first among those ready.
//
// Each call gets a progress record of its own; the caller's thread watches the run, books the
// calls' progress into the parent record (one stage, by weight), forwards a cancel of the parent
// to the running calls and runs a call itself when the pool takes none up (its workers busy
// elsewhere). A cancel starts no further call. A failed call starts no call later in label order;
// the earlier ones still run, so the first failure in label order is the one an in-order run
// meets. Calls later than it that were already running finish.
//
// A call that starts while others run or wait runs the engine's inner parallel loops on its own
// thread (JobsPool::InlineScope): the workers are busy with calls, and small inner loops would
// only wake and wait for them. A call alone keeps the pool for them.
//
// Worker loops never block: a loop runs ready calls until none is ready and ends; the watcher
// starts loops as calls become ready. So a loop that a thread picks up while it waits inside an
// engine's nested parallel loop never waits on the call beneath it.

#include "foundation/ProgressData.h"

#include <exception>
#include <functional>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

struct RegionDependencies;

struct ConcurrentRegionOutcome
{
    int succeeded = 0;
    int firstFailed = -1;             // lowest index whose call failed or threw, -1 for none
    std::exception_ptr exception;     // what that call threw, if it threw
    bool cancelled = false;           // the parent was cancelled during the run
};

// task(index, progress): one region's call with its own record; true on success.
using RegionTask = std::function<bool(int index, DataStorage::ProgressData& progress)>;

// Runs regions 0..n-1 (n = deps.waits.size()) on at most workers pool threads; weights are the
// regions' progress shares (any positive scale). The parent's current stage is filled.
ConcurrentRegionOutcome runRegionsConcurrently(const RegionDependencies& deps, const std::vector<double>& weights,
                                               int workers, DataStorage::ProgressData& parent, const RegionTask& task);

} // namespace Filters
} // namespace Document
} // namespace Orvex
