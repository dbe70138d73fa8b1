#pragma once

#include "foundation/JobsPool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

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

// Runs band(k, done) for the bands k = 0 .. bands - 1 on the job pool. Bands go out in their
// order, whichever chunk asks, so the band before one is always running; done[k] counts the
// blocks band k has finished, and waitForBlocks(done[k - 1], n) waits until band k - 1 has n.
template <typename Band>
void sweepBandsInOrder(int bands, Band&& band)
{
    std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[std::size_t(bands)]);
    for (int k = 0; k < bands; ++k)
        done[k].store(0, std::memory_order_relaxed);
    std::atomic<int> next{0};
    JobsPool::parallelFor(
        0, unsigned(bands),
        [&](unsigned from, unsigned to) {
            for (unsigned n = from; n < to; ++n)
                band(next.fetch_add(1, std::memory_order_relaxed), done.get());
        },
        1, unsigned(bands));
}

inline void waitForBlocks(const std::atomic<int>& done, int blocks)
{
    for (int spins = 0; done.load(std::memory_order_acquire) < blocks;) {
        if (spins < 64)
            ++spins;
        else
            std::this_thread::yield();
    }
}

// `sweeps` such sweeps one after another, the later ones following the earlier through the
// picture: the bands of all sweeps form one chain, and the first band of a sweep takes a block
// once the sweep before has finished the next block too (then every cell that the sweep before
// reads is swept by it, and every cell it reads from that sweep is final). A cell of each sweep
// then reads what it reads when the sweeps run one after another, while the sweeps' bands run
// side by side and the second finds the rows the first left in the cache.
template <typename Tile>
void bandedSweeps(int w, int h, int sweeps, Tile&& tile)
{
    if (w <= 0 || h <= 0 || sweeps <= 0)
        return;
    const int blocks = (w + kBandedSweepColumns - 1) / kBandedSweepColumns;
    const int bands = std::min({parallelChunkLimit, kBandedSweepBands, h / kBandedSweepRows});
    if (bands < 2 || blocks < 2 || JobsPool::runsInline()) {
        for (int s = 0; s < sweeps; ++s)
            tile(0, h, 0, w);
        return;
    }
    sweepBandsInOrder(sweeps * bands, [&](int j, std::atomic<int>* done) {
        const int k = j % bands;
        const int y0 = int(static_cast<long long>(h) * k / bands);
        const int y1 = int(static_cast<long long>(h) * (k + 1) / bands);
        for (int c = 0; c < blocks; ++c) {
            if (j > 0)
                waitForBlocks(done[j - 1], k > 0 ? c + 1 : std::min(blocks, c + 2));
            const int x0 = c * kBandedSweepColumns;
            tile(y0, y1, x0, std::min(w, x0 + kBandedSweepColumns));
            done[j].store(c + 1, std::memory_order_release);
        }
    });
}

template <typename Tile>
void bandedSweep(int w, int h, Tile&& tile)
{
    bandedSweeps(w, h, 1, std::forward<Tile>(tile));
}

// The same for a nine-point stencil (a cell also reads its upper right neighbour swept and its
// lower left one not yet): the blocks lean left by a column a row, so that a block's cell never
// waits for the next block of the row above, and a band waits until the band above has passed
// the columns its first row reads. span(y, x0, x1) sweeps columns [x0, x1) of row y left to
// right; one band sweeps span(y, 0, w) for rows 0 to h - 1.
template <typename Span>
void bandedNinePointSweep(int w, int h, Span&& span)
{
    if (w <= 0 || h <= 0)
        return;
    const int W = kBandedSweepColumns;
    const int bands = std::min({parallelChunkLimit, kBandedSweepBands, h / kBandedSweepRows});
    if (bands < 2 || w < 2 * W || JobsPool::runsInline()) {
        for (int y = 0; y < h; ++y)
            span(y, 0, w);
        return;
    }
    const auto firstRow = [&](int k) { return int(static_cast<long long>(h) * k / bands); };
    // A band of n rows reaches the row's end in its last row after (w + n - 1) / W blocks.
    const auto blocksOf = [&](int k) { return (w + (firstRow(k + 1) - firstRow(k)) - 1 + W - 1) / W; };
    sweepBandsInOrder(bands, [&](int k, std::atomic<int>* done) {
        const int y0 = firstRow(k), y1 = firstRow(k + 1), blocks = blocksOf(k);
        // The band above's last row leans (its rows - 1) columns left of its first.
        const int lean = k > 0 ? (y0 - firstRow(k - 1) - 1) / W : 0;
        const int aboveBlocks = k > 0 ? blocksOf(k - 1) : 0;
        for (int c = 0; c < blocks; ++c) {
            if (k > 0)
                waitForBlocks(done[k - 1], std::min(aboveBlocks, c + 2 + lean));
            for (int y = y0; y < y1; ++y) {
                const int t = y - y0;
                const int x0 = std::max(0, c * W - t), x1 = std::min(w, (c + 1) * W - t);
                if (x0 < x1)
                    span(y, x0, x1);
            }
            done[k].store(c + 1, std::memory_order_release);
        }
    });
}

} // namespace DataStorage
} // namespace Orvex
