#include "foundation/JobsPool.h"

#include "foundation/CpuRelax.h"
#include "foundation/CrashReporter.h"
#include "foundation/platform/ThreadSupport.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Orvex {

int parallelChunkLimit = std::min(Platform::processorCount(), JobsPool::kMaxThreads);

namespace {

// The chunks of one batch, claimed one at a time by whichever thread gets there first: the
// submitter while it waits and every worker that a helper task wakes. A worker that wakes late
// finds nothing left and costs the submitter nothing.
struct BatchChunks
{
    JobsPool::BatchFunction fn;
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t size = 1;
    uint64_t count = 0;
    std::atomic<uint64_t> next{0};
};

struct TaskSlot
{
    JobsPool::Task fn;                    // a pushed task, or empty for a helper
    std::shared_ptr<BatchChunks> chunks;  // a helper: claims chunks of this batch
    int idx = 0;
};

struct BatchRecord
{
    std::atomic<uint32_t> count{0}; // chunks or pushed tasks not finished; reaching 0 takes the mutex
    std::exception_ptr exception;   // first exception of the batch; guarded by the pool mutex
    std::shared_ptr<BatchChunks> chunks; // set by submitBatch, dropped by waitBatch
    std::atomic<bool> busy{false};  // claimed from submitBatch until waitBatch
};

// How long an idle worker, and a caller whose chunks are still running, look for the next
// batch or the last chunk before they sleep: engines run loops of a few tens of microseconds
// back to back, and a wake through the kernel costs about as much as such a loop.
constexpr std::chrono::microseconds kSpinBeforeSleep{60};

// Spins until ready() or the spin time is over; true when ready.
template <typename Ready>
bool spinFor(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    for (unsigned i = 1;; ++i) {
        if (ready())
            return true;
        cpuRelax();
        if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until)
            return false;
    }
}

thread_local int t_inlineDepth = 0;
thread_local const JobsPool::InlineUntil* t_inlineUntil = nullptr;
thread_local int t_waitDepth = 0;

// The chunks one after another on this thread. As on the pool, a chunk that throws does not
// keep the others from running: the first exception is rethrown once all have run.
void runChunksInOrder(unsigned begin, unsigned end, unsigned size, const JobsPool::ChunkFunction& fn)
{
    std::exception_ptr first;
    for (uint64_t start = begin; start < end; start += size) {
        try {
            fn(static_cast<unsigned>(start), static_cast<unsigned>(std::min<uint64_t>(start + size, end)));
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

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
    // queued and stop as spinning threads read them without the mutex.
    std::atomic<int> queuedHint{0};
    std::atomic<bool> stopHint{false};
    bool joined = false;
    std::condition_variable taskDone;
    std::condition_variable work;
    std::condition_variable space;
    std::thread threads[kMaxThreads];
    int threadCount = 0;
    int ready = 0;  // workers that have named themselves and entered their loop
    std::condition_variable readyChanged;

    // Ends one chunk or pushed task of the batch; the last one wakes the waiters.
    void finishOne(int batch)
    {
        BatchRecord& rec = batches[batch];
        uint32_t c = rec.count.load(std::memory_order_relaxed);
        while (c > 0 && !rec.count.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel))
            ;
        if (c == 1) {
            // Taking the mutex orders the wake after a waiter's check of the count.
            { std::lock_guard<std::mutex> lock(mutex); }
            taskDone.notify_all();
        }
    }

    void storeException(int batch)
    {
        std::lock_guard<std::mutex> lock(mutex);
        BatchRecord& rec = batches[batch];
        if (!rec.exception)
            rec.exception = std::current_exception();
    }

    // Takes out of the ring the queued helpers of batches whose chunks are all claimed: they
    // would do nothing, and left to pile up they fill the ring so that a new batch gets no
    // helper and never reaches the workers. The order of the rest is kept. Their batch objects
    // go to `dropped`, to be released after the mutex.
    void dropStaleHelpers(std::vector<std::shared_ptr<BatchChunks>>& dropped)
    {
        int kept = 0;
        for (int k = 0; k < queued; ++k) {
            TaskSlot& slot = tasks[(head + k) % kRingSize];
            if (!slot.fn && slot.chunks && slot.chunks->next.load(std::memory_order_relaxed) >= slot.chunks->count) {
                try {
                    dropped.push_back(std::move(slot.chunks));
                    continue;
                } catch (const std::bad_alloc&) {
                    // no memory to hold it: it stays queued
                }
            }
            if (kept != k) {
                TaskSlot& to = tasks[(head + kept) % kRingSize];
                to.fn = std::move(slot.fn);
                slot.fn = nullptr;
                to.chunks = std::move(slot.chunks);
                to.idx = slot.idx;
            }
            ++kept;
        }
        queued = kept;
    }

    // Runs the next unclaimed chunk of the batch; false when none is left.
    bool claimChunk(BatchChunks& state, int batch)
    {
        const uint64_t i = state.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= state.count)
            return false;
        const uint64_t start = state.begin + i * state.size;
        const uint64_t stop = std::min(start + state.size, state.end);
        try {
            state.fn(start, stop);
        } catch (...) {
            storeException(batch);
        }
        finishOne(batch);
        return true;
    }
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
    if (runsInline()) {
        runChunksInOrder(begin, end, plan.size, fn);
        return;
    }
    const unsigned last = begin + (plan.count - 1) * plan.size;
    JobsPool& pool = instance();
    const int batch = pool.submitBatch(
        [fn = std::move(fn)](uint64_t start, uint64_t stop) {
            fn(static_cast<unsigned>(start), static_cast<unsigned>(stop));
        },
        begin, last, plan.size);
    try {
        const std::shared_ptr<BatchChunks> state = pool.d->batches[batch].chunks;
        state->fn(last, end);
    } catch (...) {
        pool.storeBatchException(batch);
    }
    pool.waitBatch(batch);
}

JobsPool::InlineScope::InlineScope()
{
    ++t_inlineDepth;
}

JobsPool::InlineScope::~InlineScope()
{
    --t_inlineDepth;
}

JobsPool::InlineUntil::InlineUntil(const std::atomic<bool>& released) : m_released(released), m_outer(t_inlineUntil)
{
    t_inlineUntil = this;
}

JobsPool::InlineUntil::~InlineUntil()
{
    t_inlineUntil = m_outer;
}

bool JobsPool::runsInline()
{
    if (t_inlineDepth > 0)
        return true;
    for (const InlineUntil* u = t_inlineUntil; u; u = u->m_outer)
        if (!u->m_released.load(std::memory_order_acquire))
            return true;
    return false;
}

JobsPool& JobsPool::instance()
{
    // Once made the pool stays until exit: no lock for the common case.
    if (JobsPool* pool = g_pool.load(std::memory_order_acquire))
        return *pool;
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
        // The next batch of a loop run back to back is usually queued within the spin.
        spinFor([&] {
            return d->queuedHint.load(std::memory_order_acquire) > 0 || d->stopHint.load(std::memory_order_acquire);
        });
        run_one_task(false);
    }
}

int JobsPool::submitBatch(BatchFunction fn, uint64_t begin, uint64_t end, uint64_t size)
{
    if (size == 0)
        size = 1;
    const uint64_t chunks = end > begin ? (end - begin + size - 1) / size : 0;

    // Made before a record is claimed: running out of memory here must not leave one claimed.
    auto state = std::make_shared<BatchChunks>();
    state->fn = std::move(fn);
    state->begin = begin;
    state->end = end;
    state->size = size;
    state->count = chunks;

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
    BatchRecord& rec = d->batches[idx];
    // One helper per worker that can take part; each claims chunks until none are left.
    int helpers = 0;
    std::vector<std::shared_ptr<BatchChunks>> dropped;  // released after the mutex
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        rec.exception = nullptr;
        rec.count.store(static_cast<uint32_t>(chunks), std::memory_order_relaxed);
        rec.chunks = state;
        const int wanted = static_cast<int>(std::min<uint64_t>(chunks, static_cast<uint64_t>(d->threadCount)));
        if (!d->stop && d->queued + wanted > kRingSize - 1)
            d->dropStaleHelpers(dropped);
        for (; helpers < wanted && !d->stop && d->queued < kRingSize - 1; ++helpers) {
            TaskSlot& slot = d->tasks[(d->head + d->queued) % kRingSize];
            slot.chunks = state;
            slot.idx = idx;
            ++d->queued;
        }
        d->queuedHint.store(d->queued, std::memory_order_release);
    }
    // Only the first worker is woken here; each worker that takes a helper wakes the next, so
    // the submitter pays one wake however many workers join.
    if (helpers > 0)
        d->work.notify_one();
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
            d->queuedHint.store(d->queued, std::memory_order_release);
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
    int more;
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
        task.chunks = std::move(slot.chunks);
        task.idx = slot.idx;
        slot.fn = nullptr;
        d->head = (d->head + 1) % kRingSize;
        --d->queued;
        more = d->queued;
        d->queuedHint.store(d->queued, std::memory_order_release);
    }
    d->space.notify_one();

    if (task.chunks) {
        // Pass the wake on while there is work for another worker.
        if (more > 0 && task.chunks->next.load(std::memory_order_relaxed) < task.chunks->count) {
            d->work.notify_one();
            if (more > 1)
                d->work.notify_one();
        }
        while (d->claimChunk(*task.chunks, task.idx)) {
        }
        return;  // a helper of a finished batch does nothing, and counts for nothing
    }
    if (more > 0)
        d->work.notify_one();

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
    d->finishOne(task.idx);
}

void JobsPool::storeBatchException(int batch)
{
    d->storeException(batch);
}

bool JobsPool::waitsForBatch()
{
    return t_waitDepth > 0;
}

void JobsPool::waitBatch(int batch)
{
    struct Waiting
    {
        Waiting() { ++t_waitDepth; }
        ~Waiting() { --t_waitDepth; }
    } waiting;
    BatchRecord& rec = d->batches[batch];
    // The waiter takes its own chunks first: a short loop is over before a worker wakes.
    if (const std::shared_ptr<BatchChunks> state = rec.chunks) {
        while (d->claimChunk(*state, batch)) {
        }
    }
    // The chunks still running are mostly near their end: wait for them awake.
    spinFor([&] { return rec.count.load(std::memory_order_acquire) == 0; });
    std::unique_lock<std::mutex> lock(d->mutex);
    for (;;) {
        if (rec.count.load(std::memory_order_acquire) == 0)
            break;
        if (d->queued > 0 && !d->stop) {
            lock.unlock();
            run_one_task(true);
            lock.lock();
            continue;
        }
        // Even once stopped: every chunk is claimed by now (the loop above), and one still running
        // on a worker writes into the caller's data, so returning before it ends would free that
        // data under it. Claimed chunks always run to their end, so this wait ends.
        d->taskDone.wait(lock, [&] { return rec.count.load(std::memory_order_acquire) == 0; });
    }
    const bool finished = rec.count.load(std::memory_order_acquire) == 0;
    std::exception_ptr error = std::move(rec.exception);
    rec.exception = nullptr;
    rec.count.store(0, std::memory_order_relaxed);
    std::shared_ptr<BatchChunks> state = std::move(rec.chunks);
    rec.busy.store(false);
    lock.unlock();
    // Helpers still queued keep the batch object alive, but once every chunk is done nothing
    // calls the function again: its captures are released here, on the caller's thread, before
    // the loop returns (outside the lock).
    if (state && finished) {
        BatchFunction released = std::move(state->fn);
        state->fn = nullptr;
    }
    state.reset();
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
        d->stopHint.store(true, std::memory_order_release);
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
    for (TaskSlot& slot : d->tasks) {
        slot.fn = nullptr;
        slot.chunks.reset();
    }
}

} // namespace Orvex
