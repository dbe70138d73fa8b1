// Small Details beside a blot on the rim: a flat sky over a grainy ground, a large round hole
// across both, and one soft dark blot on the rim in the sky, half inside the hole (the edge of a
// removed object that the mask missed). Nothing else on the rim looks like the blot, and a fill
// that keeps it as a source lays it again and again across the sky, a comb of dark dashes. The
// ground's grain is as dark as the blot in places and common all along its rim: the fill must
// still copy it.
// Oracles: the sky holds no dark pixel but the blot, so the fill's sky must hold none either; the
// fill's ground must hold about the share of dark grain that the known ground holds.

#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RetouchValues.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document::Filters;

namespace {

constexpr int kW = 320, kH = 280, kCx = 160, kCy = 140, kRadius = 80;
constexpr int kHorizon = 172;
constexpr int kSky[3] = {196, 214, 232};
constexpr int kGround = 110;
constexpr int kGrain = 24;
constexpr double kPi = 3.14159265358979323846;

struct BlotCase
{
    const char* name;
    double sigma;    // of the blot's Gaussian, px
    int depth;       // levels at its centre
    double angleDeg; // where on the rim it lies, counter-clockwise from the right
};

void PrintTo(const BlotCase& c, std::ostream* os) { *os << c.name; }

bool inHole(int x, int y)
{
    const int dx = x - kCx, dy = y - kCy;
    return dx * dx + dy * dy <= kRadius * kRadius;
}

int grainAt(int x, int y)
{
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return int(h % unsigned(2 * kGrain + 1)) - kGrain;
}

double blotAt(const BlotCase& c, int x, int y)
{
    const double a = c.angleDeg * kPi / 180.0;
    const double bx = kCx + kRadius * std::cos(a), by = kCy - kRadius * std::sin(a);
    const double d2 = (x - bx) * (x - bx) + (y - by) * (y - by);
    return c.depth * std::exp(-d2 / (2.0 * c.sigma * c.sigma));
}

// The scene as photographed, the hole not yet painted.
std::vector<std::uint8_t> sceneRgb(const BlotCase& c)
{
    std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) {
                const double v = y < kHorizon ? kSky[k] - blotAt(c, x, y) : kGround - 8 * k + grainAt(x, y);
                rgb[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(std::clamp(int(std::lround(v)), 0, 255));
            }
    return rgb;
}

std::vector<std::uint8_t> paintedRgb(const BlotCase& c)
{
    std::vector<std::uint8_t> rgb = sceneRgb(c);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (inHole(x, y)) {
                std::uint8_t* p = &rgb[(std::size_t(y) * kW + x) * 3];
                p[0] = 255;
                p[1] = 0;
                p[2] = 255;
            }
    return rgb;
}

double grey(const std::vector<std::uint8_t>& rgb, int x, int y)
{
    const std::size_t i = (std::size_t(y) * kW + x) * 3;
    return (rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3.0;
}

// Hole pixels of the sky at least 24 px above the horizon (where the ground's copies may reach)
// darker than the sky by more than a sixth of the blot's depth.
int darkSkyPixels(const std::vector<std::uint8_t>& rgb, const BlotCase& c)
{
    const double sky = (kSky[0] + kSky[1] + kSky[2]) / 3.0;
    int n = 0;
    for (int y = 0; y < kHorizon - 24; ++y)
        for (int x = 0; x < kW; ++x)
            n += inHole(x, y) && grey(rgb, x, y) < sky - c.depth / 6.0;
    return n;
}

// Of the ground's pixels inside (or outside) the hole, at least 12 px below the horizon, the
// share darker than the ground's level by more than half the grain.
double darkGroundShare(const std::vector<std::uint8_t>& rgb, bool inside)
{
    const double level = kGround - 8.0;
    long long dark = 0, all = 0;
    for (int y = kHorizon + 12; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (inHole(x, y) != inside)
                continue;
            ++all;
            dark += grey(rgb, x, y) < level - kGrain / 2.0;
        }
    return all ? double(dark) / double(all) : 0.0;
}

struct BlotPlane : retouch_test::SceneState
{
    explicit BlotPlane(const BlotCase& c) : SceneState(kW, kH, 0x1cu, DataStorage::ChannelU8)
    {
        setRgb(paintedRgb(c));
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeLocalRun : 0; });
    }
};

class SmallDetailsBesideARimBlot : public ::testing::TestWithParam<BlotCase>
{
};

TEST_P(SmallDetailsBesideARimBlot, LeavesTheBlotWhereItLiesAndKeepsTheGrain)
{
    const BlotCase& c = GetParam();
    BlotPlane s(c);
    DataStorage::ProgressData progress;
    ASSERT_TRUE(PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress));
    const std::vector<std::uint8_t> rgb = s.rgb();

    const std::vector<std::uint8_t> scene = sceneRgb(c);
    ASSERT_GT(darkSkyPixels(scene, c), 10) << "the blot does not reach into the hole";
    EXPECT_LE(darkSkyPixels(rgb, c), 3) << "the fill copied the blot across the sky";

    const double own = darkGroundShare(scene, false), fill = darkGroundShare(rgb, true);
    ASSERT_GT(own, 0.15) << "the ground holds no dark grain to keep";
    EXPECT_GT(fill, 0.8 * own) << "the fill lost the ground's dark grain";
    EXPECT_LT(fill, 1.25 * own) << "the fill is darker than the ground";
}

INSTANTIATE_TEST_SUITE_P(Blots, SmallDetailsBesideARimBlot,
                         ::testing::Values(BlotCase{"SoftUpperRight", 3.0, 100, 35.0},
                                           BlotCase{"SmallDeepUpperLeft", 2.0, 140, 140.0},
                                           BlotCase{"WideFaintTop", 4.0, 70, 80.0}),
                         [](const ::testing::TestParamInfo<BlotCase>& i) { return std::string(i.param.name); });

} // namespace
