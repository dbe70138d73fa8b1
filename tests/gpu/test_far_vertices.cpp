// Segment clipping of far decoration vertices against a box (Liang-Barsky), checked against the
// ends the line equations give for segments crossing every edge and corner, degenerate ones,
// huge coordinates and NaN.
#include "gpu/decoration/FarVertices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Orvex;
using namespace Orvex::GPU;

TEST(FarVertices, SegmentsAreClippedToTheBoxAsTheirLinesCrossIt)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const DRectT box(0, 0, 100, 50);
    struct Case
    {
        const char* name;
        DPoint a, b;
        bool kept;
        DPoint ca, cb;
    };
    const Case cases[] = {
        {"crosses the left edge", {-50, 25}, {50, 25}, true, {0, 25}, {50, 25}},
        {"crosses the right edge", {50, 10}, {150, 10}, true, {50, 10}, {100, 10}},
        {"crosses the top edge", {20, -20}, {20, 30}, true, {20, 0}, {20, 30}},
        {"crosses the bottom edge", {80, 40}, {80, 90}, true, {80, 40}, {80, 50}},
        {"reversed, right edge", {150, 10}, {50, 10}, true, {100, 10}, {50, 10}},
        {"through two corners", {-10, -5}, {110, 55}, true, {0, 0}, {100, 50}},
        {"through the other two", {110, -5}, {-10, 55}, true, {100, 0}, {0, 50}},
        {"touches a corner only", {-10, 10}, {10, -10}, true, {0, 0}, {0, 0}},
        {"passes by a corner", {-10, 9}, {9, -10}, false, {}, {}},
        {"runs along an edge", {-10, 0}, {110, 0}, true, {0, 0}, {100, 0}},
        {"inside, unchanged", {10.25, 10.5}, {90.75, 40.125}, true, {10.25, 10.5}, {90.75, 40.125}},
        {"a point inside", {30, 30}, {30, 30}, true, {30, 30}, {30, 30}},
        {"a point outside", {130, 30}, {130, 30}, false, {}, {}},
        {"wholly above", {-20, -1}, {120, -1}, false, {}, {}},
        {"huge, horizontal", {-1e300, 25}, {1e300, 25}, true, {0, 25}, {100, 25}},
        {"huge, diagonal", {-1e15, -5e14}, {1e15, 5e14}, true, {0, 0}, {100, 50}},
        {"past the int range", {-3e9, 40}, {3e9, 40}, true, {0, 40}, {100, 40}},
        {"NaN end", {10, 10}, {nan, 10}, false, {}, {}},
        {"infinite end", {-inf, 25}, {50, 25}, false, {}, {}},
    };
    for (const Case& c : cases) {
        DPoint a = c.a, b = c.b;
        const bool kept = FarVertices::clipSegment(a, b, box);
        ASSERT_EQ(kept, c.kept) << c.name;
        if (!kept)
            continue;
        // Exact up to rounding: axis-aligned segments to 1e-9, others to a few ulps of their
        // largest coordinate (the ends given are all a double can say about the line).
        const bool axis = c.a.x == c.b.x || c.a.y == c.b.y;
        const double big = std::max({std::fabs(c.a.x), std::fabs(c.a.y), std::fabs(c.b.x), std::fabs(c.b.y)});
        const double tol = 1e-9 + (axis ? 0.0 : 4 * std::numeric_limits<double>::epsilon() * big);
        EXPECT_NEAR(a.x, c.ca.x, tol) << c.name;
        EXPECT_NEAR(a.y, c.ca.y, tol) << c.name;
        EXPECT_NEAR(b.x, c.cb.x, tol) << c.name;
        EXPECT_NEAR(b.y, c.cb.y, tol) << c.name;
    }
}

// A strip leaving the box and coming back is split into runs; the ends that stay are kept.
TEST(FarVertices, AStripLeavingTheBoxBreaksIntoRuns)
{
    const DRectT box(0, 0, 100, 50);
    const DPoint strip[] = {{10, 10}, {20, 10}, {1e12, 10}, {1e12, 40}, {30, 40}, {40, 40}};
    std::vector<float> xy;
    std::vector<int> runs;
    FarVertices::clipped(strip, 6, true, box, xy, runs);
    EXPECT_EQ(runs, (std::vector<int>{0, 3}));
    EXPECT_EQ(xy, (std::vector<float>{10, 10, 20, 10, 100, 10, 100, 40, 30, 40, 40, 40}));
    EXPECT_TRUE(FarVertices::allNear(strip, 2));
    EXPECT_FALSE(FarVertices::allNear(strip, 3));
}
