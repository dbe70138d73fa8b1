// The structure line found at a reduced hole's rim and filled across it first: a painted dark
// band or groove across a disc-shaped hole is found (its angle and offset are the painted ones),
// also among the fine parallel lines of a grain; the grain alone, or a flat ground, holds no line.

#include "restore/engines/core/detail/RimLine.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr std::uint8_t kHole = 4, kBlind = 1;
constexpr int kW = 400, kH = 320, kRadius = 60;
constexpr double kPi = 3.14159265358979323846;

struct Line
{
    double normalDeg; // normal angle
    double offset;    // x cos + y sin of the centre line
    double distance(int x, int y) const
    {
        const double a = normalDeg * kPi / 180.0;
        return x * std::cos(a) + y * std::sin(a) - offset;
    }
};

struct Picture
{
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3);
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(std::size_t(kW) * kH, 0);
};

// A border between a light and a dark ground (across: the signed distance from it, positive on
// the dark side) with grain of deviation sigma, the hole a disc of kRadius about the centre;
// tone(x, y, v, grain) gives a cell's tone v in its place, grain() drawing the next grain.
using Noise = std::function<double()>;
template <class Across, class Tone>
Picture borderPicture(const Across& across, double light, double dark, double sigma, unsigned seed, const Tone& tone)
{
    Picture p;
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0.0, sigma);
    const Noise grain = [&] { return normal(rng); };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double v = tone(x, y, std::clamp(0.5 - across(x, y), 0.0, 1.0) * (light - dark) + dark + grain(), grain);
            for (int k = 0; k < 3; ++k)
                p.image[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(std::clamp(v, 0.0, 255.0));
            if (std::hypot(x - kW / 2.0, y - kH / 2.0) <= kRadius)
                p.marks[std::size_t(y) * kW + x] = kHole;
        }
    return p;
}

// Of the hole cells from `from` to `to` cells off a border's painted course (across: the signed
// distance, positive on the dark side), how many there are and how many the fill left a hole or
// put on the wrong side of the middle tone.
struct SideCount
{
    int near = 0, wrong = 0;
};

template <class Across>
SideCount sidesNearCourse(const Picture& p, const std::vector<std::uint8_t>& hole, const Across& across, double from,
                          double to, double middle)
{
    SideCount n;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t(y) * kW + x;
            const double d = across(x, y);
            if (hole[i] != kHole || std::fabs(d) < from || std::fabs(d) > to)
                continue;
            ++n.near;
            const bool dark = p.image[i * 3] < middle;
            n.wrong += p.marks[i] == kHole || dark != (d > 0);
        }
    return n;
}

// Grain: lines every few cells along `grain`, each with its own darkness (so the grain keeps some
// coarse contrast, as wood's does), a little wavy, with noise.
double grainAt(const Line& grain, unsigned seed, int x, int y)
{
    static std::vector<double> depth;
    static unsigned madeFor = ~0u;
    if (madeFor != seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 45.0);
        depth.resize(4096);
        for (double& d : depth)
            d = u(rng);
        madeFor = seed;
    }
    constexpr double kPeriod = 5.0;
    const double d = grain.distance(x, y) + 1.5 * std::sin(0.05 * (x + y)) + 2048 * kPeriod;
    const int k = int(d / kPeriod) % 4096;
    const double phase = d / kPeriod - std::floor(d / kPeriod);
    return -depth[std::size_t(k)] * std::max(0.0, std::sin(phase * kPi));
}

// A light ground (grain where asked), where asked a dark band of half width `half` with soft
// sides; a disc hole in the middle.
Picture paint(const Line* band, double half, const Line* grain, unsigned seed)
{
    Picture p;
    std::mt19937 rng(seed + 1);
    std::normal_distribution<double> noise(0.0, grain ? 6.0 : 0.0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            double v = 200.0;
            if (grain)
                v += grainAt(*grain, seed, x, y) + noise(rng);
            if (band) {
                const double d = std::fabs(band->distance(x, y));
                v -= 150.0 * std::clamp(half + 1.5 - d, 0.0, 3.0) / 3.0;
            }
            const std::uint8_t c = std::uint8_t(std::clamp(v, 0.0, 255.0));
            for (int k = 0; k < 3; ++k)
                p.image[(std::size_t(y) * kW + x) * 3 + k] = c;
            if (std::hypot(x - kW / 2.0, y - kH / 2.0) <= kRadius)
                p.marks[std::size_t(y) * kW + x] = kHole;
        }
    return p;
}

// The line found against the painted one: its normal angle is taken modulo pi, the offset then
// changes sign; the line found is one of the band's edges as the smoothing across spreads them.
void expectOn(const RimLine& found, const Line& band, double slack)
{
    double deg = found.angle * 180.0 / kPi, off = found.offset;
    if (std::fabs(deg - band.normalDeg) > 90.0) {
        deg += deg < band.normalDeg ? 180.0 : -180.0;
        off = -off;
    }
    EXPECT_NEAR(deg, band.normalDeg, 2.0);
    EXPECT_NEAR(off, band.offset, slack);
}

void expectFoundOn(const Picture& p, const Line& band, double slack)
{
    const RimLine line = findRimLine(kW, kH, p.image, p.marks, kHole, kBlind);
    EXPECT_TRUE(line.found) << line.score << " " << line.runnerUp;
    if (line.found)
        expectOn(line, band, slack);
}

// Each filled cell's source lies on its own cross offset of the line.
void expectCopiedAlongTheLine(const RimLineFill& fill)
{
    const double a = fill.angle;
    for (const auto& [target, source] : fill.copies) {
        const int dx = source % kW - target % kW, dy = source / kW - target / kW;
        EXPECT_LE(std::fabs(dx * std::cos(a) + dy * std::sin(a)), 1.0) << target << " from " << source;
    }
}

struct Case
{
    const char* name;
    Line band;
    double half;
    bool grain;
    double grainTurnDeg; // the grain's angle off the band's
};

} // namespace

TEST(RimLine, FindsTheBandAcrossTheHoleAndFillsAlongIt)
{
    const Case cases[] = {
        {"slanted", {113.0, 30.0}, 3, false, 0},
        {"steep", {160.0, -120.0}, 3, false, 0},
        {"level", {90.0, 165.0}, 3, false, 0},
        {"groove_in_grain", {115.0, 60.0}, 5, true, 3.0},
        {"groove_along_grain", {70.0, 220.0}, 5, true, 0.0},
        {"groove_across_grain", {100.0, 130.0}, 5, true, 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Line grain{c.band.normalDeg + c.grainTurnDeg, 0.0};
        Picture p = paint(&c.band, c.half, c.grain ? &grain : nullptr, 7);
        expectFoundOn(p, c.band, c.half + 8.0);
        const std::vector<std::uint8_t> painted = p.image;
        const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
        ASSERT_TRUE(fill.found);
        ASSERT_FALSE(fill.copies.empty());
        // Each filled cell is a copy of a known cell moved along the line (its texture with it):
        // its source lies on the same cross offset, and but where the two ends' copies meet and
        // fade into each other it has the source's colour.
        expectCopiedAlongTheLine(fill);
        int same = 0;
        for (const auto& [target, source] : fill.copies) {
            EXPECT_EQ(p.marks[std::size_t(source)], 0);
            same += p.image[std::size_t(target) * 3] == painted[std::size_t(source) * 3];
        }
        EXPECT_GE(same, 0.8 * double(fill.copies.size()));
        // Filled cells: on the band's centre line dark, well off it light; all known.
        int onBand = 0, offBand = 0;
        for (const auto& cp : fill.copies) {
            const int x = cp.first % kW, y = cp.first / kW;
            const double d = std::fabs(c.band.distance(x, y));
            const int v = p.image[std::size_t(cp.first) * 3];
            EXPECT_EQ(p.marks[std::size_t(cp.first)], 0);
            if (d <= 1.0) {
                ++onBand;
                EXPECT_LT(v, 110) << x << "," << y;
            } else if (d >= c.half + 12.0 && !c.grain) {
                ++offBand;
                EXPECT_GT(v, 160) << x << "," << y;
            }
        }
        EXPECT_GT(onBand, 50);
        if (!c.grain) {
            EXPECT_GT(offBand, 50);
        }
    }
}

// The two ends of a line differ (here the band is darker beyond one end): the strip's full
// resolution fades towards the farther end's copy, not at all by the rim, by half at the middle,
// each from a known cell on the same cross offset whose colour is that end's.
TEST(RimLine, TheStripFadesTowardsTheFartherEndHalfWayAtTheMiddle)
{
    const Line band{113.0, 30.0};
    Picture p = paint(&band, 3, nullptr, 7);
    const double a = band.normalDeg * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = kW / 2.0, cy = kH / 2.0, tc = -cx * s + cy * c; // the hole's centre along the line
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (-x * s + y * c > tc && std::fabs(band.distance(x, y)) < 4.5)
                for (int k = 0; k < 3; ++k)
                    p.image[(std::size_t(y) * kW + x) * 3 + k] /= 2;
    const std::vector<std::uint8_t> painted = p.image;
    const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
    ASSERT_TRUE(fill.found);
    ASSERT_FALSE(fill.fades.empty());
    double most = 0;
    int atRim = 0;
    for (const auto& f : fill.fades) {
        const int x = f.target % kW, y = f.target / kW, ox = f.other % kW, oy = f.other / kW;
        SCOPED_TRACE(testing::Message() << x << "," << y << " from " << ox << "," << oy);
        EXPECT_LE(std::fabs((ox - x) * std::cos(fill.angle) + (oy - y) * std::sin(fill.angle)), 1.0);
        EXPECT_EQ(p.marks[std::size_t(f.other)], 0);
        EXPECT_GT(f.weight, 0.f);
        EXPECT_LE(f.weight, 0.5f);
        // On the band, the other source lies beyond the end the cell is farther from.
        const double t = -x * s + y * c, to = -ox * s + oy * c;
        if (std::fabs(band.distance(x, y)) <= 1.0 && std::fabs(t - tc) > 4) {
            EXPECT_EQ(t > tc, to < tc);
            EXPECT_EQ(painted[std::size_t(f.other) * 3] < 40, to > tc);
        }
        // Within four cells of the rim along the line, nearly none.
        const double r = std::hypot(x - cx, y - cy);
        if (r > kRadius - 4 && std::fabs(band.distance(x, y)) <= 10.0) {
            ++atRim;
            EXPECT_LT(f.weight, 0.1f);
        }
        // The band's middle across the hole: the hole's centre moved onto it.
        const double dc = band.distance(int(cx), int(cy));
        if (std::hypot(x - (cx - dc * c), y - (cy - dc * s)) <= 3)
            most = std::max(most, double(f.weight));
    }
    EXPECT_GT(atRim, 10);
    EXPECT_GT(most, 0.45);
}

// A row of windows along the band: light mullions across it every `period` cells (a fraction
// of a cell each step when the period is not whole). The strip's tiles were the known stretch
// beyond each end whatever its length, so the copies fell out of step with the windows at the
// rim and the two ends' out of step with each other, the fade laying one row of windows over
// another as a ghost. Every copy inside the band, and the other end's cell each fade takes in,
// must hold the painted pattern at its target.
TEST(RimLine, ARowOfWindowsIsCopiedInStepWithItself)
{
    struct Windows
    {
        const char* name;
        double period, mullion;
    };
    const Line band{90.0, 160.0};
    constexpr double kHalf = 10.0;
    for (const Windows& c : {Windows{"every_14_cells", 14.0, 4.0}, Windows{"every_23_cells", 23.0, 6.0},
                             Windows{"every_13_and_a_half", 13.5, 4.0}}) {
        SCOPED_TRACE(c.name);
        Picture p = paint(nullptr, 0, nullptr, 7);
        const auto painted = [&](int x, int y) {
            if (std::fabs(band.distance(x, y)) > kHalf)
                return 200;
            return std::fmod(x + 0.5, c.period) < c.mullion ? 220 : 50;
        };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int k = 0; k < 3; ++k)
                    p.image[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(painted(x, y));
        const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
        ASSERT_TRUE(fill.found);
        EXPECT_NEAR(fill.angle * 180.0 / kPi, 90.0, 1.0);
        int onBand = 0, inStep = 0;
        for (const auto& [target, source] : fill.copies) {
            const int x = target % kW, y = target / kW;
            if (std::fabs(band.distance(x, y)) > kHalf - 3)
                continue;
            ++onBand;
            inStep += std::abs(int(p.image[std::size_t(target) * 3]) - painted(x, y)) <= 20;
        }
        ASSERT_GT(onBand, 500);
        EXPECT_GE(inStep, 0.97 * onBand) << "copies out of step with the windows";
        int faded = 0, otherInStep = 0;
        for (const auto& f : fill.fades) {
            const int x = f.target % kW, y = f.target / kW;
            if (std::fabs(band.distance(x, y)) > kHalf - 3)
                continue;
            ++faded;
            otherInStep += std::abs(int(p.image[std::size_t(f.other) * 3]) - painted(x, y)) <= 20;
        }
        ASSERT_GT(faded, 500);
        EXPECT_GE(otherInStep, 0.97 * faded) << "the other end's windows fade in out of step";
    }
}

// The ground beside the strip holds either end's ground once filled: each of its hole cells is
// given the copy of both ends from known cells on its own cross offset, end 0's at the lesser
// position along the line (here light ground) and end 1's at the greater (darker ground), faded by
// half at most, most in the middle between the rims, little by them and by the strip's edges.
TEST(RimLine, TheGroundBesideTheStripFadesBetweenBothEndsCopies)
{
    const Line band{113.0, 30.0};
    Picture p = paint(&band, 3, nullptr, 7);
    const double a = band.normalDeg * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = kW / 2.0, cy = kH / 2.0, tc = -cx * s + cy * c;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (-x * s + y * c > tc)
                for (int k = 0; k < 3; ++k) {
                    std::uint8_t& v = p.image[(std::size_t(y) * kW + x) * 3 + k];
                    v = std::uint8_t(v * 0.85);
                }
    const std::vector<std::uint8_t> painted = p.image, marks = p.marks;
    const RimLine line = findRimLine(kW, kH, p.image, p.marks, kHole, kBlind);
    const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
    ASSERT_TRUE(line.found);
    ASSERT_TRUE(fill.found);
    ASSERT_FALSE(fill.groundFades.empty());
    const double lc = std::cos(fill.angle), ls = std::sin(fill.angle);
    const auto across = [&](int j) { return (j % kW) * lc + (j / kW) * ls - fill.offset; };
    const auto along = [&](int j) { return -(j % kW) * ls + (j / kW) * lc; };
    double most = 0;
    int atRim = 0, beside = 0;
    for (const auto& f : fill.groundFades) {
        const int x = f.target % kW, y = f.target / kW;
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(marks[std::size_t(f.target)], kHole);
        EXPECT_EQ(p.marks[std::size_t(f.target)], kHole) << "the ground is left to the fill";
        const double d = across(f.target);
        EXPECT_TRUE(d < line.lo - 0.5 || d > line.hi + 0.5) << "off the strip";
        // The strip's own fade falls to nothing at its edges: the ground's rises from there over
        // 12 cells (a cell's row is its rounded distance), or they would meet in a line.
        const double off = d < line.lo ? line.lo - d : d - line.hi;
        EXPECT_LE(f.weight, 0.5 * (off + 0.5) / 12 + 1e-6) << "off the strip by " << off;
        EXPECT_LT(off, 60.5);
        if (off < 3)
            ++beside;
        for (int e = 0; e < 2; ++e) {
            const int o = f.ends[e];
            EXPECT_EQ(marks[std::size_t(o)], 0);
            EXPECT_LE(std::fabs(across(o) - d), 1.0);
            EXPECT_EQ(along(o) > along(f.target), e == 1);
            if (std::fabs(d) > 12)
                EXPECT_EQ(painted[std::size_t(o) * 3], e == 0 ? 200 : 170);
        }
        EXPECT_GT(f.weight, 0.f);
        EXPECT_LE(f.weight, 0.5f);
        const double r = std::hypot(x - cx, y - cy);
        if (r > kRadius - 3) {
            ++atRim;
            EXPECT_LT(f.weight, 0.2f);
        }
        most = std::max(most, double(f.weight));
    }
    EXPECT_GT(atRim, 10);
    EXPECT_GT(most, 0.3);
    EXPECT_GT(beside, 10) << "cells right beside the strip are faded too";
}

// With a no-source mark, the strip and the line's known parts along it take it: no later copy off
// the line may take them (they would lay ghosts of the line beside it); other cells keep theirs.
TEST(RimLine, TheLinesKnownPartsAreNoSourceWithTheNoSourceMark)
{
    constexpr std::uint8_t kNoSource = 2;
    const Line band{113.0, 30.0};
    Picture p = paint(&band, 3, nullptr, 7);
    const std::vector<std::uint8_t> before = p.marks;
    const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, kNoSource);
    ASSERT_TRUE(fill.found);
    ASSERT_FALSE(fill.kept.empty());
    std::vector<std::uint8_t> expected = before;
    for (const auto& cp : fill.copies)
        expected[std::size_t(cp.first)] = kNoSource;
    for (int cell : fill.kept) {
        EXPECT_EQ(before[std::size_t(cell)], 0) << cell;
        expected[std::size_t(cell)] = kNoSource;
    }
    EXPECT_EQ(p.marks, expected);
    // Every copy's source is one of them, and the band's known part well away from the hole too.
    for (const auto& cp : fill.copies)
        EXPECT_EQ(p.marks[std::size_t(cp.second)], kNoSource) << cp.second;
    for (int x = 0; x < 20; ++x) {
        const int y = int(std::lround((30.0 - x * std::cos(113.0 * kPi / 180.0)) / std::sin(113.0 * kPi / 180.0)));
        if (y >= 0 && y < kH) {
            EXPECT_EQ(p.marks[std::size_t(y) * kW + x], kNoSource) << x << "," << y;
        }
    }
}

// Two fronts side by side, their border crossing the hole upright; above the hole the right
// front's eave is 30 cells off the rim and sky lies beyond it. The border is an edge all the same,
// but the stretch beyond that end is not the ground the hole lies in: no cell of the hole may be
// copied from the sky, and the right front's cells keep its tone. The end below, where both
// fronts run on as by the rim, still carries the border across.
TEST(RimLine, ABorderBetweenTwoFrontsCopiesNoSkyPastAnEave)
{
    constexpr int kBorder = kW / 2 + 6, kEave = kH / 2 - kRadius - 30;
    constexpr int kLeft = 110, kRight = 200, kSky = 150;
    Picture p;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int v = x < kBorder ? kLeft : y < kEave ? kSky : kRight;
            for (int k = 0; k < 3; ++k)
                p.image[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(v);
            if (std::hypot(x - kW / 2.0, y - kH / 2.0) <= kRadius)
                p.marks[std::size_t(y) * kW + x] = kHole;
        }
    const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
    EXPECT_FALSE(fill.copies.empty());
    for (const auto& [target, source] : fill.copies) {
        const int sx = source % kW, sy = source / kW;
        EXPECT_FALSE(sx >= kBorder && sy < kEave) << "copied from the sky at " << sx << "," << sy;
        if (target % kW >= kBorder + 2 && sx >= kBorder + 2) {
            EXPECT_NEAR(p.image[std::size_t(target) * 3], kRight, 2) << target % kW << "," << target / kW;
        }
    }
}

// A groove's structure has more edges than the groove's own: a board's edge (a step down of a
// third to two fifths of the groove's depth) running beside it 55 cells off, within the strip, is
// part of it, not a rival the groove must lead.
TEST(RimLine, AnEdgeBesideTheGrooveIsNoRival)
{
    const Line band{113.0, 200.0 * std::cos(113.0 * kPi / 180.0) + 160.0 * std::sin(113.0 * kPi / 180.0) - 25.0};
    const Line side{113.0, 200.0 * std::cos(113.0 * kPi / 180.0) + 160.0 * std::sin(113.0 * kPi / 180.0) + 30.0};
    for (const double step : {45.0, 60.0}) {
        SCOPED_TRACE(step);
        Picture p = paint(&band, 4, nullptr, 7);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (side.distance(x, y) > 0)
                    for (int k = 0; k < 3; ++k) {
                        std::uint8_t& v = p.image[(std::size_t(y) * kW + x) * 3 + k];
                        v = std::uint8_t(std::max(0.0, v - step));
                    }
        const RimLine line = findRimLine(kW, kH, p.image, p.marks, kHole, kBlind);
        ASSERT_TRUE(line.found) << line.score << " " << line.runnerUp;
        expectOn(line, band, 4 + 8.0);
        EXPECT_GT(line.score, 1.8 * line.runnerUp);
    }
}

// A border between a light and a dark grained ground across the hole, slanted at 40 degrees
// through its centre: straight (bow 0) or bowed, blades of grass crossing the dark side beyond
// `blades` from the centre. Hole cells from..to cells off the painted course, at least leastNear of
// them, are filled on their side of it but for a share of `wrongShare`.
struct BorderCase
{
    const char* name;
    double bow, blades, dark, sigma;
    unsigned seed;
    double from, to;
    int leastNear, wrongShare;
    // Straight up to the hole's centre and bowed only past it (its edge then crosses the two rims
    // at different offsets from one line), and the cells counted only from this far along it on.
    bool bowedPastCentre = false;
    double countedFrom = -1e9;
    double normalDeg = 40.0;
};

void expectBorderOnCourse(const BorderCase& c)
{
    SCOPED_TRACE(c.name);
    constexpr double kLight = 170.0, kBlade = 150.0;
    const double nx = std::cos(c.normalDeg * kPi / 180.0), ny = std::sin(c.normalDeg * kPi / 180.0);
    const double cx = kW / 2.0, cy = kH / 2.0;
    const auto along = [&](double x, double y) { return -(x - cx) * ny + (y - cy) * nx; };
    // Signed distance from the border (positive: the dark side).
    const auto across = [&](double x, double y) {
        if (c.bow <= 0.0 || (c.bowedPastCentre && along(x, y) <= 0.0))
            return (x - cx) * nx + (y - cy) * ny;
        return std::hypot(x - (cx - c.bow * nx), y - (cy - c.bow * ny)) - c.bow;
    };
    const auto blade = [&](int x, int y, double v, const Noise& grain) {
        return across(x, y) > 0 && y % 10 < 3 && std::hypot(x - cx, y - cy) > c.blades ? kBlade + grain() : v;
    };
    Picture p = borderPicture(across, kLight, c.dark, c.sigma, c.seed, blade);
    const std::vector<std::uint8_t> hole = p.marks;
    const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
    ASSERT_TRUE(fill.found);
    EXPECT_FALSE(fill.byGrain);
    ASSERT_FALSE(fill.copies.empty());
    const auto counted = [&](double x, double y) { return along(x, y) >= c.countedFrom ? across(x, y) : 1e9; };
    const SideCount n = sidesNearCourse(p, hole, counted, c.from, c.to, (kLight + c.dark) / 2);
    EXPECT_GT(n.near, c.leastNear);
    EXPECT_LE(n.wrong, n.near / c.wrongShare) << "of " << n.near;
    // Only a border that crosses the two rims at different offsets, carried by one end, bends
    // (the finer fill then holds each strip cell to its bent copy).
    EXPECT_EQ(fill.bent, c.bowedPastCentre);
}

// It is a tone edge, found as such: its own lines turned a few degrees still cross its smoothed
// edge and are no rivals it must lead. Laid along it, the border crosses the hole on its painted
// course (the straight strip misses the bowed one by about a cell across this hole; where the
// strip meets the rim, a few cells step).
TEST(RimLine, ABorderBetweenTwoGroundsIsFoundByItsToneAndLaidOnItsCourse)
{
    const BorderCase cases[] = {{"straight", 0.0, 1e9, 70.0, 8.0, 11, 4.0, 20.0, 2000, 25},
                                {"bowed", 3000.0, 1e9, 70.0, 8.0, 11, 4.0, 20.0, 2000, 25}};
    for (const BorderCase& c : cases)
        expectBorderOnCourse(c);
}

// A leaf's edge bows, and farther out blades of grass cross the dark ground: the stretch beyond
// each end stays on its grounds only so far. Copied from up to there, each copy follows the edge
// where it was read, not a whole tile off where the bow has drifted it: across the hole the
// border is laid within a few cells of its painted course (the chord between the rim's crossings
// lies at most kRadius^2 / (2 bow), under 3 cells, off it).
TEST(RimLine, ABowedBorderIsLaidOnItsCourseThoughBladesCrossItsGroundFarOut)
{
    const BorderCase cases[] = {{"bowed_blades_far", 1000.0, 150.0, 60.0, 6.0, 5, 3.0, 16.0, 1500, 50},
                                {"bowed_more_blades_far", 700.0, 150.0, 60.0, 6.0, 5, 3.0, 16.0, 1500, 50},
                                {"bowed_more_no_blades", 700.0, 1e9, 60.0, 6.0, 5, 3.0, 16.0, 1500, 50}};
    for (const BorderCase& c : cases)
        expectBorderOnCourse(c);
}

// A border straight up to the hole's centre bows only past it, so its edge crosses the far rim a
// few cells off the line the near rim sets. The copies from either end are moved across the more
// the farther into the hole, and meet the edge at the far rim too. Laid straight on from the near
// rim, 13 to 29 % of the cells by the far half's course lay on its wrong side (a step at the rim);
// moved, 7 to 17 %.
TEST(RimLine, ABorderBowedPastTheCentreMeetsTheFarRimOnItsCourse)
{
    const BorderCase cases[] = {
        {"bowed_past_centre", 250.0, 1e9, 60.0, 6.0, 5, 2.0, 12.0, 500, 10, true, 30.0},
        {"bowed_more_past_centre", 150.0, 1e9, 60.0, 6.0, 5, 2.0, 12.0, 500, 5, true, 30.0},
        {"bowed_past_centre_steep", 250.0, 1e9, 60.0, 6.0, 5, 2.0, 12.0, 500, 10, true, 30.0, 60.0},
        {"bowed_past_centre_turned", 250.0, 1e9, 60.0, 6.0, 5, 2.0, 12.0, 500, 10, true, 30.0, 130.0},
        {"bowed_more_past_centre_turned", 150.0, 1e9, 60.0, 6.0, 5, 2.0, 12.0, 500, 5, true, 30.0, 130.0}};
    for (const BorderCase& c : cases)
        expectBorderOnCourse(c);
}

// Grain is many fine parallel lines, none ahead of its neighbours: no line, the hole untouched.
TEST(RimLine, GrainOrAFlatGroundHoldsNoLineAndLeavesTheHole)
{
    struct Ground
    {
        const char* name;
        bool grain;
        double normalDeg;
        unsigned seed;
    };
    const Ground grounds[] = {{"flat", false, 0, 1},       {"grain_slanted", true, 115.0, 3},
                              {"grain_level", true, 90.0, 5}, {"grain_steep", true, 160.0, 8},
                              {"grain_falling", true, 70.0, 11}};
    for (const Ground& g : grounds) {
        SCOPED_TRACE(g.name);
        const Line grain{g.normalDeg, 0.0};
        Picture p = paint(nullptr, 0, g.grain ? &grain : nullptr, g.seed);
        const RimLine line = findRimLine(kW, kH, p.image, p.marks, kHole, kBlind);
        EXPECT_FALSE(line.found) << line.angle * 180.0 / kPi << " " << line.offset << " " << line.score << " "
                                 << line.runnerUp;
        const std::vector<std::uint8_t> marks = p.marks, image = p.image;
        const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
        EXPECT_FALSE(fill.found);
        EXPECT_TRUE(fill.copies.empty());
        EXPECT_EQ(p.marks, marks);
        EXPECT_EQ(p.image, image);
    }
}

namespace {

// A soft, even ground where fine noise (the grain of a surface in focus, of `sigma` levels) lies
// only on the cells with `inFocus`; the mean tone is the same everywhere, so only the grain tells
// them apart.
template <typename InFocus>
Picture paintFocus(InFocus inFocus, unsigned seed, double sigma = 14.0)
{
    Picture p;
    std::mt19937 rng(seed);
    std::normal_distribution<double> grain(0.0, sigma), soft(0.0, 0.7);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double v = 150.0 + (inFocus(x, y) ? grain(rng) : soft(rng));
            const std::uint8_t c = std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
            for (int k = 0; k < 3; ++k)
                p.image[(std::size_t(y) * kW + x) * 3 + k] = c;
            if (std::hypot(x - kW / 2.0, y - kH / 2.0) <= kRadius)
                p.marks[std::size_t(y) * kW + x] = kHole;
        }
    return p;
}

} // namespace

// A band in focus across a soft ground differs from it in grain alone: found all the same, and
// the strip takes the whole band across the hole, each cell from its own cross offset.
TEST(RimLine, ABandInFocusIsFoundByItsGrainAndFilledWhole)
{
    struct Band
    {
        const char* name;
        Line band;
        double half;
        double sigma = 14.0;
    };
    const double cx = kW / 2.0, cy = kH / 2.0;
    const auto through = [&](double deg, double off) {
        const double a = deg * kPi / 180.0;
        return Line{deg, cx * std::cos(a) + cy * std::sin(a) + off};
    };
    const Band bands[] = {{"level", through(90.0, 4.0), 24.0},
                          {"slanted", through(113.0, -6.0), 28.0},
                          {"upright", through(0.5, 3.0), 22.0},
                          {"faint", through(90.0, 4.0), 24.0, 4.5},
                          {"faint_slanted", through(113.0, -6.0), 28.0, 4.5}};
    for (const Band& b : bands) {
        SCOPED_TRACE(b.name);
        Picture p =
            paintFocus([&](int x, int y) { return std::fabs(b.band.distance(x, y)) <= b.half; }, 21, b.sigma);
        expectFoundOn(p, b.band, b.half + 8.0);
        const std::vector<std::uint8_t> marks = p.marks;
        const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
        ASSERT_TRUE(fill.found);
        expectCopiedAlongTheLine(fill);
        // Every hole cell of the band is filled.
        int band = 0, left = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (marks[std::size_t(y) * kW + x] == kHole && std::fabs(b.band.distance(x, y)) <= b.half) {
                    ++band;
                    left += p.marks[std::size_t(y) * kW + x] == kHole;
                }
        EXPECT_GT(band, 1000);
        EXPECT_EQ(left, 0);
    }
}

// Grain on one side of an edge only, or everywhere, is no band: no line.
TEST(RimLine, GrainBeyondOneEdgeOrEverywhereHoldsNoLine)
{
    struct Ground
    {
        const char* name;
        double normalDeg, offset; // the edge; cells beyond it (x cos + y sin > offset) in focus
        double sigma = 14.0;
    };
    const Ground grounds[] = {{"edge_above", 90.0, 130.0},
                              {"edge_slanted", 70.0, 150.0},
                              {"edge_through_the_middle", 180.0, -200.0},
                              {"grain_everywhere", 0.0, -1.0},
                              {"faint_edge_above", 90.0, 130.0, 4.5},
                              {"faint_edge_through_the_middle", 180.0, -200.0, 4.5},
                              {"faint_grain_everywhere", 0.0, -1.0, 4.5}};
    for (const Ground& g : grounds) {
        SCOPED_TRACE(g.name);
        const Line edge{g.normalDeg, g.offset};
        Picture p = paintFocus([&](int x, int y) { return edge.distance(x, y) > 0; }, 33, g.sigma);
        const RimLine line = findRimLine(kW, kH, p.image, p.marks, kHole, kBlind);
        EXPECT_FALSE(line.found) << line.angle * 180.0 / kPi << " " << line.offset << " " << line.score << " "
                                 << line.runnerUp;
    }
}

// The strip's rows, its copies and the line's kept cells are worked out in rows on the job pool:
// with a no-source mark (so the kept cells are marked too) every thread count gives the image,
// the marks and every list of the fill with its loops run inline, in the same order.
TEST(RimLine, TheFillIsTheSameOnAnyNumberOfThreads)
{
    const Line band{113.0, 30.0};
    const Picture painted = paint(&band, 3, nullptr, 7);
    const auto fillWith = [&](Picture& p) { return fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 2); };
    Picture serial = painted;
    RimLineFill one;
    {
        Orvex::JobsPool::InlineScope inlineLoops;
        one = fillWith(serial);
    }
    ASSERT_TRUE(one.found);
    ASSERT_FALSE(one.copies.empty());
    ASSERT_FALSE(one.fades.empty());
    ASSERT_FALSE(one.groundFades.empty());
    ASSERT_FALSE(one.kept.empty());
    const int saved = Orvex::parallelChunkLimit;
    for (const int threads : {1, 2, 7, 15}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        Picture p = painted;
        Orvex::parallelChunkLimit = threads;
        const RimLineFill got = fillWith(p);
        Orvex::parallelChunkLimit = saved;
        EXPECT_EQ(p.image, serial.image);
        EXPECT_EQ(p.marks, serial.marks);
        EXPECT_EQ(got.copies, one.copies);
        EXPECT_EQ(got.kept, one.kept);
        ASSERT_EQ(got.fades.size(), one.fades.size());
        for (std::size_t i = 0; i < one.fades.size(); ++i) {
            EXPECT_EQ(got.fades[i].target, one.fades[i].target);
            EXPECT_EQ(got.fades[i].other, one.fades[i].other);
            EXPECT_EQ(got.fades[i].weight, one.fades[i].weight);
        }
        ASSERT_EQ(got.groundFades.size(), one.groundFades.size());
        for (std::size_t i = 0; i < one.groundFades.size(); ++i) {
            EXPECT_EQ(got.groundFades[i].target, one.groundFades[i].target);
            EXPECT_EQ(got.groundFades[i].ends[0], one.groundFades[i].ends[0]);
            EXPECT_EQ(got.groundFades[i].ends[1], one.groundFades[i].ends[1]);
            EXPECT_EQ(got.groundFades[i].weight, one.groundFades[i].weight);
        }
    }
}

namespace {

// A light stem (half width 11) across the hole, the ground above it darker than below (its upper
// edge the stronger); past the hole's right end a dark body (a beetle) whose lower edge lies on a
// line through the stem's upper edge at the left rim, turned `turnDeg` up: that line reads the
// stem's edge at the left end as the stem's own line does, and the body's edge (of the same sign)
// at the right. With `branch`, a second stem as light as the first runs off below that line instead.
// With `jog`, the stem moves that many cells across (towards +n) past the left rim, from kJogFrom to
// kJogTo cells beyond it: a bend quicker than a bowed border's edge turns; the picture is seen only
// kSeen cells beyond that rim then (blind past them), so the copies come from within that stretch.
struct StemPicture
{
    Line stem, turned;
    Picture picture;
};

constexpr double kStemHalf = 11.0, kStemTone = 170.0, kStemGround = 80.0, kStemBelow = 110.0;
constexpr double kJogFrom = 8.0, kJogTo = 20.0, kSeen = 64.0;

// Past the far rim the stem may be shaded (its tone there `stemTone`), and the body round (a disc the
// turned line cuts as a chord, its edge crossing that line instead of running along it).
struct FarEnd
{
    double stemTone = kStemTone;
    double bodyRadius = 0.0; // 0: the body a band along the turned line
    double bodyRise = 0.0;   // a round body's centre this far above the turned line
};

StemPicture paintStem(double turnDeg, double bodyTone, bool branch, double jog = 0.0, FarEnd far = {})
{
    constexpr double kStemDeg = 117.0, kBodyLength = 36.0, kBodyDepth = 24.0;
    const double cx = kW / 2.0, cy = kH / 2.0, a = kStemDeg * kPi / 180.0;
    const double nx = std::cos(a), ny = std::sin(a), tx = -ny, ty = nx;
    StemPicture f;
    f.stem = Line{kStemDeg, cx * nx + cy * ny};
    // The stem's upper edge (towards -n) where it meets the left rim (tx < 0 there).
    const double along = std::sqrt(double(kRadius) * kRadius - kStemHalf * kStemHalf);
    const double px = cx + along * tx - kStemHalf * nx, py = cy + along * ty - kStemHalf * ny;
    const double r = (kStemDeg - turnDeg) * kPi / 180.0, ux = std::sin(r), uy = -std::cos(r);
    f.turned = Line{kStemDeg - turnDeg, px * std::cos(r) + py * std::sin(r)};
    // Where the turned line leaves the hole at the right rim, along it from (px, py).
    double exit = 1.0;
    while (std::hypot(px + exit * ux - cx, py + exit * uy - cy) <= kRadius)
        exit += 0.25;
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 4.0);
    Picture& p = f.picture;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Beyond the left rim by `past` cells along the stem.
            const double past = (x - cx) * tx + (y - cy) * ty - kRadius;
            const double stemTone = -past > 2 * kRadius ? far.stemTone : kStemTone;
            const double moved = jog * std::clamp((past - kJogFrom) / (kJogTo - kJogFrom), 0.0, 1.0);
            const double d = f.stem.distance(x, y) - moved, e = f.turned.distance(x, y);
            const double s = (x - px) * ux + (y - py) * uy - exit;
            const double ground = d > 0 ? kStemBelow : kStemGround;
            double v = ground + (stemTone - ground) * std::clamp(kStemHalf + 0.5 - std::fabs(d), 0.0, 1.0);
            const bool beside = s > -4 && s < kBodyLength && d < -kStemHalf;
            const double round = std::hypot(s - far.bodyRadius, e + far.bodyRise) - far.bodyRadius;
            if (far.bodyRadius > 0 && !branch && round < 0 && d < -kStemHalf)
                v = bodyTone;
            if (beside && !branch && far.bodyRadius == 0 && e < 0 && e > -kBodyDepth)
                v = bodyTone;
            if (beside && branch && e >= 0 && e <= 2 * kStemHalf)
                v = kStemTone;
            v += noise(rng);
            for (int k = 0; k < 3; ++k)
                p.image[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(std::clamp(v, 0.0, 255.0));
            if (std::hypot(x - cx, y - cy) <= kRadius)
                p.marks[std::size_t(y) * kW + x] = kHole;
            else if (jog != 0.0 && past > kSeen)
                p.marks[std::size_t(y) * kW + x] = kBlind;
        }
    return f;
}

// Fills the stem's picture along its line: every hole cell well inside the stem's painted course
// is filled with the stem's tone, every one well beside it with a ground's.
void expectStemRunsOn(StemPicture& f, double farTone = kStemTone)
{
    Picture& p = f.picture;
    const std::vector<std::uint8_t> hole = p.marks;
    const RimLineFill fill = fillAlongRimLine(kW, kH, p.image, p.marks, kHole, kBlind, 0);
    ASSERT_TRUE(fill.found);
    int inside = 0, light = 0, beside = 0, dark = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t(y) * kW + x;
            const double d = std::fabs(f.stem.distance(x, y));
            if (hole[i] != kHole || p.marks[i] == kHole)
                continue;
            const bool isLight = p.image[i * 3] > (std::min(kStemTone, farTone) + kStemBelow) / 2;
            if (d <= kStemHalf - 3) {
                ++inside;
                light += isLight;
            } else if (d >= kStemHalf + 3 && d <= kStemHalf + 12) {
                ++beside;
                dark += !isLight;
            }
        }
    EXPECT_GT(inside, 1500);
    EXPECT_GE(light, inside * 98 / 100);
    EXPECT_GT(beside, 1000);
    EXPECT_GE(dark, beside * 98 / 100);
}

} // namespace

// A beetle beside the stem past the hole's far end: the line from the stem's edge at the near end
// to the body's edge is no rival the stem must lead by far (it scored 0.58 to 0.68 of the stem's
// own line, and the stem was left to the fill). The stem is found and laid across the hole on its
// painted course.
TEST(RimLine, AStemRunsOnPastABodyBesideItsFarEnd)
{
    struct Body
    {
        double turnDeg, tone;
    };
    const Body bodies[] = {{20, 0}, {22, 0}, {24, 0}, {20, 10}, {22, 10}};
    for (const Body& b : bodies) {
        SCOPED_TRACE(testing::Message() << "turned " << b.turnDeg << ", tone " << b.tone);
        StemPicture f = paintStem(b.turnDeg, b.tone, false);
        Picture& p = f.picture;
        const RimLine line = findRimLine(kW, kH, p.image, p.marks, kHole, kBlind);
        ASSERT_TRUE(line.found) << line.score << " " << line.runnerUp << " " << line.forkRunnerUp;
        EXPECT_FALSE(line.byGrain);
        expectOn(line, f.stem, kStemHalf + 8.0);
        expectStemRunsOn(f);
    }
}

// Past the far end the stem forks in two alike: which of them the near end's edge goes on to the
// rim cannot tell, and no line is laid.
TEST(RimLine, AStemForkingInTwoAlikePastTheHoleHoldsNoLine)
{
    for (const double turn : {10.0, 20.0}) {
        SCOPED_TRACE(testing::Message() << "turned " << turn);
        const StemPicture f = paintStem(turn, 0.0, true);
        const RimLine line = findRimLine(kW, kH, f.picture.image, f.picture.marks, kHole, kBlind);
        EXPECT_FALSE(line.found) << line.score << " " << line.runnerUp << " " << line.forkRunnerUp;
    }
}

// The stem moves a few cells across a little way past its near end, quicker than a bowed border's
// edge may turn: the edge's drift is let go there, and the whole stretch was copied unmoved, the
// stem laid off its course by the jog (the far end, beside the body, gives no copies). Followed by
// the whole profile across, the copies keep the stem on the course it takes at the rim.
TEST(RimLine, AStemBendingPastItsNearEndKeepsItsCourseAcross)
{
    for (const double jog : {-6.0, -5.5, 5.5, 6.0}) {
        SCOPED_TRACE(testing::Message() << "jog " << jog);
        StemPicture f = paintStem(22, 0, false, jog);
        const RimLine line = findRimLine(kW, kH, f.picture.image, f.picture.marks, kHole, kBlind);
        ASSERT_TRUE(line.found) << line.score << " " << line.runnerUp << " " << line.forkRunnerUp;
        expectOn(line, f.stem, kStemHalf + 8.0);
        expectStemRunsOn(f);
    }
}

// The stem is shaded past the far rim and a round body sits above it there: the line from the
// stem's edge at the near rim into the body scored above the stem's own line, or close below it,
// and neither was laid (the stem ended half way). That line crosses the body's edge where the
// stem's lies along the stem's: the stem is found and laid on its painted course.
TEST(RimLine, AStemRunsOnPastARoundBodyThoughShadedThere)
{
    const FarEnd ends[] = {{130, 12, 0}, {130, 12, 6}, {140, 12, 0}, {140, 16, 0}, {140, 16, 6}, {140, 20, 6}};
    for (const FarEnd& e : ends) {
        SCOPED_TRACE(testing::Message() << "tone " << e.stemTone << ", body " << e.bodyRadius << " up " << e.bodyRise);
        StemPicture f = paintStem(22, 0, false, 0.0, e);
        const RimLine line = findRimLine(kW, kH, f.picture.image, f.picture.marks, kHole, kBlind);
        ASSERT_TRUE(line.found) << line.score << " " << line.runnerUp << " " << line.forkRunnerUp;
        expectOn(line, f.stem, kStemHalf + 8.0);
        expectStemRunsOn(f, e.stemTone);
    }
}

namespace {

// A light rail across the hole (its normal at 91 degrees) with a dark field above it, and above the
// field the sky behind a horizon with the normal `horizonDeg`, `gap` cells above the rail's edge
// at the left rim.
struct RailScene
{
    static constexpr double kRail = 230.0, kField = 70.0, kSky = 105.0;
    static constexpr double kRailTop = 178.0, kRailHalf = 5.0, kLeftRim = 145.0;
    double hn, ho;
    Line rail{91.0, 200.0 * std::cos(91.0 * kPi / 180.0) + (kRailTop + kRailHalf) * std::sin(91.0 * kPi / 180.0)};
    Picture p;

    RailScene(double gap, double horizonDeg) : hn(horizonDeg * kPi / 180.0)
    {
        ho = kLeftRim * std::cos(hn) + (kRailTop - 0.5 - gap) * std::sin(hn);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double toRail = std::fabs(rail.distance(x, y)) - kRailHalf;
                const double ground = kSky + (kField - kSky) * std::clamp(below(x, y) + 0.5, 0.0, 1.0);
                const double v = ground + (kRail - ground) * std::clamp(0.5 - toRail, 0.0, 1.0);
                for (int k = 0; k < 3; ++k)
                    p.image[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(std::lround(v));
                if (std::hypot(x - kW / 2.0, y - kH / 2.0) <= kRadius)
                    p.marks[std::size_t(y) * kW + x] = kHole;
            }
    }
    // Signed distance below the horizon (positive: the field).
    double below(double x, double y) const { return x * std::cos(hn) + y * std::sin(hn) - ho; }
};

} // namespace

// The horizon four degrees off the rail's course. The rail is the line and the field its ground;
// where the strip's side reaches about the horizon at an end, the cells by the horizon there are
// the strip's copies and lie on their side of it. The strip stopping just short of it left the
// horizon's ground to the fill, which laid the sky down to the strip's side.
TEST(RimLine, AStripSideNearAnotherEdgeGoesOnPastIt)
{
    for (const double gap : {26.0, 31.0, 34.0, 38.0}) {
        SCOPED_TRACE(gap);
        RailScene r(gap, 87.0);
        const std::vector<std::uint8_t> hole = r.p.marks;
        const RimLineFill fill = fillAlongRimLine(kW, kH, r.p.image, r.p.marks, kHole, kBlind, 0);
        ASSERT_TRUE(fill.found);
        expectCopiedAlongTheLine(fill);
        // The left third of the hole, where the copies from the left end lie within two cells of
        // the horizon's course.
        const auto nearLeft = [&](double x, double y) { return x < kW / 2.0 - 35.0 ? r.below(x, y) : 1e9; };
        const SideCount n = sidesNearCourse(r.p, hole, nearLeft, 4.5, 9.0, (RailScene::kSky + RailScene::kField) / 2);
        EXPECT_GT(n.near, 40);
        EXPECT_LE(n.wrong, n.near / 10) << "of " << n.near;
    }
}

// A light blob on the field just beyond the left rim, its edge `gap` cells above the rail's edge:
// no edge runs on beside the line at the right end, so the strip keeps its sides, and none of the
// cells it lays takes the blob's tone. A side taken past it carried the blob's rows along the line
// in a streak across the field, where the hole holds none of it.
TEST(RimLine, AStripSideKeepsOffAnEdgeThatDoesNotRunOnBesideTheLine)
{
    constexpr double kBlob = 150.0, kBlobRadius = 24.0, kBlobX = 122.0;
    for (const double gap : {40.0, 43.0, 46.0}) {
        SCOPED_TRACE(gap);
        RailScene r(1e3, 91.0);
        const double by = RailScene::kRailTop - gap - kBlobRadius;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (std::hypot(x - kBlobX, y - by) <= kBlobRadius)
                    for (int k = 0; k < 3; ++k)
                        r.p.image[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(kBlob);
        const RimLineFill fill = fillAlongRimLine(kW, kH, r.p.image, r.p.marks, kHole, kBlind, 0);
        ASSERT_TRUE(fill.found);
        int blob = 0, off = 0;
        for (const auto& cp : fill.copies) {
            const int x = cp.first % kW, y = cp.first / kW;
            if (std::fabs(r.rail.distance(x, y)) <= RailScene::kRailHalf + 3)
                continue;
            ++off;
            const double v = r.p.image[std::size_t(cp.first) * 3];
            blob += std::fabs(v - kBlob) < std::fabs(v - RailScene::kField);
        }
        EXPECT_GT(off, 1000);
        EXPECT_EQ(blob, 0) << "of " << off;
    }
}
