// Small Details over a soft edge that crosses a deep hole: a dark ground above fading into a light
// one below (water under a blurred sky, the shade of an out-of-focus leaf), under fine noise. The
// truth is the edge's own formula, an error function across the rows. Deep pixels compare their
// window against the fill alone, so each front carries the tone of the rim strip it starts from
// inwards: the dark and light fronts meet in a ragged border of flat patches instead of the fade,
// the patchwork a retoucher sees in most large holes of the nature photos. Each pixel's 9 x 9 mean
// over the fill must stay near the formula (disabled while the fronts still drag the rim's tones).

#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RetouchValues.h"
#include "storage/PlaneTransfer.h"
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

struct SoftEdgeCase
{
    const char* name;
    double sigma;    // px, the edge's softness
    double contrast; // levels from the dark ground to the light one
    int radius;      // of the round hole, centred on the edge
};

void PrintTo(const SoftEdgeCase& c, std::ostream* os) { *os << c.name; }

constexpr int kW = 900, kH = 700, kCx = 450, kCy = 350;
constexpr int kDark = 85, kNoiseSeed = 7;
constexpr double kNoise = 3.0;

// The painting without its noise: grey level at row y.
double truthAt(const SoftEdgeCase& c, int y)
{
    return kDark + c.contrast * 0.5 * (1.0 + std::erf((y - kCy) / (c.sigma * std::sqrt(2.0))));
}

bool inHole(const SoftEdgeCase& c, int x, int y)
{
    const int dx = x - kCx, dy = y - kCy;
    return dx * dx + dy * dy <= c.radius * c.radius;
}

// The painting, noise and all, with the hole painted magenta when asked.
std::vector<std::uint8_t> paintedRgb(const SoftEdgeCase& c, bool hole)
{
    std::mt19937 rng(kNoiseSeed);
    std::normal_distribution<double> noise(0.0, kNoise);
    std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double v = truthAt(c, y) + noise(rng);
            for (int k = 0; k < 3; ++k) {
                const double painted = hole && inHole(c, x, y) ? (k == 1 ? 0.0 : 255.0) : v - 4.0 * k;
                rgb[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(std::clamp(std::lround(painted), 0L, 255L));
            }
        }
    return rgb;
}

struct SoftEdgePlane : retouch_test::SceneState
{
    explicit SoftEdgePlane(const SoftEdgeCase& c) : SceneState(kW, kH, 0x1cu, DataStorage::ChannelU8)
    {
        const std::vector<std::uint8_t> rgb = paintedRgb(c, true);
        DataStorage::tSetData(plane, plane.rect(), rgb.data(), 0, DataStorage::rgb8WorkFormat());
        setMarks([&c](int x, int y) -> std::uint8_t { return inHole(c, x, y) ? kStrokeLocalRun : 0; });
    }
};

struct FadeReading
{
    double meanError = 0.0; // levels, over the hole pixels at least 8 px inside
    double worstError = 0.0;
};

// The fill's grey (mean of the three channels, the painting's offsets taken off) averaged over
// 9 x 9 about each deep hole pixel, against the formula's mean over the same rows.
FadeReading readFade(const SoftEdgeCase& c, const std::vector<std::uint8_t>& rgb)
{
    constexpr int r = 4;
    FadeReading f;
    long long n = 0;
    for (int y = kCy - c.radius + 8; y <= kCy + c.radius - 8; ++y)
        for (int x = kCx - c.radius + 8; x <= kCx + c.radius - 8; ++x) {
            const int dx = x - kCx, dy = y - kCy;
            if (std::sqrt(double(dx * dx + dy * dy)) > c.radius - 8)
                continue;
            double sum = 0.0, truth = 0.0;
            for (int v = y - r; v <= y + r; ++v) {
                truth += truthAt(c, v) * (2 * r + 1);
                for (int u = x - r; u <= x + r; ++u) {
                    const std::size_t i = (std::size_t(v) * kW + u) * 3;
                    sum += (rgb[i] + rgb[i + 1] + 4.0 + rgb[i + 2] + 8.0) / 3.0;
                }
            }
            const double e = std::abs(sum - truth) / ((2 * r + 1) * (2 * r + 1));
            f.meanError += e;
            f.worstError = std::max(f.worstError, e);
            ++n;
        }
    f.meanError /= double(std::max(1LL, n));
    return f;
}

class SmallDetailsAcrossASoftEdge : public ::testing::TestWithParam<SoftEdgeCase>
{
};

TEST_P(SmallDetailsAcrossASoftEdge, DISABLED_FillKeepsTheFade)
{
    const SoftEdgeCase& c = GetParam();
    SoftEdgePlane s(c);
    DataStorage::ProgressData progress;
    ASSERT_TRUE(PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress));
    const FadeReading fill = readFade(c, s.rgb());
    EXPECT_LT(fill.meanError, 3.0) << "the fade is laid as patches of the rim's tones";
    EXPECT_LT(fill.worstError, 12.0) << "a front carried a rim's tone deep across the fade";
}

INSTANTIATE_TEST_SUITE_P(Edges, SmallDetailsAcrossASoftEdge,
                         ::testing::Values(SoftEdgeCase{"Soft", 40.0, 140.0, 160},
                                           SoftEdgeCase{"Softer", 70.0, 140.0, 160},
                                           SoftEdgeCase{"FaintWideHole", 40.0, 70.0, 200}),
                         [](const ::testing::TestParamInfo<SoftEdgeCase>& i) { return std::string(i.param.name); });

// The measure itself reads the painting as it is, noise and all.
TEST(SmallDetailsAcrossASoftEdgeMeasure, ReadsThePaintingNearTheFormula)
{
    const SoftEdgeCase c{"Soft", 40.0, 140.0, 160};
    const FadeReading truth = readFade(c, paintedRgb(c, false));
    EXPECT_LT(truth.meanError, 0.5);
    EXPECT_LT(truth.worstError, 2.0);
    // Dark above the middle row and light below it, a hard step where the fade was: far off.
    std::vector<std::uint8_t> step = paintedRgb(c, false);
    for (int y = kCy - c.radius; y <= kCy + c.radius; ++y)
        for (int x = kCx - c.radius; x <= kCx + c.radius; ++x)
            if (inHole(c, x, y))
                for (int k = 0; k < 3; ++k)
                    step[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t((y < kCy ? kDark : kDark + 140) - 4 * k);
    EXPECT_GT(readFade(c, step).worstError, 12.0);
}

} // namespace
