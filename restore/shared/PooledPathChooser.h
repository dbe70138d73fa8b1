#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

// Chooses, loop by loop, between running a short loop in parts on the job pool and running it
// in order on the calling thread, where both give the same result: whichever took less time per
// item lately. On a machine whose cores are busy with other work the pool's parts wait for a
// core and the loop in order is the faster one; elsewhere the pool wins. The pool must be faster
// by a margin (a quarter unless the owner sets another): its parts cost CPU time beside the loop
// in order, and the two averages come from different loops. In Auto every 32nd choice tries the
// other path, so that a change of load is followed; each such try that loses doubles the wait
// for the next (up to 2048 choices), as a try costs loops on the slower path. One object per
// thread.
//
// A try is a short burst of loops on the other path, and its first two loops are not counted:
// after a long run on one path the other starts cold (the pool's loops asleep, caches holding
// other data), and the pool wakes its loops one after another, so its first loops measure that
// start rather than the path's speed (12 MP wood, 15 threads: the 1st to 4th pooled searches
// after a run in order took 1.65, 1.28, 1.24 and 1.17 times as long per candidate as later
// ones; with only the first left out, the tries rated the pool a fifth slower than it ran). The
// median of the burst's other loops replaces the path's average, which is old by then; one
// stalled loop in the burst does not move the median. A change of the choice starts such a
// burst on the new path too, and the first two loops back on a path after a try are left out of
// its average, so that no cold loops enter the averages. With them in, a pooled average fed by
// the pool's waking loops soon rose past the margin: on that fill the choice changed 6000 times
// in 268 000 searches and took the pool for 59 % of them, though it ran 0.75 times as long
// per candidate as the loop in order; without the cold loops of tries and changes 960 times,
// the pool for 77 %.
//
// pooledSearchMode() is the process-wide mode of the engines' searches (Auto unless tests or
// measurements force a path).

namespace Orvex {
namespace Document {
namespace Filters {

class PooledPathChooser
{
public:
    enum class Mode { Auto, Never, Always };

    // The pool is taken while its time per item is below poolMargin times the time in order.
    explicit PooledPathChooser(double poolMargin = kPoolMargin) : m_poolMargin(poolMargin) {}

    bool pooledNext(Mode mode)
    {
        m_burstLoop = 0;
        if (mode != Mode::Auto)
            return mode == Mode::Always;
        if (m_burstLeft > 0) {
            m_burstLoop = kBurst - --m_burstLeft;
            return m_burstPooled;
        }
        if (m_burstSamples > 0)
            endBurst(); // its last loops were not recorded
        if (m_nsPerItem[0] <= 0.0)
            return false;
        if (m_nsPerItem[1] <= 0.0)
            return startBurst(true, false);
        const bool poolFaster = m_nsPerItem[1] < m_poolMargin * m_nsPerItem[0];
        if (m_poolFaster != poolFaster) {
            m_poolFaster = poolFaster;
            m_probeEvery = kProbeEvery;
            m_sinceProbe = 0;
            return startBurst(poolFaster, false);
        }
        if (++m_sinceProbe < m_probeEvery)
            return poolFaster;
        m_sinceProbe = 0;
        return startBurst(!poolFaster, true);
    }

    void record(bool pooled, std::chrono::steady_clock::duration took, std::size_t items)
    {
        if (items == 0)
            return;
        const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()) / double(items);
        m_onPath = pooled == m_lastPooled ? std::min(m_onPath + 1, kBurstCold) : 0;
        m_lastPooled = pooled;
        if (m_burstLoop > 0 && pooled == m_burstPooled) {
            if (m_burstLoop > kBurstCold)
                m_burstNs[m_burstSamples++] = ns;
            if (m_burstLoop == kBurst)
                endBurst();
            m_burstLoop = 0;
            return;
        }
        // Back from a try, the path starts cold again.
        double& average = m_nsPerItem[pooled ? 1 : 0];
        if (m_onPath < kBurstCold && average > 0.0)
            return;
        // A loop the scheduler stopped for a while says little about the next one.
        average = average <= 0.0 ? ns : average + (std::min(ns, kOutlier * average) - average) * kWeight;
    }

    void reset() { *this = PooledPathChooser(m_poolMargin); }

private:
    // isTry: a try of the path not chosen, rather than its first measurement or a change of choice.
    bool startBurst(bool pooled, bool isTry)
    {
        m_burstPooled = pooled;
        m_burstIsTry = isTry;
        m_burstLeft = kBurst - 1;
        m_burstLoop = 1;
        m_burstSamples = 0;
        return pooled;
    }

    void endBurst()
    {
        double* const ns = m_burstNs;
        const unsigned n = m_burstSamples;
        std::nth_element(ns, ns + n / 2, ns + n);
        m_nsPerItem[m_burstPooled ? 1 : 0] = ns[n / 2];
        m_burstSamples = 0;
        // A try that did not change the choice cost loops on the slower path.
        const bool poolFaster = m_nsPerItem[1] < m_poolMargin * m_nsPerItem[0];
        if (m_burstIsTry && poolFaster == m_poolFaster)
            m_probeEvery = std::min(m_probeEvery * 2, kMaxProbeEvery);
    }

    static constexpr unsigned kProbeEvery = 32;
    static constexpr unsigned kMaxProbeEvery = 2048;
    static constexpr unsigned kBurst = 5;     // loops in a try
    static constexpr unsigned kBurstCold = 2; // of them not counted
    static constexpr double kWeight = 0.125;
    static constexpr double kOutlier = 2.0;
    static constexpr double kPoolMargin = 0.75;
    double m_poolMargin;
    double m_nsPerItem[2] = {0.0, 0.0}; // in order, pooled; 0 = not measured yet
    double m_burstNs[kBurst - kBurstCold] = {};  // the counted loops of the running try
    unsigned m_burstSamples = 0;
    unsigned m_burstLeft = 0;           // loops of the try still to choose
    unsigned m_burstLoop = 0;           // the last choice was this loop of a try (1 = first), or 0
    bool m_burstPooled = false;         // the path the try is on
    bool m_burstIsTry = false;          // rather than a first measurement or a change of choice
    bool m_poolFaster = false;          // the choice outside tries
    bool m_lastPooled = false;          // the path of the last loop recorded
    unsigned m_onPath = 0;              // loops recorded on it before that one (up to kBurstCold)
    unsigned m_probeEvery = kProbeEvery;
    unsigned m_sinceProbe = 0;
};

PooledPathChooser::Mode pooledSearchMode();
void setPooledSearchMode(PooledPathChooser::Mode mode);

} // namespace Filters
} // namespace Document
} // namespace Orvex
