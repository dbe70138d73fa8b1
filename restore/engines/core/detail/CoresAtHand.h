#pragma once

#include <chrono>

// How many cores the pool's threads get at once now. Where other sessions keep every core busy,
// the scheduler gives this process one session's share, about one core, whatever its thread
// count: work spread over the pool then waits on threads that lost their core, and a run on 15
// threads took far longer than on one (General Processing on the 12 MP Wood hole beside 15 busy
// sessions: 9.5-10.7 s against 5.5-7.1 s on one thread; Small Details 147 s against 86 s). An
// engine runs in turn on its own thread where the pool gets fewer than kWorthSpreading cores:
// 6.2-6.7 s there.
//
// Only a machine with no core free is probed (the tasks runnable now, from the system). The
// probe has the caller and every worker spin until kProbe has passed and sums the CPU time their
// threads got meanwhile; a probe under the mark is taken once more (one can fall on a moment the
// workers lose their cores, which a crowd keeps them off). Beside other programs that left the
// pool 2-3 times the speed of one thread, single probes of 1.3-1.5 cores came up, beside the 15
// sessions 0.1-0.6. A measure is kept for kKept, so that runs close together (the regions of one
// area run) probe once. Any thread may call; the probe briefly takes the whole pool.

namespace Orvex {
namespace DataStorage {

class CoresAtHand
{
public:
    static constexpr std::chrono::microseconds kProbe{20000};
    static constexpr std::chrono::milliseconds kKept{1000};
    static constexpr double kWorthSpreading = 1.5;

    // CPU time over wall time: the cores that CPU time took over the span.
    static double cores(std::chrono::nanoseconds cpu, std::chrono::nanoseconds wall);
    // Whether work gains from the pool with that many cores at hand.
    static bool worthSpreading(double cores) { return cores >= kWorthSpreading; }
    // Whether `runnable` tasks (this thread among them; negative: unknown) leave no core of
    // `processors` free.
    static bool machineFull(int runnable, int processors) { return runnable < 0 || runnable > processors; }
    // Tasks runnable now on the whole machine, or -1 where the system does not tell.
    static int runnableTasks();
    // The cores at hand now, probed unless a measure younger than kKept is kept (or one is assumed).
    static double measure();
    // True where this thread may spread work over the pool and the cores at hand are too few
    // for it: the caller then runs in turn under a JobsPool::InlineScope.
    static bool crowded();
    // measure() gives `cores` from now on (tests that need one path); a negative value goes back
    // to the probe.
    static void assume(double cores);

private:
    static double probe();
};

} // namespace DataStorage
} // namespace Orvex
