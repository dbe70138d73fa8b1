#pragma once
// Two per-thread staging buffers for tile-sized conversions, so converting copies do not allocate per
// tile. Each thread gets its own pair (65536 bytes each at first), grown on demand, never shrunk,
// freed when the thread ends. A pointer stays valid until the same thread asks the same buffer for
// more than its capacity; never hand a buffer to another thread.

#include <cstddef>

namespace Orvex {
namespace DataStorage {

// First buffer (source samples by convention); zero clears exactly size bytes.
unsigned char* threadScratchBuffer(std::size_t size, bool zero = false);
// Second buffer (converted samples by convention).
unsigned char* threadScratchBuffer2(std::size_t size, bool zero = false);

}  // namespace DataStorage
}  // namespace Orvex
