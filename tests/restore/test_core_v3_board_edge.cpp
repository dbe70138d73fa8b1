// Small Details on a straight edge between two boards of wood-like grain, under a long thin stroke
// laid along it (the edge inside the stroke all its length, or drifting across it). The fill must
// keep the edge on its drawn line: judged again from the top row down, the passes after the fill
// let the upper board creep down a pixel each pass, and the edge ended up 6-8 px below its line on
// average and 14 px at most (a stroke centred on it), where the fill alone had left it within a
// pixel or two.

#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RetouchValues.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document::Filters;

namespace {

constexpr int kW = 900;
constexpr int kH = 440;
constexpr int kStrokeWidth = 30;

struct EdgeCase
{
    const char* name;
    double slope;    // of the edge, y down per x
    double drift;    // of the stroke against the edge from end to end, in stroke widths
    bool darkAbove;  // the darker board above the edge
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Streaks of grain along the rows: white noise boxed over 13 x 3 twice, scaled to spread 1.
std::vector<double> grain(std::uint32_t seed)
{
    std::vector<double> a(std::size_t(kW) * kH), b(a.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            a[std::size_t(y) * kW + x] = double(hash(std::uint32_t(x), std::uint32_t(y), seed) & 0xffff) / 65535.0 - 0.5;
    auto box = [&](std::vector<double>& from, std::vector<double>& to, int rx, int ry) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double sum = 0.0;
                int n = 0;
                for (int v = std::max(y - ry, 0); v <= std::min(y + ry, kH - 1); ++v)
                    for (int u = std::max(x - rx, 0); u <= std::min(x + rx, kW - 1); ++u, ++n)
                        sum += from[std::size_t(v) * kW + u];
                to[std::size_t(y) * kW + x] = sum / n;
            }
    };
    box(a, b, 6, 1);
    box(b, a, 6, 1);
    double squares = 0.0;
    for (double v : a)
        squares += v * v;
    const double spread = std::sqrt(squares / double(a.size()));
    for (double& v : a)
        v /= spread;
    return a;
}

struct BoardScene
{
    EdgeCase c;
    double y0 = kH * 0.2;
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3);
    std::vector<std::uint8_t> hole = std::vector<std::uint8_t>(std::size_t(kW) * kH);
    double dark = 0.0, light = 0.0; // the boards' mean luma

    explicit BoardScene(const EdgeCase& e) : c(e)
    {
        if (c.slope < 0)
            y0 = kH * 0.8;
        const std::vector<double> ga = grain(1), gb = grain(2);
        const double darkTone[3] = {150, 140, 110}, lightTone[3] = {220, 215, 190};
        const double norm = std::sqrt(1.0 + c.slope * c.slope);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::size_t i = std::size_t(y) * kW + x;
                const double below = (y - edgeAt(x)) / norm;         // signed distance to the edge
                const double t = std::clamp(below / 6.0 + 0.5, 0.0, 1.0); // a 3 px ramp
                const double upper = c.darkAbove ? 1.0 - t : t;       // share of the dark board
                for (int k = 0; k < 3; ++k) {
                    const double v = upper * (darkTone[k] + 12.0 * ga[i]) + (1.0 - upper) * (lightTone[k] + 9.0 * gb[i]);
                    rgb[i * 3 + std::size_t(k)] = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
                }
            }
        dark = luma(darkTone);
        light = luma(lightTone);
        markStroke();
    }

    double edgeAt(double x) const { return y0 + c.slope * x; }
    static double luma(const double (&v)[3]) { return (v[0] + v[1] + v[2]) / 3.0; }

    // A round-capped stroke from 7 % to 93 % of the width, its centre drift * width off the edge
    // at either end, one side at the start and the other at the end.
    void markStroke()
    {
        const double ax = kW * 0.07, bx = kW * 0.93;
        const double ay = edgeAt(ax) - c.drift * kStrokeWidth, by = edgeAt(bx) + c.drift * kStrokeWidth;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy, r = kStrokeWidth / 2.0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double s = std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0);
                const double ex = ax + s * dx - x, ey = ay + s * dy - y;
                hole[std::size_t(y) * kW + x] = ex * ex + ey * ey <= r * r;
            }
    }
    bool inHole(int x, int y) const { return y >= 0 && y < kH && hole[std::size_t(y) * kW + x] != 0; }
};

// Where the edge lies in each column whose drawn edge runs inside the hole (its line and 6 px
// either side marked): the crossing of the boards' middle tone nearest to the drawn line, in the
// luma averaged over 5 columns.
struct EdgeReading
{
    int columns = 0;
    double largest = 0.0; // departure from the drawn line, px
    double mean = 0.0;    // of the departures' sizes
    double signedMean = 0.0;
};

EdgeReading readEdge(const BoardScene& s, const std::vector<std::uint8_t>& rgb)
{
    auto luma = [&](int x, int y) {
        double sum = 0.0;
        for (int u = x - 2; u <= x + 2; ++u)
            for (int k = 0; k < 3; ++k)
                sum += rgb[(std::size_t(y) * kW + u) * 3 + std::size_t(k)];
        return sum / 15.0;
    };
    const double middle = (s.dark + s.light) / 2.0;
    EdgeReading r;
    double sum = 0.0, signedSum = 0.0;
    for (int x = 2; x < kW - 2; ++x) {
        const double line = s.edgeAt(x);
        const int yl = int(std::lround(line));
        bool inside = yl - 6 >= 0 && yl + 7 < kH;
        for (int y = yl - 6; y <= yl + 6 && inside; ++y)
            inside = s.inHole(x, y);
        if (!inside)
            continue;
        double found = -1.0, nearest = 1e9;
        for (int y = std::max(yl - 25, 0); y < std::min(yl + 25, kH - 1); ++y) {
            const double a = luma(x, y) - middle, b = luma(x, y + 1) - middle;
            if ((a < 0) == (b < 0))
                continue;
            const double at = y + a / (a - b);
            if (std::abs(at - line) < nearest) {
                nearest = std::abs(at - line);
                found = at;
            }
        }
        const double d = found < 0 ? 25.0 : found - line;
        ++r.columns;
        sum += std::abs(d);
        signedSum += d;
        r.largest = std::max(r.largest, std::abs(d));
    }
    if (r.columns > 0) {
        r.mean = sum / r.columns;
        r.signedMean = signedSum / r.columns;
    }
    return r;
}

struct BoardPlane : retouch_test::SceneState
{
    BoardScene scene;
    explicit BoardPlane(const EdgeCase& c) : SceneState(kW, kH, 0x1cu, DataStorage::ChannelU8), scene(c)
    {
        std::vector<std::uint8_t> painted = scene.rgb;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (scene.inHole(x, y))
                    for (int k = 0; k < 3; ++k)
                        painted[(std::size_t(y) * kW + x) * 3 + std::size_t(k)] = k == 1 ? 0 : 255;
        DataStorage::tSetData(plane, plane.rect(), painted.data(), 0, DataStorage::rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([this](int x, int y) -> std::uint8_t { return scene.inHole(x, y) ? kStrokeLocalRun : 0; });
    }
};

class SmallDetailsAlongABoardEdge : public ::testing::TestWithParam<EdgeCase>
{
};

// Where the fronts from either rim meet, the edge may stray off its line as far as the stroke
// drifts across it (the fill lays it where they meet); it must not lean to one board. The upper
// board crept 6-8 px down on average in every case, whichever board lay above.
TEST_P(SmallDetailsAlongABoardEdge, KeepsTheEdgeOnItsLine)
{
    const EdgeCase& c = GetParam();
    BoardPlane s(c);
    const EdgeReading truth = readEdge(s.scene, s.scene.rgb);
    ASSERT_GT(truth.columns, 500);
    ASSERT_LT(truth.largest, 4.0) << "the measure misreads the drawn edge";

    DataStorage::ProgressData progress;
    ASSERT_TRUE(PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress));
    const EdgeReading fill = readEdge(s.scene, s.rgb());
    std::printf("%s: off the line %.2f px on average (%+.2f signed), %.1f px at most; drawn %.2f, %.1f\n", c.name,
                fill.mean, fill.signedMean, fill.largest, truth.mean, truth.largest);
    EXPECT_LT(std::abs(fill.signedMean), 4.0) << "the edge leans " << fill.signedMean << " px to one board on average";
    if (c.drift == 0.0) {
        EXPECT_LT(fill.mean, 4.0) << "the edge lies " << fill.mean << " px off its line on average";
        EXPECT_LT(fill.largest, 10.0) << "the edge strays " << fill.largest << " px off its line";
    }
}

INSTANTIATE_TEST_SUITE_P(Strokes, SmallDetailsAlongABoardEdge,
                         ::testing::Values(EdgeCase{"CentredLightAbove", 0.3, 0.0, false},
                                           EdgeCase{"CentredRising", -0.3, 0.0, true},
                                           EdgeCase{"DriftingDown", 0.3, 0.35, true},
                                           EdgeCase{"DriftingUp", 0.3, -0.35, true}),
                         [](const ::testing::TestParamInfo<EdgeCase>& i) { return std::string(i.param.name); });

} // namespace
