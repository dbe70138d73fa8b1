// Small Details where a round hole cuts the edge of a busy object on a smooth ground: a dark
// disc with light blotches (a beetle's head) at the hole's side, on a green ground that fades
// into blue below (a blurred stem and sky). The object ends where the painting's disc ends; a
// fill that spreads the object's greys into the hole carries its detail far past that outline
// and breaks it into a fringe of grey flecks over the ground. The oracle is the painting's own
// formula: no pixel more than kBeyond px outside the disc may take the object's tones.

#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RetouchValues.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document::Filters;

namespace {

struct CutObjectCase
{
    const char* name;
    int radius; // of the object's disc
    int cut;    // px of the disc inside the hole, along the line of the centres
};

void PrintTo(const CutObjectCase& c, std::ostream* os) { *os << c.name; }

constexpr int kW = 720, kH = 560;
constexpr int kHoleX = 330, kHoleY = 280, kHoleR = 130;
constexpr int kBeyond = 12;
constexpr int kSeed = 7;

int objectX(const CutObjectCase& c) { return kHoleX + kHoleR + c.radius - c.cut; }

bool inHole(int x, int y)
{
    const int dx = x - kHoleX, dy = y - kHoleY;
    return dx * dx + dy * dy <= kHoleR * kHoleR;
}

// How far (x, y) lies outside the object's disc (negative inside).
double outsideObject(const CutObjectCase& c, int x, int y)
{
    return std::hypot(double(x - objectX(c)), double(y - kHoleY)) - c.radius;
}

// The painting, RGB: the ground's two tones across a soft edge, the object's dark body and its
// light blotches (scattered discs of 2-3 px), fine noise over both.
std::vector<std::uint8_t> paintedRgb(const CutObjectCase& c)
{
    std::mt19937 rng(kSeed);
    std::vector<std::uint8_t> light(std::size_t(kW) * kH, 0);
    std::uniform_int_distribution<int> px(objectX(c) - c.radius, objectX(c) + c.radius);
    std::uniform_int_distribution<int> py(kHoleY - c.radius, kHoleY + c.radius);
    std::uniform_int_distribution<int> pr(2, 3);
    for (int n = 0; n < c.radius * c.radius / 12; ++n) {
        const int bx = px(rng), by = py(rng), br = pr(rng);
        for (int y = std::max(by - br, 0); y <= std::min(by + br, kH - 1); ++y)
            for (int x = std::max(bx - br, 0); x <= std::min(bx + br, kW - 1); ++x)
                if ((x - bx) * (x - bx) + (y - by) * (y - by) <= br * br)
                    light[std::size_t(y) * kW + x] = 1;
    }
    std::normal_distribution<double> noise(0.0, 2.0);
    constexpr double green[3] = {75, 135, 50}, blue[3] = {120, 150, 185};
    constexpr double dark[3] = {20, 25, 30}, bright[3] = {225, 220, 215};
    std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y) {
        const double t = 1.0 / (1.0 + std::exp(-(y - 330) / 25.0));
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t(y) * kW + x;
            const bool object = outsideObject(c, x, y) <= 0.0;
            const double n = noise(rng);
            for (int k = 0; k < 3; ++k) {
                const double v = object ? (light[i] ? bright[k] : dark[k]) : green[k] * (1.0 - t) + blue[k] * t;
                rgb[i * 3 + std::size_t(k)] = std::uint8_t(std::clamp(std::lround(v + n), 0L, 255L));
            }
        }
    }
    return rgb;
}

// The object's tones are greys (its channels within kGrey of each other); the ground's, mixed
// or not, are not.
constexpr int kGrey = 30;
bool objectTone(const std::vector<std::uint8_t>& rgb, std::size_t i)
{
    const int r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
    return std::max({r, g, b}) - std::min({r, g, b}) < kGrey;
}

// Hole pixels more than kBeyond px outside the object's disc that hold one of its tones.
int strayFlecks(const CutObjectCase& c, const std::vector<std::uint8_t>& rgb)
{
    int stray = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (inHole(x, y) && outsideObject(c, x, y) > kBeyond && objectTone(rgb, std::size_t(y) * kW + x))
                ++stray;
    return stray;
}

class SmallDetailsBesideACutObject : public ::testing::TestWithParam<CutObjectCase>
{
};

TEST_P(SmallDetailsBesideACutObject, ObjectEndsNearItsOwnOutline)
{
    const CutObjectCase& c = GetParam();
    retouch_test::SceneState s(kW, kH, 0x1cu, DataStorage::ChannelU8);
    s.setRgb(paintedRgb(c));
    s.setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeLocalRun : 0; });
    DataStorage::ProgressData progress;
    ASSERT_TRUE(PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress));
    // A few stray pixels where the ground's fronts meet the object are the fill's own grain.
    EXPECT_LT(strayFlecks(c, s.rgb()), 40) << "the object's detail is carried deep into the ground";
}

INSTANTIATE_TEST_SUITE_P(Objects, SmallDetailsBesideACutObject,
                         ::testing::Values(CutObjectCase{"SmallDisc", 60, 20}, CutObjectCase{"LargerDisc", 80, 30}),
                         [](const ::testing::TestParamInfo<CutObjectCase>& i) { return std::string(i.param.name); });

// The measure reads the painting itself as clean, and an object grown past its outline as stray.
TEST(SmallDetailsBesideACutObjectMeasure, ReadsOnlyTonesPastTheOutline)
{
    const CutObjectCase c{"SmallDisc", 60, 20};
    std::vector<std::uint8_t> rgb = paintedRgb(c);
    EXPECT_EQ(strayFlecks(c, rgb), 0);
    const CutObjectCase grown{"Grown", 60 + 2 * kBeyond, 20 + 2 * kBeyond};
    const std::vector<std::uint8_t> wider = paintedRgb(grown);
    EXPECT_GT(strayFlecks(c, wider), 500);
}

} // namespace
