#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "test_front_colours.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;
using front_test::Colour;
using front_test::colourClasses;

namespace {

// One house of a street front that does not repeat: its own wall colour, eave, floor heights,
// window sizes and spacing, a cornice under the eave and a stone course at every floor line.
struct House
{
    int x0, x1;   // columns, right exclusive
    int wall;     // palette index of its wall
    int eave;     // top of its wall; the cornice lies just below
    int floors;   // upper floors above the shop front
    int winW, winH, perFloor;
};

// Palette indices.
enum : int { kSky, kWallA, kWallB, kWallC, kWallD, kWallE, kCourse, kFrame, kGlass, kCornice, kShadow, kPilaster };

const std::vector<Colour> kPalette = {
    {150, 180, 215}, {196, 178, 150}, {170, 96, 72}, {220, 206, 168}, {150, 160, 150}, {205, 160, 120},
    {120, 108, 96},  {240, 236, 228}, {40, 48, 60},  {232, 226, 210}, {80, 72, 64},   {178, 170, 160}};

constexpr int kW = 900, kH = 700, kShopTop = 560, kPilasterW = 12;
constexpr int kCorniceH = 14, kShadowH = 4, kCourseH = 4;

const House kHouses[] = {{0, 170, kWallA, 150, 3, 34, 62, 3},   {170, 380, kWallB, 90, 4, 44, 80, 3},
                         {380, 530, kWallC, 130, 3, 56, 90, 2}, {530, 730, kWallD, 70, 4, 30, 70, 4},
                         {730, 900, kWallE, 110, 3, 40, 76, 2}};

struct Rect
{
    int x0, y0, x1, y1;
    bool has(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

int wallTop(const House& h) { return h.eave + kCorniceH + kShadowH; }
int floorHeight(const House& h) { return (kShopTop - wallTop(h)) / h.floors; }

// The frame rectangles of one house's windows: equal gaps between them and to the pilasters.
std::vector<Rect> windowsOf(const House& h)
{
    std::vector<Rect> out;
    const int inner = h.x1 - h.x0 - kPilasterW, gap = (inner - h.perFloor * h.winW) / (h.perFloor + 1);
    const int fh = floorHeight(h);
    for (int f = 0; f < h.floors; ++f) {
        const int top = wallTop(h) + f * fh + (fh - h.winH) / 2;
        for (int i = 0; i < h.perFloor; ++i) {
            const int left = h.x0 + kPilasterW + gap + i * (h.winW + gap);
            out.push_back({left, top, left + h.winW, top + h.winH});
        }
    }
    return out;
}

// The rows of a house's horizontal courses: the cornice with its shadow, and a stone course at
// every floor line.
std::vector<Rect> coursesOf(const House& h)
{
    std::vector<Rect> out{{h.x0, h.eave, h.x1, h.eave + kCorniceH}, {h.x0, h.eave + kCorniceH, h.x1, wallTop(h)}};
    for (int f = 1; f <= h.floors; ++f) {
        const int y = wallTop(h) + f * floorHeight(h) - kCourseH;
        out.push_back({h.x0 + kPilasterW, y, h.x1, y + kCourseH});
    }
    return out;
}

int courseClass(std::size_t i) { return i == 0 ? kCornice : i == 1 ? kShadow : kCourse; }

const House& houseAt(int x)
{
    for (const House& h : kHouses)
        if (x < h.x1)
            return h;
    return kHouses[4];
}

int frontAt(int x, int y)
{
    const House& h = houseAt(x);
    if (y < h.eave)
        return kSky;
    const std::vector<Rect> courses = coursesOf(h);
    for (std::size_t i = 0; i < courses.size(); ++i)
        if (courses[i].has(x, y))
            return courseClass(i);
    if (x < h.x0 + kPilasterW)
        return kPilaster;
    if (y >= kShopTop) {
        const int u = x - h.x0 - kPilasterW, v = y - kShopTop;
        const bool glass = u >= 10 && u < h.x1 - h.x0 - kPilasterW - 10 && v >= 14 && v < 130;
        return glass ? kGlass : kFrame;
    }
    for (const Rect& r : windowsOf(h))
        if (r.has(x, y)) {
            const int u = x - r.x0, v = y - r.y0;
            const bool glass = u >= 5 && u < r.x1 - r.x0 - 5 && v >= 5 && v < r.y1 - r.y0 - 5 &&
                               std::abs(u - (r.x1 - r.x0) / 2) > 2;
            return glass ? kGlass : kFrame;
        }
    return h.wall;
}

bool isWall(int c) { return (c >= kWallA && c <= kWallE) || c == kPilaster; }

struct HoleCase
{
    const char* name;
    int cx, cy, rx, ry; // an ellipse
};

void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

struct Outcome
{
    int windows = 0, halved = 0;      // windows the hole reaches, and those neither whole nor wall
    int courseColumns = 0, bent = 0; // hole columns across a course, and those where it moved
    int steps = 0;                   // edges that end in the hole where a parallel one begins
    int sky = 0;                     // hole pixels that came out sky
};

bool deepInHole(const std::vector<std::uint8_t>& hole, int x, int y, int d)
{
    for (int v = y - d; v <= y + d; ++v)
        for (int u = x - d; u <= x + d; ++u)
            if (u < 0 || v < 0 || u >= kW || v >= kH || !hole[std::size_t(v) * kW + u])
                return false;
    return true;
}

int countWindows(const std::vector<int>& got, const std::vector<std::uint8_t>& hole, Outcome& o)
{
    for (const House& h : kHouses)
        for (const Rect& r : windowsOf(h)) {
            int inHole = 0, same = 0, wall = 0, n = 0;
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x) {
                    const std::size_t i = std::size_t(y) * kW + x;
                    inHole += hole[i];
                    same += got[i] == frontAt(x, y);
                    wall += isWall(got[i]);
                    ++n;
                }
            if (inHole == 0)
                continue;
            ++o.windows;
            o.halved += same < n * 95 / 100 && wall < n * 95 / 100;
        }
    return o.halved;
}

// A course is straight in a column when its middle rows hold its class and the rows two beyond
// its edges do not.
void countCourses(const std::vector<int>& got, const std::vector<std::uint8_t>& hole, Outcome& o)
{
    for (int x = 0; x < kW; ++x) {
        const House& h = houseAt(x);
        const std::vector<Rect> courses = coursesOf(h);
        for (std::size_t i = 0; i < courses.size(); ++i) {
            const Rect& r = courses[i];
            if (!r.has(x, r.y0) || !hole[std::size_t(r.y0) * kW + x] || !hole[std::size_t(r.y1 - 1) * kW + x])
                continue;
            const int c = courseClass(i);
            const auto at = [&](int y) { return got[std::size_t(y) * kW + x]; };
            bool bent = false;
            for (int y = r.y0 + 1; y < r.y1 - 1; ++y)
                bent = bent || at(y) != c;
            bent = bent || (i != 0 && at(r.y0 - 2) == c) || (i != 1 && at(r.y1 + 1) == c);
            ++o.courseColumns;
            o.bent += bent;
        }
    }
}

// A horizontal edge (a class change between rows y and y+1) that ends at x while a parallel edge
// 1-8 rows off begins at x+1, both running on at least 6 pixels: a step in a straight edge.
// Vertical edges alike, on the transposed map.
int stepsAlong(const std::vector<int>& got, const std::vector<std::uint8_t>& hole, bool transposed)
{
    const int W = transposed ? kH : kW, H = transposed ? kW : kH;
    const auto cls = [&](int u, int v) {
        return transposed ? got[std::size_t(u) * kW + v] : got[std::size_t(v) * kW + u];
    };
    const auto edge = [&](int u, int v) { return v >= 0 && v + 1 < H && u >= 0 && u < W && cls(u, v) != cls(u, v + 1); };
    const auto run = [&](int u, int v, int du) {
        for (int k = 0; k < 6; ++k)
            if (!edge(u + k * du, v))
                return false;
        return true;
    };
    int steps = 0;
    for (int v = 0; v < H; ++v)
        for (int u = 6; u + 7 < W; ++u) {
            if (!edge(u, v) || edge(u + 1, v) || !run(u, v, -1))
                continue;
            const int x = transposed ? v : u, y = transposed ? u : v;
            if (!deepInHole(hole, x, y, 4))
                continue;
            bool step = false;
            for (int d = 1; d <= 8 && !step; ++d)
                for (int s : {-d, d})
                    step = step || (run(u + 1, v + s, 1) && !edge(u, v + s));
            steps += step;
        }
    return steps;
}

Outcome judge(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& hole)
{
    const std::vector<int> got = colourClasses(rgb, kPalette);
    Outcome o;
    countWindows(got, hole, o);
    countCourses(got, hole, o);
    o.steps = stepsAlong(got, hole, false) + stepsAlong(got, hole, true);
    for (std::size_t i = 0; i < hole.size(); ++i)
        o.sky += hole[i] && got[i] == kSky;
    return o;
}

struct StreetFill
{
    retouch_test::SceneState s{kW, kH, 0x1cu, ChannelU8};
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3);
    std::vector<std::uint8_t> hole = std::vector<std::uint8_t>(std::size_t(kW) * kH, 0);
    std::vector<std::uint8_t> filled;

    StreetFill(const HoleCase& c, std::uint32_t seed)
    {
        const auto colourAt = [](int x, int y) { return kPalette[std::size_t(frontAt(x, y))]; };
        front_test::drawWithHole(kW, kH, colourAt, seed, c.cx, c.cy, c.rx, c.ry, rgb, hole);
        tSetData(s.plane, s.plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        s.setMarks([&](int x, int y) -> std::uint8_t { return hole[std::size_t(y) * kW + x] ? 4 : 0; });
    }
    bool run()
    {
        const bool ok = PentimoreCore(s.filter, 4, s.plane.rect(), nullptr);
        filled = s.rgb();
        return ok;
    }
};

class PentimoreCoreOnAStreet : public ::testing::TestWithParam<HoleCase>
{
};

// Every hole lies in the walls, at least 60 pixels below any eave: what reads as sky there was
// brought from above an eave (a border between two houses taken for a line across the hole, its
// tile reaching past the eave, left hundreds). Seam blends of glass and frame may read as sky in
// a few pixels. The other counts are printed for comparing fills.
TEST_P(PentimoreCoreOnAStreet, BringsNoSkyIntoTheWalls)
{
    const HoleCase& c = GetParam();
    StreetFill f(c, 5);
    ASSERT_TRUE(f.run());
    // The judge reads the drawn front as whole.
    const Outcome drawn = judge(f.rgb, f.hole);
    EXPECT_EQ(drawn.halved, 0);
    EXPECT_EQ(drawn.bent, 0);
    EXPECT_EQ(drawn.steps, 0);
    EXPECT_EQ(drawn.sky, 0);
    const Outcome o = judge(f.filled, f.hole);
    std::printf("%s windows %d halved %d courses %d bent %d steps %d sky %d\n", c.name, o.windows, o.halved,
                o.courseColumns, o.bent, o.steps, o.sky);
    const long long holePixels = std::count(f.hole.begin(), f.hole.end(), std::uint8_t(1));
    EXPECT_LT(o.sky, holePixels / 400);
}

INSTANTIATE_TEST_SUITE_P(Holes, PentimoreCoreOnAStreet,
                         ::testing::Values(HoleCase{"border_mid", 380, 330, 110, 120},
                                           HoleCase{"upper_left", 200, 260, 90, 80},
                                           HoleCase{"wide", 600, 350, 140, 100},
                                           HoleCase{"right", 760, 300, 80, 130},
                                           HoleCase{"centre", 460, 400, 120, 90}),
                         [](const ::testing::TestParamInfo<HoleCase>& i) { return std::string(i.param.name); });

} // namespace
