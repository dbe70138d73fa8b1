// General Processing over a texture that turns across the hole: rings of a sinusoid grating whose
// centre lies beside the hole, so that its stripes bend through it (fur changing direction, wood
// grain bending round a knot, dune ripples curving). No copy from around the hole bends as the
// stripes do inside it; where two copies of different direction meet, their stripes broke off in
// a step. Along the rings the painted grating does not change (they are its level lines), so
// the fill's change along them measures the breaks.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct RingCase
{
    const char* name;
    double centreX; // the rings' centre, on the hole's row
    double period;  // of the grating, in pixels
    double radius;  // of the hole
    double holeX;   // the hole's centre, on the same row
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

struct RingScene : retouch_test::SceneState
{
    static constexpr int kW = 256, kH = 256;
    static constexpr double kCy = 128;
    RingCase c;
    std::vector<std::uint8_t> truth;

    explicit RingScene(const RingCase& ring) : SceneState(kW, kH, 0x1cu, ChannelU8), c(ring)
    {
        truth.resize(std::size_t(kW) * kH * 3);
        std::vector<std::uint8_t> painted(truth.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double g = 128 + 90 * std::sin(2 * kPi * std::hypot(x - c.centreX, y - kCy) / c.period);
                const double rgb[3] = {g, 0.9 * g + 10, 0.7 * g + 30};
                for (int k = 0; k < 3; ++k) {
                    const std::size_t i = (std::size_t(y) * kW + x) * 3 + std::size_t(k);
                    truth[i] = std::uint8_t(std::lround(std::clamp(rgb[k], 0.0, 255.0)));
                    // The defect the hole hides: magenta, as a retoucher would see it marked.
                    painted[i] = inHole(x, y) ? (k == 1 ? 0 : 255) : truth[i];
                }
            }
        tSetData(plane, plane.rect(), painted.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([this](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeLocalRun : 0; });
    }
    bool inHole(int x, int y) const { return std::hypot(x - c.holeX, y - kCy) < c.radius; }

    // The share of the hole's pixels where the tone (the mean of the three samples) changes along
    // the rings by more than kBreak levels a pixel (central differences). The painted grating's own
    // change along them, from its sampling alone, stays under 2 levels; across its rings it reaches
    // 2 pi 90 / period, over 40.
    static constexpr double kBreak = 10;
    double brokenShare(const std::vector<std::uint8_t>& rgb) const
    {
        auto tone = [&](int u, int v) {
            const std::size_t i = (std::size_t(v) * kW + u) * 3;
            return (double(rgb[i]) + rgb[i + 1] + rgb[i + 2]) / 3;
        };
        int broken = 0, n = 0;
        for (int y = 1; y < kH - 1; ++y)
            for (int x = 1; x < kW - 1; ++x) {
                if (!inHole(x, y))
                    continue;
                const double r = std::hypot(x - c.centreX, y - kCy);
                const double tx = -(y - kCy) / r, ty = (x - c.centreX) / r;
                const double gx = 0.5 * (tone(x + 1, y) - tone(x - 1, y)), gy = 0.5 * (tone(x, y + 1) - tone(x, y - 1));
                broken += std::fabs(gx * tx + gy * ty) > kBreak;
                ++n;
            }
        return n ? double(broken) / n : 0.0;
    }
};

// A fill whose stripes bend through the hole breaks almost nowhere; one straight seam right across
// it, the stripes on its two sides a quarter period apart, breaks 3.5-4 % of it.
std::string caseName(const ::testing::TestParamInfo<RingCase>& i) { return i.param.name; }

void expectUnbroken(const RingCase& c)
{
    RingScene s(c);
    ASSERT_EQ(s.brokenShare(s.truth), 0.0) << "the measure misreads the painted grating";
    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeLocalRun, s.plane.rect(), nullptr));
    EXPECT_LE(s.brokenShare(s.rgb()), 0.002) << "the stripes break off inside the hole";
}

// Rings whose centre lies 45 px or more off the rim: copies that lean as the rim around them
// expects follow the turn (they broke 0.5-1.5 % of the fill where neighbouring copies leaned
// different ways).
class RingsAcrossAHole : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(RingsAcrossAHole, StripesBendWithoutBreaks) { expectUnbroken(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Rings, RingsAcrossAHole,
    ::testing::Values(RingCase{"TightFine", 60, 8, 45, 150}, RingCase{"TightFineOffCentre", 60, 8, 45, 170},
                      RingCase{"WideFine", 40, 8, 45, 170}, RingCase{"WideCoarse", 40, 14, 45, 170}),
    caseName);

// Rings whose centre lies 15 px off the rim turn too fast for the mean of the rim's directions
// to tell how they run inside (0.3-2.9 % of the fill broke, its fronts meeting out of phase, a
// ring more on one side); the angle of their directions, filled across the hole, follows the
// turn, and each ring is completed from the end it was begun at.
class RingsCloseToTheirCentre : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(RingsCloseToTheirCentre, StripesBendWithoutBreaks) { expectUnbroken(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Rings, RingsCloseToTheirCentre,
    ::testing::Values(RingCase{"TighterMedium", 90, 11, 45, 150}, RingCase{"TighterMediumOffCentre", 90, 11, 45, 170},
                      RingCase{"TighterCoarse", 90, 14, 45, 150}, RingCase{"TighterCoarseOffCentre", 90, 14, 45, 170}),
    caseName);

} // namespace
