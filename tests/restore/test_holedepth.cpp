// A hole's depth against the Euclidean distance to the nearest pixel outside it, and a deep hole
// filled from a regular texture: the truth is the painted geometry, not the engine's own output.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/engines/core/detail/HoleDepth.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/WorkBuffers.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;

namespace {

struct DepthCase
{
    const char* name;
    int w, h;
    std::function<bool(int, int)> hole;
};

// The deepest hole pixel's distance to the nearest pixel that is not hole, the rectangle's
// outside included, by looking at every pixel.
double bruteDepth(const DepthCase& c)
{
    double deepest = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            if (!c.hole(x, y))
                continue;
            double best = std::min({x + 1.0, y + 1.0, double(c.w - x), double(c.h - y)});
            for (int v = 0; v < c.h; ++v)
                for (int u = 0; u < c.w; ++u)
                    if (!c.hole(u, v))
                        best = std::min(best, std::hypot(u - x, v - y));
            deepest = std::max(deepest, best);
        }
    return deepest;
}

// The same for a row-major map: pixels equal to hole are hole, every other value is not.
double bruteDepth(const std::vector<std::uint8_t>& map, int w, int h, std::uint8_t hole)
{
    return bruteDepth({"map", w, h, [&](int x, int y) { return map[std::size_t(y) * w + x] == hole; }});
}

// One hole pixel's distance to the nearest pixel that is not hole, the rectangle's outside included.
double bruteDistance(const std::vector<std::uint8_t>& map, int w, int h, std::uint8_t hole, int x, int y)
{
    double best = std::min({x + 1.0, y + 1.0, double(w - x), double(h - y)});
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
            if (map[std::size_t(v) * w + u] != hole)
                best = std::min(best, std::hypot(u - x, v - y));
    return best;
}

} // namespace

TEST(HoleDepth, FollowsTheEuclideanDistanceToTheHolesEdge)
{
    const DepthCase cases[] = {
        {"disc", 90, 90, [](int x, int y) { return std::hypot(x - 45, y - 45) <= 38; }},
        {"square", 60, 60, [](int x, int y) { return x >= 10 && x < 51 && y >= 10 && y < 51; }},
        {"slanted band", 80, 80, [](int x, int y) { return std::fabs(x - y * 0.6 - 20) < 6; }},
        {"ring", 90, 90,
         [](int x, int y) {
             const double r = std::hypot(x - 45, y - 45);
             return r >= 15 && r <= 35;
         }},
        {"whole rectangle", 40, 24, [](int, int) { return true; }},
        {"single pixel", 5, 5, [](int x, int y) { return x == 2 && y == 2; }},
    };
    for (const DepthCase& c : cases) {
        std::vector<std::uint8_t> marks(std::size_t(c.w) * c.h, 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (c.hole(x, y))
                    marks[std::size_t(y) * c.w + x] = 4;
        marks[0] = marks[0] ? 4 : 7; // other marks are not hole
        const double truth = bruteDepth(c);
        const int depth = holeDepth(marks.data(), c.w, c.h, 4);
        EXPECT_NEAR(depth, truth, 0.08 * truth + 1.0) << c.name;
    }
    const std::uint8_t none[4] = {0, 1, 2, 3};
    EXPECT_EQ(holeDepth(none, 2, 2, 4), 0);
    EXPECT_EQ(holeDepth(nullptr, 0, 0, 4), 0);
}

TEST(HoleDepth, OnlyDeepHolesTakeLargerSquares)
{
    // Scratches, spots and strokes keep the setting; the size is capped.
    EXPECT_EQ(patchSizeForDepth(3, 1, 40), 3);
    EXPECT_EQ(patchSizeForDepth(3, 2, 150), 3);
    EXPECT_EQ(patchSizeForDepth(5, 1, 100), 5);
    EXPECT_GT(patchSizeForDepth(3, 1, 200), 3);
    EXPECT_EQ(patchSizeForDepth(3, 2, 300), patchSizeForDepth(3, 1, 150));
    EXPECT_EQ(patchSizeForDepth(3, 1, 100000), kMaxGrownPatchSize);
}

namespace {

// Vertical stripes of two colours, period 24, under a deep disc hole: 7-pixel squares cannot see
// a whole period, so each side of the hole drags its own rim inward and the stripes break where
// the fronts meet.
struct StripeScene : retouch_test::SceneState
{
    static constexpr int kW = 400, kH = 400, kPeriod = 24;
    static constexpr double kRadius = 150;
    std::vector<std::uint8_t> truth;

    StripeScene() : SceneState(kW, kH, 0x1cu, ChannelU8)
    {
        truth.resize(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool dark = (x / (kPeriod / 2)) % 2 == 0;
                const std::uint8_t c[3] = {std::uint8_t(dark ? 60 : 200), std::uint8_t(dark ? 80 : 190),
                                           std::uint8_t(dark ? 50 : 120)};
                std::copy(c, c + 3, &truth[(std::size_t(y) * kW + x) * 3]);
            }
        tSetData(plane, plane.rect(), truth.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? 4 : 0; });
    }
    static bool inHole(int x, int y) { return std::hypot(x + 0.5 - kW / 2.0, y + 0.5 - kH / 2.0) <= kRadius; }
};

} // namespace

TEST(HoleDepth, DeepHoleInStripesComesBackStriped)
{
    StripeScene s;
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> out = s.rgb();
    // A pixel is right when it lies nearer the colour the stripes put there than the other one.
    long long right = 0, total = 0;
    for (int y = 0; y < StripeScene::kH; ++y)
        for (int x = 0; x < StripeScene::kW; ++x) {
            if (!StripeScene::inHole(x, y))
                continue;
            const std::size_t i = (std::size_t(y) * StripeScene::kW + x) * 3;
            ++total;
            right += std::abs(int(out[i]) - int(s.truth[i])) < 70;
        }
    ASSERT_GT(total, 0);
    EXPECT_GE(double(right) / double(total), 0.9) << "the stripes broke inside the hole";
}

// Rectangles: the nearest pixel outside lies straight across, so the depth is exact.
TEST(HoleDepth, RectanglesOfKnownDepth)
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
        {"a deep whole map", 600, 600, 0, 0, 600, 600, 300},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> map(std::size_t(c.w) * c.h, 0);
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x)
                map[std::size_t(y) * c.w + x] = 4;
        EXPECT_EQ(holeDepth(map.data(), c.w, c.h, 4), c.depth) << c.name;
    }
}

// Random blobs and scratches, other stroke values among them (not the hole).
TEST(HoleDepth, RandomMapsFollowTheEuclideanDistance)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 1 + int(rng() % 40);
        const int h = 1 + int(rng() % 30);
        std::vector<std::uint8_t> map(std::size_t(w) * h, 0);
        const int blobs = int(rng() % 6);
        for (int b = 0; b < blobs; ++b) {
            const int cx = int(rng() % unsigned(w));
            const int cy = int(rng() % unsigned(h));
            const int r = int(rng() % 12);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                        map[std::size_t(y) * w + x] = 4;
        }
        for (std::size_t i = 0; i < map.size(); ++i)
            if (rng() % 13 == 0)
                map[i] = std::uint8_t(rng() % 6);
        const double truth = bruteDepth(map, w, h, 4);
        ASSERT_NEAR(holeDepth(map.data(), w, h, 4), truth, 0.08 * truth + 1.0) << "trial " << trial;
        // Each pixel's own distance (the search reaches past the edge by it), 0 outside the hole.
        const std::vector<int> each = holeDistances(map.data(), w, h, 4);
        ASSERT_EQ(each.size(), map.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                const double d = map[i] == 4 ? bruteDistance(map, w, h, 4, x, y) : 0.0;
                ASSERT_NEAR(each[i], d, 0.08 * d + 1.0) << "trial " << trial << " at " << x << "," << y;
            }
    }
}

// The parts of a hole deeper than a depth: discs of known radius (their depth), a thin line, and
// parts touching only at a corner, which count as one.
TEST(HoleDepth, DeepPartsAreWholeConnectedPartsWithADeepPixel)
{
    constexpr int kW = 200, kH = 120;
    struct Part
    {
        const char* name;
        std::function<bool(int, int)> in;
        bool deep; // deeper than 20 px
    };
    const Part parts[] = {
        {"disc of radius 30", [](int x, int y) { return std::hypot(x - 40, y - 50) < 30; }, true},
        {"disc of radius 12", [](int x, int y) { return std::hypot(x - 110, y - 30) < 12; }, false},
        {"line 5 px wide", [](int x, int y) { return x >= 90 && x < 190 && y >= 100 && y < 105; }, false},
        // A 6 px square meeting the large disc's box only corner to corner: joined to a deep part.
        {"square at the corner of a deep one", [](int x, int y) { return x >= 134 && x < 140 && y >= 54 && y < 60; },
         true},
        {"deep square", [](int x, int y) { return x >= 140 && x < 190 && y >= 10 && y < 54; }, true},
    };
    std::vector<std::uint8_t> marks(std::size_t(kW) * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (const Part& p : parts)
                if (p.in(x, y))
                    marks[std::size_t(y) * kW + x] = 4;
    const std::vector<std::uint8_t> deep = deepParts(holeDistances(marks.data(), kW, kH, 4), kW, kH, 20);
    ASSERT_EQ(deep.size(), marks.size());
    for (const Part& p : parts)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (p.in(x, y)) {
                    ASSERT_EQ(deep[std::size_t(y) * kW + x] != 0, p.deep) << p.name << " at " << x << "," << y;
                }
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i]) {
            ASSERT_EQ(deep[i], 0) << "outside the hole at " << i;
        }
    }
}

// Parts joined row run by row run against a flood of each deep pixel's 8-connected part, on
// grids of scattered distances: runs that touch only at a corner, end at a row's last pixel
// above one starting at the next row's first, or join parts already joined elsewhere.
TEST(HoleDepth, DeepPartsMatchAFloodFromEachDeepPixel)
{
    struct Case
    {
        int w, h, holeShare, depth;
    };
    const Case cases[] = {{1, 40, 2, 3}, {37, 1, 2, 3}, {61, 47, 2, 5}, {64, 64, 3, 7}, {90, 33, 4, 8}};
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        std::vector<int> d(std::size_t(c.w) * c.h, 0);
        for (int& v : d)
            v = int(rng() % unsigned(c.holeShare)) ? int(rng() % 10) : 0;
        std::vector<std::uint8_t> truth(d.size(), 0);
        std::vector<std::size_t> stack;
        for (std::size_t s = 0; s < d.size(); ++s) {
            if (d[s] <= c.depth || truth[s])
                continue;
            truth[s] = 1;
            stack.push_back(s);
            while (!stack.empty()) {
                const int x = int(stack.back() % std::size_t(c.w)), y = int(stack.back() / std::size_t(c.w));
                stack.pop_back();
                for (int v = std::max(0, y - 1); v <= std::min(c.h - 1, y + 1); ++v)
                    for (int u = std::max(0, x - 1); u <= std::min(c.w - 1, x + 1); ++u) {
                        const std::size_t j = std::size_t(v) * c.w + u;
                        if (d[j] > 0 && !truth[j]) {
                            truth[j] = 1;
                            stack.push_back(j);
                        }
                    }
            }
        }
        EXPECT_EQ(deepParts(d, c.w, c.h, c.depth), truth) << c.w << " x " << c.h << ", depth " << c.depth;
    }
}
