#pragma once

#include <cstddef>
#include <new>

// Memory for the work buffers of a restoration run, kept for the next run on the same thread.
//
// An area run calls an engine once per marked region, often hundreds of times for small spots;
// fresh large allocations then cost more than the work on the region itself (every run maps and
// faults in its buffers anew, and the allocator hands them back to the system on release). Blocks
// released here stay with the thread, up to kKeptBytes in all, and serve the next requests that
// fit; anything beyond goes back to the allocator at once.
//
// Per thread, no locking: a released block joins the pool of the releasing thread, and the pool
// is freed when its thread ends. Contents of a reused block are whatever the last user left.
// take() throws std::bad_alloc when memory is out.

namespace Orvex {
namespace DataStorage {

class RunBufferPool
{
public:
    // Enough for the buffers of the small regions that an area run repeats; what large runs
    // would keep costs more memory than refaulting it costs time.
    static constexpr std::size_t kKeptBytes = std::size_t(4) << 20;

    static void* take(std::size_t bytes);
    static void release(void* block, std::size_t bytes) noexcept;
    // The bytes the calling thread's pool keeps now (each block counted with its own size).
    static std::size_t keptBytes() noexcept;
};

// A standard allocator over the pool, for std::vector.
template <typename T>
struct RunBufferAllocator
{
    using value_type = T;
    RunBufferAllocator() = default;
    template <typename U>
    RunBufferAllocator(const RunBufferAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(RunBufferPool::take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { RunBufferPool::release(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const RunBufferAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const RunBufferAllocator<U>&) const noexcept
    {
        return false;
    }
};

} // namespace DataStorage
} // namespace Orvex
