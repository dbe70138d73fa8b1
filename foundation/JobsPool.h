#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The one process-wide set of worker threads for data-parallel loops.
//
// parallelFor() cuts [begin, end) into chunks, offers all but the last as one batch, runs the
// last chunk on the calling thread, then claims the batch's remaining chunks itself and waits
// for those in flight while running queued tasks, so nested loops (a chunk calling
// parallelFor) always progress. Parked workers are woken in a chain (each waking up to two
// more) and claim chunks one at a time, so a short loop ends before most of them are up. A
// worker that ran a task, and a caller whose last chunks still run elsewhere, spin for some
// tens of microseconds before they sleep, so that loops run back to back find the workers
// awake. The first exception thrown by
// any chunk is rethrown in the caller after every chunk of the batch has finished; later ones
// are dropped. A loop of one chunk runs inline and never creates the pool.
//
// The pool is created on first need with min(processors, 16) workers of below-normal priority
// named "JobsPool #NN"; ORVEX_OVERRIDE_THREADS can only lower that count. It lives until process
// exit. The chunk function must be safe to run on several threads at once for disjoint ranges.

namespace Orvex {

// min(processors, 16): bound of the worker count and of the chunks of one loop. Set before main.
extern int parallelChunkLimit;

struct ChunkPlan
{
    uint32_t size;   // elements per chunk (the last may be shorter)
    uint32_t bound;  // chunks that the minimum chunk size allows
    uint32_t count;  // chunks of the plan
};

class JobsPool
{
public:
    using ChunkFunction = std::function<void(unsigned start, unsigned stop)>;
    using BatchFunction = std::function<void(uint64_t start, uint64_t stop)>;
    using Task = std::function<void()>;

    static constexpr int kRingSize = 16384;   // task ring and batch ring
    static constexpr int kMaxThreads = 16;

    // Runs fn over [begin, end) in chunks of at least minChunkSize (0 means 1), at most
    // maxChunkCount of them (0 or above parallelChunkLimit means parallelChunkLimit).
    static void parallelFor(unsigned begin, unsigned end, ChunkFunction fn,
                            unsigned minChunkSize = 1, unsigned maxChunkCount = 0);
    // While one lives, loops that this thread starts run their chunks one after another on
    // this thread, as a pool whose workers are all busy would: for work that already fills the
    // workers (calls running side by side), where waking them for small loops costs more than
    // it gains. Nests; other threads are not affected.
    class InlineScope
    {
    public:
        InlineScope();
        ~InlineScope();
        InlineScope(const InlineScope&) = delete;
        InlineScope& operator=(const InlineScope&) = delete;
    };
    // The same until `released` turns true: loops started after that go to the pool. For work
    // beside loops that fill the workers, which a caller may come to wait for with them idle.
    // Nests: loops stay inline while any living one on this thread is not yet released.
    class InlineUntil
    {
    public:
        explicit InlineUntil(const std::atomic<bool>& released);
        ~InlineUntil();
        InlineUntil(const InlineUntil&) = delete;
        InlineUntil& operator=(const InlineUntil&) = delete;

    private:
        friend class JobsPool;
        const std::atomic<bool>& m_released;
        const InlineUntil* m_outer;
    };
    // True while an InlineScope lives on this thread, or an InlineUntil not yet released.
    // Nested InlineUntils are walked outwards: an inner released one does not free an outer.
    static bool runsInline();

    // maxChunkSize 0 means no maximum.
    static ChunkPlan planChunks(unsigned begin, unsigned end, unsigned minChunkSize,
                                unsigned maxChunkSize, unsigned maxChunkCount);

    // The process-wide pool, created on first use. Throws std::system_error when not even one
    // worker can be started; no pool is kept then and the next call tries again.
    static JobsPool& instance();
    // True once instance() has created the pool (and until exit-time clean-up).
    static bool exists();

    // Starts the workers: requested when 0 < requested <= parallelChunkLimit, else
    // parallelChunkLimit, lowered by ORVEX_OVERRIDE_THREADS. Returns once every worker runs.
    explicit JobsPool(int requested = 0);
    // Shuts down (dropping queued tasks) and joins the workers.
    ~JobsPool();
    JobsPool(const JobsPool&) = delete;
    JobsPool& operator=(const JobsPool&) = delete;

    int threadCount() const;

    // Queues fn(start, stop) for every chunk of [begin, end); returns the batch index.
    int submitBatch(BatchFunction fn, uint64_t begin, uint64_t end, uint64_t size);
    // Queues one task of a batch; waits while the ring is full; dropped once stopped.
    void push(Task task, int batch);
    // Runs one queued task; waits for one unless dontWait.
    void run_one_task(bool dontWait);
    // Keeps the exception being handled for the batch unless one is stored (call in a catch).
    void storeBatchException(int batch);
    // Waits for the batch, running queued tasks meanwhile; rethrows its stored exception.
    void waitBatch(int batch);
    // True while this thread waits in waitBatch: a task it takes then runs inside that wait.
    static bool waitsForBatch();
    // Stops the workers and joins them; queued tasks are dropped unrun.
    void shutdown();

private:
    struct Impl;
    void workerMain(int index);

    std::unique_ptr<Impl> d;
};

} // namespace Orvex
