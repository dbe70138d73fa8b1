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
// for the next (up to 1024 choices), as a try costs loops on the slower path. One object per
// thread.
//
// A try is a short burst of loops on the other path, and its first loop is not counted: after a
// long run on one path the other starts cold (the pool's loops asleep, caches holding other
// data), and one loop alone would measure that start rather than the path's speed. The median
// of the burst's other loops replaces the path's average, which is old by then; one stalled
// loop in the burst does not move the median.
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
            return startBurst(true);
        const bool poolFaster = m_nsPerItem[1] < m_poolMargin * m_nsPerItem[0];
        if (m_poolFaster != poolFaster) {
            m_poolFaster = poolFaster;
            m_probeEvery = kProbeEvery;
            m_sinceProbe = 0;
        }
        if (++m_sinceProbe < m_probeEvery)
            return poolFaster;
        m_sinceProbe = 0;
        return startBurst(!poolFaster);
    }

    void record(bool pooled, std::chrono::steady_clock::duration took, std::size_t items)
    {
        if (items == 0)
            return;
        const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()) / double(items);
        if (m_burstLoop > 0 && pooled == m_burstPooled) {
            if (m_burstLoop > 1)
                m_burstNs[m_burstSamples++] = ns;
            if (m_burstLoop == kBurst)
                endBurst();
            m_burstLoop = 0;
            return;
        }
        // A loop the scheduler stopped for a while says little about the next one.
        double& average = m_nsPerItem[pooled ? 1 : 0];
        average = average <= 0.0 ? ns : average + (std::min(ns, kOutlier * average) - average) * kWeight;
    }

    void reset() { *this = PooledPathChooser(m_poolMargin); }

private:
    bool startBurst(bool pooled)
    {
        m_burstPooled = pooled;
        m_burstIsTry = m_nsPerItem[pooled ? 1 : 0] > 0.0;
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
    static constexpr unsigned kMaxProbeEvery = 1024;
    static constexpr unsigned kBurst = 4; // loops in a try, the first not counted
    static constexpr double kWeight = 0.125;
    static constexpr double kOutlier = 2.0;
    static constexpr double kPoolMargin = 0.75;
    double m_poolMargin;
    double m_nsPerItem[2] = {0.0, 0.0}; // in order, pooled; 0 = not measured yet
    double m_burstNs[kBurst - 1] = {};  // the counted loops of the running try
    unsigned m_burstSamples = 0;
    unsigned m_burstLeft = 0;           // loops of the try still to choose
    unsigned m_burstLoop = 0;           // the last choice was this loop of a try (1 = first), or 0
    bool m_burstPooled = false;         // the path the try is on
    bool m_burstIsTry = false;          // rather than the path's first measurement
    bool m_poolFaster = false;          // the choice outside tries
    unsigned m_probeEvery = kProbeEvery;
    unsigned m_sinceProbe = 0;
};

PooledPathChooser::Mode pooledSearchMode();
void setPooledSearchMode(PooledPathChooser::Mode mode);

} // namespace Filters
} // namespace Document
} // namespace Orvex
