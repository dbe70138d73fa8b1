#include "storage/TileBlockPool.h"

#include <cstring>
#include <mutex>
#include <new>

namespace Orvex {
namespace DataStorage {
namespace TileBlockPool {

namespace {

constexpr std::align_val_t kBlockAlignment{64};
constexpr int kClasses = kMaxPooledElementSize + 1;
// Per-thread blocks per size class: enough to absorb a tile row's churn without the lock.
constexpr int kThreadBlocks = 32;
constexpr int kBatch = kThreadBlocks / 2;

size_t blockBytes(int elementSize) noexcept
{
    return size_t(elementSize) * 4096;
}

uint8_t* allocateBlock(int elementSize)
{
    return static_cast<uint8_t*>(::operator new(blockBytes(elementSize), kBlockAlignment));
}

void freeBlock(uint8_t* block) noexcept
{
    ::operator delete(block, kBlockAlignment);
}

// Free blocks are chained through their first bytes.
uint8_t* nextOf(uint8_t* block) noexcept
{
    uint8_t* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void setNext(uint8_t* block, uint8_t* next) noexcept
{
    std::memcpy(block, &next, sizeof next);
}

struct SharedPool
{
    std::mutex mutex;
    uint8_t* heads[kClasses] = {};
    size_t bytes = 0;
};

// Never destroyed: threads still running at exit may return blocks to it.
SharedPool& shared() noexcept
{
    static SharedPool* pool = new SharedPool;
    return *pool;
}

// With the pool's lock held: keeps the block, or frees it when the pool is at its bound.
void pushLocked(SharedPool& pool, uint8_t* block, int es) noexcept
{
    if (pool.bytes + blockBytes(es) > kMaxPooledBytes) {
        freeBlock(block);
        return;
    }
    setNext(block, pool.heads[es]);
    pool.heads[es] = block;
    pool.bytes += blockBytes(es);
}

// Set once the thread's cache is destroyed: tiles freed by later thread-exit destructors bypass it.
thread_local bool tCacheGone = false;

struct ThreadCache
{
    uint8_t* blocks[kClasses][kThreadBlocks];
    int counts[kClasses] = {};

    ~ThreadCache()
    {
        flush();
        tCacheGone = true;
    }

    // Moves n blocks of class es (the newest) into the shared pool, freeing what exceeds its bound.
    void spill(int es, int n) noexcept
    {
        SharedPool& pool = shared();
        std::lock_guard<std::mutex> lock(pool.mutex);
        for (int i = 0; i < n; ++i)
            pushLocked(pool, blocks[es][--counts[es]], es);
    }

    // Takes up to kBatch blocks of class es from the shared pool.
    void refill(int es) noexcept
    {
        SharedPool& pool = shared();
        std::lock_guard<std::mutex> lock(pool.mutex);
        while (counts[es] < kBatch && pool.heads[es]) {
            uint8_t* b = pool.heads[es];
            pool.heads[es] = nextOf(b);
            pool.bytes -= blockBytes(es);
            blocks[es][counts[es]++] = b;
        }
    }

    void flush() noexcept
    {
        for (int es = 1; es < kClasses; ++es) {
            if (counts[es] > 0)
                spill(es, counts[es]);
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

void giveShared(uint8_t* block, int es) noexcept
{
    SharedPool& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    pushLocked(pool, block, es);
}

} // namespace

uint8_t* take(int elementSize)
{
    if (elementSize > kMaxPooledElementSize)
        return allocateBlock(elementSize);
    ThreadCache* c = cache();
    if (!c)
        return allocateBlock(elementSize);
    if (c->counts[elementSize] == 0)
        c->refill(elementSize);
    if (c->counts[elementSize] == 0)
        return allocateBlock(elementSize);
    return c->blocks[elementSize][--c->counts[elementSize]];
}

void give(uint8_t* block, int elementSize) noexcept
{
    if (!block)
        return;
    if (elementSize > kMaxPooledElementSize) {
        freeBlock(block);
        return;
    }
    ThreadCache* c = cache();
    if (!c) {
        giveShared(block, elementSize);
        return;
    }
    if (c->counts[elementSize] == kThreadBlocks)
        c->spill(elementSize, kBatch);
    c->blocks[elementSize][c->counts[elementSize]++] = block;
}

size_t sharedBytes() noexcept
{
    SharedPool& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.bytes;
}

size_t threadBytes() noexcept
{
    const ThreadCache* c = cache();
    size_t bytes = 0;
    for (int es = 1; c && es < kClasses; ++es)
        bytes += size_t(c->counts[es]) * blockBytes(es);
    return bytes;
}

void release() noexcept
{
    ThreadCache* c = cache();
    for (int es = 1; c && es < kClasses; ++es) {
        while (c->counts[es] > 0)
            freeBlock(c->blocks[es][--c->counts[es]]);
    }
    SharedPool& pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (int es = 1; es < kClasses; ++es) {
        while (uint8_t* b = pool.heads[es]) {
            pool.heads[es] = nextOf(b);
            freeBlock(b);
        }
    }
    pool.bytes = 0;
}

} // namespace TileBlockPool
} // namespace DataStorage
} // namespace Orvex
