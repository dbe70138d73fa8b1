#pragma once
// Blocks of 4096 elements for tiles, kept for reuse when freed. Loading or compositing a large
// image frees and allocates tens of thousands of equal blocks; handing them back to the allocator
// returns the memory to the system, and the next image page-faults it in again. Freed blocks of
// the common element sizes (1 ... kMaxPooledElementSize bytes) wait in a small per-thread cache
// and, beyond it, in a shared pool bounded by kMaxPooledBytes; anything past the bound goes back
// to the allocator, which is told to return it to the system once enough has come back. Blocks are 64-byte aligned and uninitialised (a reused block keeps old data).
// Thread-safe; a block may be freed on another thread than the one that took it.

#include <cstddef>
#include <cstdint>

namespace Orvex {
namespace DataStorage {
namespace TileBlockPool {

// Under AddressSanitizer nothing is kept, so that a tile used after its last holder dropped it
// is still reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kEnabled = false;
#else
constexpr bool kEnabled = true;
#endif
#else
constexpr bool kEnabled = true;
#endif

constexpr int kMaxPooledElementSize = 16;
constexpr size_t kMaxPooledBytes = size_t(160) << 20;

// A block of elementSize * 4096 bytes (elementSize 1 ... 255); throws std::bad_alloc.
uint8_t* take(int elementSize);
// Returns a block from take() with the same element size.
void give(uint8_t* block, int elementSize) noexcept;

// Room for one tile object (kHeaderBytes, 64-byte aligned), pooled the same way up to
// kMaxPooledHeaders; throws std::bad_alloc.
constexpr size_t kHeaderBytes = 128;
constexpr size_t kMaxPooledHeaders = size_t(1) << 16;
void* takeHeader();
void giveHeader(void* header) noexcept;

// Bytes of blocks waiting in the shared pool (per-thread caches and headers not counted).
size_t sharedBytes() noexcept;
// Bytes of blocks waiting in the calling thread's cache.
size_t threadBytes() noexcept;
// Headers waiting in the shared pool.
size_t sharedHeaders() noexcept;
// Frees every block and header in the shared pool and in the calling thread's cache.
void release() noexcept;

} // namespace TileBlockPool
} // namespace DataStorage
} // namespace Orvex
