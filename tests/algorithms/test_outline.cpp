/*
 * Checks the way from an 8 bit channel to simplified outlines. traceOutline() lists the straight
 * edges between pixels above and not above a threshold, chainOutlineSegments() joins them into
 * polylines and marks each segment it uses, and simplifyOutline() thins the resulting point list.
 * Segments lie on the lines between pixels, whereas polyline points lie on pixels. Small shapes
 * are compared with lists written out by hand, random masks with a brute force search for edges
 * and with rules that hold for closed loops.
 */
#include "algorithms/outline/OutlinePolylines.h"
#include "algorithms/outline/OutlineTrace.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace ds = Orvex::DataStorage;
using Orvex::IRect;
using Orvex::ISize;

namespace {

using Seg = std::tuple<int, int, int, int, int>;

// Tuples can be compared and printed by the test macros. The Visited bit is masked out because
// chaining sets it, so a list compares equal before and after.
std::vector<Seg> asTuples(const std::vector<ds::OutlineSegment>& s)
{
    std::vector<Seg> out;
    for (const auto& x : s)
        out.emplace_back(x.x0, x.y0, x.x1, x.y1, x.flags & ~ds::OutlineSegment::Visited);
    return out;
}

// Rectangles are half open: IRect(2, 1, 5, 4) covers columns 2 to 4 and rows 1 to 3. Holes are
// filled last, so they cut into the inside rectangles; the default value 200 lies above the
// threshold 127 used here.
ds::DataChannel channelWith(int w, int h, const std::vector<IRect>& inside, uint8_t value = 200,
                            const std::vector<IRect>& holes = {})
{
    ds::DataChannel c(ISize(w, h), ds::ChannelU8);
    for (const IRect& r : inside)
        c.fillRect(r, &value);
    for (const IRect& r : holes)
        c.fillRect(r, nullptr);
    return c;
}

} // namespace

TEST(TraceOutline, ExampleLists)
{
    // The same vector serves all the calls, and each comparison covers the whole of it, so a trace
    // has to replace what the previous one left.
    std::vector<ds::OutlineSegment> s;
    ds::traceOutline(channelWith(8, 6, {IRect(2, 1, 5, 4)}), IRect(0, 0, 8, 6), 127, s);
    // In the flags, 2 means horizontal and 1 means that the inside lies left of or above the line.
    // The top edge is therefore 2, the left 0, the right 1 and the bottom 3. Segments are ordered
    // by the row in which they end, verticals ahead of the horizontal one.
    EXPECT_EQ(asTuples(s), (std::vector<Seg>{{2, 1, 5, 1, 2}, {2, 1, 2, 4, 0}, {5, 1, 5, 4, 1}, {2, 4, 5, 4, 3}}));

    ds::traceOutline(channelWith(8, 8, {IRect(1, 1, 7, 7)}, 200, {IRect(3, 3, 5, 5)}), IRect(0, 0, 8, 8), 127, s);
    // Around the hole the sides are reversed: its top edge has the inside above it and gets 3, its
    // left edge gets 1. The outer verticals come after the hole because they end at row 7.
    EXPECT_EQ(asTuples(s), (std::vector<Seg>{{1, 1, 7, 1, 2},
                                             {3, 3, 5, 3, 3},
                                             {3, 3, 3, 5, 1},
                                             {5, 3, 5, 5, 0},
                                             {3, 5, 5, 5, 2},
                                             {1, 1, 1, 7, 0},
                                             {7, 1, 7, 7, 1},
                                             {1, 7, 7, 7, 3}}));

    // The rectangle starts in the middle of the square. No segment closes it at row 5, since the
    // pixels of row 4 are still looked at and are inside as well; the verticals are just cut off
    // there.
    ds::traceOutline(channelWith(10, 10, {IRect(2, 2, 8, 8)}), IRect(0, 5, 10, 10), 127, s);
    EXPECT_EQ(asTuples(s), (std::vector<Seg>{{2, 5, 2, 8, 0}, {8, 5, 8, 8, 1}, {2, 8, 8, 8, 3}}));

    ds::traceOutline(channelWith(5, 4, {IRect(0, 0, 5, 4)}), IRect(0, 0, 5, 4), 127, s);
    EXPECT_EQ(s.size(), 4u);  // inside everywhere: the channel's border

    ds::traceOutline(channelWith(5, 4, {IRect(0, 0, 5, 4)}), IRect(10, 10, 20, 20), 127, s);
    // A rectangle that misses the channel yields an empty list, although s still held four
    // segments before the call.
    EXPECT_TRUE(s.empty());
}

TEST(TraceOutline, ThresholdIsExclusive)
{
    ds::DataChannel c(ISize(4, 1), ds::ChannelU8);
    // 127 equals the threshold and stays outside, 128 is the first value inside, so the outline
    // surrounds columns 2 and 3.
    const uint8_t row[4] = {127, 0, 128, 255};
    ds::setData(c, c.rect(), row, 4);
    std::vector<ds::OutlineSegment> s;
    ds::traceOutline(c, c.rect(), 127, s);
    EXPECT_EQ(asTuples(s), (std::vector<Seg>{{2, 0, 4, 0, 2}, {2, 0, 2, 1, 0}, {4, 0, 4, 1, 1}, {2, 1, 4, 1, 3}}));
}

// Every unit edge inside the rectangle between an inside and an outside pixel is covered by
// exactly one segment, with the right inside side; segments are maximal and never overlap.
TEST(TraceOutline, CoversEveryBoundaryEdgeOnce)
{
    std::mt19937 rng(12);
    for (int round = 0; round < 30; ++round) {
        // Sides of 1 to 150 give up to three tiles per axis, mostly with a partial last one.
        const int w = 1 + int(rng() % 150), h = 1 + int(rng() % 150);
        ds::DataChannel c(ISize(w, h), ds::ChannelU8);
        std::vector<uint8_t> v(size_t(w * h));
        // Between a half and a fifth of the pixels are inside. The others take values from 0 to
        // 127, so the threshold itself occurs among them.
        const unsigned density = 2 + rng() % 4;
        for (auto& x : v)
            x = rng() % density == 0 ? 255 : uint8_t(rng() % 128);
        for (int k = 0; k < 2; ++k) {  // uniform inside tiles
            const int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h));
            for (int y = y0; y < std::min(h, y0 + 100); ++y)
                for (int x = x0; x < std::min(w, x0 + 100); ++x)
                    v[size_t(y * w + x)] = 200;
        }
        ds::setData(c, c.rect(), v.data(), unsigned(w));
        const int l = int(rng() % unsigned(w)), t = int(rng() % unsigned(h));
        // Odd rounds trace the whole channel. Even rounds take a rectangle that starts inside the
        // channel and may run past its right or bottom end; rc is the part the expected edges are
        // counted in.
        const IRect r = round % 2 ? IRect(0, 0, w, h) : IRect(l, t, l + 1 + int(rng() % unsigned(w)), t + 1 + int(rng() % unsigned(h)));
        const IRect rc = r.intersected(c.rect());
        // Everything beyond the channel counts as outside, so inside pixels on its border have an
        // edge there.
        auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && v[size_t(y * w + x)] > 127; };

        std::vector<ds::OutlineSegment> s;
        ds::traceOutline(c, r, 127, s);
        // unit edge -> flags: vertical (x, y) between (x-1, y) and (x, y); horizontal (x, y) between (x, y-1) and (x, y)
        std::map<std::tuple<int, int, int>, int> edges;
        for (const auto& g : s) {
            const bool horizontal = g.flags & ds::OutlineSegment::Horizontal;
            ASSERT_EQ(horizontal, g.y0 == g.y1);
            // Segments run towards larger coordinates and are at least one unit long.
            ASSERT_TRUE(horizontal ? g.x0 < g.x1 : g.y0 < g.y1);
            const int n = horizontal ? g.x1 - g.x0 : g.y1 - g.y0;
            for (int k = 0; k < n; ++k) {
                const auto key = horizontal ? std::make_tuple(1, g.x0 + k, g.y0) : std::make_tuple(0, g.x0, g.y0 + k);
                // emplace() reports false for a key that is already present, which exposes two
                // segments over the same unit edge.
                ASSERT_TRUE(edges.emplace(key, g.flags).second) << "edge covered twice, round " << round;
            }
        }
        size_t expectedEdges = 0;
        // The loops include rc.bottom and rc.right because n pixels have n + 1 lines around them.
        // The conditions below drop the vertical edge in the row past the end and the horizontal
        // edge in the column past it.
        for (int y = rc.top; y <= rc.bottom; ++y)
            for (int x = rc.left; x <= rc.right; ++x) {
                // vertical unit edge at line x, row y
                if (y < rc.bottom && inside(x - 1, y) != inside(x, y)) {
                    ++expectedEdges;
                    auto it = edges.find({0, x, y});
                    ASSERT_NE(it, edges.end()) << "missing vertical edge " << x << ", " << y << " round " << round;
                    // Bit 1 must be set exactly when the pixel with the smaller coordinate, here
                    // the left one, is the inside one.
                    EXPECT_EQ((it->second & 1) != 0, inside(x - 1, y));
                }
                if (x < rc.right && inside(x, y - 1) != inside(x, y)) {
                    ++expectedEdges;
                    auto it = edges.find({1, x, y});
                    ASSERT_NE(it, edges.end()) << "missing horizontal edge " << x << ", " << y << " round " << round;
                    EXPECT_EQ((it->second & 1) != 0, inside(x, y - 1));
                }
            }
        // All expected edges were found above, so equal counts mean that no extra edge was traced.
        EXPECT_EQ(edges.size(), expectedEdges) << "round " << round;
        // Maximal: no two segments of one line, direction and side continue each other.
        std::set<std::tuple<int, int, int, int>> ends;  // (horizontal, line, end coordinate, flags)
        for (const auto& g : s) {
            const bool horizontal = g.flags & 2;
            ends.insert({horizontal, horizontal ? g.y0 : g.x0, horizontal ? g.x1 : g.y1, g.flags});
        }
        for (const auto& g : s) {
            const bool horizontal = g.flags & 2;
            const int line = horizontal ? g.y0 : g.x0, start = horizontal ? g.x0 : g.y0;
            // A segment starting where another with the same line and flags ends would be one
            // piece cut in two, such as 0 to 3 followed by 3 to 5.
            if (ends.count({horizontal, line, start, g.flags})) {
                // Continuing is allowed only through a checkerboard corner.
                const int x = horizontal ? start : line, y = horizontal ? line : start;
                const bool a = inside(x - 1, y - 1), b = inside(x, y - 1), cc = inside(x - 1, y), d = inside(x, y);
                EXPECT_TRUE(a == d && b == cc && a != b) << "segment not maximal at " << x << ", " << y;
            }
        }
    }
}

TEST(OutlinePolylines, ChainsTheExamples)
{
    std::vector<ds::OutlineSegment> s;
    std::vector<ds::OutlinePoint> p;
    ds::traceOutline(channelWith(8, 6, {IRect(2, 1, 5, 4)}), IRect(0, 0, 8, 6), 127, s);
    ASSERT_EQ(ds::chainOutlineSegments(s, p), 1);
    // A polyline starts with a header: x is -777 and y the index just past its last point, here 6.
    // The grid corners (5, 1), (5, 4) and (2, 4) move to the inside pixels (4, 1), (4, 3) and (2,
    // 3). Each corner carries the flags of the segment leaving it, and the first point is repeated
    // at the end to close the loop.
    const std::vector<std::tuple<int, int, int>> want = {
        {-777, 6, int(0x80000000u)}, {2, 1, 2}, {4, 1, 1}, {4, 3, 3}, {2, 3, 0}, {2, 1, 0}};
    ASSERT_EQ(p.size(), want.size());
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_EQ(std::make_tuple(p[i].x, p[i].y, p[i].flags), want[i]) << i;
    // Chaining writes to its input, so s is traced anew before each further call.
    for (const auto& g : s)
        EXPECT_TRUE(g.flags & ds::OutlineSegment::Visited);

    ds::traceOutline(channelWith(8, 8, {IRect(1, 1, 7, 7)}, 200, {IRect(3, 3, 5, 5)}), IRect(0, 0, 8, 8), 127, s);
    ASSERT_EQ(ds::chainOutlineSegments(s, p), 2);
    // Collects the points between a header and the index stored in it, without the header itself.
    auto points = [&](size_t header) {
        std::vector<std::pair<int, int>> out;
        for (size_t i = header + 1; i < size_t(p[header].y); ++i)
            out.emplace_back(p[i].x, p[i].y);
        return out;
    };
    ASSERT_EQ(p[0].x, -777);
    // The end of the first polyline is also the position of the next header.
    const size_t second = size_t(p[0].y);
    EXPECT_EQ(points(0), (std::vector<std::pair<int, int>>{{1, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 1}}));
    // The hole covers pixels 3 and 4, so its corners land on the surrounding inside pixels 2 and
    // 5.
    EXPECT_EQ(points(second), (std::vector<std::pair<int, int>>{{2, 2}, {5, 2}, {5, 5}, {2, 5}, {2, 2}}));
    EXPECT_EQ(size_t(p[second].y), p.size());

    ds::traceOutline(channelWith(5, 5, {IRect(2, 3, 3, 4)}), IRect(0, 0, 5, 5), 127, s);
    ASSERT_EQ(ds::chainOutlineSegments(s, p), 1);
    // A single pixel still has four segments: a header, four corners and the closing point make 6,
    // with all five points on that pixel.
    ASSERT_EQ(p.size(), 6u);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(std::make_pair(p[i].x, p[i].y), std::make_pair(2, 3)) << i;

    s.clear();
    EXPECT_EQ(ds::chainOutlineSegments(s, p), 0);
    // An empty input must also empty the point list left by the previous call.
    EXPECT_TRUE(p.empty());
}

// Random masks: every segment is used once, and each polyline is a closed loop of axis-parallel
// steps with its corners on inside pixels.
TEST(OutlinePolylines, ChainsEverySegmentOnce)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        const int w = 2 + int(rng() % 90), h = 2 + int(rng() % 90);
        ds::DataChannel c(ISize(w, h), ds::ChannelU8);
        std::vector<uint8_t> v(size_t(w * h));
        for (auto& x : v)
            x = rng() % 3 == 0 ? 255 : 0;
        // Without checkerboard corners every corner moves onto an inside pixel (where four
        // pixels meet crosswise the walk may turn onto either line).
        for (bool changed = true; changed;) {
            changed = false;
            // Starts at 1 because each step looks at the 2 x 2 block that ends in (x, y).
            for (int y = 1; y < h; ++y)
                for (int x = 1; x < w; ++x) {
                    uint8_t& a = v[size_t((y - 1) * w + x - 1)];
                    uint8_t& b = v[size_t((y - 1) * w + x)];
                    uint8_t& cc = v[size_t(y * w + x - 1)];
                    uint8_t& d = v[size_t(y * w + x)];
                    // One of the two outside pixels is filled. That can create a new crossing in a
                    // block already passed, hence the repeated sweeps; as pixels only change from
                    // outside to inside, the loop ends.
                    if (a == d && b == cc && a != b) {
                        (a ? b : a) = 255;
                        changed = true;
                    }
                }
        }
        ds::setData(c, c.rect(), v.data(), unsigned(w));
        std::vector<ds::OutlineSegment> s;
        ds::traceOutline(c, c.rect(), 127, s);
        std::vector<ds::OutlinePoint> p;
        const int n = ds::chainOutlineSegments(s, p);
        int counted = 0;
        size_t points = 0;
        // Follows the headers from one to the next. The check that the end lies more than two past
        // the header guarantees at least two points and makes the walk advance.
        for (size_t h0 = 0; h0 < p.size(); h0 = size_t(p[h0].y)) {
            ASSERT_EQ(p[h0].x, -777);
            ASSERT_GT(size_t(p[h0].y), h0 + 2);
            ++counted;
            // A closed polyline has one point more than segments, and the header takes one entry:
            // an end of 6 for a header at 0 gives 4 segments.
            points += size_t(p[h0].y) - h0 - 2;  // segments of this polyline
            // The mask's outlines are closed loops.
            EXPECT_EQ(std::make_pair(p[h0 + 1].x, p[h0 + 1].y), std::make_pair(p[size_t(p[h0].y) - 1].x, p[size_t(p[h0].y) - 1].y));
            // Looks at pairs, so the last point is not tested on its own; it equals the first one,
            // which is.
            for (size_t i = h0 + 1; i + 1 < size_t(p[h0].y); ++i) {
                // Consecutive points move along one axis only, onto inside pixels.
                EXPECT_TRUE(p[i].x == p[i + 1].x || p[i].y == p[i + 1].y);
                EXPECT_GE(p[i].x, 0);
                EXPECT_GE(p[i].y, 0);
                EXPECT_GT(v[size_t(p[i].y * w + p[i].x)], 127) << "corner off the inside";
            }
        }
        EXPECT_EQ(counted, n);
        // Together with the count of polylines this shows that no segment was left out or used
        // twice.
        EXPECT_EQ(points, s.size()) << "every segment once";

        std::vector<ds::OutlinePoint> simple;
        const int m = ds::simplifyOutline(simple, p, 0);
        // Simplifying may drop points but keeps every polyline.
        EXPECT_EQ(m, n);
        EXPECT_LE(simple.size(), p.size());
    }
}

TEST(OutlinePolylines, SimplifyKeepsPointsOffTheChord)
{
    auto header = [](int end) { return ds::OutlinePoint{-777, end, int(0x80000000u)}; };
    // Inner points within one pixel of the chord: only the ends remain.
    std::vector<ds::OutlinePoint> in = {header(7), {0, 0, 2}, {3, 1, 2}, {6, 0, 2}, {9, 1, 2}, {12, 1, 2}, {20, 0, 2}};
    std::vector<ds::OutlinePoint> out;
    EXPECT_EQ(ds::simplifyOutline(out, in, 1), 1);
    ASSERT_EQ(out.size(), 3u);
    // The header is rewritten for the shorter list: one header and two points end at index 3. With
    // a tolerance of 1, the points at height 1 above the chord from (0, 0) to (20, 0) are dropped.
    EXPECT_EQ(out[0].y, 3);
    EXPECT_EQ(std::make_pair(out[1].x, out[1].y), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(out[2].x, out[2].y), std::make_pair(20, 0));

    // A corner far off the chord splits the range at its middle index.
    in = {header(6), {0, 0, 2}, {5, 0, 1}, {10, 0, 1}, {10, 10, 3}, {0, 10, 0}};
    EXPECT_EQ(ds::simplifyOutline(out, in, 0), 1);
    std::vector<std::pair<int, int>> pts;
    for (size_t i = 1; i < out.size(); ++i)
        pts.emplace_back(out[i].x, out[i].y);
    // simplifyRange(1, 5) fails; (1, 3): (5, 0) on the chord -> 1; (3, 5): (10, 10) off -> 3, 4.
    EXPECT_EQ(pts, (std::vector<std::pair<int, int>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));

    // A closed loop: inner points must lie within squared distance 1 of the start; (5, 5) does
    // not, so the loop splits at index 3 and both halves pass the chord test.
    in = {header(6), {4, 4, 2}, {5, 4, 1}, {5, 5, 3}, {4, 5, 0}, {4, 4, 0}};
    ds::simplifyOutline(out, in, 0);
    pts.clear();
    for (size_t i = 1; i < out.size(); ++i)
        pts.emplace_back(out[i].x, out[i].y);
    // Indices 1, 3 and 5 remain, the middle one being the point at which the loop was split.
    EXPECT_EQ(pts, (std::vector<std::pair<int, int>>{{4, 4}, {5, 5}, {4, 4}}));
    // Within distance 1 everywhere: only the two ends.
    in = {header(5), {4, 4, 2}, {5, 4, 1}, {4, 5, 0}, {4, 4, 0}};
    ds::simplifyOutline(out, in, 0);
    // (5, 4) and (4, 5) are at a squared distance of exactly 1 from the start, which still passes,
    // so the header and the two equal ends are left.
    EXPECT_EQ(out.size(), 3u);
}
