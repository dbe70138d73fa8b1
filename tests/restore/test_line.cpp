#include "restore/engines/line/detail/LineLevel.h"
#include "restore/engines/line/detail/LineSearch.h"
#include "restore/engines/line/PentimoreLine.h"
#include "restore/shared/GridGraphCut.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/RetouchToolOptions.h"
#include "test_gradient_energy.h"
#include "test_line_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

using namespace retouch_test;
using Orvex::Document::Filters::PentimoreLine;
using Orvex::Document::Filters::RetouchToolOptions;
using Orvex::Document::Filters::ToolOptionRange;
using Orvex::Document::Filters::kLineRadiusRange;
using Orvex::Document::Filters::kLineStrokeText;
using Orvex::Document::Filters::kLineZoneRange;
using Orvex::Document::Filters::kPatchSizeRange;
using Orvex::Document::Filters::kSpotSizeRange;
using Orvex::Document::Filters::restoreText;

namespace {

// A horizontal scratch over [x0, x1] x [y0, y1], painted in a defect colour over a clean image.
struct Scratch
{
    int x0, x1, y0, y1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

ValueFn withDefect(const ValueFn& clean, const Scratch& s)
{
    return [=](int x, int y, int k) { return s.contains(x, y) ? (k == 0 ? 1.0 : 0.0) : clean(x, y, k); };
}

MarkFn marks(const Scratch& s)
{
    return [=](int x, int y) -> std::uint8_t { return s.contains(x, y) ? 1 : 0; };
}

MarkFn marks(const Scratch& a, const Scratch& b)
{
    return [=](int x, int y) -> std::uint8_t { return a.contains(x, y) || b.contains(x, y); };
}

// Two scratches painted mid-grey over a clean image.
ValueFn greyOver(const ValueFn& clean, const Scratch& a, const Scratch& b)
{
    return [=](int x, int y, int k) { return a.contains(x, y) || b.contains(x, y) ? 0.5 : clean(x, y, k); };
}

std::uint8_t clean8(const ValueFn& clean, int x, int y, int k) { return std::uint8_t(std::lround(clean(x, y, k) * 255.0)); }

RetouchToolOptions lineOptions(bool gradient, int zone = 4, int radius = 2)
{
    RetouchToolOptions o;
    o.gradient = gradient;
    o.zone = zone;
    o.radius = radius;
    return o;
}

// Over the scratch: pixels the run left marked must hold their starting samples; of the rebuilt
// ones, count the samples further than `tolerance` from the clean image.
struct ScratchTally
{
    int rebuilt = 0;
    int off = 0;
};

ScratchTally tallyScratch(const Scene& s, const Scratch& scratch, const ValueFn& clean, int tolerance)
{
    const std::vector<std::uint8_t> rgb = s.rgb();
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    const std::vector<std::uint8_t> now = s.pixels();
    ScratchTally t;
    for (int y = scratch.y0; y <= scratch.y1; ++y)
        for (int x = scratch.x0; x <= scratch.x1; ++x) {
            const std::size_t i = s.index(x, y);
            if (strokes[i] != 0) {
                EXPECT_TRUE(s.pixelUnchanged(now, i)) << x << "," << y;
                continue;
            }
            ++t.rebuilt;
            for (int k = 0; k < 3; ++k)
                t.off += std::abs(int(rgb[i * 3 + k]) - int(clean8(clean, x, y, k))) > tolerance;
        }
    return t;
}

// Fills a horizontal scratch by lines across it, R + 1 apart, as the tool is used: a line over
// pixels that earlier lines rebuilt is not drawn. False when a drawn line fails.
bool fillAcross(Scene& s, const Scratch& scratch, int R)
{
    for (int x = scratch.x0; x <= scratch.x1 + R; x += R + 1) {
        bool crossesMarks = false;
        const std::vector<std::uint8_t> before = s.strokeValues();
        for (int y = scratch.y0; y <= scratch.y1; ++y)
            crossesMarks = crossesMarks || before[s.index(x, y)] == 1;
        if (crossesMarks &&
            !PentimoreLine(s.filter, {IPoint(x, scratch.y0 - R - 6), IPoint(x, scratch.y1 + R + 6)}, lineOptions(true)))
            return false;
    }
    return true;
}

// A fill over a scratch against the clean picture: its squared error and that of a smooth fill
// (linear across the scratch, column by column, from the clean rows beside it), the samples it
// got wrong, the scratch's pixels left marked, and its gradient energy over the clean picture's.
struct FillScores
{
    double error = 0.0, smoothError = 0.0, gradientRatio = 0.0;
    int samples = 0, off = 0, marked = 0;
};

FillScores scoreFill(const Scene& s, const Scratch& scratch, const ValueFn& clean)
{
    const int W = s.w(), H = s.h();
    const std::vector<std::uint8_t> rgb = s.rgb(), strokes = s.strokeValues();
    std::vector<std::uint8_t> truth(rgb.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k)
                truth[s.index(x, y) * 3 + k] = clean8(clean, x, y, k);
    FillScores f;
    for (int y = scratch.y0; y <= scratch.y1; ++y)
        for (int x = scratch.x0; x <= scratch.x1; ++x) {
            f.marked += strokes[s.index(x, y)] != 0;
            for (int k = 0; k < 3; ++k) {
                const double t = truth[s.index(x, y) * 3 + k];
                const double above = truth[s.index(x, scratch.y0 - 1) * 3 + k];
                const double below = truth[s.index(x, scratch.y1 + 1) * 3 + k];
                const double share = double(y - scratch.y0 + 1) / double(scratch.y1 - scratch.y0 + 2);
                const double smooth = above + (below - above) * share;
                const double d = rgb[s.index(x, y) * 3 + k] - t;
                f.error += d * d;
                f.smoothError += (smooth - t) * (smooth - t);
                f.off += std::abs(d) > 0;
                ++f.samples;
            }
        }
    const auto inScratch = [&](int x, int y) { return scratch.contains(x, y); };
    f.gradientRatio = meanSobel(rgb, W, H, inScratch) / meanSobel(truth, W, H, inScratch);
    return f;
}

// Every pixel whose samples changed was marked, or lies within R of one of the given points (the
// squares around a run's entry and exit, where the commit takes the seams over).
void expectChangesOnlyInAllowedArea(const Scene& s, const std::vector<IPoint>& anchors, int R)
{
    const std::vector<std::uint8_t> now = s.pixels();
    int outside = 0;
    for (int y = 0; y < s.h(); ++y)
        for (int x = 0; x < s.w(); ++x) {
            const std::size_t i = s.index(x, y);
            if (s.originalStrokes[i] == 1 || s.pixelUnchanged(now, i))
                continue;
            bool near = false;
            for (const IPoint& a : anchors)
                near = near || (std::abs(x - a.x) <= R && std::abs(y - a.y) <= R);
            if (!near && ++outside <= 5)
                ADD_FAILURE() << "unmarked pixel (" << x << ", " << y << ") changed";
        }
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(s.alphaUnchanged(now));
}

// Counts the steps a run reports.
struct CountingProgress : ProgressData
{
    long long steps = 0;
    void step() override { step(1); }
    void step(int n) override
    {
        steps += n;
        ProgressData::step(n);
    }
};

} // namespace

// ---- Engine on stripes and edges.

TEST(PentimoreLine, ScratchAcrossStripesIsRestoredInPhaseForwardOnly)
{
    const ValueFn clean = stripes(8);
    const Scratch scratch{20, 60, 30, 32};
    Scene s(80, 60, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
    ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(5, 31), IPoint(75, 31)}, lineOptions(false)));

    const std::vector<std::uint8_t> rgb = s.rgb();
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    int wrong = 0;
    for (int y = scratch.y0; y <= scratch.y1; ++y)
        for (int x = scratch.x0; x <= scratch.x1; ++x) {
            const std::size_t i = s.index(x, y);
            EXPECT_EQ(strokes[i], 0) << x << "," << y;
            for (int k = 0; k < 3; ++k)
                wrong += rgb[i * 3 + k] != clean8(clean, x, y, k);
        }
    EXPECT_EQ(wrong, 0);
    expectChangesOnlyInAllowedArea(s, {IPoint(20, 31)}, 4);
    EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), IRect(0, 25, 80, 38));
}

TEST(PentimoreLine, LineAcrossAScratchContinuesAStraightEdge)
{
    // Dark left of x = 40, light from there on; a horizontal scratch crosses the edge and the line
    // is drawn across the scratch along the edge, as the tool is used.
    const ValueFn clean = [](int x, int, int k) { return (x < 40 ? 0.15 : 0.75) + 0.05 * k; };
    const Scratch scratch{10, 70, 24, 26};
    for (const bool gradient : {false, true}) {
        SCOPED_TRACE(gradient ? "gradient" : "forward only");
        Scene s(80, 50, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
        ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(40, 12), IPoint(40, 38)}, lineOptions(gradient)));

        const ScratchTally t = tallyScratch(s, scratch, clean, 0);
        // The squares around the crossing cover the scratch from x = 36 to 44 at least.
        EXPECT_GE(t.rebuilt, 3 * 9);
        EXPECT_LE(t.rebuilt, 3 * 21);
        const std::vector<std::uint8_t> strokes = s.strokeValues();
        for (int y = scratch.y0; y <= scratch.y1; ++y)
            for (int x = 36; x <= 44; ++x)
                EXPECT_EQ(strokes[s.index(x, y)], 0) << x << "," << y;
        EXPECT_EQ(t.off, 0);
        // Entry (40, 24), exit (40, 27).
        expectChangesOnlyInAllowedArea(s, {IPoint(40, 24), IPoint(40, 27)}, 4);
    }
}

TEST(PentimoreLine, ScratchAlongStripesWithGradientBlendsTwoInPhaseFills)
{
    const ValueFn clean = stripes(8);
    const Scratch scratch{20, 60, 30, 32};
    Scene s(80, 60, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
    ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(5, 31), IPoint(75, 31)}, lineOptions(true)));
    const ScratchTally t = tallyScratch(s, scratch, clean, 1);
    EXPECT_EQ(t.rebuilt, 3 * 41);
    EXPECT_EQ(t.off, 0);
    // Entry (20, 31); the exit is the first of two intact points after the run, (61, 31).
    expectChangesOnlyInAllowedArea(s, {IPoint(20, 31), IPoint(61, 31)}, 4);
}

TEST(PentimoreLine, WhatTheMarkedPixelsHoldDoesNotSteerTheResult)
{
    // The same scene with two defects: every seam and every search, and so every written pixel,
    // agree; also on the coarse level of a plane 2000 pixels wide.
    const ValueFn clean = noisyTexture(5);
    for (const int run : {0, 1, 2, 3}) {
        const int width = run < 2 ? 80 : 2000;
        const bool gradient = run % 2 == 1;
        SCOPED_TRACE(std::to_string(width) + (gradient ? " wide, gradient" : " wide, forward only"));
        const int x0 = width / 2 - 40;
        const Scratch scratch{x0 + 18, x0 + 62, 26, 31};
        std::vector<std::vector<std::uint8_t>> results;
        // The defect in a flat colour, and holding the clean texture.
        for (const bool flat : {true, false}) {
            const ValueFn value = [&](int x, int y, int k) {
                return flat && scratch.contains(x, y) ? 1.0 : clean(x, y, k);
            };
            Scene s(width, 60, kRgb, ChannelU8, value, marks(scratch));
            ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(x0 + 4, 30), IPoint(x0 + 40, 27), IPoint(x0 + 76, 29)},
                                      lineOptions(gradient)));
            std::vector<std::uint8_t> rgb = s.rgb();
            const std::vector<std::uint8_t> strokes = s.strokeValues();
            // Pixels left marked keep their own (different) colour.
            for (std::size_t i = 0; i < strokes.size(); ++i)
                if (strokes[i] == 1)
                    rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = 0;
            results.push_back(rgb);
            results.push_back(strokes);
        }
        EXPECT_EQ(results[0], results[2]);
        EXPECT_EQ(results[1], results[3]);
    }
}

// ---- Planes of every supported kind: nothing but the rebuilt area and the seams around entry
// and exit changes, bit for bit, and twin runs agree.

class PentimoreLineByPlane : public ::testing::TestWithParam<PlaneCase>
{
};

TEST_P(PentimoreLineByPlane, RebuildsTheRunAndKeepsEverythingElseBitForBit)
{
    const PlaneCase c = GetParam();
    const ValueFn clean = noisyTexture(3);
    const Scratch scratch{25, 55, 20, 23};
    Scene a(80, 44, c.ids, c.type, withDefect(clean, scratch), marks(scratch));
    Scene b(80, 44, c.ids, c.type, withDefect(clean, scratch), marks(scratch));
    const std::vector<IPoint> stroke = {IPoint(4, 21), IPoint(40, 22), IPoint(76, 21)};
    ASSERT_TRUE(PentimoreLine(a.filter, stroke, lineOptions(false)));
    ASSERT_TRUE(PentimoreLine(b.filter, stroke, lineOptions(false)));
    EXPECT_EQ(a.pixels(), b.pixels());
    EXPECT_EQ(a.strokeValues(), b.strokeValues());

    const std::vector<std::uint8_t> strokes = a.strokeValues();
    const std::vector<std::uint8_t> rgb = a.rgb();
    for (int y = scratch.y0; y <= scratch.y1; ++y)
        for (int x = scratch.x0; x <= scratch.x1; ++x) {
            const std::size_t i = a.index(x, y);
            ASSERT_EQ(strokes[i], 0) << x << "," << y;
            // No trace of the defect colour is left.
            EXPECT_FALSE(rgb[i * 3] > 240 && rgb[i * 3 + 1] < 15) << x << "," << y;
        }
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        if (a.originalStrokes[i] != 1) {
            EXPECT_EQ(strokes[i], a.originalStrokes[i]);
        }
    }
    expectChangesOnlyInAllowedArea(a, {IPoint(25, 21)}, 4);
}

INSTANTIATE_TEST_SUITE_P(Planes, PentimoreLineByPlane,
                         ::testing::Values(PlaneCase{"rgb8", kRgb, ChannelU8}, PlaneCase{"rgba16", kRgba, ChannelU16},
                                           PlaneCase{"grey8", kGrey, ChannelU8},
                                           PlaneCase{"greyAlphaFloat", kGreyAlpha, ChannelF32}),
                         PlaneCaseName());

// ---- Runs the path enters and leaves in unusual ways.

TEST(PentimoreLine, MarkedPointsBeforeTheFirstIntactPointStartNoRun)
{
    // Starts inside the first scratch and leaves it, then crosses the second: only the second
    // is entered from intact image, so the first keeps its marks and samples.
    const Scratch first{10, 30, 30, 32}, second{48, 58, 30, 32};
    Scene s(80, 60, kRgb, ChannelU8, greyOver(stripes(6), first, second), marks(first, second));
    ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(20, 31), IPoint(75, 31)}, lineOptions(true)));
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    const std::vector<std::uint8_t> now = s.pixels();
    for (int y = 0; y < s.h(); ++y)
        for (int x = 0; x < s.w(); ++x) {
            const std::size_t i = s.index(x, y);
            if (first.contains(x, y)) {
                EXPECT_EQ(strokes[i], 1) << x << "," << y;
                EXPECT_TRUE(s.pixelUnchanged(now, i)) << x << "," << y;
            } else if (second.contains(x, y)) {
                EXPECT_EQ(strokes[i], 0) << x << "," << y;
            }
        }
    EXPECT_FALSE(s.filter.dirtyTiles.isEmpty());
}

TEST(PentimoreLine, PathEndingInsideTheRunIsCommittedForwardEvenWithGradient)
{
    const ValueFn clean = stripes(8);
    const Scratch scratch{20, 60, 30, 32};
    Scene s(80, 60, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
    ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(5, 31), IPoint(45, 31)}, lineOptions(true)));
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    const std::vector<std::uint8_t> rgb = s.rgb();
    // Every pasted pixel is taken over (no second pass to agree with): the last target is
    // (44, 31), so x up to 44 + 4.
    for (int y = scratch.y0; y <= scratch.y1; ++y)
        for (int x = scratch.x0; x <= 48; ++x) {
            const std::size_t i = s.index(x, y);
            EXPECT_EQ(strokes[i], 0) << x << "," << y;
            EXPECT_EQ(rgb[i * 3], clean8(clean, x, y, 0)) << x << "," << y;
        }
    for (int y = scratch.y0; y <= scratch.y1; ++y)
        for (int x = 49; x <= scratch.x1; ++x)
            EXPECT_EQ(strokes[s.index(x, y)], 1) << x << "," << y;
}

TEST(PentimoreLine, LineAlongAWideMarkReachesTheZoneAndLeavesTheRimMarked)
{
    // An 11-row mark with the line along its middle row: squares of zone 4 (9 rows) leave one
    // row on each side marked, in its own samples, for a wider zone or the area run; zone 5
    // (11 rows) spans the mark and rebuilds it all, in phase with the stripes.
    const ValueFn clean = stripes(8);
    const Scratch scratch{20, 60, 26, 36};
    for (int zone : {4, 5}) {
        SCOPED_TRACE(zone);
        Scene s(80, 60, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
        ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(5, 31), IPoint(75, 31)}, lineOptions(false, zone)));
        const std::vector<std::uint8_t> strokes = s.strokeValues();
        const std::vector<std::uint8_t> rgb = s.rgb();
        const std::vector<std::uint8_t> now = s.pixels();
        int wrong = 0;
        for (int y = scratch.y0; y <= scratch.y1; ++y)
            for (int x = scratch.x0; x <= scratch.x1; ++x) {
                const std::size_t i = s.index(x, y);
                if (std::abs(y - 31) > zone) {
                    EXPECT_EQ(strokes[i], 1) << x << "," << y;
                    EXPECT_TRUE(s.pixelUnchanged(now, i)) << x << "," << y;
                    continue;
                }
                EXPECT_EQ(strokes[i], 0) << x << "," << y;
                for (int k = 0; k < 3; ++k)
                    wrong += std::abs(int(rgb[i * 3 + k]) - int(clean8(clean, x, y, k))) > 2;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PentimoreLine, TwoRunsOnOnePathAreBothRestored)
{
    const ValueFn clean = stripes(6);
    const Scratch first{15, 25, 20, 21}, second{50, 62, 20, 22};
    const MarkFn mark = marks(first, second);
    const ValueFn value = greyOver(clean, first, second);
    Scene s(80, 40, kRgb, ChannelU8, value, mark);
    ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(3, 21), IPoint(77, 21)}, lineOptions(false)));
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    const std::vector<std::uint8_t> rgb = s.rgb();
    for (int y = 0; y < s.h(); ++y)
        for (int x = 0; x < s.w(); ++x)
            if (mark(x, y)) {
                EXPECT_EQ(strokes[s.index(x, y)], 0) << x << "," << y;
                EXPECT_EQ(rgb[s.index(x, y) * 3], clean8(clean, x, y, 0)) << x << "," << y;
            }
}

TEST(PentimoreLine, LargePlaneSearchesTheCoarseLevelAndRefines)
{
    // 2000 pixels wide: working scale 2, patch half-size 8 at full resolution.
    const ValueFn clean = stripes(8);
    const Scratch scratch{900, 1000, 50, 52};
    Scene s(2000, 100, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
    ASSERT_TRUE(s.filter.coarsening);
    ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(860, 51), IPoint(1040, 51)}, lineOptions(false)));
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    const std::vector<std::uint8_t> rgb = s.rgb();
    int wrong = 0;
    for (int y = scratch.y0; y <= scratch.y1; ++y)
        for (int x = scratch.x0; x <= scratch.x1; ++x) {
            EXPECT_EQ(strokes[s.index(x, y)], 0);
            wrong += rgb[s.index(x, y) * 3] != clean8(clean, x, y, 0);
        }
    EXPECT_EQ(wrong, 0);
    expectChangesOnlyInAllowedArea(s, {IPoint(900, 51)}, 8);
    // Work area: the stroke's box grown by 2 x (4 + 2).
    EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), IRect(848, 39, 1053, 64));
}

TEST(PentimoreLine, StrokeLeavingTheImageIsClippedToIt)
{
    const ValueFn clean = stripes(8);
    const Scratch scratch{50, 79, 30, 32};
    Scene s(80, 60, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
    ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(20, 31), IPoint(5000, 31)}, lineOptions(false)));
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    for (int x = scratch.x0; x <= scratch.x1; ++x)
        EXPECT_EQ(strokes[s.index(x, 31)], 0) << x;
    EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), IRect(14, 25, 80, 38));
}

// ---- Scratches at the image's edge and images narrower than the square.

// Horizontal bands, period p: the texture a line drawn along y continues.
inline ValueFn stripesAcrossY(int period)
{
    return [=](int, int y, int k) { return ((y % period) < period / 2 ? 0.2 : 0.8) + 0.02 * k; };
}

TEST(PentimoreLine, ScratchesAtTheImageEdgeAreRebuilt)
{
    struct Case
    {
        const char* name;
        int w, h;
        Scratch scratch;
        std::vector<IPoint> stroke;
        bool alongX;  // the stroke runs along x: stripes across x give its texture
        bool exact;   // the in-phase texture is expected bit for bit
    };
    const std::vector<Case> cases = {
        {"along the top edge", 60, 40, {28, 31, 0, 15}, {IPoint(10, 1), IPoint(50, 1)}, true, true},
        {"on the top row", 60, 40, {28, 31, 0, 15}, {IPoint(10, 0), IPoint(50, 0)}, true, true},
        {"along the bottom edge", 60, 40, {28, 31, 25, 39}, {IPoint(10, 38), IPoint(50, 38)}, true, true},
        {"along the left edge", 40, 60, {0, 15, 28, 31}, {IPoint(1, 10), IPoint(1, 50)}, false, true},
        {"along the right edge", 40, 60, {24, 39, 28, 31}, {IPoint(38, 10), IPoint(38, 50)}, false, true},
        {"top-left corner, leaving the image", 60, 40, {0, 5, 0, 5}, {IPoint(14, 1), IPoint(-6, 1)}, true, true},
        {"bottom-right corner, leaving the image", 60, 40, {54, 59, 34, 39}, {IPoint(45, 38), IPoint(65, 38)}, true,
         true},
        // The squares of the last targets are read at the corner's edge pixels: no exact phase.
        {"into the top-left corner diagonally", 60, 40, {0, 5, 0, 5}, {IPoint(14, 14), IPoint(-4, -4)}, true, false},
        {"strip 1 pixel wide", 1, 40, {0, 0, 18, 21}, {IPoint(0, 4), IPoint(0, 36)}, false, true},
        {"strip 2 pixels wide", 2, 40, {0, 1, 18, 21}, {IPoint(0, 4), IPoint(1, 36)}, false, true},
        {"strip 3 pixels wide", 3, 40, {0, 2, 18, 21}, {IPoint(1, 4), IPoint(1, 36)}, false, true},
        {"strip 3 pixels high", 60, 3, {28, 31, 0, 2}, {IPoint(4, 1), IPoint(56, 1)}, true, true},
        // 3300 pixels tall: working scale 3, a coarse level one pixel wide.
        {"strip 1 pixel wide on the coarse level", 1, 3300, {0, 0, 1600, 1603}, {IPoint(0, 1500), IPoint(0, 1700)},
         false, false},
    };
    for (const Case& c : cases) {
        for (const bool gradient : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (gradient ? ", gradient" : ", forward only"));
            const ValueFn clean = c.alongX ? stripes(8) : stripesAcrossY(8);
            Scene s(c.w, c.h, kRgb, ChannelU8, withDefect(clean, c.scratch), marks(c.scratch));
            if (!PentimoreLine(s.filter, c.stroke, lineOptions(gradient))) {
                ADD_FAILURE() << "no source found";
                continue;
            }
            const std::vector<std::uint8_t> strokes = s.strokeValues();
            const std::vector<std::uint8_t> rgb = s.rgb();
            const std::vector<std::uint8_t> now = s.pixels();
            std::vector<IPoint> path;
            ASSERT_TRUE(rasterizeLineStroke(c.stroke, path, 10000));
            const int R = s.h() > 1300 ? 12 : 4;
            auto nearLine = [&](int x, int y) {
                return std::any_of(path.begin(), path.end(),
                                   [&](const IPoint& p) { return std::abs(p.x - x) <= R && std::abs(p.y - y) <= R; });
            };
            int left = 0, reached = 0, off = 0, defect = 0;
            for (int y = c.scratch.y0; y <= c.scratch.y1; ++y)
                for (int x = c.scratch.x0; x <= c.scratch.x1; ++x) {
                    const std::size_t i = s.index(x, y);
                    const bool near = nearLine(x, y);
                    reached += near;
                    if (!near) {
                        EXPECT_EQ(strokes[i], 1) << x << "," << y;
                    }
                    if (strokes[i] != 0) {
                        left += near;
                        EXPECT_TRUE(s.pixelUnchanged(now, i)) << x << "," << y;
                        continue;
                    }
                    defect += rgb[i * 3] > 240 && rgb[i * 3 + 1] < 15;
                    for (int k = 0; k < 3; ++k)
                        off += std::abs(int(rgb[i * 3 + k]) - int(clean8(clean, x, y, k))) > 1;
                }
            // Forward only, every marked pixel within R of the line is rebuilt; with the gradient
            // only pixels both passes reached are, and those at least along the line.
            ASSERT_GT(reached, 0);
            if (!gradient) {
                EXPECT_EQ(left, 0);
            } else {
                EXPECT_LT(left, reached);
            }
            EXPECT_EQ(defect, 0);
            if (c.exact) {
                EXPECT_EQ(off, 0);
            }
        }
    }
}

// ---- Failures: false, and neither plane nor stroke map is touched.

TEST(PentimoreLine, BadInputFailsWithoutTouchingAnything)
{
    struct Case
    {
        const char* name;
        int w, h;
        Scratch scratch;
        std::vector<IPoint> stroke;
        const char* text = nullptr; // the error text when one is settled
    };
    const std::vector<Case> cases = {
        {"no point", 40, 40, {10, 30, 20, 21}, {}},
        {"one point", 40, 40, {10, 30, 20, 21}, {IPoint(2, 20)}},
        {"zero length", 40, 40, {10, 30, 20, 21}, {IPoint(12, 20), IPoint(12, 20), IPoint(12, 20)}},
        {"outside the image", 40, 40, {10, 30, 20, 21}, {IPoint(-100, -50), IPoint(-60, -50)}},
        {"far-away vertex", 40, 40, {10, 30, 20, 21}, {IPoint(2, 20), IPoint(INT_MAX - 5, 20)}},
        {"one pixel image", 1, 1, {0, 0, 0, 0}, {IPoint(-3, 0), IPoint(3, 0)}},
        {"no known square", 30, 30, {1, 28, 1, 28}, {IPoint(0, 15), IPoint(29, 15)}},
        // Squares clamped at the strip's ends still reach its marked rows.
        {"strip without a known square", 2, 30, {0, 1, 3, 26}, {IPoint(0, 1), IPoint(0, 28)}},
        {"marked up to the image's edge", 30, 30, {0, 29, 3, 29}, {IPoint(15, 1), IPoint(15, 29)}},
        // Lines that enter no marked run from intact image would restore nothing.
        {"starts inside the marks", 80, 60, {20, 60, 26, 36}, {IPoint(40, 31), IPoint(75, 31)}, kLineStrokeText},
        {"starts inside and leaves across", 80, 60, {20, 60, 26, 36}, {IPoint(40, 31), IPoint(40, 55)}, kLineStrokeText},
        {"crosses no mark", 80, 60, {20, 60, 26, 36}, {IPoint(5, 10), IPoint(75, 12)}, kLineStrokeText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(c.w, c.h, kRgb, ChannelU8, withDefect(stripes(4), c.scratch), marks(c.scratch));
        EXPECT_FALSE(PentimoreLine(s.filter, c.stroke, lineOptions(true)));
        EXPECT_TRUE(s.unchanged());
        // A user's line that does nothing says why.
        EXPECT_FALSE(s.filter.errorText.isEmpty());
        if (c.text) {
            EXPECT_EQ(s.filter.errorText, restoreText(c.text));
        }
    }
}

TEST(PentimoreLine, NoPlaneOrMismatchedStrokeMapFails)
{
    const Scratch scratch{10, 30, 20, 21};
    Scene s(40, 40, kRgb, ChannelU8, stripes(4), marks(scratch));
    DataChannel small(ISize(20, 20), ChannelU8);
    s.filter.strokeMap = &small;
    EXPECT_FALSE(PentimoreLine(s.filter, {IPoint(2, 20), IPoint(38, 20)}, lineOptions(true)));
    s.filter.strokeMap = &s.strokes;
    s.filter.snapshot = nullptr;
    EXPECT_FALSE(PentimoreLine(s.filter, {IPoint(2, 20), IPoint(38, 20)}, lineOptions(true)));
    EXPECT_TRUE(s.unchanged());
}

TEST(PentimoreLine, CancelMidRunWritesNothing)
{
    const Scratch scratch{20, 60, 30, 32};
    for (const bool gradient : {false, true}) {
        Scene s(80, 60, kRgb, ChannelU8, withDefect(stripes(8), scratch), marks(scratch));
        CancelAtStep cancel(3);
        s.filter.setJobProgress(&cancel);
        EXPECT_FALSE(PentimoreLine(s.filter, {IPoint(5, 31), IPoint(75, 31)}, lineOptions(gradient)));
        EXPECT_TRUE(s.unchanged());
        EXPECT_EQ(cancel.levelDepth(), 0);
    }
}

TEST(PentimoreLine, ReportsProgressOverBothPasses)
{
    const Scratch scratch{20, 60, 30, 32};
    Scene s(80, 60, kRgb, ChannelU8, withDefect(stripes(8), scratch), marks(scratch));
    CountingProgress progress;
    s.filter.setJobProgress(&progress);
    ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(5, 31), IPoint(75, 31)}, lineOptions(true)));
    EXPECT_EQ(progress.levelDepth(), 0);
    // 71 path points: the forward pass reports up to the exit (index 57), the backward pass
    // counts on from 2n down to the entry (index 15): 2 x 71 - 14 steps at most.
    EXPECT_GT(progress.steps, 71);
    EXPECT_LE(progress.steps, 2 * 71);
}

TEST(PentimoreLine, OptionsOutsideThePanelRangesAreClamped)
{
    const Scratch scratch{20, 60, 30, 32};
    Scene s(80, 60, kRgb, ChannelU8, withDefect(stripes(8), scratch), marks(scratch));
    RetouchToolOptions o = lineOptions(false, 0, -7);
    ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(5, 31), IPoint(75, 31)}, o));
    // zone 1, radius 1: work area grown by 2.
    EXPECT_EQ(s.filter.dirtyTiles.boundingRect(), IRect(3, 29, 78, 34));
    EXPECT_EQ(RetouchToolOptions().sanitized().zone, 4);
    RetouchToolOptions huge;
    huge.zone = 1000;
    huge.spotSize = 1 << 20;
    huge.patchSize = -3;
    EXPECT_EQ(huge.sanitized().zone, 12);
    EXPECT_EQ(huge.sanitized().spotSize, 100);
    EXPECT_EQ(huge.sanitized().patchSize, 1);
}

// Each range's bounds and default come from one constant: a record made outside the panel is
// clamped to exactly the bounds the panel's widgets get, and a default record needs no clamping.
TEST(RetouchToolOptions, SanitizedClampsToTheDeclaredRanges)
{
    EXPECT_TRUE(RetouchToolOptions().sanitized() == RetouchToolOptions());
    struct Case
    {
        const char* name;
        int RetouchToolOptions::*field;
        ToolOptionRange range;
        int minimum, value, maximum; // the panel's documented range and default
    };
    const Case cases[] = {
        {"zone", &RetouchToolOptions::zone, kLineZoneRange, 1, 4, 12},
        {"radius", &RetouchToolOptions::radius, kLineRadiusRange, 1, 2, 5},
        {"spot size", &RetouchToolOptions::spotSize, kSpotSizeRange, 7, 30, 100},
        {"patch size", &RetouchToolOptions::patchSize, kPatchSizeRange, 1, 16, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range.minimum, c.minimum);
        EXPECT_EQ(c.range.value, c.value);
        EXPECT_EQ(c.range.maximum, c.maximum);
        EXPECT_EQ(RetouchToolOptions().*c.field, c.value);
        for (int v : {INT_MIN, c.minimum - 1, c.minimum, c.value, c.maximum, c.maximum + 1, INT_MAX}) {
            RetouchToolOptions o;
            o.*c.field = v;
            EXPECT_EQ(o.sanitized().*c.field, std::min(std::max(v, c.minimum), c.maximum)) << v;
        }
    }
}

// ---- The pieces.

TEST(LineStroke, RasterisesEachSegmentAlongItsLongerAxis)
{
    std::vector<IPoint> path;
    ASSERT_TRUE(rasterizeLineStroke({IPoint(0, 0), IPoint(4, 2), IPoint(4, 2), IPoint(3, -3)}, path, 100));
    const std::vector<IPoint> expected = {IPoint(0, 0), IPoint(1, 1), IPoint(2, 1), IPoint(3, 2), IPoint(4, 2),
                                          IPoint(4, 1), IPoint(4, 0), IPoint(3, -1), IPoint(3, -2), IPoint(3, -3)};
    EXPECT_EQ(path, expected);

    // Random strokes: 8-connected, one step along the longer axis, every vertex on the path.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<IPoint> stroke;
        for (int k = 0; k < 5; ++k)
            stroke.emplace_back(int(rng() % 200) - 100, int(rng() % 200) - 100);
        ASSERT_TRUE(rasterizeLineStroke(stroke, path, 10000));
        std::size_t expectedLength = 1;
        for (std::size_t k = 1; k < stroke.size(); ++k)
            expectedLength += std::max(std::abs(stroke[k].x - stroke[k - 1].x), std::abs(stroke[k].y - stroke[k - 1].y));
        ASSERT_EQ(path.size(), expectedLength);
        for (std::size_t k = 1; k < path.size(); ++k) {
            const int dx = std::abs(path[k].x - path[k - 1].x), dy = std::abs(path[k].y - path[k - 1].y);
            ASSERT_TRUE(std::max(dx, dy) == 1) << "step " << k;
        }
        for (const IPoint& v : stroke)
            ASSERT_NE(std::find(path.begin(), path.end(), v), path.end());
        EXPECT_EQ(path.back(), stroke.back());
    }
    EXPECT_FALSE(rasterizeLineStroke({IPoint(0, 0), IPoint(1000, 0)}, path, 1000));
    EXPECT_TRUE(path.empty());
}

// Brute force: every window candidate of every known path point, full sums, first minimum wins.
// Centres keep Rs from every side but the open ones (sides on the image's edge, tried only when
// no square fits inside), where a square's pixels beyond the side are read at the side.
IPoint bruteSearchWithin(const IPoint& t, int c, int Rs, const std::vector<std::uint8_t>& M,
                         const std::vector<std::uint8_t>& I, const std::vector<IPoint>& path, int W, int H,
                         unsigned open)
{
    long long best = LLONG_MAX;
    IPoint result(-1, -1);
    auto cl = [](int v, int hi) { return std::min(std::max(v, 0), hi); };
    const int xLo = (open & kLineEdgeLeft) ? 0 : Rs, xHi = (open & kLineEdgeRight) ? W - 1 : W - Rs - 1;
    const int yLo = (open & kLineEdgeTop) ? 0 : Rs, yHi = (open & kLineEdgeBottom) ? H - 1 : H - Rs - 1;
    for (const IPoint& p : path) {
        if (p.x < 0 || p.y < 0 || p.x >= W || p.y >= H || !M[std::size_t(p.y) * W + p.x])
            continue;
        for (int x = std::max(p.x - c, xLo); x <= std::min(p.x + c, xHi); ++x)
            for (int y = std::max(p.y - c, yLo); y <= std::min(p.y + c, yHi); ++y) {
                long long sum = 0;
                bool ok = true;
                for (int dx = -Rs; dx <= Rs && ok; ++dx)
                    for (int dy = -Rs; dy <= Rs && ok; ++dy) {
                        const std::size_t s = std::size_t(cl(y + dy, H - 1)) * W + cl(x + dx, W - 1);
                        const std::size_t q = std::size_t(cl(t.y + dy, H - 1)) * W + cl(t.x + dx, W - 1);
                        if (!M[s])
                            ok = false;
                        else if (M[q])
                            for (int k = 0; k < 3; ++k)
                                sum += (int(I[s * 3 + k]) - int(I[q * 3 + k])) * (int(I[s * 3 + k]) - int(I[q * 3 + k]));
                    }
                if (ok && sum < best) {
                    best = sum;
                    result = IPoint(x, y);
                }
            }
    }
    return result;
}

IPoint bruteSearch(const IPoint& t, int c, int Rs, const std::vector<std::uint8_t>& M,
                   const std::vector<std::uint8_t>& I, const std::vector<IPoint>& path, int W, int H,
                   unsigned imageEdges = 0)
{
    const IPoint inside = bruteSearchWithin(t, c, Rs, M, I, path, W, H, 0);
    if (inside.x >= 0 || imageEdges == 0)
        return inside;
    return bruteSearchWithin(t, c, Rs, M, I, path, W, H, imageEdges);
}

TEST(LineSearch, AgreesWithABruteForceSearch)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 60; ++trial) {
        const int W = 30 + int(rng() % 20), H = 20 + int(rng() % 20);
        std::vector<std::uint8_t> M(std::size_t(W) * H), I(std::size_t(W) * H * 3);
        for (auto& v : I)
            v = std::uint8_t(rng() % (trial % 3 == 0 ? 4 : 256)); // few levels: many ties
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                M[std::size_t(y) * W + x] = (rng() % 10) != 0 || (x < W / 3);
        std::vector<IPoint> stroke = {IPoint(int(rng() % W) + 5, int(rng() % H) + 7), IPoint(int(rng() % W) + 5, int(rng() % H) + 7),
                                      IPoint(int(rng() % W) + 5, int(rng() % H) + 7)};
        std::vector<IPoint> path;
        ASSERT_TRUE(rasterizeLineStroke(stroke, path, 10000));
        std::vector<IPoint> relative;
        for (const IPoint& p : path)
            relative.emplace_back(p.x - 5, p.y - 7);
        const IPoint t(int(rng() % W), int(rng() % H));
        const int c = 1 + int(rng() % 3), Rs = 1 + int(rng() % 3);
        const IPoint got = lineSearchAlongPath(t, c, Rs, M.data(), I.data(), path, IPoint(5, 7), W, H);
        const IPoint want = bruteSearch(t, c, Rs, M, I, relative, W, H);
        ASSERT_EQ(got, want) << "trial " << trial;
    }
}

TEST(LineSearch, SquaresCrossOnlyTheImageEdgesAndOnlyWhenNoneFitsInside)
{
    // Small buffers (down to narrower than a square) and paths hugging their sides.
    std::mt19937 rng(23);
    int fellBack = 0, foundInside = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int W = 1 + int(rng() % 16), H = 1 + int(rng() % 16);
        std::vector<std::uint8_t> M(std::size_t(W) * H), I(std::size_t(W) * H * 3);
        for (auto& v : I)
            v = std::uint8_t(rng() % (trial % 2 ? 256 : 3));
        for (auto& m : M)
            m = (rng() % 6) != 0;
        const int side = int(rng() % 4);
        auto onSide = [&](int k) {
            const int along = int(rng() % std::max(W, H)) + k;
            switch (side) {
            case 0: return IPoint(along % W, int(rng() % 2));
            case 1: return IPoint(along % W, H - 1 - int(rng() % 2));
            case 2: return IPoint(int(rng() % 2), along % H);
            default: return IPoint(W - 1 - int(rng() % 2), along % H);
            }
        };
        std::vector<IPoint> path;
        ASSERT_TRUE(rasterizeLineStroke({onSide(0), onSide(3), onSide(7)}, path, 10000));
        const IPoint t(int(rng() % W), int(rng() % H));
        const int c = int(rng() % 3), Rs = 1 + int(rng() % 4);
        const unsigned edges = rng() % 16;
        const IPoint got = lineSearchAlongPath(t, c, Rs, M.data(), I.data(), path, IPoint(0, 0), W, H, edges);
        ASSERT_EQ(got, bruteSearch(t, c, Rs, M, I, path, W, H, edges)) << "trial " << trial << " edges " << edges;
        const IPoint inside = lineSearchAlongPath(t, c, Rs, M.data(), I.data(), path, IPoint(0, 0), W, H);
        if (inside.x >= 0) {
            ++foundInside;
            EXPECT_EQ(got, inside) << "trial " << trial;
        } else if (got.x >= 0) {
            ++fellBack;
        }
    }
    EXPECT_GT(fellBack, 20);
    EXPECT_GT(foundInside, 20);
}

TEST(LineSearch, RefineAndDownsampleFollowTheirBoxes)
{
    // A 9 x 7 image with one known column block; the coarse level of scale 2.
    const int W = 9, H = 7, s = 2;
    std::vector<std::uint8_t> I(W * H * 3), M(W * H);
    for (int i = 0; i < W * H; ++i) {
        I[i * 3] = std::uint8_t(i * 3);
        I[i * 3 + 1] = std::uint8_t(200 - i);
        I[i * 3 + 2] = 7;
        M[i] = (i % W) < 5 ? 1 : 0;
    }
    const int Ws = (W + 1) / 2, Hs = (H + 1) / 2;
    std::vector<std::uint8_t> C(Ws * Hs * 3, 0), CM(Ws * Hs, 9);
    lineBoxDownsample(s, 0, 0, W, H, C.data(), CM.data(), Ws, Hs, I.data(), M.data(), W, H);
    // Colour: the mean of the box's known pixels, of all of them where none is known.
    for (int k = 0; k < Hs; ++k)
        for (int i = 0; i < Ws; ++i) {
            unsigned sum = 0, knownSum = 0, known = 0, m = 0;
            for (int y = std::max(0, 2 * k - 1); y <= std::min(H - 1, 2 * k + 1); ++y)
                for (int x = std::max(0, 2 * i - 1); x <= std::min(W - 1, 2 * i + 1); ++x) {
                    sum += I[(y * W + x) * 3];
                    if (M[y * W + x]) {
                        knownSum += I[(y * W + x) * 3];
                        ++known;
                    }
                    ++m;
                }
            const unsigned colour = known ? (knownSum + known / 2) / known : (sum + m / 2) / m;
            EXPECT_EQ(C[(k * Ws + i) * 3], colour) << i << "," << k;
            EXPECT_EQ(CM[k * Ws + i], (known + m / 2) / m) << i << "," << k;
        }
    // Refinement: the only squares of half-size 1 that are fully known have x <= 3; the target's
    // own square (known on its left) matches itself best.
    const IPoint q = lineRefineMatch(8, s, IPoint(1, 1), 1, IPoint(2, 3), M.data(), I.data(), W, H);
    EXPECT_EQ(q, IPoint(2, 3));
    EXPECT_EQ(lineRefineMatch(1, s, IPoint(4, 1), 1, IPoint(2, 3), M.data(), I.data(), W, H), IPoint(-1, -1));
}

TEST(PentimoreLine, RunsWithoutARecordedExitAreFilledForwardOnlyWhateverTheGradient)
{
    // With radius 2 both settings search alike, so a run that has no backward pass must come out
    // the same with and without the gradient option.
    struct Case
    {
        const char* name;
        Scratch scratch;
        std::vector<IPoint> stroke;
    };
    const std::vector<Case> cases = {
        {"path ends inside the run", {20, 60, 30, 32}, {IPoint(5, 31), IPoint(45, 31)}},
        // Points beyond the image count as intact, but a pass from there has no texture to start
        // from: the run is filled forward.
        {"path leaves the image inside the run", {0, 20, 30, 32}, {IPoint(40, 31), IPoint(-10, 31)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene on(80, 60, kRgb, ChannelU8, withDefect(noisyTexture(6), c.scratch), marks(c.scratch));
        Scene off(80, 60, kRgb, ChannelU8, withDefect(noisyTexture(6), c.scratch), marks(c.scratch));
        ASSERT_TRUE(PentimoreLine(on.filter, c.stroke, lineOptions(true)));
        ASSERT_TRUE(PentimoreLine(off.filter, c.stroke, lineOptions(false)));
        EXPECT_EQ(on.pixels(), off.pixels());
        EXPECT_EQ(on.strokeValues(), off.strokeValues());
        EXPECT_NE(on.strokeValues(), on.originalStrokes);
    }
    // And with an exit recorded the two differ (the backward pass and the blend ran), also when
    // the forward advance lands by its stride on the first intact point (targets at even x, the
    // run ending at 59 or 60).
    for (const int x1 : {59, 60}) {
        SCOPED_TRACE(x1);
        const Scratch scratch{20, x1, 30, 32};
        Scene on(80, 60, kRgb, ChannelU8, withDefect(noisyTexture(2), scratch), marks(scratch));
        Scene off(80, 60, kRgb, ChannelU8, withDefect(noisyTexture(2), scratch), marks(scratch));
        ASSERT_TRUE(PentimoreLine(on.filter, {IPoint(5, 31), IPoint(75, 31)}, lineOptions(true)));
        ASSERT_TRUE(PentimoreLine(off.filter, {IPoint(5, 31), IPoint(75, 31)}, lineOptions(false)));
        EXPECT_NE(on.pixels(), off.pixels());
    }
}

TEST(PentimoreLine, EveryRunWithAnExitIsFilledFromBothEnds)
{
    // A line drawn across scratches of every width: whichever point the forward advance lands
    // on, the backward pass runs and reports its steps beyond the path's length.
    for (const int height : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(height);
        const Scratch scratch{10, 70, 24, 23 + height};
        Scene s(80, 50, kRgb, ChannelU8, withDefect(noisyTexture(4), scratch), marks(scratch));
        CountingProgress progress;
        s.filter.setJobProgress(&progress);
        const int n = 38 - 10 + 1;
        ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(40, 10), IPoint(40, 38)}, lineOptions(true)));
        EXPECT_GT(progress.steps, n);
        EXPECT_EQ(s.strokeValues()[s.index(40, 24)], 0);
    }
}

TEST(PentimoreLine, ScratchAcrossASmoothRampLeavesNoBandAlongItsSides)
{
    // A horizontal scratch over a picture that brightens downwards (about 3 levels a row), bare
    // or under vertical stripes; lines are drawn across it side by side, as the tool is used.
    // Sources lie at least R + 1 rows above or below, so a square copied as it stands is off by
    // 3 (R + 1) levels or more, most visibly along the scratch's sides: every rebuilt pixel must
    // lie within 2 levels of the true one, and no side of the scratch may be darker or lighter
    // on average.
    struct Case
    {
        const char* name;
        int width, R;
        ValueFn clean;
    };
    const ValueFn ramp = [](int, int y, int k) { return 0.15 + 0.012 * y + 0.03 * k; };
    const ValueFn striped = [](int x, int y, int k) { return ((x % 8) < 4 ? 0.1 : 0.3) + 0.012 * y + 0.03 * k; };
    const std::vector<Case> cases = {
        {"ramp", 80, 4, ramp},
        {"striped ramp", 80, 4, striped},
        {"ramp on the coarse level", 2000, 8, ramp},
        {"striped ramp on the coarse level", 2000, 8, striped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int x0 = c.width / 2 - 30;
        const Scratch scratch{x0, x0 + 60, 28, 32};
        Scene s(c.width, 64, kRgb, ChannelU8, withDefect(c.clean, scratch), marks(scratch));
        // Each line R + 1 from the last; one over pixels earlier lines rebuilt enters no run and
        // says so.
        for (int x = x0; x <= x0 + 60 + c.R; x += c.R + 1) {
            const std::vector<std::uint8_t> before = s.strokeValues();
            bool crossesMarks = false;
            for (int y = scratch.y0; y <= scratch.y1; ++y)
                crossesMarks = crossesMarks || before[s.index(x, y)] == 1;
            ASSERT_EQ(PentimoreLine(s.filter, {IPoint(x, 28 - c.R - 6), IPoint(x, 32 + c.R + 6)}, lineOptions(true)),
                      crossesMarks)
                << "x " << x;
        }
        const std::vector<std::uint8_t> rgb = s.rgb();
        const std::vector<std::uint8_t> strokes = s.strokeValues();
        int far = 0;
        for (int y = scratch.y0; y <= scratch.y1; ++y) {
            long long signedSum = 0;
            for (int x = scratch.x0; x <= scratch.x1; ++x) {
                const std::size_t i = s.index(x, y);
                ASSERT_EQ(strokes[i], 0) << x << "," << y;
                for (int k = 0; k < 3; ++k) {
                    const int d = int(rgb[i * 3 + k]) - int(clean8(c.clean, x, y, k));
                    signedSum += d;
                    far += std::abs(d) > 2;
                }
            }
            EXPECT_LE(std::abs(double(signedSum) / (3 * 61)), 1.0) << "row " << y;
        }
        EXPECT_EQ(far, 0);
    }
}

TEST(PentimoreLine, ScratchOverGrainIsNoWorseThanTheGrainItself)
{
    // A horizontal scratch over a flat picture with a fine grain that no source repeats (bare, and
    // over a slow ramp), filled by lines drawn across it side by side as the tool is used. Nothing
    // around tells what the grain is under the scratch: a smooth fill errs by the grain's own
    // variance but shows as a smooth streak; squares copied as they stand bring another grain and
    // err by twice that, their outliers the dark and pale specks along filled scratches. The fill
    // keeps a grain of the image's own strength without its outliers, below twice.
    auto grain = [](int x, int y, int k) {
        const unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (unsigned(k + 1) * 83492791u);
        return (double((h >> 9) % 33) - 16.0) / 255.0; // -16..16 levels
    };
    struct Case
    {
        const char* name;
        ValueFn clean;
    };
    const std::vector<Case> cases = {
        {"flat", [&](int x, int y, int k) { return 0.45 + 0.02 * k + grain(x, y, k); }},
        {"ramp", [&](int x, int y, int k) { return 0.3 + 0.004 * y + 0.002 * x + grain(x, y, k); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int R = 4, x0 = 10;
        const Scratch scratch{x0, x0 + 60, 28, 31};
        Scene s(80, 64, kRgb, ChannelU8, withDefect(c.clean, scratch), marks(scratch));
        for (int x = x0; x <= x0 + 60 + R; x += R + 1)
            ASSERT_TRUE(PentimoreLine(s.filter, {IPoint(x, 28 - R - 6), IPoint(x, 31 + R + 6)}, lineOptions(true)));
        const std::vector<std::uint8_t> rgb = s.rgb();
        double error = 0.0, grainVariance = 0.0;
        int samples = 0;
        for (int y = scratch.y0; y <= scratch.y1; ++y)
            for (int x = scratch.x0; x <= scratch.x1; ++x)
                for (int k = 0; k < 3; ++k) {
                    const double d = double(rgb[s.index(x, y) * 3 + k]) - double(clean8(c.clean, x, y, k));
                    const double g = grain(x, y, k) * 255.0;
                    error += d * d;
                    grainVariance += g * g;
                    ++samples;
                }
        EXPECT_LE(error / samples, 1.9 * grainVariance / samples);
    }
}

TEST(PentimoreLine, ScratchOverTextureKeepsItsGrainAndAPlainBackgroundStaysPlain)
{
    // A thin scratch (3 rows) over a seeded grain (sigma about 6 levels) with a fine diagonal
    // pattern, filled by lines across it as the tool is used, at both working scales. The rebuilt
    // pixels must carry the texture of the surroundings (the fill's gradient energy within 0.8 to
    // 1.2 of the clean picture's there: a smooth fill reads as a streak), at an error near that
    // of a smooth fill (linear across the scratch, column by column, from the clean rows beside
    // it); over a plain picture they stay plain.
    struct Case
    {
        const char* name;
        int width, R;
        bool textured;
    };
    const std::vector<Case> cases = {
        {"textured", 120, 4, true},
        {"textured on the coarse level", 2000, 8, true},
        {"plain", 120, 4, false},
    };
    constexpr double kPi = 3.14159265358979323846;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int W = c.width, H = 72;
        std::mt19937 random(27);
        std::normal_distribution<double> noise(0.0, 6.0);
        std::vector<double> grain(std::size_t(W) * H);
        for (double& g : grain)
            g = noise(random);
        const ValueFn clean = [&](int x, int y, int k) {
            double v = 110.0 + 12.0 * k;
            if (c.textured)
                v += grain[std::size_t(y) * W + x] + 4.0 * std::sin(2.0 * kPi * (x + 2 * y) / 5.0);
            return std::clamp(std::round(v), 0.0, 255.0) / 255.0;
        };
        const int x0 = W / 2 - 40;
        const Scratch scratch{x0, x0 + 80, 34, 36};
        Scene s(W, H, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
        ASSERT_TRUE(fillAcross(s, scratch, c.R));
        const FillScores f = scoreFill(s, scratch, clean);
        EXPECT_EQ(f.marked, 0);
        if (!c.textured) {
            EXPECT_EQ(f.off, 0);
            continue;
        }
        EXPECT_GE(f.gradientRatio, 0.8);
        EXPECT_LE(f.gradientRatio, 1.2);
        const double error = f.error, smoothError = f.smoothError;
        const int samples = f.samples;
        const double psnr = 10.0 * std::log10(255.0 * 255.0 * samples / error);
        const double smoothPsnr = 10.0 * std::log10(255.0 * 255.0 * samples / smoothError);
        EXPECT_GE(psnr, smoothPsnr - 2.0) << "psnr " << psnr << " smooth " << smoothPsnr;
    }
}

TEST(PentimoreLine, ScratchOverGrainOnCurvedShadingIsNoWorseThanASmoothFill)
{
    // A 5-row scratch over a grain with a size of its own (two pixels: a smoothed noise of about
    // 7 levels) on a shading that curves across and along it, filled by lines across it as the
    // tool is used. Each copied square brings its own slope; the fill must still be at least as
    // close to the clean picture as a smooth fill (linear across the scratch, column by column,
    // from the clean rows beside it), at both working scales, and bring no more texture than the
    // picture's (gradient energy at most 1.2 times the clean picture's).
    struct Case
    {
        const char* name;
        int width, R;
    };
    const std::vector<Case> cases = {{"full resolution", 160, 4}, {"coarse level", 2000, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int W = c.width, H = 80;
        std::mt19937 random(56);
        std::normal_distribution<double> noise(0.0, 14.0);
        std::vector<double> white(std::size_t(W) * H), grain(std::size_t(W) * H, 0.0);
        for (double& g : white)
            g = noise(random);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double sum = 0;
                for (int v = std::max(0, y - 1); v <= std::min(H - 1, y + 1); ++v)
                    for (int u = std::max(0, x - 1); u <= std::min(W - 1, x + 1); ++u)
                        sum += white[std::size_t(v) * W + u];
                grain[std::size_t(y) * W + x] = sum / 3.0 * 0.5;
            }
        const double cx = W / 2.0;
        const ValueFn clean = [&, cx](int x, int y, int k) {
            const double dx = (x - cx) / 40.0, dy = (y - 40) / 6.0;
            const double shade = 70.0 + 20.0 * k + 60.0 * std::exp(-0.5 * (dx * dx + dy * dy));
            return std::clamp(std::round(shade + grain[std::size_t(y) * W + x]), 0.0, 255.0) / 255.0;
        };
        const int x0 = W / 2 - 60;
        const Scratch scratch{x0, x0 + 120, 38, 42};
        Scene s(W, H, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
        ASSERT_TRUE(fillAcross(s, scratch, c.R));
        const FillScores f = scoreFill(s, scratch, clean);
        EXPECT_EQ(f.marked, 0);
        EXPECT_LE(f.gradientRatio, 1.2);
        const double error = f.error, smoothError = f.smoothError;
        EXPECT_LE(error, smoothError) << "rms " << std::sqrt(error / (3.0 * 121 * 5)) << " smooth "
                                      << std::sqrt(smoothError / (3.0 * 121 * 5));
    }
}

TEST(PentimoreLine, ScratchOverAColourGrainBringsNoColourOfItsOwn)
{
    // A 5-row scratch over a grain with a size of its own (a box-smoothed noise, each channel its
    // own), filled by lines across it as the tool is used. A copied
    // square's fine part does not follow the image's under the scratch, and in colour it only adds
    // a colour noise of its own (13 % more colour error than a smooth fill on the coarser grain):
    // the error's colour part (what is left once its luminance is taken out of every channel) must
    // stay within 5 % of that of a smooth fill (linear across the scratch, column by column, from
    // the clean rows beside it), which errs by the image's own colour grain there.
    struct Case
    {
        const char* name;
        int box; // half side of the smoothing box
    };
    const std::vector<Case> cases = {{"grain of 3 pixels", 1}, {"grain of 5 pixels", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int W = 160, H = 64;
        std::mt19937 random(73);
        std::normal_distribution<double> noise(0.0, 24.0);
        std::vector<double> grain(std::size_t(W) * H * 3, 0.0);
        {
            std::vector<double> white(grain.size());
            for (double& w : white)
                w = noise(random) * (2 * c.box + 1) / 3.0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    for (int k = 0; k < 3; ++k) {
                        double sum = 0;
                        for (int v = y - c.box; v <= y + c.box; ++v)
                            for (int u = x - c.box; u <= x + c.box; ++u)
                                sum += white[(std::size_t(std::clamp(v, 0, H - 1)) * W + std::clamp(u, 0, W - 1)) * 3 + k];
                        grain[(std::size_t(y) * W + x) * 3 + k] = sum / ((2 * c.box + 1) * (2 * c.box + 1));
                    }
        }
        const ValueFn clean = [&](int x, int y, int k) {
            const double v = 140.0 - 30.0 * k + grain[(std::size_t(y) * W + x) * 3 + k];
            return std::clamp(std::round(v), 0.0, 255.0) / 255.0;
        };
        const Scratch scratch{20, 140, 30, 34};
        Scene s(W, H, kRgb, ChannelU8, withDefect(clean, scratch), marks(scratch));
        ASSERT_TRUE(fillAcross(s, scratch, 4));
        const std::vector<std::uint8_t> rgb = s.rgb();
        // The colour part of an error e: e less its luminance in each channel.
        const auto colourPart = [](const double e[3]) {
            const double y = 0.299 * e[0] + 0.587 * e[1] + 0.114 * e[2];
            return (e[0] - y) * (e[0] - y) + (e[1] - y) * (e[1] - y) + (e[2] - y) * (e[2] - y);
        };
        double fill = 0.0, smooth = 0.0;
        for (int y = scratch.y0; y <= scratch.y1; ++y)
            for (int x = scratch.x0; x <= scratch.x1; ++x) {
                ASSERT_EQ(s.strokeValues()[s.index(x, y)], 0);
                double e[3], es[3];
                for (int k = 0; k < 3; ++k) {
                    const double t = clean8(clean, x, y, k);
                    const double above = clean8(clean, x, scratch.y0 - 1, k), below = clean8(clean, x, scratch.y1 + 1, k);
                    const double share = double(y - scratch.y0 + 1) / double(scratch.y1 - scratch.y0 + 2);
                    e[k] = rgb[s.index(x, y) * 3 + k] - t;
                    es[k] = above + (below - above) * share - t;
                }
                fill += colourPart(e);
                smooth += colourPart(es);
            }
        EXPECT_LE(fill, 1.05 * smooth) << "colour error over a smooth fill's: " << fill / smooth;
    }
}

TEST(LineLevel, TheRebuiltLevelCarriesTheSlopesAndATrustedCopyStands)
{
    // A band of 5 rows rebuilt over a shading that curves across it (a parabola, whose discrete
    // squared Laplacian is least exactly where it is the picture) and slopes along it: the
    // rebuilt level must be the parabola's (a membrane would sag by 9 levels in the middle),
    // whatever step the copies brought (the picture 3 pixels along, 9 levels lighter), unless
    // they are trusted, when they stand as they are. Pixels still unknown (role 2) are neither
    // read nor written.
    using Orvex::DataStorage::lineLevelRebuilt;
    const int W = 24, H = 22;
    const auto truth = [](int x, int y, int k) { return 60.0 + (y - 11) * (y - 11) + 2.0 * x + 10.0 * k; };
    for (const float trust : {0.f, 1.f}) {
        SCOPED_TRACE(trust);
        std::vector<std::uint8_t> image(std::size_t(W) * H * 3), role(std::size_t(W) * H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t p = std::size_t(y) * W + x;
                const bool band = y >= 9 && y <= 13;
                role[p] = band ? (x >= 20 ? 2 : 1) : 0;
                for (int k = 0; k < 3; ++k)
                    image[p * 3 + k] = std::uint8_t(std::lround(band ? truth(x + 3, y, k) + 9.0 : truth(x, y, k)));
            }
        const std::vector<std::uint8_t> before = image;
        lineLevelRebuilt(W, H, image.data(), role.data(), std::vector<float>(std::size_t(W) * H, trust).data());
        int off = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t p = std::size_t(y) * W + x;
                for (int k = 0; k < 3; ++k) {
                    if (role[p] != 1 || trust == 1.f)
                        EXPECT_EQ(image[p * 3 + k], before[p * 3 + k]) << x << "," << y;
                    else
                        off += std::abs(image[p * 3 + k] - truth(x, y, k)) > 1.0;
                }
            }
        EXPECT_EQ(off, 0);
    }
}

TEST(LineLevel, CopiesOfAnotherGroundAddNoStepOrOutlineToTheLevel)
{
    // A band rebuilt over a flat ground: the level is the ground's value, so every rebuilt pixel
    // must come out near it whatever the copies brought. Where an untrusted copy of another
    // ground (50 levels darker) ends beside a partly trusted one of the right ground, a mean
    // across the step left a dark and a bright column (15 levels off); a fleck 40 levels dark in
    // an untrusted copy came back as a fleck of 30; a square copied from a darker ground beyond
    // an edge, all of it untrusted, came back as the square's outline (a dark ring inside a
    // bright one).
    using Orvex::DataStorage::lineLevelRebuilt;
    const int W = 30, H = 20;
    const int ground = 150;
    struct Case
    {
        const char* name;
        int darkUpTo;   // copies at columns below this are 50 levels dark, trust 0; 0.3 beyond
        bool fleck;     // a 2 x 1 fleck 40 levels dark at (15, 10) in a copy of trust 0
        bool square;    // a 7 x 5 copy 50 levels dark at (12, 8), all of the band of trust 0
        int bound;      // largest distance from the ground allowed, levels
    };
    const Case cases[] = {
        {"two copies part", 15, false, false, 2},
        {"fleck in an untrusted copy", 0, true, false, 13},
        {"untrusted square of another ground", 0, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> image(std::size_t(W) * H * 3), role(std::size_t(W) * H, 0);
        std::vector<float> trust(std::size_t(W) * H, 0.f);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t p = std::size_t(y) * W + x;
                const bool band = y >= 7 && y <= 13 && x >= 2 && x < W - 2;
                int v = ground;
                if (band) {
                    role[p] = 1;
                    trust[p] = c.fleck || c.square || x < c.darkUpTo ? 0.f : 0.3f;
                    if (x < c.darkUpTo || (c.square && x >= 12 && x < 19 && y >= 8 && y < 13))
                        v -= 50;
                    else if (c.fleck && y == 10 && (x == 15 || x == 16))
                        v -= 40;
                }
                for (int k = 0; k < 3; ++k)
                    image[p * 3 + k] = std::uint8_t(v);
            }
        ASSERT_TRUE(lineLevelRebuilt(W, H, image.data(), role.data(), trust.data()));
        int worst = 0;
        for (std::size_t p = 0; p < role.size(); ++p)
            if (role[p] == 1)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(image[p * 3 + k]) - ground));
        EXPECT_LE(worst, c.bound);
    }
}

TEST(LineLevel, TheFillsOfALargeRunConverge)
{
    // A disc of 200 px across: a fill from nothing settles only after many more steps than a thin
    // defect's, the thin plate the more so. The membrane must rebuild a harmonic field (a plane
    // with a saddle, x^2 - y^2 and xy have a zero discrete Laplacian) and the thin plate a field
    // of constant Laplacian (a bowl), both exactly; the thin plate also the harmonic one.
    using Orvex::DataStorage::lineSmoothFills;
    const int W = 220, H = 220;
    const double c = 109.5;
    const auto harmonic = [c](int x, int y) {
        const double u = x - c, v = y - c;
        return 120.0 + 0.3 * u - 0.2 * v + 0.002 * (u * u - v * v) + 0.001 * u * v;
    };
    const auto bowl = [c](int x, int y) {
        const double u = x - c, v = y - c;
        return 40.0 + 0.3 * u - 0.2 * v + 0.004 * (u * u + v * v);
    };
    struct Case
    {
        const char* name;
        std::function<double(int, int)> truth;
        bool membraneExact;
    };
    for (const Case& k : {Case{"harmonic", harmonic, true}, Case{"bowl", bowl, false}}) {
        SCOPED_TRACE(k.name);
        std::vector<float> field(std::size_t(W) * H), membrane(field.size(), -1.f), plate(field.size(), -1.f);
        std::vector<std::uint8_t> free(field.size(), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t p = std::size_t(y) * W + x;
                free[p] = (x - c) * (x - c) + (y - c) * (y - c) <= 100.0 * 100.0;
                field[p] = free[p] ? 255.f : float(k.truth(x, y));
            }
        ASSERT_TRUE(lineSmoothFills(W, H, field.data(), free.data(), membrane.data(), plate.data()));
        double plateOff = 0, membraneOff = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t p = std::size_t(y) * W + x;
                if (!free[p]) {
                    ASSERT_EQ(plate[p], -1.f);
                    continue;
                }
                plateOff = std::max(plateOff, std::fabs(plate[p] - k.truth(x, y)));
                membraneOff = std::max(membraneOff, std::fabs(membrane[p] - k.truth(x, y)));
            }
        EXPECT_LE(plateOff, 0.05);
        if (k.membraneExact) {
            EXPECT_LE(membraneOff, 0.05);
        }
    }
}

TEST(LineLevel, TheMarkFarFromTheRebuiltPixelsTakesNoPart)
{
    // A rebuilt strip across a band of marks: the marks more than 8 pixels from it are left out
    // of the fills, so how far the band reaches beyond them changes nothing, while marks right
    // beside the strip take part (free), so taking those away does.
    using Orvex::DataStorage::lineLevelRebuilt;
    const int W = 90, H = 40;
    const auto run = [&](int reach) {
        std::vector<std::uint8_t> image(std::size_t(W) * H * 3), role(std::size_t(W) * H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t p = std::size_t(y) * W + x;
                const bool band = y >= 12 && y < 28, strip = x >= 40 && x < 45;
                role[p] = band && strip ? 1 : (band && std::abs(x - 42) <= reach ? 2 : 0);
                for (int k = 0; k < 3; ++k)
                    image[p * 3 + k] = std::uint8_t(band ? 30 + (x * 13) % 50 : 60 + x + 3 * y + 20 * k);
            }
        lineLevelRebuilt(W, H, image.data(), role.data(), std::vector<float>(std::size_t(W) * H, 0.f).data());
        return image;
    };
    EXPECT_EQ(run(11), run(40));
    EXPECT_NE(run(2), run(40));

    // Rebuilt pixels that the left-out marks cut off from every known pixel have nothing to
    // take a level from: they keep their copies as they are.
    std::vector<std::uint8_t> image(std::size_t(W) * H * 3), role(std::size_t(W) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t p = std::size_t(y) * W + x;
            role[p] = x < 5 ? 0 : (x >= 60 && x < 66 ? 1 : 2);
            for (int k = 0; k < 3; ++k)
                image[p * 3 + k] = std::uint8_t(100 + (x * 7 + y * 11 + k) % 40);
        }
    const std::vector<std::uint8_t> before = image;
    ASSERT_TRUE(
        lineLevelRebuilt(W, H, image.data(), role.data(), std::vector<float>(std::size_t(W) * H, 0.f).data()));
    EXPECT_EQ(image, before);
}

TEST(LineLevel, ACancelDuringTheFillsLeavesTheImage)
{
    // The tool's cancel test is asked during the solves, not only after them: from its 40th
    // question on it says stop, and the call ends there with nothing written.
    using Orvex::DataStorage::lineLevelRebuilt;
    const int W = 120, H = 120;
    std::vector<std::uint8_t> image(std::size_t(W) * H * 3), role(std::size_t(W) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t p = std::size_t(y) * W + x;
            role[p] = std::abs(x - 60) < 40 && std::abs(y - 60) < 40 ? (x < 90 ? 1 : 2) : 0;
            for (int k = 0; k < 3; ++k)
                image[p * 3 + k] = std::uint8_t((x * 3 + y * 5 + k * 40) % 256);
        }
    const std::vector<float> trust(std::size_t(W) * H, 0.f);
    for (const int stopAt : {40, 0}) {
        SCOPED_TRACE(stopAt);
        std::vector<std::uint8_t> work = image;
        int asked = 0;
        const bool done = lineLevelRebuilt(W, H, work.data(), role.data(), trust.data(), [&] {
            ++asked;
            return stopAt > 0 && asked >= stopAt;
        });
        if (stopAt > 0) {
            EXPECT_FALSE(done);
            EXPECT_EQ(asked, stopAt);
            EXPECT_EQ(work, image);
        } else {
            EXPECT_TRUE(done);
            EXPECT_GT(asked, 40);
            EXPECT_NE(work, image);
        }
    }
}

TEST(LineMatchPatch, DetailThatIsNotTheImagesIsLeftOut)
{
    // An 11 x 11 square over a flat grey image with a grain of its own, the middle 5 x 5 unknown
    // (where the image's grain goes on: the truth). A patch with the same grain keeps it bit for
    // bit. A patch with the image's grain turned over runs against it: left out, the unknown
    // pixels come within the error of the level alone (the grain's variance). A patch with
    // another grain cannot say what the grain is there either, but left out the square would be
    // a smooth blot in the grain: it keeps a grain of about the image's strength, at about the
    // error of a copy as it stands (twice the variance) plus the ring's own grain, which the
    // level's membrane carries in.
    using Orvex::DataStorage::lineMatchPatchToKnown;
    auto grain = [](int x, int y, int seed) {
        const unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (unsigned(seed) * 83492791u);
        return int((h >> 7) % 41) - 20; // -20..20
    };
    struct Case
    {
        const char* name;
        std::function<int(int x, int y)> patchGrain;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"the image's grain", [&](int x, int y) { return grain(x, y, 1); }, true},
        {"another grain", [&](int x, int y) { return grain(x, y, 2); }, false},
        {"the grain turned over", [&](int x, int y) { return -grain(x, y, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int W = 11, H = 11, R = 5;
        std::vector<std::uint8_t> image(W * H * 3), known(W * H), patch(W * H * 3);
        double grainVariance = 0.0, error = 0.0, keptVariance = 0.0;
        int unknown = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int i = y * W + x;
                known[i] = !(x >= 3 && x <= 7 && y >= 3 && y <= 7);
                for (int k = 0; k < 3; ++k) {
                    image[i * 3 + k] = known[i] ? std::uint8_t(120 + grain(x, y, 1)) : 255;
                    patch[i * 3 + k] = std::uint8_t(120 + c.patchGrain(x, y));
                }
            }
        const std::vector<std::uint8_t> before = patch;
        lineMatchPatchToKnown(W, H, IPoint(5, 5), R, patch.data(), image.data(), known.data());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int i = y * W + x;
                for (int k = 0; k < 3; ++k) {
                    if (known[i]) {
                        EXPECT_EQ(patch[i * 3 + k], image[i * 3 + k]) << x << "," << y;
                    } else if (c.kept) {
                        EXPECT_EQ(patch[i * 3 + k], before[i * 3 + k]) << x << "," << y;
                    } else if (k == 0) {
                        const double truth = 120 + grain(x, y, 1);
                        error += (patch[i * 3] - truth) * (patch[i * 3] - truth);
                        grainVariance += double(grain(x, y, 1)) * grain(x, y, 1);
                        keptVariance += (patch[i * 3] - 120.0) * (patch[i * 3] - 120.0);
                        ++unknown;
                    }
                }
            }
        if (std::string(c.name) == "the grain turned over") {
            EXPECT_LE(error / unknown, 1.15 * grainVariance / unknown);
        } else if (!c.kept) {
            EXPECT_GE(keptVariance, 0.6 * grainVariance);
            EXPECT_LE(keptVariance, 1.5 * grainVariance);
            EXPECT_LE(error, 2.75 * grainVariance);
        }
    }
}

TEST(LineMatchPatch, AFaintNoiseOfSinglePixelsIsNotCopiedButAGrainWithASizeIs)
{
    // A 15 x 15 square over flat grey with a faint grain (about 2 levels), the middle 5 x 5
    // unknown, a patch with another grain of the same kind. Where the grain is a noise of single
    // pixels nothing can tell it under the hole: a copied one only adds its variance to the error,
    // so the unknown pixels keep the level (error within the noise's own variance). A grain of
    // 3 px blocks at the same strength is texture the eye sees: the patch's is kept.
    using Orvex::DataStorage::lineMatchPatchToKnown;
    auto hash = [](int x, int y, int seed) {
        const unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (unsigned(seed) * 83492791u);
        return int((h >> 7) % 7) - 3; // -3..3
    };
    struct Case
    {
        const char* name;
        int block;
        bool kept;
    };
    for (const Case& c : {Case{"single pixels", 1, false}, Case{"3 px blocks", 3, true}}) {
        SCOPED_TRACE(c.name);
        const int W = 15, H = 15, R = 7;
        auto grain = [&](int x, int y, int seed) { return hash(x / c.block, y / c.block, seed); };
        std::vector<std::uint8_t> image(W * H * 3), known(W * H), patch(W * H * 3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int i = y * W + x;
                known[i] = !(x >= 5 && x <= 9 && y >= 5 && y <= 9);
                for (int k = 0; k < 3; ++k) {
                    image[i * 3 + k] = known[i] ? std::uint8_t(120 + grain(x, y, 1)) : 255;
                    patch[i * 3 + k] = std::uint8_t(120 + grain(x, y, 2));
                }
            }
        lineMatchPatchToKnown(W, H, IPoint(7, 7), R, patch.data(), image.data(), known.data());
        double error = 0.0, grainVariance = 0.0, keptVariance = 0.0;
        for (int y = 5; y <= 9; ++y)
            for (int x = 5; x <= 9; ++x) {
                const double v = patch[(y * W + x) * 3];
                const double truth = 120 + grain(x, y, 1);
                error += (v - truth) * (v - truth);
                grainVariance += double(grain(x, y, 1)) * grain(x, y, 1);
                keptVariance += (v - 120.0) * (v - 120.0);
            }
        if (c.kept) {
            EXPECT_GE(keptVariance, 0.4 * grainVariance);
        } else {
            EXPECT_LE(keptVariance, 0.15 * grainVariance);
            EXPECT_LE(error, 1.15 * grainVariance);
        }
    }
}

TEST(LineMatchPatch, KnownPixelsAreMetAndTheirDifferencesSpreadHarmonically)
{
    // A square of half-size 3 (side 7) laid at the centre of a 7 x 7 buffer whose middle columns
    // are unknown: the membrane of differences that are constant, or linear across the unknown
    // columns (harmonic, and free at the square's top and bottom), is reproduced exactly.
    using Orvex::DataStorage::lineMatchPatchToKnown;
    struct Case
    {
        const char* name;
        int columns0, columns1;                      // unknown columns
        std::function<int(int x, int k)> difference; // image minus patch at known pixels
    };
    const std::vector<Case> cases = {
        {"constant", 2, 4, [](int, int k) { return 17 - 9 * k; }},
        {"linear across", 1, 5, [](int x, int k) { return 4 * x - 10 + k; }},
        {"one column", 3, 3, [](int x, int) { return x < 3 ? -12 : 6; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int W = 7, H = 7, R = 3;
        std::vector<std::uint8_t> image(W * H * 3), known(W * H), patch(W * H * 3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int i = y * W + x;
                known[i] = x < c.columns0 || x > c.columns1;
                for (int k = 0; k < 3; ++k) {
                    patch[i * 3 + k] = std::uint8_t(100 + 5 * ((x * 3 + y * 7 + k) % 11));
                    image[i * 3 + k] = known[i] ? std::uint8_t(patch[i * 3 + k] + c.difference(x, k)) : 255;
                }
            }
        const std::vector<std::uint8_t> before = patch;
        lineMatchPatchToKnown(W, H, IPoint(3, 3), R, patch.data(), image.data(), known.data());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int i = y * W + x;
                for (int k = 0; k < 3; ++k) {
                    if (known[i]) {
                        EXPECT_EQ(patch[i * 3 + k], image[i * 3 + k]) << x << "," << y;
                        continue;
                    }
                    // Linear between the nearest known columns on either side.
                    const int l = c.columns0 - 1, r = c.columns1 + 1;
                    const double d = c.difference(l, k) + (c.difference(r, k) - c.difference(l, k)) *
                                                              double(x - l) / double(r - l);
                    EXPECT_NEAR(patch[i * 3 + k], before[i * 3 + k] + d, 0.51) << x << "," << y;
                }
            }
    }
    // Without a known pixel under the square nothing changes; squares reaching past the buffer
    // solve on its part only.
    std::vector<std::uint8_t> image(5 * 5 * 3, 40), known(5 * 5, 0), patch(9 * 9 * 3, 90);
    lineMatchPatchToKnown(5, 5, IPoint(1, 1), 4, patch.data(), image.data(), known.data());
    EXPECT_EQ(patch, std::vector<std::uint8_t>(9 * 9 * 3, 90));
    known.assign(5 * 5, 1);
    known[12] = 0;
    lineMatchPatchToKnown(5, 5, IPoint(1, 1), 4, patch.data(), image.data(), known.data());
    // The square's pixel over buffer (2, 2) is its (5, 5); every pixel over the buffer now reads 40.
    EXPECT_EQ(patch[(5 * 9 + 5) * 3], 40);
    EXPECT_EQ(patch[(3 * 9 + 3) * 3], 40);
    EXPECT_EQ(patch[0], 90);
}

TEST(PentimoreLine, LineAlongADefectLooksFurtherForAnIntactSquare)
{
    // A vertical defect band with a crossing row band; the line runs up beside the vertical band
    // and over the crossing. No fully known square lies within the tool's window of the line
    // (every square that near reaches into the band), so the window widens until one does.
    const Scratch band{19, 24, 0, 59}, crossing{0, 59, 2, 4};
    const ValueFn clean = stripes(4);
    const auto marked = [&](int x, int y) { return band.contains(x, y) || crossing.contains(x, y); };
    Scene s(60, 60, kRgb, ChannelU8,
            [&](int x, int y, int k) { return marked(x, y) ? (k == 0 ? 1.0 : 0.0) : clean(x, y, k); },
            [&](int x, int y) -> std::uint8_t { return marked(x, y) ? 1 : 0; });
    const std::vector<IPoint> stroke{IPoint(18, 30), IPoint(18, -6)};

    // The tool's own window finds nothing for the first target of the run (18, 4).
    std::vector<std::uint8_t> known(std::size_t(60) * 60), image(std::size_t(60) * 60 * 3, 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            known[std::size_t(y) * 60 + x] = marked(x, y) ? 0 : 1;
    std::vector<IPoint> path;
    ASSERT_TRUE(Orvex::DataStorage::rasterizeLineStroke(stroke, path, 1000));
    EXPECT_EQ(Orvex::DataStorage::lineSearchAlongPath(IPoint(18, 4), 2, 4, known.data(), image.data(), path,
                                                      IPoint(0, 0), 60, 60)
                  .x,
              -1);

    s.filter.errorText.clear();
    ASSERT_TRUE(PentimoreLine(s.filter, stroke, lineOptions(true)));
    EXPECT_TRUE(s.filter.errorText.isEmpty());
    // The crossing's pixels on the line are rebuilt, in the stripes' phase.
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    const std::vector<std::uint8_t> rgb = s.rgb();
    for (int y = 2; y <= 4; ++y) {
        ASSERT_EQ(strokes[s.index(18, y)], 0) << y;
        EXPECT_LE(std::abs(int(rgb[s.index(18, y) * 3]) - int(clean8(clean, 18, y, 0))), 2) << y;
    }
}

TEST(PentimoreLine, CancellationLeavesNoErrorText)
{
    // Every other failure says why (BadInputFailsWithoutTouchingAnything); the user asked for this one.
    const Scratch scratch{20, 60, 30, 32};
    Scene s(80, 60, kRgb, ChannelU8, withDefect(stripes(8), scratch), marks(scratch));
    CancelAtStep cancel(3);
    s.filter.setJobProgress(&cancel);
    s.filter.errorText.clear();
    EXPECT_FALSE(PentimoreLine(s.filter, {IPoint(5, 31), IPoint(75, 31)}, lineOptions(true)));
    EXPECT_TRUE(s.filter.errorText.isEmpty());
}
