#include "storage/TileBlockPool.h"

#include "foundation/CpuRelax.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Orvex {
namespace DataStorage {
namespace TileBlockPool {

namespace {

constexpr std::align_val_t kBlockAlignment{64};
// Class 0 holds tile headers, class es the blocks of element size es.
constexpr int kClasses = kMaxPooledElementSize + 1;
// Per-thread entries per class: up to 512 KB of blocks (2 ... 128 entries), moved to and from
// the shared pool 64 at a time. Compositing on every core takes and frees a block per tile on
// each thread; with batches of a few the shared lock is taken thousands of times per image, and on
// a loaded machine a thread descheduled while holding it stalls the others.
constexpr int kThreadBlocks = 128;
constexpr size_t kThreadBytes = size_t(512) << 10;
// Rounds of try_lock before sleeping on the shared lock: it is held for a batch move, far less
// than a wake-up costs when the machine is busy.
constexpr int kLockSpins = 256;

size_t classBytes(int c) noexcept
{
    return c == 0 ? kHeaderBytes : size_t(c) * 4096;
}

// Blocks count against the byte bound, headers against their own count.
size_t boundedBytes(int c) noexcept
{
    return c == 0 ? 0 : classBytes(c);
}

int threadCapacity(int c) noexcept
{
    return c == 0 ? kThreadBlocks : std::max(2, std::min(kThreadBlocks, int(kThreadBytes / classBytes(c))));
}

size_t capacity(int c) noexcept
{
    return c == 0 ? kMaxPooledHeaders : kMaxPooledBytes / classBytes(c);
}

// The allocator keeps freed blocks for its own reuse: past the pool's bound, a large document
// closed (or flattened on the load thread) would stay resident long after its tiles were gone,
// as free holes between live blocks that only a trim returns to the system.
constexpr size_t kTrimBytes = size_t(64) << 20;
std::atomic<size_t> gFreedPastBound{0};

void countFreedPastBound(size_t bytes) noexcept
{
    gFreedPastBound.fetch_add(bytes, std::memory_order_relaxed);
}

// Called with no lock held.
void trimWhenDue() noexcept
{
    if (gFreedPastBound.load(std::memory_order_relaxed) < kTrimBytes)
        return;
    if (gFreedPastBound.exchange(0, std::memory_order_relaxed) < kTrimBytes)
        return;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

uint8_t* allocate(int c)
{
    return static_cast<uint8_t*>(::operator new(classBytes(c), kBlockAlignment));
}

void deallocate(uint8_t* p) noexcept
{
    ::operator delete(p, kBlockAlignment);
}

// The free entries are kept as pointer stacks, not chained through the blocks: a freed block is
// usually cold, and touching it would cost a cache miss on every pass through the pool.
struct SharedPool
{
    std::mutex mutex;
    std::unique_ptr<uint8_t*[]> stacks[kClasses];
    size_t counts[kClasses] = {};
    size_t bytes = 0;

    SharedPool()
    {
        for (int c = 0; c < kClasses; ++c)
            stacks[c].reset(new uint8_t*[capacity(c)]);
    }

    // With the lock held: keeps p, or frees it when the pool is at its bound.
    void pushLocked(uint8_t* p, int c) noexcept
    {
        if (counts[c] == capacity(c) || bytes + boundedBytes(c) > kMaxPooledBytes) {
            deallocate(p);
            countFreedPastBound(classBytes(c));
            return;
        }
        stacks[c][counts[c]++] = p;
        bytes += boundedBytes(c);
    }

    uint8_t* popLocked(int c) noexcept
    {
        if (counts[c] == 0)
            return nullptr;
        bytes -= boundedBytes(c);
        return stacks[c][--counts[c]];
    }
};

// Never destroyed: threads still running at exit may return blocks to it.
SharedPool& shared()
{
    static SharedPool* pool = new SharedPool;
    return *pool;
}

std::unique_lock<std::mutex> lockShared(SharedPool& pool)
{
    for (int i = 0; i < kLockSpins; ++i) {
        if (pool.mutex.try_lock())
            return std::unique_lock<std::mutex>(pool.mutex, std::adopt_lock);
        cpuRelax();
    }
    return std::unique_lock<std::mutex>(pool.mutex);
}

// Set once the thread's cache is destroyed: tiles freed by later thread-exit destructors bypass it.
thread_local bool tCacheGone = false;

struct ThreadCache
{
    uint8_t* entries[kClasses][kThreadBlocks];
    int counts[kClasses] = {};

    ~ThreadCache()
    {
        for (int c = 0; c < kClasses; ++c)
            spill(c, counts[c]);
        tCacheGone = true;
    }

    // Moves the newest n entries of class c into the shared pool.
    void spill(int c, int n) noexcept
    {
        if (n == 0)
            return;
        {
            SharedPool& pool = shared();
            const auto lock = lockShared(pool);
            for (int i = 0; i < n; ++i)
                pool.pushLocked(entries[c][--counts[c]], c);
        }
        trimWhenDue();
    }

    // Takes up to half the thread's capacity of class c from the shared pool.
    void refill(int c) noexcept
    {
        SharedPool& pool = shared();
        const auto lock = lockShared(pool);
        while (counts[c] < threadCapacity(c) / 2) {
            uint8_t* p = pool.popLocked(c);
            if (!p)
                break;
            entries[c][counts[c]++] = p;
        }
    }
};

// The calling thread's cache, or null while its thread exits.
ThreadCache* cache() noexcept
{
    if (tCacheGone)
        return nullptr;
    thread_local ThreadCache c;
    return &c;
}

uint8_t* takeClass(int c)
{
    ThreadCache* tc = kEnabled ? cache() : nullptr;
    if (!tc)
        return allocate(c);
    if (tc->counts[c] == 0)
        tc->refill(c);
    if (tc->counts[c] == 0)
        return allocate(c);
    uint8_t* p = tc->entries[c][--tc->counts[c]];
    // A pooled header is cold, and the tile object made in it writes all of it: start loading the
    // one the next tile will get.
    if (c == 0 && tc->counts[0] > 0) {
        uint8_t* next = tc->entries[0][tc->counts[0] - 1];
        for (size_t line = 0; line < kHeaderBytes; line += 64)
            __builtin_prefetch(next + line, 1);
    }
    return p;
}

void giveClass(uint8_t* p, int c) noexcept
{
    if (!kEnabled) {
        deallocate(p);
        return;
    }
    ThreadCache* tc = cache();
    if (!tc) {
        {
            SharedPool& pool = shared();
            std::lock_guard<std::mutex> lock(pool.mutex);
            pool.pushLocked(p, c);
        }
        trimWhenDue();
        return;
    }
    if (tc->counts[c] == threadCapacity(c))
        tc->spill(c, threadCapacity(c) / 2);
    tc->entries[c][tc->counts[c]++] = p;
}

} // namespace

uint8_t* take(int elementSize)
{
    if (elementSize > kMaxPooledElementSize)
        return allocate(elementSize);
    return takeClass(elementSize);
}

void give(uint8_t* block, int elementSize) noexcept
{
    if (!block)
        return;
    if (elementSize > kMaxPooledElementSize) {
        deallocate(block);
        countFreedPastBound(size_t(elementSize) * 4096);
        trimWhenDue();
    } else
        giveClass(block, elementSize);
}

void* takeHeader()
{
    return takeClass(0);
}

void giveHeader(void* header) noexcept
{
    if (header)
        giveClass(static_cast<uint8_t*>(header), 0);
}

size_t sharedBytes() noexcept
{
    SharedPool& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.bytes;
}

size_t sharedHeaders() noexcept
{
    SharedPool& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.counts[0];
}

size_t threadBytes() noexcept
{
    const ThreadCache* tc = cache();
    size_t bytes = 0;
    for (int c = 1; tc && c < kClasses; ++c)
        bytes += size_t(tc->counts[c]) * classBytes(c);
    return bytes;
}

void release() noexcept
{
    ThreadCache* tc = cache();
    for (int c = 0; tc && c < kClasses; ++c) {
        while (tc->counts[c] > 0)
            deallocate(tc->entries[c][--tc->counts[c]]);
    }
    SharedPool& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (int c = 0; c < kClasses; ++c) {
        while (uint8_t* p = pool.popLocked(c))
            deallocate(p);
    }
}

} // namespace TileBlockPool
} // namespace DataStorage
} // namespace Orvex
