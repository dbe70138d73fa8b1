// An image whose outermost column or row is a line of its own (a light border) and a defect
// right inside it: the border keeps its pixels, the fill takes the ground beside the defect, not
// the border's tone; an edge that is no such line stays ground.

#include "restore/engines/line/detail/LineBorder.h"
#include "restore/engines/line/detail/LineSearch.h"
#include "restore/engines/line/PentimoreLine.h"
#include "restore/shared/RetouchToolOptions.h"
#include "test_line_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace retouch_test;
using Orvex::Document::Filters::PentimoreLine;
using Orvex::Document::Filters::RetouchToolOptions;

namespace {

struct BorderPixelsCase
{
    const char* name;
    int w, h;
    std::vector<std::uint8_t> known; // row-major, 1 known
    unsigned sides;
    std::vector<std::uint8_t> want;
};

TEST(LineBorder, BorderPixelsAreTheKnownPixelsOfTheOutermostLinesOfTheSides)
{
    const std::vector<BorderPixelsCase> cases = {
        {"left", 3, 2, {1, 1, 1, 0, 1, 1}, kLineEdgeLeft, {1, 0, 0, 0, 0, 0}},
        {"right", 3, 2, {1, 1, 1, 1, 0, 1}, kLineEdgeRight, {0, 0, 1, 0, 0, 1}},
        {"top", 2, 3, {1, 0, 1, 1, 1, 1}, kLineEdgeTop, {1, 0, 0, 0, 0, 0}},
        {"bottom", 2, 3, {1, 1, 1, 1, 1, 1}, kLineEdgeBottom, {0, 0, 0, 0, 1, 1}},
        {"no side", 2, 2, {1, 1, 1, 1}, 0, {0, 0, 0, 0}},
        {"all sides of 3 x 3", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, kAllLineEdges, {1, 1, 1, 1, 0, 1, 1, 1, 1}},
    };
    for (const BorderPixelsCase& c : cases)
        EXPECT_EQ(lineBorderPixels(c.w, c.h, c.known.data(), c.sides), c.want) << c.name;
}

// Lines of 20 pixels, grey levels: the edge, the inner and the next line and which are known.
struct BorderLineCase
{
    const char* name;
    int edge, inner, next;
    int knownPlaces;
    bool want;
};

TEST(LineBorder, AnEdgeIsABorderLineWhenItsStepStandsClearOfTheImagesOwn)
{
    const int n = 20;
    const std::vector<BorderLineCase> cases = {
        {"light border over flat ground", 200, 90, 90, n, true},
        {"dark border over flat ground", 10, 90, 90, n, true},
        {"no border", 92, 90, 90, n, false},
        {"a slope carried on to the edge", 60, 80, 100, n, false},
        {"a step of the image's own size", 140, 90, 140, n, false},
        {"too few known places to tell", 200, 90, 90, 15, false},
        {"just enough known places", 200, 90, 90, 16, true},
    };
    for (const BorderLineCase& c : cases) {
        std::vector<std::uint8_t> lines(std::size_t(3 * n * 3)), known(std::size_t(3 * n), 0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                lines[std::size_t(i * 3 + k)] = std::uint8_t(c.edge);
                lines[std::size_t((n + i) * 3 + k)] = std::uint8_t(c.inner);
                lines[std::size_t((2 * n + i) * 3 + k)] = std::uint8_t(c.next);
            }
        for (int i = 0; i < c.knownPlaces; ++i)
            for (int j = 0; j < 3; ++j)
                known[std::size_t(j * n + i)] = 1;
        EXPECT_EQ(lineIsBorderLine(n, lines.data(), lines.data() + 3 * n, lines.data() + 6 * n, known.data()), c.want)
            << c.name;
    }
}

// The scene in its own frame: u across the defect (0 the border), v along it; `place` puts
// (u, v) on the plane.
struct EdgeCase
{
    const char* name;
    int w, h;
    IPoint (*place)(int u, int v, int w, int h);
};

constexpr int kAcross = 40, kAlong = 60;
constexpr int kDefectFrom = 1, kDefectTo = 4, kAlongFrom = 15, kAlongTo = 44;

// The ground: a gentle slope along the defect; the border column a light line over it.
double ground(int, int v, int k) { return 0.30 + 0.002 * v + 0.03 * k; }
double painted(int u, int v, int k)
{
    if (u == 0)
        return 0.85;
    if (u >= kDefectFrom && u <= kDefectTo && v >= kAlongFrom && v <= kAlongTo)
        return k == 0 ? 1.0 : 0.0;
    return ground(u, v, k);
}

struct Frame
{
    int u, v;
};

TEST(PentimoreLine, DefectBesideABorderLineTakesTheGroundAndKeepsTheBorder)
{
    const std::vector<EdgeCase> cases = {
        {"left", kAcross, kAlong, [](int u, int v, int, int) { return IPoint(u, v); }},
        {"right", kAcross, kAlong, [](int u, int v, int w, int) { return IPoint(w - 1 - u, v); }},
        {"top", kAlong, kAcross, [](int u, int v, int, int) { return IPoint(v, u); }},
        {"bottom", kAlong, kAcross, [](int u, int v, int, int h) { return IPoint(v, h - 1 - u); }},
    };
    RetouchToolOptions options;
    options.gradient = true;
    for (const EdgeCase& c : cases) {
        // Plane position to frame: invert place over the plane once.
        std::vector<Frame> frame(std::size_t(c.w) * c.h);
        for (int u = 0; u < kAcross; ++u)
            for (int v = 0; v < kAlong; ++v) {
                const IPoint p = c.place(u, v, c.w, c.h);
                frame[std::size_t(p.y) * c.w + p.x] = Frame{u, v};
            }
        auto at = [&](int x, int y) { return frame[std::size_t(y) * c.w + x]; };
        Scene s(
            c.w, c.h, kRgb, ChannelU8, [&](int x, int y, int k) { return painted(at(x, y).u, at(x, y).v, k); },
            [&](int x, int y) -> std::uint8_t {
                const Frame f = at(x, y);
                return f.u >= kDefectFrom && f.u <= kDefectTo && f.v >= kAlongFrom && f.v <= kAlongTo;
            });
        // Lines across the defect every 5 pixels along it, as the tool is used: from inside the
        // image out past its edge, and from the border line inwards.
        for (int v = kAlongFrom; v <= kAlongTo; v += 5) {
            const bool outwards = (v / 5) % 2 == 0;
            const IPoint inner = c.place(12, v, c.w, c.h);
            const IPoint outer = c.place(0, v, c.w, c.h);
            // Past the edge: one more step of the outer point away from the inner one.
            const IPoint beyond(outer.x + (outer.x - inner.x) / 2, outer.y + (outer.y - inner.y) / 2);
            const std::vector<IPoint> stroke = outwards ? std::vector<IPoint>{inner, beyond}
                                                        : std::vector<IPoint>{outer, inner};
            EXPECT_TRUE(PentimoreLine(s.filter, stroke, options)) << c.name << " line at " << v;
        }
        const std::vector<std::uint8_t> rgb = s.rgb(), strokes = s.strokeValues(), now = s.pixels();
        int rebuilt = 0, worst = 0;
        std::string where;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const std::size_t i = s.index(x, y);
                const Frame f = at(x, y);
                if (f.u == 0) {
                    EXPECT_TRUE(s.pixelUnchanged(now, i)) << c.name << ": border line changed at " << x << "," << y;
                    continue;
                }
                if (s.originalStrokes[i] != 1 || strokes[i] != 0)
                    continue;
                ++rebuilt;
                for (int k = 0; k < 3; ++k) {
                    const int want = int(std::lround(ground(f.u, f.v, k) * 255.0));
                    const int off = std::abs(int(rgb[i * 3 + k]) - want);
                    if (off > worst) {
                        worst = off;
                        where = std::to_string(f.u) + "," + std::to_string(f.v);
                    }
                }
            }
        const int defect = (kDefectTo - kDefectFrom + 1) * (kAlongTo - kAlongFrom + 1);
        EXPECT_EQ(rebuilt, defect) << c.name;
        // The ground is flat across the defect; the border line's tone lies 140 levels above it.
        EXPECT_LE(worst, 12) << c.name << ": worst at (across, along) " << where;
    }
}

} // namespace
