// A leaf's edge against dark ground, bowed, runs through a deep hole; farther out blades of grass
// cross the dark ground, so the stretch beyond each end of the edge stays on its two grounds only
// so far. General Processing lays the edge across the hole as one border on its painted course,
// and at every thread count with the same bytes. The truth is the painted course. A border straight
// up to the hole's centre and bowed past it crosses the lower rim off the line the upper rim sets.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/WorkBuffers.h"
#include "test_scene_state.h"
#include "thread_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLight = 170.0, kDark = 60.0, kBlade = 150.0;

struct BowCase
{
    const char* name;
    double normal; // of the border at the hole's centre, degrees
    double bow;    // radius of the border's curve
    double blades; // distance from the hole's centre beyond which blades cross the dark side
    unsigned seed;
    double lowerBlades = 0; // the same past the border's lower end (0: as blades)
    bool bowedPastCentre = false; // straight up to the hole's centre, bowed past it
};

std::ostream& operator<<(std::ostream& os, const BowCase& c) { return os << c.name; }

struct BowScene : retouch_test::SceneState
{
    static constexpr int kW = 480, kH = 400, kRadius = 80;
    BowCase c;
    double nx = 0, ny = 0;

    explicit BowScene(const BowCase& k) : SceneState(kW, kH, 0x1cu, ChannelU8), c(k)
    {
        nx = std::cos(c.normal * kPi / 180.0);
        ny = std::sin(c.normal * kPi / 180.0);
        std::mt19937 rng(c.seed);
        std::normal_distribution<double> grain(0.0, 6.0);
        std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double d = across(x, y);
                double v = std::clamp(0.5 - d, 0.0, 1.0) * (kLight - kDark) + kDark + grain(rng);
                const double blades = c.lowerBlades > 0 && along(x, y) > 0 ? c.lowerBlades : c.blades;
                if (d > 0 && y % 10 < 3 && std::hypot(x - kW / 2.0, y - kH / 2.0) > blades)
                    v = kBlade + grain(rng);
                for (int ch = 0; ch < 3; ++ch)
                    rgb[(std::size_t(y) * kW + x) * 3 + ch] = std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
            }
        setRgb(rgb);
        originalPixels = pixels();
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? 4 : 0; });
    }

    // Signed distance from the border (positive: the dark side); it passes the hole's centre.
    double across(double x, double y) const
    {
        if (c.bowedPastCentre && along(x, y) <= 0)
            return (x - kW / 2.0) * nx + (y - kH / 2.0) * ny;
        return std::hypot(x - (kW / 2.0 - c.bow * nx), y - (kH / 2.0 - c.bow * ny)) - c.bow;
    }
    // Along the border from the hole's centre (positive: towards its lower end).
    double along(double x, double y) const { return -(x - kW / 2.0) * ny + (y - kH / 2.0) * nx; }
    static bool inHole(int x, int y) { return std::hypot(x - kW / 2.0, y - kH / 2.0) <= kRadius; }
};

// Hole pixels from..to px off the painted course and at least alongFrom px along it past the
// centre, and how many of them the fill put on the wrong side of it.
struct SideCount
{
    int near = 0, wrong = 0;
};

SideCount sidesNearCourse(const BowScene& s, double from, double to, double alongFrom)
{
    const std::vector<std::uint8_t> filled = s.rgb();
    SideCount n;
    for (int y = 0; y < BowScene::kH; ++y)
        for (int x = 0; x < BowScene::kW; ++x) {
            const double d = s.across(x, y);
            if (!BowScene::inHole(x, y) || std::fabs(d) < from || std::fabs(d) > to || s.along(x, y) < alongFrom)
                continue;
            ++n.near;
            const bool dark = filled[(std::size_t(y) * BowScene::kW + x) * 3] < (kLight + kDark) / 2;
            n.wrong += dark != (d > 0);
        }
    return n;
}

void expectSameBytesAtEveryThreadCount(const BowCase& c)
{
    retouch_test::expectSameBytesAtThreadCounts([&] {
        BowScene s(c);
        return PentimoreCore(s.filter, 4, s.plane.rect(), nullptr) ? s.rgb() : std::vector<std::uint8_t>();
    });
}

class BowedBorderThroughDeepHole : public ::testing::TestWithParam<BowCase>
{
};

// Hole pixels 6 to 20 px off the painted course are filled on its side of it (the chord between
// the rim's crossings lies at most kRadius^2 / (2 bow), under 5 px, off the bow). Filled without
// the line, the border comes out a sawtooth with a third of them on the wrong side.
TEST_P(BowedBorderThroughDeepHole, IsLaidOnItsCourse)
{
    BowScene s(GetParam());
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    const SideCount n = sidesNearCourse(s, 6.0, 20.0, -1e9);
    ASSERT_GT(n.near, 3000);
    EXPECT_LE(n.wrong, n.near / 50) << "of " << n.near << " pixels near the course";
}

// The reduced fill runs twice here (without the strip, then beside it), each with searches ahead
// on the pool: at every thread count the fill holds the bytes of the fill on one thread.
TEST_P(BowedBorderThroughDeepHole, EveryThreadCountGivesTheBytesOfOneThread)
{
    expectSameBytesAtEveryThreadCount(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Bows, BowedBorderThroughDeepHole,
                         ::testing::Values(BowCase{"bowed_blades_far", 40.0, 1000.0, 180.0, 5},
                                           BowCase{"bowed_more_blades_far", 40.0, 700.0, 180.0, 6},
                                           BowCase{"steep_bowed_blades_far", 65.0, 800.0, 180.0, 7}),
                         [](const ::testing::TestParamInfo<BowCase>& i) { return std::string(i.param.name); });

// Bowed only past the centre, the border's stretch beyond the lower end gives no tile of its own
// (blades cross it soon, or its bow drifts off): the upper end's copies carry it across alone. They
// bend to meet the lower rim's edge; laid straight on from the upper rim they met it in a step, and
// 13 to 14 % of the pixels 4 to 24 px off the course in the lower part were on the wrong side
// (now 7 to 9 %). The strip's cells past the centre take their own bent square: continuing a
// neighbour's offset matched the pixels that neighbour laid exactly and carried the edge on
// straight, so it jogged where it met the bent cells (261, 267 and 221 of 2512 pixels 8 to 24 px
// off the course from the centre on were on the wrong side; now 192, 194 and 175).
class BorderBowedPastTheCentre : public ::testing::TestWithParam<BowCase>
{
};

TEST_P(BorderBowedPastTheCentre, MeetsTheLowerRimOnItsCourse)
{
    struct Band
    {
        const char* name;
        double from, to, alongFrom;
        int leastNear, wrongShare;
    };
    const Band bands[] = {{"lower_part", 4.0, 24.0, 40.0, 1200, 9}, {"past_centre", 8.0, 24.0, 0.0, 2000, 12}};
    BowScene s(GetParam());
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    for (const Band& b : bands) {
        SCOPED_TRACE(b.name);
        const SideCount n = sidesNearCourse(s, b.from, b.to, b.alongFrom);
        ASSERT_GT(n.near, b.leastNear);
        EXPECT_LE(n.wrong, n.near / b.wrongShare) << "of " << n.near << " pixels near the course";
    }
}

TEST_P(BorderBowedPastTheCentre, EveryThreadCountGivesTheBytesOfOneThread)
{
    expectSameBytesAtEveryThreadCount(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    PastCentre, BorderBowedPastTheCentre,
    ::testing::Values(BowCase{"bowed_past_centre", 40.0, 250.0, 1e9, 5, 0.0, true},
                      BowCase{"bowed_past_centre_blades_below", 40.0, 250.0, 1e9, 5, 140.0, true},
                      BowCase{"turned_bowed_past_centre_blades_below", 130.0, 250.0, 1e9, 5, 140.0, true}),
    [](const ::testing::TestParamInfo<BowCase>& i) { return std::string(i.param.name); });

} // namespace
