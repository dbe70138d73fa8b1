#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

// Chooses, loop by loop, between running a short loop in parts on the job pool and running it
// in order on the calling thread, where both give the same result: whichever took less time per
// item lately. On a machine whose cores are busy with other work the pool's parts wait for a
// core and the loop in order is the faster one; elsewhere the pool wins. The pool must be faster
// by a quarter: its parts cost CPU time beside the loop in order, and the two averages come from
// different loops. In Auto every 32nd choice tries the other path, so that a change of load is
// followed; each such try that loses doubles the wait for the next (up to 1024 choices), as a
// try is a loop on the slower path. One object per thread.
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

    bool pooledNext(Mode mode)
    {
        if (mode != Mode::Auto)
            return mode == Mode::Always;
        m_probing = false;
        if (m_nsPerItem[0] <= 0.0)
            return false;
        if (m_nsPerItem[1] <= 0.0)
            return true;
        const bool poolFaster = m_nsPerItem[1] < kPoolMargin * m_nsPerItem[0];
        if (m_poolFaster != poolFaster) {
            m_poolFaster = poolFaster;
            m_probeEvery = kProbeEvery;
            m_sinceProbe = 0;
        }
        if (++m_sinceProbe < m_probeEvery)
            return poolFaster;
        m_sinceProbe = 0;
        m_probing = true;
        return !poolFaster;
    }

    void record(bool pooled, std::chrono::steady_clock::duration took, std::size_t items)
    {
        if (items == 0)
            return;
        const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()) / double(items);
        double& average = m_nsPerItem[pooled ? 1 : 0];
        // A loop the scheduler stopped for a while says little about the next one. A try weighs
        // more: the average of a path that is rarely taken is old (but loops differ, and one try
        // alone does not turn the choice).
        average = average <= 0.0 ? ns
                                 : average + (std::min(ns, kOutlier * average) - average) * (m_probing ? kTryWeight : kWeight);
        if (m_probing) {
            const bool poolFaster = m_nsPerItem[1] < kPoolMargin * m_nsPerItem[0];
            // A try that did not change the choice cost a loop on the slower path.
            if (poolFaster == m_poolFaster)
                m_probeEvery = std::min(m_probeEvery * 2, kMaxProbeEvery);
            m_probing = false;
        }
    }

    void reset()
    {
        m_nsPerItem[0] = m_nsPerItem[1] = 0.0;
        m_poolFaster = m_probing = false;
        m_probeEvery = kProbeEvery;
        m_sinceProbe = 0;
    }

private:
    static constexpr unsigned kProbeEvery = 32;
    static constexpr unsigned kMaxProbeEvery = 1024;
    static constexpr double kWeight = 0.125;
    static constexpr double kTryWeight = 0.5;
    static constexpr double kOutlier = 2.0;
    static constexpr double kPoolMargin = 0.75;
    double m_nsPerItem[2] = {0.0, 0.0}; // in order, pooled; 0 = not measured yet
    bool m_poolFaster = false;          // the choice outside tries
    bool m_probing = false;             // the last choice was a try of the other path
    unsigned m_probeEvery = kProbeEvery;
    unsigned m_sinceProbe = 0;
};

PooledPathChooser::Mode pooledSearchMode();
void setPooledSearchMode(PooledPathChooser::Mode mode);

} // namespace Filters
} // namespace Document
} // namespace Orvex
