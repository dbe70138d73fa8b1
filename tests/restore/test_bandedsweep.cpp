// The banded Gauss-Seidel sweeps on the job pool: every cell reads what it reads in the plain
// row-order sweep, at any number of threads, and the tiles run only once their inputs are done.

#include "restore/shared/BandedSweep.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// A grid whose update mixes every neighbour it reads with a hash: a cell updated before or after
// its turn changes the sum, and every cell after it.
struct Grid
{
    int w, h;
    std::vector<std::uint32_t> v;
    Grid(int w_, int h_) : w(w_), h(h_), v(std::size_t(w_) * h_)
    {
        std::mt19937 rng(11);
        for (auto& c : v)
            c = rng();
    }
    std::uint32_t at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= w || y >= h ? 0x9e3779b9u : v[std::size_t(y) * w + x];
    }
    void update(int x, int y, bool ninePoint)
    {
        std::uint32_t m = v[std::size_t(y) * w + x];
        for (const std::uint32_t n : {at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)})
            m = (m ^ n) * 0x85ebca6bu + (m >> 13);
        if (ninePoint)
            for (const std::uint32_t n : {at(x + 1, y - 1), at(x - 1, y + 1)})
                m = (m ^ n) * 0xc2b2ae35u + (m >> 16);
        v[std::size_t(y) * w + x] = m;
    }
};

struct ThreadCount
{
    int saved = Orvex::parallelChunkLimit;
    explicit ThreadCount(int n) { Orvex::parallelChunkLimit = n; }
    ~ThreadCount() { Orvex::parallelChunkLimit = saved; }
};

struct Size
{
    int w, h;
};
// Sizes with several bands and blocks, an uneven last block, and ones that run in one piece.
const Size kSizes[] = {{333, 410}, {700, 97}, {129, 200}, {64, 500}, {50, 40}};

} // namespace

// Five-point sweeps one or three at a time, and the nine-point sweep.
TEST(BandedSweep, SweepsAreTheRowOrderSweepOnAnyNumberOfThreads)
{
    struct Kind
    {
        bool ninePoint;
        int sweeps;
    };
    for (const Kind kind : {Kind{false, 1}, Kind{false, 3}, Kind{true, 1}})
        for (const Size size : kSizes) {
            Grid expected(size.w, size.h);
            for (int s = 0; s < kind.sweeps; ++s)
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x)
                        expected.update(x, y, kind.ninePoint);
            for (const int threads : {1, 2, 7, 15}) {
                Grid g(size.w, size.h);
                {
                    ThreadCount count(threads);
                    if (kind.ninePoint)
                        bandedNinePointSweep(size.w, size.h, [&](int y, int x0, int x1) {
                            for (int x = x0; x < x1; ++x)
                                g.update(x, y, true);
                        });
                    else
                        bandedSweeps(size.w, size.h, kind.sweeps, [&](int y0, int y1, int x0, int x1) {
                            for (int y = y0; y < y1; ++y)
                                for (int x = x0; x < x1; ++x)
                                    g.update(x, y, false);
                        });
                }
                EXPECT_EQ(g.v, expected.v) << size.w << " x " << size.h << (kind.ninePoint ? ", nine-point" : "")
                                           << ", " << kind.sweeps << " sweeps, " << threads << " threads";
            }
        }
}

// Each tile runs once, after the tile before it in its row and after the blocks of the row above
// that it needs; rows of different lengths, and tiles that need the whole row above.
TEST(BandedSweep, TileRowsRunEachTileOnceAfterItsInputs)
{
    struct Case
    {
        int rows;
        std::vector<int> blocks;
        int lead; // tile (j, c) needs blocks c + lead of row j - 1
    };
    const Case cases[] = {{5, {9, 9, 9, 9, 9}, 1}, {4, {7, 8, 9, 6}, 2}, {3, {4, 4, 4}, 10}, {6, {1, 1, 1, 1, 1, 1}, 1}};
    for (const Case& k : cases)
        for (const int threads : {1, 2, 7, 15}) {
            ThreadCount count(threads);
            std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[std::size_t(k.rows)]);
            for (int j = 0; j < k.rows; ++j)
                done[j].store(0);
            std::atomic<int> early{0}, runs{0};
            runTileRows(
                k.rows, [&](int j) { return k.blocks[std::size_t(j)]; },
                [&](int, int c) { return c + k.lead; },
                [&](int j, int c) {
                    const int need = std::min(c + k.lead, j > 0 ? k.blocks[std::size_t(j) - 1] : 0);
                    if (done[j].load() != c || (j > 0 && done[j - 1].load() < need))
                        early.fetch_add(1);
                    runs.fetch_add(1);
                    done[j].store(c + 1);
                });
            int tiles = 0;
            for (int j = 0; j < k.rows; ++j) {
                tiles += k.blocks[std::size_t(j)];
                EXPECT_EQ(done[j].load(), k.blocks[std::size_t(j)]) << "row " << j << ", " << threads << " threads";
            }
            EXPECT_EQ(runs.load(), tiles) << threads << " threads";
            EXPECT_EQ(early.load(), 0) << k.rows << " rows, lead " << k.lead << ", " << threads << " threads";
        }
}
