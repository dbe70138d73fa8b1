#pragma once

#include "foundation/JobsPool.h"
#include "restore/shared/ReadyTiles.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

// A five-point Gauss-Seidel sweep over a w x h grid in row order, split over the job pool with
// the very updates of the sweep on one thread. The rows fall into bands; each band walks its rows
// a block of columns at a time, and takes a block only once the band above has finished that
// block. A cell then reads its upper and left neighbours already updated and its lower and right
// ones not yet, as in the serial sweep (the band below waits for this one, and the block to the
// right comes later), so the result is the same at any thread count.
//
// tile(y0, y1, x0, x1) sweeps rows [y0, y1) top to bottom, each over columns [x0, x1) left to
// right. The tiles go to the job pool's threads as their inputs finish (runTileRows).

namespace Orvex {
namespace DataStorage {

// Columns of a block and the fewest rows of a band: a tile of some thousands of cells takes
// microseconds, well above the cost of handing it on. At most kBandedSweepBands bands: a band
// starts a block or two behind the one above, and the seam blend sweeps its three planes side by
// side, so more bands find no free thread.
constexpr int kBandedSweepColumns = 64;
constexpr int kBandedSweepRows = 48;
constexpr int kBandedSweepBands = 8;

// Runs the tiles of `rows` rows of blocks, tile (j, c) being block c of row j, for
// blocks(j) blocks a row. A tile runs once the tile before it in its row is done and row j - 1
// has done its first above(j, c) blocks (above(j, c) grows with c). The tiles go to the job
// pool's threads as their inputs finish (runTilesWhenReady): no thread holds a band while it
// waits, so one the system puts aside holds up only its tile, not every band behind it.
template <typename Blocks, typename Above, typename Tile>
void runTileRows(int rows, Blocks&& blocks, Above&& above, Tile&& tile)
{
    std::vector<int> first(std::size_t(rows) + 1, 0);
    for (int j = 0; j < rows; ++j)
        first[std::size_t(j) + 1] = first[std::size_t(j)] + blocks(j);
    const int tiles = first[std::size_t(rows)];
    // Tile (j - 1, m) frees the tiles c of row j with above(j, c) == m + 1: a run of them from
    // freedFrom[(j - 1, m)] on.
    std::vector<int> freedFrom(std::size_t(tiles), -1), freedTo(std::size_t(tiles), -1);
    std::unique_ptr<std::atomic<int>[]> waiting(new std::atomic<int>[std::size_t(tiles)]);
    for (int j = 0; j < rows; ++j)
        for (int c = 0; c < blocks(j); ++c) {
            const int a = j > 0 ? std::min(above(j, c), blocks(j - 1)) : 0;
            waiting[std::size_t(first[std::size_t(j)] + c)].store((c > 0) + (a > 0), std::memory_order_relaxed);
            if (a > 0) {
                const std::size_t m = std::size_t(first[std::size_t(j) - 1] + a - 1);
                if (freedFrom[m] < 0)
                    freedFrom[m] = c;
                freedTo[m] = c + 1;
            }
        }
    std::deque<int> ready;
    for (int t = 0; t < tiles; ++t)
        if (waiting[std::size_t(t)].load(std::memory_order_relaxed) == 0)
            ready.push_back(t);
    const auto rowOf = [&](int t) {
        return int(std::upper_bound(first.begin(), first.end(), t) - first.begin()) - 1;
    };
    runTilesWhenReady(
        tiles, rows, waiting.get(), std::move(ready),
        [&](int t) {
            const int j = rowOf(t);
            tile(j, t - first[std::size_t(j)]);
        },
        [&](int t, auto&& freeTile) {
            const int j = rowOf(t), c = t - first[std::size_t(j)];
            if (c + 1 < blocks(j))
                freeTile(t + 1);
            if (j + 1 < rows)
                for (int d = freedFrom[std::size_t(t)]; d >= 0 && d < freedTo[std::size_t(t)]; ++d)
                    freeTile(first[std::size_t(j) + 1] + d);
        });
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
    runTileRows(
        sweeps * bands, [&](int) { return blocks; },
        // A band reads the row below the band above swept; the first band of a sweep also the
        // next block of the sweep before, whose last band has not yet swept it.
        [&](int j, int c) { return j % bands > 0 ? c + 1 : std::min(blocks, c + 2); },
        [&](int j, int c) {
            const int k = j % bands;
            const int y0 = int(static_cast<long long>(h) * k / bands);
            const int y1 = int(static_cast<long long>(h) * (k + 1) / bands);
            const int x0 = c * kBandedSweepColumns;
            tile(y0, y1, x0, std::min(w, x0 + kBandedSweepColumns));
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
    runTileRows(
        bands, blocksOf,
        // The band above's last row leans (its rows - 1) columns left of its first.
        [&](int k, int c) {
            return k > 0 ? std::min(blocksOf(k - 1), c + 2 + (firstRow(k) - firstRow(k - 1) - 1) / W) : 0;
        },
        [&](int k, int c) {
            const int y0 = firstRow(k), y1 = firstRow(k + 1);
            for (int y = y0; y < y1; ++y) {
                const int t = y - y0;
                const int x0 = std::max(0, c * W - t), x1 = std::min(w, (c + 1) * W - t);
                if (x0 < x1)
                    span(y, x0, x1);
            }
        });
}

} // namespace DataStorage
} // namespace Orvex
