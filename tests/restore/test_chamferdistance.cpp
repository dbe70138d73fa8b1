// The 3-4 chamfer distance transform: its two raster passes give the 3-4 chamfer distance itself
// (3 max(|dx|, |dy|) + min(|dx|, |dy|) to the nearest seed, worked out here over every seed), and
// the nearest-seed transform names a seed at that distance.

#include "restore/shared/ChamferDistance.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

std::uint32_t chamferOf(int dx, int dy)
{
    const std::uint32_t a = std::uint32_t(std::abs(dx)), b = std::uint32_t(std::abs(dy));
    return 3 * std::max(a, b) + std::min(a, b);
}

// Over every seed, and the ring of pixels just beyond the grid when it counts as seeds.
std::vector<std::uint32_t> nearestSeeds(const std::vector<std::uint8_t>& seeds, int w, int h, bool outsideIsSeed)
{
    std::vector<std::pair<int, int>> at;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (seeds[std::size_t(y) * w + x])
                at.push_back({x, y});
    if (outsideIsSeed)
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x <= w; ++x)
                if (x < 0 || y < 0 || x >= w || y >= h)
                    at.push_back({x, y});
    std::vector<std::uint32_t> d(std::size_t(w) * h, kChamferFar);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (const auto& s : at)
                d[std::size_t(y) * w + x] = std::min(d[std::size_t(y) * w + x], chamferOf(x - s.first, y - s.second));
    return d;
}

// count seeds at pseudo-random places (some may fall together), from the generator's state s.
std::vector<std::uint8_t> scatteredSeeds(int w, int h, int count, std::uint32_t s)
{
    std::vector<std::uint8_t> seeds(std::size_t(w) * h, 0);
    for (int k = 0; k < count; ++k) {
        s = s * 1103515245u + 12345u;
        const int x = int((s >> 8) % unsigned(w));
        s = s * 1103515245u + 12345u;
        const int y = int((s >> 8) % unsigned(h));
        seeds[std::size_t(y) * w + x] = 1;
    }
    return seeds;
}

} // namespace

TEST(ChamferDistance, PassesGiveTheDistanceToTheNearestSeed)
{
    struct Case
    {
        int w, h, seeds;
        bool outsideIsSeed;
    };
    // Scattered seeds with and without the ring beyond the grid; a grid without a seed, where
    // only the ring reaches; a single row.
    const Case cases[] = {{121, 83, 25, false}, {121, 83, 12, true}, {90, 60, 0, true}, {57, 1, 3, false}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> seeds = scatteredSeeds(c.w, c.h, c.seeds, std::uint32_t(c.w * 31 + c.seeds));
        const std::vector<std::uint32_t> expected = nearestSeeds(seeds, c.w, c.h, c.outsideIsSeed);
        EXPECT_EQ(chamferDistances(seeds, c.w, c.h, c.outsideIsSeed), expected)
            << c.w << " x " << c.h << ", " << c.seeds << " seeds";
    }
}

// Grids of several bands and blocks, the passes' cells on the job pool: at every thread count
// each one reads what the pass in order reads, so the distances are the same exact ones.
TEST(ChamferDistance, PassesOnAnyNumberOfThreadsGiveTheDistanceToTheNearestSeed)
{
    struct Case
    {
        int w, h, seeds;
        bool outsideIsSeed;
    };
    const Case cases[] = {{300, 230, 9, false}, {260, 200, 30, true}, {131, 400, 4, false}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> seeds(std::size_t(c.w) * c.h, 0);
        for (int k = 0; k < c.seeds; ++k)
            seeds[std::size_t((k * 97 + 13) % c.h) * c.w + std::size_t((k * 61 + 7) % c.w)] = 1;
        const std::vector<std::uint32_t> expected = nearestSeeds(seeds, c.w, c.h, c.outsideIsSeed);
        for (const int threads : {1, 2, 7, 15}) {
            const int saved = Orvex::parallelChunkLimit;
            Orvex::parallelChunkLimit = threads;
            const std::vector<std::uint32_t> d = chamferDistances(seeds, c.w, c.h, c.outsideIsSeed);
            Orvex::parallelChunkLimit = saved;
            EXPECT_EQ(d, expected) << c.w << " x " << c.h << ", " << c.seeds << " seeds, " << threads << " threads";
        }
    }
}

// The distance between two pixels runs within the rectangle they span: over a box holding
// every seed, the transform gives each of its pixels the whole grid's distance.
TEST(ChamferDistance, BoxHoldingEverySeedGivesTheWholeGridsDistances)
{
    constexpr int w = 160, h = 120;
    std::vector<std::uint8_t> seeds(std::size_t(w) * h, 0);
    const int at[][2] = {{30, 20}, {121, 35}, {70, 97}, {44, 60}, {33, 21}};
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (const auto& p : at) {
        seeds[std::size_t(p[1]) * w + p[0]] = 1;
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]);
        y1 = std::max(y1, p[1]);
    }
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    std::vector<std::uint8_t> boxSeeds(std::size_t(bw) * bh);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            boxSeeds[std::size_t(y) * bw + x] = seeds[std::size_t(y + y0) * w + (x + x0)];
    const std::vector<std::uint32_t> whole = chamferDistances(seeds, w, h, false);
    const std::vector<std::uint32_t> box = chamferDistances(boxSeeds, bw, bh, false);
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            ASSERT_EQ(box[std::size_t(y) * bw + x], whole[std::size_t(y + y0) * w + (x + x0)])
                << "at (" << x + x0 << ", " << y + y0 << ")";
}

// The ground fade's two transforms run over the bounding box of the pixels with a side alone,
// each side's pixels the seeds of the other's distances. Random sides over random grids (sided
// pixels on the box's edges and corners, boxes of one row or column, a side missing): at every
// pixel of the box each side's distance is the one over the whole grid, worked out over every
// seed.
TEST(ChamferDistance, BoxOfSidedPixelsGivesEachSidesDistanceOverTheWholeGrid)
{
    struct Case
    {
        int w, h;
        int bw, bh;     // the box the sided pixels span
        double density; // of sided pixels inside it, besides those on its edges
        int sides;      // 1: every sided pixel on side 0, 2: both sides
    };
    const Case cases[] = {{40, 30, 17, 11, 0.05, 2}, {64, 48, 64, 48, 0.01, 2}, {50, 50, 1, 23, 0.3, 2},
                          {50, 50, 31, 1, 0.3, 2},   {33, 70, 20, 40, 0.002, 2}, {45, 45, 25, 25, 0.1, 1},
                          {90, 60, 61, 37, 0.2, 2},  {7, 5, 7, 5, 0.5, 2}};
    std::mt19937 rng(20270101u);
    for (const Case& c : cases)
        for (int trial = 0; trial < 6; ++trial) {
            const int x0 = int(rng() % unsigned(c.w - c.bw + 1)), y0 = int(rng() % unsigned(c.h - c.bh + 1));
            std::vector<std::int8_t> side(std::size_t(c.w) * c.h, -1);
            auto mark = [&](int x, int y) { side[std::size_t(y) * c.w + x] = std::int8_t(c.sides == 2 ? rng() % 2 : 0); };
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            for (int y = y0; y < y0 + c.bh; ++y)
                for (int x = x0; x < x0 + c.bw; ++x)
                    if (unit(rng) < c.density)
                        mark(x, y);
            // One sided pixel on each edge of the box, so that it is their bounding box.
            mark(x0 + int(rng() % unsigned(c.bw)), y0);
            mark(x0 + int(rng() % unsigned(c.bw)), y0 + c.bh - 1);
            mark(x0, y0 + int(rng() % unsigned(c.bh)));
            mark(x0 + c.bw - 1, y0 + int(rng() % unsigned(c.bh)));
            for (int e = 0; e < 2; ++e) {
                std::vector<std::uint8_t> seeds(side.size()), boxSeeds(std::size_t(c.bw) * c.bh);
                for (std::size_t i = 0; i < side.size(); ++i)
                    seeds[i] = side[i] == e;
                for (int v = 0; v < c.bh; ++v)
                    for (int u = 0; u < c.bw; ++u)
                        boxSeeds[std::size_t(v) * c.bw + u] = seeds[std::size_t(y0 + v) * c.w + (x0 + u)];
                const std::vector<std::uint32_t> expected = nearestSeeds(seeds, c.w, c.h, false);
                const std::vector<std::uint32_t> box = chamferDistances(boxSeeds, c.bw, c.bh, false);
                for (int v = 0; v < c.bh; ++v)
                    for (int u = 0; u < c.bw; ++u)
                        ASSERT_EQ(box[std::size_t(v) * c.bw + u], expected[std::size_t(y0 + v) * c.w + (x0 + u)])
                            << c.w << " x " << c.h << ", box " << c.bw << " x " << c.bh << " at (" << x0 << ", "
                            << y0 << "), trial " << trial << ", side " << e << ", at (" << x0 + u << ", " << y0 + v
                            << ")";
            }
        }
}

TEST(ChamferDistance, WithoutSeedsEveryPixelStaysFar)
{
    const std::vector<std::uint8_t> none(std::size_t(200) * 120, 0);
    const std::vector<std::uint32_t> d = chamferDistances(none, 200, 120, false);
    ASSERT_EQ(d.size(), none.size());
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](std::uint32_t v) { return v == kChamferFar; }));
}

// The nearest-seed transform names, for every pixel, a seed at the least chamfer distance worked
// out over every seed (ties may go either way); each seed names itself; without a seed, none.
TEST(ChamferDistance, NearestSeedsLieAtTheLeastDistance)
{
    struct Case
    {
        int w, h, seeds;
    };
    const Case cases[] = {{121, 83, 25}, {64, 40, 1}, {57, 1, 3}, {1, 45, 2}, {30, 20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", " << c.seeds << " seeds");
        const std::vector<std::uint8_t> seeds = scatteredSeeds(c.w, c.h, c.seeds, std::uint32_t(c.w * 17 + c.seeds));
        const std::vector<std::uint32_t> least = nearestSeeds(seeds, c.w, c.h, false);
        const std::vector<int> from = chamferNearestSeeds(seeds, c.w, c.h);
        ASSERT_EQ(from.size(), seeds.size());
        const bool any = std::any_of(seeds.begin(), seeds.end(), [](std::uint8_t v) { return v != 0; });
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int i = y * c.w + x, f = from[std::size_t(i)];
                if (!any) {
                    wrong += f != -1;
                    continue;
                }
                if (f < 0 || f >= c.w * c.h || !seeds[std::size_t(f)] || (seeds[std::size_t(i)] && f != i) ||
                    chamferOf(x - f % c.w, y - f / c.w) != least[std::size_t(i)])
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}
