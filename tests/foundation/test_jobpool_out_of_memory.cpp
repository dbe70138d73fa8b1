#include "foundation/JobsPool.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

using Orvex::JobsPool;

namespace {
// The next allocation on this thread fails when set; only the test below sets it.
thread_local bool t_failNextAllocation = false;
} // namespace

void* operator new(std::size_t size)
{
    if (t_failNextAllocation) {
        t_failNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// A batch that cannot be set up for want of memory leaves no batch record claimed: afterwards
// every one of them can still be claimed at once.
TEST(JobsPool, OutOfMemoryInSubmitLeavesNoRecordClaimed)
{
    JobsPool pool(1);
    std::atomic<uint64_t> progress{0};
    Watchdog watchdog(progress);
    for (int i = 0; i < 8; ++i) {
        JobsPool::BatchFunction fn = [](uint64_t, uint64_t) {};
        t_failNextAllocation = true;
        EXPECT_THROW(pool.submitBatch(std::move(fn), 0, 4, 1), std::bad_alloc);
        t_failNextAllocation = false;
    }
    std::vector<int> claimed;
    claimed.reserve(JobsPool::kRingSize);
    for (int i = 0; i < JobsPool::kRingSize; ++i) {
        claimed.push_back(pool.submitBatch([](uint64_t, uint64_t) {}, 0, 0, 1));
        progress.fetch_add(1);
    }
    for (int batch : claimed)
        pool.waitBatch(batch);
    EXPECT_EQ(claimed.size(), size_t(JobsPool::kRingSize));
}
