// Small Details over a soft edge that crosses a deep hole: a dark ground above fading into a light
// one below (water under a blurred sky, the shade of an out-of-focus leaf), under fine noise. The
// truth is the edge's own formula, an error function across the rows. Deep pixels compare their
// window against the fill alone, so each front carries the tone of the rim strip it starts from
// inwards: the dark and light fronts meet in a ragged border of flat patches instead of the fade,
// the patchwork a retoucher sees in most large holes of the nature photos. Each pixel's 9 x 9 mean
// over the fill must stay near the formula. A guide that spreads the sharper edge over the whole
// hole, as a membrane does, lightens its dark half and darkens its light one by up to 20 levels.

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
    explicit SoftEdgePlane(const SoftEdgeCase& c, DataStorage::ChannelType type = DataStorage::ChannelU8)
        : SceneState(kW, kH, 0x1cu, type)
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

// The fill's grey (as readFade() reads it) averaged over 5 x 5 about (x, y).
double meanGrey(const std::vector<std::uint8_t>& rgb, int x, int y)
{
    double sum = 0.0;
    for (int v = y - 2; v <= y + 2; ++v)
        for (int u = x - 2; u <= x + 2; ++u) {
            const std::size_t i = (std::size_t(v) * kW + u) * 3;
            sum += (rgb[i] + rgb[i + 1] + 4.0 + rgb[i + 2] + 8.0) / 3.0;
        }
    return sum / 25.0;
}

// Between 5 x 5 means 5 px apart, across and along the edge, over the deep hole pixels: how far the
// fill steps beyond the formula's own step there, on average and at the 98th percentile. Patches
// laid with different tones of the rim step at their borders; the grain alone steps by about 0.7.
struct PatchSteps
{
    double mean = 0.0;
    double high = 0.0;
};

PatchSteps readPatchSteps(const SoftEdgeCase& c, const std::vector<std::uint8_t>& rgb)
{
    constexpr int kApart = 5;
    std::vector<double> excess;
    for (int y = kCy - c.radius + 8; y + kApart <= kCy + c.radius - 8; ++y)
        for (int x = kCx - c.radius + 8; x + kApart <= kCx + c.radius - 8; ++x) {
            if (!inHole(c, x, y) || !inHole(c, x + kApart, y + kApart))
                continue;
            const int dx = x - kCx, dy = y - kCy;
            if (std::sqrt(double(dx * dx + dy * dy)) > c.radius - 8)
                continue;
            const double here = meanGrey(rgb, x, y);
            excess.push_back(std::abs(meanGrey(rgb, x + kApart, y) - here));
            // The formula's step along y, taken over the same five rows each side.
            double truth = 0.0;
            for (int v = -2; v <= 2; ++v)
                truth += truthAt(c, y + kApart + v) - truthAt(c, y + v);
            excess.push_back(std::abs(meanGrey(rgb, x, y + kApart) - here - truth / 5.0));
        }
    PatchSteps p;
    if (excess.empty())
        return p;
    for (double e : excess)
        p.mean += e;
    p.mean /= double(excess.size());
    std::nth_element(excess.begin(), excess.begin() + std::ptrdiff_t(excess.size() * 98 / 100), excess.end());
    p.high = excess[excess.size() * 98 / 100];
    return p;
}

void expectTheFade(const std::vector<std::uint8_t>& rgb, const SoftEdgeCase& c)
{
    const FadeReading fill = readFade(c, rgb);
    EXPECT_LT(fill.meanError, 3.0) << "the fade is laid as patches of the rim's tones";
    EXPECT_LT(fill.worstError, 12.0) << "a front carried a rim's tone deep across the fade";
}

// The painting with its hole filled by Small Details, read back at 8 bits; empty when the run failed.
std::vector<std::uint8_t> filledRgb(const SoftEdgeCase& c, DataStorage::ChannelType type = DataStorage::ChannelU8)
{
    SoftEdgePlane s(c, type);
    DataStorage::ProgressData progress;
    if (!PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress))
        return {};
    return s.rgb();
}

class SmallDetailsAcrossASoftEdge : public ::testing::TestWithParam<SoftEdgeCase>
{
};

TEST_P(SmallDetailsAcrossASoftEdge, FillKeepsTheFade)
{
    const std::vector<std::uint8_t> rgb = filledRgb(GetParam());
    ASSERT_FALSE(rgb.empty());
    expectTheFade(rgb, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Edges, SmallDetailsAcrossASoftEdge,
                         ::testing::Values(SoftEdgeCase{"Soft", 40.0, 140.0, 160},
                                           SoftEdgeCase{"Softer", 70.0, 140.0, 160},
                                           SoftEdgeCase{"FaintWideHole", 40.0, 70.0, 200}),
                         [](const ::testing::TestParamInfo<SoftEdgeCase>& i) { return std::string(i.param.name); });

// The wide fades: the fill's patches meet within the painting's own steps (half as much again),
// and the fade holds.
class SmallDetailsOverAWideFade : public ::testing::TestWithParam<SoftEdgeCase>
{
};

TEST_P(SmallDetailsOverAWideFade, PatchesMeetWithinThePaintingsSteps)
{
    const SoftEdgeCase& c = GetParam();
    const std::vector<std::uint8_t> rgb = filledRgb(c);
    ASSERT_FALSE(rgb.empty());
    const PatchSteps own = readPatchSteps(c, paintedRgb(c, false)), fill = readPatchSteps(c, rgb);
    EXPECT_LT(fill.mean, 1.5 * own.mean) << "the fill's patches step against each other";
    EXPECT_LT(fill.high, 1.5 * own.high) << "patch borders step beyond the grain";
    expectTheFade(rgb, c);
}

// Deeper samples take the same pairs and the same blend, scaled to their depth: read back at 8
// bits they match the 8-bit plane's fill.
TEST(SmallDetailsOverAWideFadeDepths, DeeperPlanesTakeTheSameBlend)
{
    const SoftEdgeCase c{"Softer", 70.0, 140.0, 160};
    const std::vector<std::uint8_t> expected = filledRgb(c);
    ASSERT_FALSE(expected.empty());
    for (DataStorage::ChannelType type : {DataStorage::ChannelU16, DataStorage::ChannelF32}) {
        const std::vector<std::uint8_t> rgb = filledRgb(c, type);
        ASSERT_EQ(rgb.size(), expected.size());
        int off = 0;
        for (std::size_t i = 0; i < rgb.size(); ++i)
            off += std::abs(int(rgb[i]) - int(expected[i])) > 1;
        EXPECT_EQ(off, 0) << "samples of type " << int(type) << " off the 8-bit fill";
        expectTheFade(rgb, c);
    }
}

INSTANTIATE_TEST_SUITE_P(Fades, SmallDetailsOverAWideFade,
                         ::testing::Values(SoftEdgeCase{"Softer", 70.0, 140.0, 160},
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
    // The painting steps by its grain alone; the hard step, far beyond it about the middle rows.
    const PatchSteps own = readPatchSteps(c, paintedRgb(c, false));
    EXPECT_LT(own.mean, 1.0);
    EXPECT_LT(own.high, 2.5);
    EXPECT_GT(readPatchSteps(c, step).high, 1.5 * own.high);
}

} // namespace
