#include "foundation/JobsPool.h"

#include "foundation/CrashReporter.h"
#include "foundation/platform/ThreadSupport.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace Orvex {

int parallelChunkLimit = std::min(Platform::processorCount(), JobsPool::kMaxThreads);

namespace {

struct TaskSlot
{
    JobsPool::Task fn;
    int idx = 0;
};

struct BatchRecord
{
    uint32_t count = 0;            // chunks not finished yet; guarded by the pool mutex
    std::exception_ptr exception;  // first exception of the batch; guarded by the pool mutex
    std::atomic<bool> busy{false}; // claimed from submitBatch until waitBatch
};

int chunkLimit()
{
    return std::clamp(parallelChunkLimit, 1, JobsPool::kMaxThreads);
}

// Creation and exit-time destruction of the pool only.
std::atomic<bool> g_spin{false};
std::atomic<JobsPool*> g_pool{nullptr};
bool g_cleanupRegistered = false;

void spinLock()
{
    while (g_spin.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
}

void spinUnlock()
{
    g_spin.store(false, std::memory_order_release);
}

void destroyPoolAtExit()
{
    spinLock();
    JobsPool* pool = g_pool.exchange(nullptr);
    spinUnlock();
    // Joined outside the spin lock, so that a worker asking for the pool meanwhile cannot
    // deadlock the join.
    if (pool) {
        pool->shutdown();
        delete pool;
    }
}

} // namespace

struct JobsPool::Impl
{
    std::array<TaskSlot, kRingSize> tasks;
    std::array<BatchRecord, kRingSize> batches;
    std::mutex mutex;
    std::atomic<int> nextBatch{0};
    int head = 0;
    int queued = 0;
    bool stop = false;
    bool joined = false;
    std::condition_variable taskDone;
    std::condition_variable work;
    std::condition_variable space;
    std::thread threads[kMaxThreads];
    int threadCount = 0;
    int ready = 0;  // workers that have named themselves and entered their loop
    std::condition_variable readyChanged;
};

ChunkPlan JobsPool::planChunks(unsigned begin, unsigned end, unsigned minSize, unsigned maxSize,
                               unsigned maxCount)
{
    const unsigned limit = static_cast<unsigned>(chunkLimit());
    if (maxCount == 0 || maxCount > limit)
        maxCount = limit;
    if (minSize == 0)
        minSize = 1;
    if (maxSize == 0)
        maxSize = 4294967295u;
    const uint64_t n = end > begin ? end - begin : 0;

    if (minSize >= n)
        return ChunkPlan{static_cast<uint32_t>(n), 1, 1};

    // 64-bit intermediates: the rounding-up sums must not wrap for ranges near 2^32.
    uint64_t bound = n / minSize;
    uint64_t k = std::min<uint64_t>(maxCount, bound);
    uint64_t size = std::max<uint64_t>(1, (n + k - 1) / k);
    if (maxSize < size) {
        bound = std::max<uint64_t>(1, (n + maxSize - 1) / maxSize);
        k = std::min<uint64_t>(maxCount, bound);
        size = std::max<uint64_t>(1, (n + k - 1) / k);
    }
    const uint64_t count = (n + size - 1) / size;
    return ChunkPlan{static_cast<uint32_t>(size), static_cast<uint32_t>(bound), static_cast<uint32_t>(count)};
}

void JobsPool::parallelFor(unsigned begin, unsigned end, ChunkFunction fn, unsigned minChunkSize,
                           unsigned maxChunkCount)
{
    if (end < begin)
        end = begin;  // an inverted range is empty
    const ChunkPlan plan = planChunks(begin, end, minChunkSize, 0, maxChunkCount);
    if (plan.count <= 1) {
        fn(begin, end);
        return;
    }
    const unsigned last = begin + (plan.count - 1) * plan.size;
    JobsPool& pool = instance();
    const int batch = pool.submitBatch(
        [fn](uint64_t start, uint64_t stop) { fn(static_cast<unsigned>(start), static_cast<unsigned>(stop)); },
        begin, last, plan.size);
    try {
        fn(last, end);
    } catch (...) {
        pool.storeBatchException(batch);
    }
    pool.waitBatch(batch);
}

JobsPool& JobsPool::instance()
{
    spinLock();
    JobsPool* pool = g_pool.load();
    if (!pool) {
        try {
            pool = new JobsPool(0);
        } catch (...) {
            spinUnlock();
            throw;
        }
        g_pool.store(pool);
        if (!g_cleanupRegistered) {
            g_cleanupRegistered = true;
            std::atexit(destroyPoolAtExit);
        }
    }
    spinUnlock();
    return *pool;
}

bool JobsPool::exists()
{
    return g_pool.load() != nullptr;
}

JobsPool::JobsPool(int requested)
    : d(std::make_unique<Impl>())
{
    const int limit = chunkLimit();
    int count = (requested > 0 && requested <= limit) ? requested : limit;
    if (const char* text = std::getenv("ORVEX_OVERRIDE_THREADS")) {
        try {
            const int wanted = std::stoi(text);
            if (wanted > 0)
                count = std::min(wanted, limit);
        } catch (const std::exception&) {
            // not a number, or out of range: ignored
        }
    }

    int started = 0;
    for (; started < count; ++started) {
        try {
            d->threads[started] = std::thread(&JobsPool::workerMain, this, started);
        } catch (const std::system_error&) {
            if (started == 0)
                throw;
            break;  // keep the workers that did start rather than leave them orphaned
        }
    }
    std::unique_lock<std::mutex> lock(d->mutex);
    d->threadCount = started;
    d->readyChanged.wait(lock, [&] { return d->ready == started; });
}

JobsPool::~JobsPool()
{
    shutdown();
}

int JobsPool::threadCount() const
{
    return d->threadCount;
}

void JobsPool::workerMain(int index)
{
    Platform::setCurrentThreadName(fmt::format("JobsPool #{:02d}", index).c_str());
    Platform::setCurrentThreadPriority(Platform::ThreadPriority::BelowNormal);
    CrashReporter reporter;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        ++d->ready;
    }
    d->readyChanged.notify_all();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(d->mutex);
            if (d->stop)
                break;
        }
        run_one_task(false);
    }
}

int JobsPool::submitBatch(BatchFunction fn, uint64_t begin, uint64_t end, uint64_t size)
{
    if (size == 0)
        size = 1;
    const uint64_t chunks = end > begin ? (end - begin + size - 1) / size : 0;

    int idx;
    for (unsigned spins = 0;; ++spins) {
        int i = d->nextBatch.load();
        if (!d->nextBatch.compare_exchange_weak(i, (i + 1) % kRingSize))
            continue;
        bool expected = false;
        if (d->batches[i].busy.compare_exchange_strong(expected, true)) {
            idx = i;
            break;
        }
        if ((spins & 1023) == 1023)
            std::this_thread::yield();  // every record is in flight: let one finish
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        BatchRecord& rec = d->batches[idx];
        rec.exception = nullptr;
        rec.count = static_cast<uint32_t>(chunks);
    }

    // One shared copy of the chunk function for all tasks of the batch. The tasks are queued
    // under one lock while the ring has room (one wake per task still follows), so that waking
    // workers do not fight the submitter for the mutex between tasks.
    auto shared = std::make_shared<BatchFunction>(std::move(fn));
    uint64_t start = begin;
    int queuedNow = 0;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (; start < end && !d->stop && d->queued < kRingSize - 1; start += size, ++queuedNow) {
            const uint64_t stop = std::min(start + size, end);
            TaskSlot& slot = d->tasks[(d->head + d->queued) % kRingSize];
            slot.fn = [shared, start, stop] { (*shared)(start, stop); };
            slot.idx = idx;
            ++d->queued;
        }
    }
    for (int i = 0; i < queuedNow; ++i)
        d->work.notify_one();
    for (; start < end; start += size) {
        const uint64_t stop = std::min(start + size, end);
        push([shared, start, stop] { (*shared)(start, stop); }, idx);
    }
    return idx;
}

void JobsPool::push(Task task, int batch)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    for (;;) {
        if (d->stop)
            return;
        if (d->queued < kRingSize - 1) {
            TaskSlot& slot = d->tasks[(d->head + d->queued) % kRingSize];
            slot.fn = std::move(task);
            slot.idx = batch;
            ++d->queued;
            lock.unlock();
            d->work.notify_one();
            return;
        }
        // Full ring: run a task instead of sleeping, so that pushers on every thread (nested
        // loops) cannot all block each other.
        lock.unlock();
        run_one_task(true);
        lock.lock();
    }
}

void JobsPool::run_one_task(bool dontWait)
{
    TaskSlot task;
    {
        std::unique_lock<std::mutex> lock(d->mutex);
        if (d->queued == 0) {
            if (dontWait)
                return;
            d->work.wait(lock, [&] { return d->queued > 0 || d->stop; });
        }
        if (d->stop || d->queued == 0)
            return;  // queued tasks never run after stop
        TaskSlot& slot = d->tasks[d->head];
        task.fn = std::move(slot.fn);
        task.idx = slot.idx;
        slot.fn = nullptr;
        d->head = (d->head + 1) % kRingSize;
        --d->queued;
    }
    d->space.notify_one();

    try {
        task.fn();
    } catch (...) {
        storeBatchException(task.idx);
    }
    // Whatever the chunk function captured is released before the batch can count as done.
    try {
        task.fn = nullptr;
    } catch (...) {
    }

    bool batchDone;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        BatchRecord& rec = d->batches[task.idx];
        if (rec.count > 0)
            --rec.count;
        batchDone = rec.count == 0;
    }
    // Waiters sleep until their batch is complete; waking them for every chunk only costs
    // context switches.
    if (batchDone)
        d->taskDone.notify_all();
}

void JobsPool::storeBatchException(int batch)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    BatchRecord& rec = d->batches[batch];
    if (!rec.exception)
        rec.exception = std::current_exception();
}

void JobsPool::waitBatch(int batch)
{
    BatchRecord& rec = d->batches[batch];
    std::unique_lock<std::mutex> lock(d->mutex);
    for (;;) {
        if (rec.count == 0)
            break;
        if (d->queued > 0) {
            lock.unlock();
            run_one_task(true);
            lock.lock();
            continue;
        }
        d->taskDone.wait(lock, [&] { return rec.count == 0 || d->stop; });
        if (d->stop)
            break;
    }
    std::exception_ptr error = std::move(rec.exception);
    rec.exception = nullptr;
    rec.count = 0;
    rec.busy.store(false);
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

void JobsPool::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->joined)
            return;
        d->joined = true;
        d->stop = true;
    }
    d->work.notify_all();
    d->taskDone.notify_all();
    d->space.notify_all();
    for (int i = 0; i < d->threadCount; ++i) {
        std::thread& t = d->threads[i];
        if (!t.joinable())
            continue;
        // Clean-up run on a worker (exit() from a chunk) cannot join that worker.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
    // Queued tasks are dropped unrun. No lock: with stop set nothing takes or queues tasks any
    // more, and a task's destructor may not take the pool mutex under us.
    for (TaskSlot& slot : d->tasks)
        slot.fn = nullptr;
}

} // namespace Orvex
