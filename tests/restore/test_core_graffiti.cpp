// General Processing on graffiti: bold letters with thick dark outlines, flat sprayed fills of a
// few saturated colours with highlights and drips, overlapping one another on a wall; a rounded
// object hole over parts of letters. Where the fill cannot rebuild the letters it must not lay a
// collage of outline pieces: dark outline inside the hole belongs to an outline that reaches the
// rim, and the hole holds no more edges than the picture has there.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "first_fill_steps.h"
#include "graffiti_scene.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace graffiti_test;
using Orvex::Document::Filters::PentimoreCore;

namespace {

// Fills the hole and judges the fill against the painting.
Judged fillAndJudge(const GraffitiHole& c, int index)
{
    const FilledHole f = fillGraffitiHole(
        c, index, [](retouch_test::SceneState& s) { return PentimoreCore(s.filter, 4, s.plane.rect(), nullptr); });
    EXPECT_TRUE(f.ok) << "hole " << index;
    // The painting itself: every outline piece inside the hole is part of one reaching the rim.
    EXPECT_EQ(floatingOutline(f.truth.rgb, f.hole, kSceneW, kSceneH), 0.0) << "hole " << index;
    const Judged j = judge(f);
    std::printf("hole %d: floating outline %.4f, gradient ratio %.3f\n", index, j.floating, j.gradient);
    return j;
}

// The sixteen holes of one draw (drawnHole), judged; draws 1 and 2 are numbered from 17 and 33.
std::vector<Judged> judgedDraw(unsigned draw)
{
    std::vector<Judged> judged;
    int index = 0;
    for (const GraffitiHole& c : kHoles) {
        ++index;
        judged.push_back(fillAndJudge(drawnHole(c, index, draw), int(draw) * 16 + index));
    }
    return judged;
}

const std::vector<Judged>& holesAsDrawn()
{
    static const std::vector<Judged> j = judgedDraw(0);
    return j;
}

struct GraffitiMedians
{
    double floating = 0, gradient = 0;
};

const GraffitiMedians& graffitiMedians()
{
    static const GraffitiMedians m = [] {
        std::vector<double> floating, gradient;
        for (const Judged& j : holesAsDrawn()) {
            floating.push_back(j.floating);
            gradient.push_back(j.gradient);
        }
        return GraffitiMedians{median(floating), median(gradient)};
    }();
    return m;
}

// Over three draws of the sixteen holes: the mean share of floating outline, and the share of
// holes where more than kFloatingHole of the hole floats.
struct FloatingOverDraws
{
    double mean = 0, holesOver = 0;
};
constexpr double kFloatingHole = 0.02;

const FloatingOverDraws& floatingOverDraws()
{
    static const FloatingOverDraws f = [] {
        std::vector<Judged> all = holesAsDrawn();
        for (unsigned draw = 1; draw <= 2; ++draw) {
            const std::vector<Judged> more = judgedDraw(draw);
            all.insert(all.end(), more.begin(), more.end());
        }
        FloatingOverDraws r;
        for (const Judged& j : all) {
            r.mean += j.floating;
            r.holesOver += j.floating > kFloatingHole ? 1 : 0;
        }
        r.mean /= double(all.size());
        r.holesOver /= double(all.size());
        std::printf("floating outline over %zu holes: mean %.4f, holes over %.2f: %.3f\n", all.size(), r.mean,
                    kFloatingHole, r.holesOver);
        return r;
    }();
    return f;
}

// Where the letters cannot be rebuilt the fill lays flat fills and outlines that go on from the
// rim, not a collage of outline pieces: the hole holds not much more edge than the painting has
// there. (Without the reduced whole-hole fill to follow, the median is 1.37.)
TEST(PentimoreCoreOnGraffiti, HolesHoldNoCollageOfEdges)
{
    EXPECT_LT(graffitiMedians().gradient, 1.25);
}

// The holes hold no outline pieces that float in a fill, apart from a trace (the painting has
// none), judged over three draws of the holes: one hole's fill swings with the fill's path.
// (Where the fronts' outline pieces stay, the mean is 0.033 and more than half the holes float
// over 0.02 of themselves.)
TEST(PentimoreCoreOnGraffiti, HolesHoldNoFloatingOutlinePieces)
{
    EXPECT_LT(floatingOverDraws().mean, 0.01);
    EXPECT_LT(floatingOverDraws().holesOver, 0.15);
}

// The caller copies the fill back to the layer over the tiles the run reports, so every pixel the
// fill changed lies in them, including those of a first fill that pieces were filled anew after.
TEST(PentimoreCoreOnGraffiti, ReportsEveryTileItChanged)
{
    int index = 0;
    for (const GraffitiHole& c : kHoles) {
        ++index;
        int unreported = 0;
        fillGraffitiHole(c, 64 + index, [&](retouch_test::SceneState& s) {
            const std::vector<std::uint8_t> before = s.rgb();
            const bool ok = PentimoreCore(s.filter, 4, s.plane.rect(), nullptr);
            const std::vector<std::uint8_t> after = s.rgb();
            for (int y = 0; y < kSceneH; ++y)
                for (int x = 0; x < kSceneW; ++x) {
                    const std::size_t i = (std::size_t(y) * kSceneW + std::size_t(x)) * 3;
                    if (std::memcmp(&before[i], &after[i], 3) != 0 &&
                        !s.filter.dirtyTiles.intersects(Orvex::IRect(x, y, x + 1, y + 1)))
                        ++unreported;
                }
            return ok;
        });
        EXPECT_EQ(unreported, 0) << "hole " << index;
    }
}

// The pieces' run works under the caller's progress: a cancel there stops it, and the stroke map
// keeps no hole marks of it.
TEST(PentimoreCoreOnGraffiti, PiecesRunHonoursTheCallersCancel)
{
    const GraffitiHole& c = kHoles[0];
    const std::vector<std::uint8_t> hole = holeMask(c);
    retouch_test::PiecesRunWatch progress(std::count(hole.begin(), hole.end(), std::uint8_t(1)),
                                          [](retouch_test::PiecesRunWatch& p) { p.Cancel(); });
    long long marked = 0;
    const FilledHole f = fillGraffitiHole(c, 96, [&](retouch_test::SceneState& s) {
        const bool ok = PentimoreCore(s.filter, 4, s.plane.rect(), &progress);
        marked = retouch_test::marksOf(s, 4);
        return ok;
    });
    EXPECT_TRUE(progress.IsCanceled());
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(marked, 0);
}

} // namespace
