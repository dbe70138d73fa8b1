#pragma once

#include "foundation/JobsPool.h"

#include <algorithm>
#include <atomic>

namespace Orvex {
namespace DataStorage {

// Runs f(from, to) over [begin, end) in pieces of `grain` that the job pool's threads claim one
// after another, for loops whose items are independent of each other. A loop cut into one chunk
// per thread waits for its slowest chunk: rows of uneven cost (those across the middle of a
// hole) or a thread the system puts aside on a loaded machine hold up only their own piece here.
template <typename F>
void forClaimedPieces(unsigned begin, unsigned end, unsigned grain, F&& f)
{
    if (end <= begin)
        return;
    grain = std::max(1u, grain);
    const unsigned pieces = (end - begin - 1) / grain + 1;
    std::atomic<unsigned> next{0};
    JobsPool::parallelFor(0, std::min(pieces, unsigned(std::max(1, parallelChunkLimit))), [&](unsigned, unsigned) {
        for (unsigned k = next.fetch_add(1, std::memory_order_relaxed); k < pieces;
             k = next.fetch_add(1, std::memory_order_relaxed)) {
            const unsigned from = begin + k * grain;
            f(from, from + std::min(grain, end - from));
        }
    });
}

} // namespace DataStorage
} // namespace Orvex
