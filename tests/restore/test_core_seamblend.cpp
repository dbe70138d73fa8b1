#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;

namespace {

// A smooth sky-like gradient that bends: no square of it matches another exactly, so a fill of
// copied squares steps wherever two of them meet unless their seams are blended.
double sky(int x, int y, int c) { return 30.0 + 0.003 * (x - 20) * (x - 20) + 0.0025 * (y + 30) * (y + 30) + 20.0 * c; }

using HoleTest = std::function<bool(int x, int y)>;

using Scene = std::function<double(int x, int y, int c)>;

// Paints the scene and marks the hole (stroke value 4).
void paintScene(retouch_test::SceneState& s, const Scene& scene, const HoleTest& hole)
{
    std::vector<std::uint8_t> rgb(std::size_t(s.w()) * s.h() * 3);
    for (int y = 0; y < s.h(); ++y)
        for (int x = 0; x < s.w(); ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(std::size_t(y) * s.w() + x) * 3 + c] = std::uint8_t(std::lround(scene(x, y, c)));
    tSetData(s.plane, s.plane.rect(), rgb.data(), 0, rgb8WorkFormat());
    s.originalPixels = s.pixels();
    s.setMarks([&](int x, int y) -> std::uint8_t { return hole(x, y) ? 4 : 0; });
}

void paintSky(retouch_test::SceneState& s, const HoleTest& hole) { paintScene(s, sky, hole); }

// The largest difference between neighbours of one channel, inside the hole or over all pixels.
double largestStep(const std::vector<std::uint8_t>& rgb, int w, int h, const HoleTest& inside)
{
    double worst = 0;
    for (int y = 1; y < h; ++y)
        for (int x = 1; x < w; ++x) {
            if (inside && !inside(x, y))
                continue;
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int u, int v) { return double(rgb[(std::size_t(v) * w + u) * 3 + c]); };
                worst = std::max({worst, std::fabs(at(x, y) - at(x - 1, y)), std::fabs(at(x, y) - at(x, y - 1))});
            }
        }
    return worst;
}

struct HoleCase
{
    const char* name;
    HoleTest hole;
};

class PentimoreCoreOnAGradient : public ::testing::TestWithParam<HoleCase>
{
};

TEST_P(PentimoreCoreOnAGradient, FillFollowsTheGradientWithoutSteps)
{
    const int w = 240, h = 200;
    retouch_test::SceneState s(w, h, 0x1cu, ChannelU8);
    const HoleTest& hole = GetParam().hole;
    paintSky(s, hole);
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> out = s.rgb();
    double worst = 0, worstStep = 0;
    for (int y = 1; y < h; ++y)
        for (int x = 1; x < w; ++x) {
            if (!hole(x, y))
                continue;
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int u, int v) { return double(out[(std::size_t(v) * w + u) * 3 + c]); };
                worst = std::max(worst, std::fabs(at(x, y) - sky(x, y, c)));
                // The gradient's own steps are below one level a pixel.
                worstStep = std::max({worstStep, std::fabs(at(x, y) - at(x - 1, y)), std::fabs(at(x, y) - at(x, y - 1))});
            }
        }
    // Copied squares keep their own slopes, which differ from the target's by up to a few levels
    // across the hole; unblended, the disc shows 3-4 level steps where they meet.
    EXPECT_LE(worst, 5.0) << "the fill left the gradient";
    EXPECT_LE(worstStep, 2.0) << "a tonal step inside the fill";
}

INSTANTIATE_TEST_SUITE_P(
    Holes, PentimoreCoreOnAGradient,
    ::testing::Values(HoleCase{"disc", [](int x, int y) { return (x - 120) * (x - 120) + (y - 100) * (y - 100) <= 45 * 45; }},
                      HoleCase{"stroke", [](int x, int y) { return std::abs(y - 100 - (x - 120) / 3) <= 6 && x > 30 && x < 210; }}),
    [](const ::testing::TestParamInfo<HoleCase>& i) { return std::string(i.param.name); });

// Two out-of-focus tones meeting along a soft curve, as behind a flower: a deep hole fills from
// squares of either tone, and later squares copy what earlier ones made. Where a yellow piece
// meets a green one, neither tone's own pixels hold a step; the seams must not keep the one the
// copied squares carry, or the two meet in a hard staircase edge.
TEST(PentimoreCoreSeamBlend, DeepFillOfSoftTonesHasNoHardEdge)
{
    const int w = 260, h = 220;
    const Scene bokeh = [](int x, int y, int c) {
        const double yellow[3] = {232, 196, 40}, green[3] = {116, 168, 84};
        // The tones' border bends across the picture; the hole lies over it.
        const double d = y - 110 - 30.0 * std::sin(x * 0.02);
        const double t = 1.0 / (1.0 + std::exp(-d / 5.0));
        return yellow[c] + (green[c] - yellow[c]) * t;
    };
    const HoleTest disc = [](int x, int y) { return (x - 130) * (x - 130) + (y - 105) * (y - 105) <= 62 * 62; };
    retouch_test::SceneState s(w, h, 0x1cu, ChannelU8);
    paintScene(s, bokeh, disc);
    const double own = largestStep(s.rgb(), w, h, nullptr);
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    // The soft border's own steps are below 6 levels a pixel.
    EXPECT_LE(largestStep(s.rgb(), w, h, disc), own + 4.0) << "a hard edge inside the fill";
}

// One large hole's blend (and the rest of its run) is solved in parts on the job pool; the bytes
// must not depend on how many parts there are. A deep blob (multigrid levels, solved in bands)
// and two strokes (swept, side by side with each other) on a textured gradient.
// The fill searches ahead for the targets likely to come next on other threads while it pastes,
// and keeps a result only while no later paste has written what the search read: every number of
// parts gives the bytes of the run in order (one part searches nothing ahead). A blob with strokes
// (deep: the reduced guide's run and the full-resolution one), a wide rectangle with long straight
// edges, and thin strokes alone (searched at full resolution, with the recut ring).
TEST(PentimoreCoreSeamBlend, LargeHoleComesOutTheSameInAnyNumberOfParts)
{
    const Scene grain = [](int x, int y, int c) {
        const double ripple = 18.0 * std::sin(x * 0.11 + 0.6 * std::sin(y * 0.05)) * std::cos(y * 0.07);
        const unsigned n = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (unsigned(c) * 83492791u);
        return std::clamp(sky(x, y, c) * 0.35 + 60.0 + ripple + double(n % 9), 0.0, 255.0);
    };
    const struct
    {
        const char* name;
        int w, h;
        HoleTest hole;
    } holes[] = {
        {"blob and strokes", 900, 640,
         [](int x, int y) {
             const double dx = (x - 430) / 230.0, dy = (y - 330) / 170.0;
             const bool blob = dx * dx + dy * dy <= 1.0;
             const bool stroke1 = std::abs(y - 90 - (x - 100) / 5) <= 5 && x > 60 && x < 840;
             const bool stroke2 = std::abs(x - 800 - (y - 300) / 6) <= 4 && y > 120 && y < 600;
             return blob || stroke1 || stroke2;
         }},
        {"rectangle", 900, 640, [](int x, int y) { return x >= 150 && x < 700 && y >= 200 && y < 420; }},
        {"thin strokes", 900, 640,
         [](int x, int y) {
             const bool wave = std::abs(y - 320 - int(60.0 * std::sin(x * 0.012))) <= 9 && x > 40 && x < 860;
             const bool cross = std::abs(x - 450 - (y - 320) / 3) <= 7 && y > 40 && y < 600;
             return wave || cross;
         }},
    };
    const int saved = Orvex::parallelChunkLimit;
    for (const auto& hole : holes) {
        std::vector<std::vector<std::uint8_t>> results;
        for (const int parts : {1, 2, 7, 15}) {
            retouch_test::SceneState s(hole.w, hole.h, 0x1cu, ChannelU8);
            paintScene(s, grain, hole.hole);
            Orvex::parallelChunkLimit = parts;
            ProgressData progress;
            const bool ok = PentimoreCore(s.filter, 4, s.plane.rect(), &progress);
            Orvex::parallelChunkLimit = saved;
            ASSERT_TRUE(ok) << hole.name << ", " << parts << " parts";
            results.push_back(s.pixels());
        }
        for (std::size_t i = 1; i < results.size(); ++i) {
            ASSERT_EQ(results[i].size(), results[0].size());
            EXPECT_EQ(std::memcmp(results[i].data(), results[0].data(), results[0].size()), 0)
                << hole.name << ", run " << i;
        }
    }
}

// A deep hole's reduced fill searches ahead on snapshots of its buffers and keeps a result only
// while no paste since changed what it read (ChangeLog's own test holds the rule against the
// search). In the ring the photo is a narrow ring around the hole (the rest protected): every
// search draws its sources from the ring, its windows grow to reach it, and the seams of the
// pastes there change sources that searches run ahead have rated already. The band lies in a
// protected margin wider than the first search windows: the reduced fill starts on the part of
// the work area around the hole and starts over on the whole of it.
TEST(PentimoreCoreSeamBlend, SearchesAheadOnSnapshotsKeepTheBytes)
{
    const Scene grain = [](int x, int y, int c) {
        const unsigned n = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (unsigned(c) * 83492791u);
        return std::clamp(90.0 + 50.0 * std::sin(x * 0.21 + c) * std::cos(y * 0.17) + double(n % 23), 0.0, 255.0);
    };
    using Marks = std::function<std::uint8_t(int x, int y)>;
    const auto ring = [](int x, int y) { return std::hypot(x - 320.0, y - 240.0); };
    const struct
    {
        const char* name;
        int w, h;
        Marks marks;
    } cases[] = {
        {"ring", 640, 480,
         [&](int x, int y) -> std::uint8_t {
             const double r = ring(x, y);
             return r <= 150.0 ? 4 : r <= 166.0 ? 0 : 2;
         }},
        {"band in a margin", 1400, 900,
         [](int x, int y) -> std::uint8_t {
             if (x >= 300 && x < 1000 && y >= 400 && y < 480)
                 return 4;
             return x >= 170 && x < 1130 && y >= 270 && y < 610 ? 2 : 0;
         }},
    };
    const int saved = Orvex::parallelChunkLimit;
    for (const auto& c : cases) {
        std::vector<std::vector<std::uint8_t>> results;
        for (const int parts : {1, 2, 7, 15}) {
            retouch_test::SceneState s(c.w, c.h, 0x1cu, ChannelU8);
            paintScene(s, grain, [&](int x, int y) { return c.marks(x, y) == 4; });
            s.setMarks(c.marks);
            Orvex::parallelChunkLimit = parts;
            ProgressData progress;
            const bool ok = PentimoreCore(s.filter, 4, s.plane.rect(), &progress);
            Orvex::parallelChunkLimit = saved;
            ASSERT_TRUE(ok) << c.name << ", " << parts << " parts";
            results.push_back(s.pixels());
        }
        for (std::size_t i = 1; i < results.size(); ++i) {
            ASSERT_EQ(results[i].size(), results[0].size());
            EXPECT_EQ(std::memcmp(results[i].data(), results[0].data(), results[0].size()), 0)
                << c.name << ", run " << i;
        }
    }
}

// Counts the steps of a run, or cancels at the given one.
class CountingProgress : public ProgressData
{
public:
    int steps = 0;
    int cancelAt = -1;
    void step() override { count(); ProgressData::step(); }
    void step(int n) override { count(); ProgressData::step(n); }

private:
    void count()
    {
        if (++steps == cancelAt)
            Cancel();
    }
};

// Cancelled at the fill's last step, the run is cancelled while its seams are blended: it reports
// the cancel and, in batch mode, leaves the plane as it was.
TEST(PentimoreCoreSeamBlend, CancelWhileBlendingLeavesThePlane)
{
    const int w = 160, h = 120;
    const HoleTest disc = [](int x, int y) { return (x - 80) * (x - 80) + (y - 60) * (y - 60) <= 900; };
    retouch_test::SceneState counted(w, h, 0x1cu, ChannelU8);
    paintSky(counted, disc);
    CountingProgress whole;
    ASSERT_TRUE(PentimoreCore(counted.filter, 4, counted.plane.rect(), &whole));
    ASSERT_GT(whole.steps, 0);

    retouch_test::SceneState s(w, h, 0x1cu, ChannelU8);
    paintSky(s, disc);
    CountingProgress progress;
    progress.cancelAt = whole.steps;
    EXPECT_FALSE(PentimoreCore(s.filter, 4, s.plane.rect(), &progress));
    EXPECT_TRUE(s.unchanged());
}

} // namespace
