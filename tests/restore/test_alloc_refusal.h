#pragma once

// One allocation refused after a count of them, for the test binaries that replace the global
// operator new to see what a run does when memory runs out there.

#include <atomic>

namespace alloc_test {

// While not negative, the allocations left before one is refused.
inline std::atomic<long> refusalLeft{-1};
inline std::atomic<int> refusals{0};

// Whether the allocation being made is the one to refuse (`counted`: whether it counts at all).
inline bool refuseThisOne(bool counted = true)
{
    if (!counted || refusalLeft.load(std::memory_order_relaxed) < 0 ||
        refusalLeft.fetch_sub(1, std::memory_order_relaxed) != 0)
        return false;
    refusals.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Refuses the allocation after `after` more from now on; refused() says whether one was.
inline void refuseAfter(long after)
{
    refusals.store(0);
    refusalLeft.store(after);
}
inline void refuseNone() { refusalLeft.store(-1); }
inline bool refused() { return refusals.load() > 0; }

} // namespace alloc_test
