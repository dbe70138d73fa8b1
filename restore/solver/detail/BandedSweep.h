#pragma once

#include "foundation/JobsPool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

// A five-point Gauss-Seidel sweep over a w x h grid in row order, split over the job pool with
// the very updates of the sweep on one thread. The rows fall into bands; each band walks its rows
// a block of columns at a time, and takes a block only once the band above has finished that
// block. A cell then reads its upper and left neighbours already updated and its lower and right
// ones not yet, as in the serial sweep (the band below waits for this one, and the block to the
// right comes later), so the result is the same at any thread count.
//
// tile(y0, y1, x0, x1) sweeps rows [y0, y1) top to bottom, each over columns [x0, x1) left to
// right. A band waits for the one above by spinning: it is taken only after that one, by a
// thread that runs it at once, so the chain always moves.

namespace Orvex {
namespace DataStorage {

// Columns of a block and the fewest rows of a band: a tile of some thousands of cells takes
// microseconds, well above the cost of handing it on. At most kBandedSweepBands bands: the seam
// blend sweeps its three planes side by side, and a band that waits for one whose thread the
// system has put aside wastes its core.
constexpr int kBandedSweepColumns = 64;
constexpr int kBandedSweepRows = 48;
constexpr int kBandedSweepBands = 4;

template <typename Tile>
void bandedSweep(int w, int h, Tile&& tile)
{
    if (w <= 0 || h <= 0)
        return;
    const int blocks = (w + kBandedSweepColumns - 1) / kBandedSweepColumns;
    const int bands = std::min({parallelChunkLimit, kBandedSweepBands, h / kBandedSweepRows});
    if (bands < 2 || blocks < 2 || JobsPool::runsInline()) {
        tile(0, h, 0, w);
        return;
    }
    std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[std::size_t(bands)]);
    for (int k = 0; k < bands; ++k)
        done[k].store(0, std::memory_order_relaxed);
    std::atomic<int> next{0};
    JobsPool::parallelFor(
        0, unsigned(bands),
        [&](unsigned from, unsigned to) {
            for (unsigned n = from; n < to; ++n) {
                // Bands go out in their order, whichever chunk asks: the one above is running.
                const int k = next.fetch_add(1, std::memory_order_relaxed);
                const int y0 = int(static_cast<long long>(h) * k / bands);
                const int y1 = int(static_cast<long long>(h) * (k + 1) / bands);
                for (int c = 0; c < blocks; ++c) {
                    for (int spins = 0; k > 0 && done[k - 1].load(std::memory_order_acquire) <= c;) {
                        if (spins < 64)
                            ++spins;
                        else
                            std::this_thread::yield();
                    }
                    const int x0 = c * kBandedSweepColumns;
                    tile(y0, y1, x0, std::min(w, x0 + kBandedSweepColumns));
                    done[k].store(c + 1, std::memory_order_release);
                }
            }
        },
        1, unsigned(bands));
}

} // namespace DataStorage
} // namespace Orvex
