// Small Details over a grainy ground: a soft fade from a dark top to a light bottom under strong
// grain (sand, wood, rain on glass), with a large round hole across the fade. The fronts copied
// from the dark and the light rim meet in tone steps that the seam blend takes away; it must
// leave the copied grain alone, so that the fill steps from pixel to pixel as the ground does.
// The oracle is the ground itself: the mean absolute step between neighbouring pixels, read on
// the fill's rows outside the hole.

#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RetouchValues.h"
#include "storage/PlaneTransfer.h"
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

struct GrainCase
{
    const char* name;
    int grain;       // the grain's half range, levels
    double contrast; // of the fade, levels
};

void PrintTo(const GrainCase& c, std::ostream* os) { *os << c.name; }

constexpr int kW = 560, kH = 460, kCx = 280, kCy = 230, kRadius = 120;
constexpr double kSigma = 40.0;

bool inHole(int x, int y)
{
    const int dx = x - kCx, dy = y - kCy;
    return dx * dx + dy * dy <= kRadius * kRadius;
}

// Uniform grain from a hash of the pixel, the same in the three channels.
int grainAt(const GrainCase& c, int x, int y)
{
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return int(h % unsigned(2 * c.grain + 1)) - c.grain;
}

int groundAt(const GrainCase& c, int x, int y)
{
    const double fade = 60.0 + c.contrast * 0.5 * (1.0 + std::erf((y - kCy) / (kSigma * std::sqrt(2.0))));
    return int(std::lround(fade)) + grainAt(c, x, y);
}

// The ground, the hole painted magenta.
std::vector<std::uint8_t> paintedRgb(const GrainCase& c)
{
    std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) {
                const int v = inHole(x, y) ? (k == 1 ? 0 : 255) : groundAt(c, x, y) - 3 * k;
                rgb[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(std::clamp(v, 0, 255));
            }
    return rgb;
}

double grey(const std::vector<std::uint8_t>& rgb, int x, int y)
{
    const std::size_t i = (std::size_t(y) * kW + x) * 3;
    return (rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3.0;
}

// The mean absolute step towards the right and the lower neighbour, over the pixels of the rows
// [y0, y1) that lie (with their neighbours) inside the hole's disc shrunk by `inset` when inside,
// outside it otherwise.
double meanStep(const std::vector<std::uint8_t>& rgb, int inset, bool inside)
{
    const auto within = [&](int x, int y) {
        const int dx = x - kCx, dy = y - kCy, r = kRadius - inset;
        return dx * dx + dy * dy <= r * r;
    };
    double sum = 0.0;
    long long n = 0;
    for (int y = kCy - kRadius / 2; y < kCy + kRadius / 2; ++y)
        for (int x = 1; x + 1 < kW; ++x) {
            const bool in = within(x, y) && within(x + 1, y) && within(x, y + 1);
            const bool out = !inHole(x, y) && !inHole(x + 1, y) && !inHole(x, y + 1);
            if (inside ? !in : !out)
                continue;
            sum += std::abs(grey(rgb, x + 1, y) - grey(rgb, x, y)) + std::abs(grey(rgb, x, y + 1) - grey(rgb, x, y));
            n += 2;
        }
    return n ? sum / double(n) : 0.0;
}

struct GrainPlane : retouch_test::SceneState
{
    explicit GrainPlane(const GrainCase& c) : SceneState(kW, kH, 0x1cu, DataStorage::ChannelU8)
    {
        const std::vector<std::uint8_t> rgb = paintedRgb(c);
        DataStorage::tSetData(plane, plane.rect(), rgb.data(), 0, DataStorage::rgb8WorkFormat());
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeLocalRun : 0; });
    }
};

class SmallDetailsOnAGrainyGround : public ::testing::TestWithParam<GrainCase>
{
};

TEST_P(SmallDetailsOnAGrainyGround, FillStepsAsTheGroundDoes)
{
    const GrainCase& c = GetParam();
    GrainPlane s(c);
    DataStorage::ProgressData progress;
    ASSERT_TRUE(PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress));
    const std::vector<std::uint8_t> rgb = s.rgb();
    const double own = meanStep(paintedRgb(c), 0, false), fill = meanStep(rgb, 8, true);
    ASSERT_GT(own, 0.5 * c.grain) << "the ground holds no grain to keep";
    EXPECT_GT(fill, 0.972 * own) << "the fill is smoother than the ground: the blend washed its grain";
    EXPECT_LT(fill, 1.25 * own) << "the fill steps harder than the ground";
}

INSTANTIATE_TEST_SUITE_P(Grains, SmallDetailsOnAGrainyGround,
                         ::testing::Values(GrainCase{"Fine", 2, 140.0}, GrainCase{"Medium", 4, 140.0},
                                           GrainCase{"MediumSteep", 3, 180.0}),
                         [](const ::testing::TestParamInfo<GrainCase>& i) { return std::string(i.param.name); });

} // namespace
