#include "restore/engines/core/detail/HoleDepth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using Orvex::DataStorage::holeDepth;

namespace {

// The deepest hole pixel by its definition: the nearest pixel outside the hole, the map's own
// or one beyond its edge, in chessboard distance.
int bruteDepth(const std::vector<std::uint8_t>& map, int w, int h, std::uint8_t hole)
{
    int deepest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (map[std::size_t(y) * w + x] != hole)
                continue;
            int d = std::min({x + 1, y + 1, w - x, h - y});
            for (int v = 0; v < h; ++v)
                for (int u = 0; u < w; ++u)
                    if (map[std::size_t(v) * w + u] != hole)
                        d = std::min(d, std::max(std::abs(u - x), std::abs(v - y)));
            deepest = std::max(deepest, d);
        }
    return std::min(deepest, 255);
}

} // namespace

TEST(HoleDepth, ShapesOfKnownDepth)
{
    struct Case
    {
        const char* name;
        int w, h;
        int x0, y0, x1, y1; // a rectangle of hole pixels, right and bottom exclusive
        int depth;
    };
    const Case cases[] = {
        {"no hole", 20, 10, 0, 0, 0, 0, 0},
        {"one pixel", 20, 10, 4, 4, 5, 5, 1},
        {"band 2 wide", 40, 20, 3, 8, 37, 10, 1},
        {"band 5 wide", 40, 20, 3, 8, 37, 13, 3},
        {"band 6 wide", 40, 20, 3, 8, 37, 14, 3},
        {"square 9", 40, 20, 10, 5, 19, 14, 5},
        {"along the top edge", 40, 20, 0, 0, 40, 4, 2},
        {"the whole map", 7, 5, 0, 0, 7, 5, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> map(std::size_t(c.w) * c.h, 0);
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x)
                map[std::size_t(y) * c.w + x] = 4;
        EXPECT_EQ(holeDepth(map.data(), c.w, c.h, 4), c.depth) << c.name;
        EXPECT_EQ(holeDepth(map.data(), c.w, c.h, 4), bruteDepth(map, c.w, c.h, 4)) << c.name;
    }
}

// Random blobs and scratches, other stroke values among them (not the hole): the same as the
// definition gives.
TEST(HoleDepth, RandomMapsMatchTheDefinition)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 30);
        std::vector<std::uint8_t> map(std::size_t(w) * h, 0);
        const int blobs = int(rng() % 6);
        for (int b = 0; b < blobs; ++b) {
            const int cx = int(rng() % unsigned(w)), cy = int(rng() % unsigned(h)), r = int(rng() % 12);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                        map[std::size_t(y) * w + x] = 4;
        }
        for (std::size_t i = 0; i < map.size(); ++i)
            if (rng() % 13 == 0)
                map[i] = std::uint8_t(rng() % 6);
        ASSERT_EQ(holeDepth(map.data(), w, h, 4), bruteDepth(map, w, h, 4)) << "trial " << trial;
    }
}

TEST(HoleDepth, DeepHolesStopAt255)
{
    const int n = 600;
    std::vector<std::uint8_t> map(std::size_t(n) * n, 4);
    EXPECT_EQ(holeDepth(map.data(), n, n, 4), 255);
    EXPECT_EQ(holeDepth(nullptr, n, n, 4), 0);
}
