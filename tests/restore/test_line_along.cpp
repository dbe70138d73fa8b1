// A thin light line over two grounds, marked a few pixels wider than the line (more on one side
// than the other, as a brush laid by hand), and the Linear Retouch line drawn along it with the
// small wobble of a mouse path. The fill must follow the ground's own formula and show no step
// the ground itself does not have. A level line under a mark wider than the line's reach has
// ground beside it only beyond the squares' reach: its fill must still take that ground's tone,
// not carry the tone of the mark's ends along it (a light blade crossing it filled dark), and a
// narrow streak crossing it must run on across the rebuilt rows, not spread out over them.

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

constexpr int kW = 260, kH = 80;
constexpr double kLineValue = 0.91;

enum class Ground
{
    Gradient,   // one smooth gradient
    TwoGrounds, // a dark ground and a light blade side by side
    Blade,      // a light blade crossing a dark ground
    Streak,     // a narrow light streak (8 px) crossing a dark ground
    Valley,     // a deep narrow dark valley, a light highlight close on its left
    ValleyRight, // the same, the highlight on the right and narrower
    Fading,     // a highlight and a valley of one size, on a ground darkening away from the line
    FadingRight, // the same, the highlight on the right, the ground darkening faster
};

struct AlongCase
{
    const char* name;
    Ground ground;
    int markAbove; // rows marked above and below the line's centre row
    int markBelow;
    bool gradient;
    double slope = 0.06; // rows the line climbs per column, as drawn across a photo
    unsigned grainSeed = 0; // another draw of the grain
};

// The line's centre row at column x.
double lineCentre(const AlongCase& c, int x) { return 44.0 - c.slope * x; }

double gauss(double d, double deviation) { return std::exp(-0.5 * (d / deviation) * (d / deviation)); }

// A tone falling off away from row 44 as a parabola, by depth at 20 rows off it.
double fade(int y, double depth) { return 1.0 - depth * (y - 44) * (y - 44) / 400.0; }

// The ground without its grain: the oracle the fill is measured against.
double groundLevel(const AlongCase& c, int x, int y, int k)
{
    switch (c.ground) {
    case Ground::TwoGrounds:
        return 0.12 + 0.55 * (0.5 + 0.5 * std::tanh((x - 130) / 6.0)) + 0.03 * k + 0.0008 * y;
    case Ground::Blade:
        return 0.04 + 0.25 * (std::tanh((x - 110) / 5.0) - std::tanh((x - 150) / 5.0)) + 0.04 * k + 0.0008 * y;
    case Ground::Streak:
        return 0.04 + 0.25 * (std::tanh((x - 126) / 2.0) - std::tanh((x - 134) / 2.0)) + 0.04 * k + 0.0008 * y;
    case Ground::Valley:
        return 0.30 + 0.25 * gauss(x - 122, 3.0) - 0.30 * gauss(x - 131, 2.0) + 0.03 * k + 0.0008 * y;
    case Ground::ValleyRight:
        return 0.32 + 0.25 * gauss(x - 139, 2.0) - 0.30 * gauss(x - 131, 2.0) + 0.03 * k + 0.0008 * y;
    case Ground::Fading:
        return (0.40 + 0.30 * gauss(x - 122, 2.0) - 0.30 * gauss(x - 131, 2.0)) * fade(y, 0.3) + 0.03 * k;
    case Ground::FadingRight:
        return (0.40 + 0.30 * gauss(x - 140, 2.0) - 0.30 * gauss(x - 131, 2.0)) * fade(y, 0.45) + 0.03 * k;
    case Ground::Gradient:
        break;
    }
    return 0.2 + 0.5 * x / double(kW) + 0.002 * y + 0.03 * k;
}

// A faint deterministic grain of at most two levels.
double grain(int x, int y, int k, unsigned seed)
{
    std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ (977u * std::uint32_t(k)) ^
                      (std::uint32_t(seed) * 83492791u);
    n *= 2654435761u;
    return (double((n >> 24) % 5) - 2.0) / 255.0;
}

bool onLine(const AlongCase& c, int x, int y)
{
    return x >= 24 && x <= kW - 24 && std::fabs(y - lineCentre(c, x)) <= 1.5;
}

bool marked(const AlongCase& c, int x, int y)
{
    if (x < 20 || x > kW - 20)
        return false;
    const int centre = int(std::lround(lineCentre(c, x)));
    return y >= centre - c.markAbove && y <= centre + c.markBelow;
}

// The drawn polyline: from before the mark to past it, a vertex every 13 pixels, off the line's
// centre by up to a pixel either way as a hand-held mouse goes.
std::vector<IPoint> wobblyStroke(const AlongCase& c)
{
    static const int kWobble[] = {0, 1, 0, -1, 1, 0, -1, 0, 1, -1};
    std::vector<IPoint> stroke;
    for (int k = 0, x = 4; x <= kW - 4; ++k, x += 13)
        stroke.push_back(IPoint(x, int(std::lround(lineCentre(c, x))) + kWobble[k % 10]));
    return stroke;
}

class LineAlongAThinLine : public ::testing::TestWithParam<AlongCase>
{
};

// The scene of a case, and the line drawn along it.
struct AlongScene
{
    explicit AlongScene(const AlongCase& c)
        : c(c), s(
                    kW, kH, kRgb, ChannelU8,
                    [c](int x, int y, int k) { return onLine(c, x, y) ? kLineValue : groundLevel(c, x, y, k) + grain(x, y, k, c.grainSeed); },
                    [c](int x, int y) { return std::uint8_t(marked(c, x, y) ? 1 : 0); })
    {
        RetouchToolOptions o;
        o.gradient = c.gradient;
        ok = PentimoreLine(s.filter, wobblyStroke(c), o);
    }
    AlongCase c;
    Scene s;
    bool ok = false;
};

TEST_P(LineAlongAThinLine, FollowsTheGroundWithoutBlocksOrSteps)
{
    AlongScene a(GetParam());
    ASSERT_TRUE(a.ok);
    const AlongCase& c = a.c;
    const std::vector<std::uint8_t> out = a.s.rgb();
    double worstBias = 0.0, sumSq = 0.0;
    int count = 0, far = 0;
    for (int x0 = 20; x0 + 10 <= kW - 20; x0 += 10) {
        double bias = 0.0;
        int n = 0;
        for (int x = x0; x < x0 + 10; ++x)
            for (int y = 0; y < kH; ++y) {
                if (!marked(c, x, y))
                    continue;
                const std::size_t p = std::size_t(y) * kW + x;
                for (int k = 0; k < 3; ++k) {
                    const double e = out[p * 3 + k] - 255.0 * groundLevel(c, x, y, k);
                    far += std::fabs(e) > 15.0 ? 1 : 0;
                    bias += e;
                    sumSq += e * e;
                    ++n;
                }
            }
        count += n;
        worstBias = std::max(worstBias, std::fabs(bias / n));
    }
    // Blocks of another tone show as a bias of the fill over a stretch of the run.
    EXPECT_LT(worstBias, 8.0);
    EXPECT_LT(std::sqrt(sumSq / count), 5.0);
    // A structure crossing the line that the fill spreads out leaves a few dozen pixels far off
    // the ground while the mean over the run stays small.
    EXPECT_LE(far, count / 200) << "samples more than 15 levels off the ground";

    // No step inside the fill or across its rim well beyond the ground's own (level plus grain);
    // across the blade's edge the fill may sharpen it a little, not break it.
    double groundStep = 0.0, fillStep = 0.0;
    for (int y = 1; y + 1 < kH; ++y)
        for (int x = 20; x + 1 < kW - 20; ++x)
            for (int k = 0; k < 3; ++k) {
                auto g = [&](int gx, int gy) { return 255.0 * (groundLevel(c, gx, gy, k) + grain(gx, gy, k, c.grainSeed)); };
                groundStep = std::max({groundStep, std::fabs(g(x + 1, y) - g(x, y)), std::fabs(g(x, y + 1) - g(x, y))});
                if (!marked(c, x, y))
                    continue;
                auto v = [&](int gx, int gy) { return double(out[(std::size_t(gy) * kW + gx) * 3 + k]); };
                fillStep = std::max({fillStep, std::fabs(v(x + 1, y) - v(x, y)), std::fabs(v(x, y + 1) - v(x, y)),
                                     std::fabs(v(x, y - 1) - v(x, y))});
            }
    EXPECT_LE(fillStep, 1.5 * groundStep + 6.0) << "ground's largest step " << groundStep;
}

INSTANTIATE_TEST_SUITE_P(Grounds, LineAlongAThinLine,
                         ::testing::Values(AlongCase{"TwoGroundsWiderAbove", Ground::TwoGrounds, 6, 3, true},
                                           AlongCase{"TwoGroundsOneWay", Ground::TwoGrounds, 6, 3, false},
                                           AlongCase{"GradientWiderAbove", Ground::Gradient, 6, 3, true},
                                           AlongCase{"GradientWiderBelow", Ground::Gradient, 2, 6, true},
                                           // Brushes wider than a square at the default zone.
                                           AlongCase{"TwoGroundsMark12", Ground::TwoGrounds, 7, 4, true},
                                           AlongCase{"TwoGroundsMark16", Ground::TwoGrounds, 8, 7, true},
                                           AlongCase{"TwoGroundsMark20", Ground::TwoGrounds, 11, 8, true},
                                           AlongCase{"TwoGroundsMark16OneWay", Ground::TwoGrounds, 7, 8, false},
                                           AlongCase{"GradientMark12", Ground::Gradient, 5, 6, true},
                                           AlongCase{"GradientMark16", Ground::Gradient, 7, 8, true},
                                           AlongCase{"GradientMark20", Ground::Gradient, 9, 10, true},
                                           // Level lines: the ground beside the mark lies beyond
                                           // the line's reach (zone + radius rows) on both sides.
                                           AlongCase{"LevelBladeMark15", Ground::Blade, 7, 7, true, 0.0},
                                           AlongCase{"LevelBladeMark15OneWay", Ground::Blade, 7, 7, false, 0.0},
                                           AlongCase{"LevelBladeMark20", Ground::Blade, 10, 9, true, 0.0},
                                           // A streak narrower than the mark is wide: the rim left
                                           // marked lies between the rebuilt rows and its ground.
                                           AlongCase{"LevelStreakMark15", Ground::Streak, 7, 7, true, 0.0},
                                           AlongCase{"LevelStreakMark20", Ground::Streak, 10, 9, true, 0.0},
                                           AlongCase{"LevelValleyMark21", Ground::Valley, 10, 10, true, 0.0},
                                           AlongCase{"LevelValleyRightMark21", Ground::ValleyRight, 10, 10, true, 0.0},
                                           AlongCase{"LevelTwoGroundsMark15", Ground::TwoGrounds, 7, 7, true, 0.0},
                                           AlongCase{"LevelGradientMark16", Ground::Gradient, 8, 7, true, 0.0}),
                         [](const ::testing::TestParamInfo<AlongCase>& info) { return std::string(info.param.name); });

class LineAlongAValley : public ::testing::TestWithParam<AlongCase>
{
};

// A narrow dark valley beside a highlight, crossing a level line under a mark about 21 pixels
// wide: the rebuilt rows lie far from the ground, and a direction across them a step off the
// valley meets one wall on each side at the same height. Taken for the strand, it fills the floor
// with the walls' tone, a few pixels 15 to 20 levels too light; along the valley the fill keeps
// the floor within grain and the rounding of the level's spread. On a ground whose tone falls off
// away from the line on both sides the valley's own direction bends, and a line through its ends
// fits it worse than a slant landing on flat ground: taken, that slant fills the floor light and
// the highlight dark, up to 100 levels off.
TEST_P(LineAlongAValley, KeepsTheFloorAcrossTheRebuiltRows)
{
    AlongScene a(GetParam());
    ASSERT_TRUE(a.ok);
    const std::vector<std::uint8_t> out = a.s.rgb();
    double worst = 0.0;
    int worstX = 0, worstY = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 110; x < 152; ++x) {
            if (!marked(a.c, x, y))
                continue;
            for (int k = 0; k < 3; ++k) {
                const double e = std::fabs(out[(std::size_t(y) * kW + x) * 3 + k] - 255.0 * groundLevel(a.c, x, y, k));
                if (e > worst) {
                    worst = e;
                    worstX = x;
                    worstY = y;
                }
            }
        }
    EXPECT_LT(worst, 12.0) << "at (" << worstX << ", " << worstY << ")";
}

INSTANTIATE_TEST_SUITE_P(Valleys, LineAlongAValley,
                         ::testing::Values(AlongCase{"Mark21", Ground::Valley, 10, 10, true, 0.0},
                                           AlongCase{"Mark21Grain1", Ground::Valley, 10, 10, true, 0.0, 1},
                                           AlongCase{"Mark21Grain2", Ground::Valley, 10, 10, true, 0.0, 2},
                                           AlongCase{"Mark21Grain3", Ground::Valley, 10, 10, true, 0.0, 3},
                                           AlongCase{"Mark21OneWayGrain4", Ground::Valley, 10, 10, false, 0.0, 4},
                                           AlongCase{"Mark21HighlightRight", Ground::ValleyRight, 10, 10, true, 0.0},
                                           AlongCase{"Mark21HighlightRightGrain5", Ground::ValleyRight, 10, 10, true, 0.0, 5},
                                           AlongCase{"Mark21HighlightRightGrain6", Ground::ValleyRight, 10, 10, true, 0.0, 6},
                                           AlongCase{"Mark21Fading", Ground::Fading, 10, 10, true, 0.0},
                                           AlongCase{"Mark21FadingGrain1", Ground::Fading, 10, 10, true, 0.0, 1},
                                           AlongCase{"Mark21FadingOneWay", Ground::Fading, 10, 10, false, 0.0, 2},
                                           AlongCase{"Mark21FadingRight", Ground::FadingRight, 10, 10, true, 0.0},
                                           AlongCase{"Mark21FadingRightGrain3", Ground::FadingRight, 10, 10, true, 0.0, 3}),
                         [](const ::testing::TestParamInfo<AlongCase>& info) { return std::string(info.param.name); });

} // namespace
