#pragma once

#include <QRecursiveMutex>

#include <atomic>

// Step counter and cancel flag shared by long computations and their owners.
//
// Threads: steps may come from any thread (atomic add, no lock); stage state changes take the
// recursive mutex; the cancel flag is set and cleared by atomic exchange and read without a
// lock. See ProgressData for the weighted stages built on top.

namespace Orvex {
namespace DataStorage {

class BaseProgressData
{
public:
    BaseProgressData() = default;
    BaseProgressData(const BaseProgressData&) = delete;
    BaseProgressData& operator=(const BaseProgressData&) = delete;

    // Adds one step, or n steps, to the done count of the current stage.
    virtual void step();
    virtual void step(int n);
    virtual ~BaseProgressData();

    // Same as step(n).
    void stepMany(int n) { step(n); }
    void Step(int n) { step(n); }

    // The cancel flag, polled by algorithms between units of work.
    bool IsCanceled() const { return m_canceled.load(std::memory_order_relaxed); }
    // Written by the owner; returns the previous value.
    bool setCanceled(bool canceled) { return m_canceled.exchange(canceled); }
    void Cancel() { setCanceled(true); }

    int stepCount() const { return m_count.load(std::memory_order_relaxed); }
    int doneCount() const { return m_done.load(std::memory_order_relaxed); }

protected:
    // Written under m_mutex; read by steps without it.
    std::atomic<int> m_count{0};
    std::atomic<int> m_done{0};
    mutable QRecursiveMutex m_mutex;
    std::atomic<bool> m_canceled{false};
};

} // namespace DataStorage
} // namespace Orvex
