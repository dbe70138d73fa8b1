#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

// Chooses, loop by loop, between running a short loop in parts on the job pool and running it
// in order on the calling thread, where both give the same result: whichever took less time per
// item lately. On a machine whose cores are busy with other work the pool's parts wait for a
// core and the loop in order is the faster one; elsewhere the pool wins. Every 32nd choice in
// Auto tries the other path, so that a change of load is followed. One object per thread.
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
        ++m_count;
        if (m_nsPerItem[0] <= 0.0)
            return false;
        if (m_nsPerItem[1] <= 0.0)
            return true;
        // The pool must win clearly: its parts cost CPU time beside the loop in order.
        const bool poolFaster = m_nsPerItem[1] < kPoolMargin * m_nsPerItem[0];
        return (m_count % kProbeEvery == 0) ? !poolFaster : poolFaster;
    }

    void record(bool pooled, std::chrono::steady_clock::duration took, std::size_t items)
    {
        if (items == 0)
            return;
        const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()) / double(items);
        double& average = m_nsPerItem[pooled ? 1 : 0];
        // A loop the scheduler stopped for a while says little about the next one.
        average = average <= 0.0 ? ns : average + (std::min(ns, kOutlier * average) - average) * kWeight;
    }

    void reset()
    {
        m_nsPerItem[0] = m_nsPerItem[1] = 0.0;
        m_count = 0;
    }

private:
    static constexpr unsigned kProbeEvery = 32;
    static constexpr double kWeight = 0.125;
    static constexpr double kOutlier = 2.0;
    static constexpr double kPoolMargin = 0.9;
    double m_nsPerItem[2] = {0.0, 0.0}; // in order, pooled; 0 = not measured yet
    unsigned m_count = 0;
};

PooledPathChooser::Mode pooledSearchMode();
void setPooledSearchMode(PooledPathChooser::Mode mode);

} // namespace Filters
} // namespace Document
} // namespace Orvex
