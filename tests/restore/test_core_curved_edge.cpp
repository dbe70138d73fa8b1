#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using Orvex::DataStorage::ChannelU8;
using Orvex::Document::Filters::PentimoreCore;

namespace {

// A painted disc's rim, centre (40, 160) and radius 150, crosses a round hole deeper than the
// reduced fill's reach; the disc and its ground carry a fine grain.
struct CurvedEdgeCase
{
    const char* name;
    double angle;  // where on the rim the hole sits, radians from the disc's centre
    double radius; // the hole's radius
    unsigned seed;
};

constexpr int kW = 360, kH = 320;
constexpr double kDiscX = 40, kDiscY = 160, kDiscR = 150;
constexpr double kInside[3] = {60, 70, 150}, kOutside[3] = {200, 190, 120};

// Noise from a fixed generator, softened by a 5-tap running mean along the rows, then the columns.
std::vector<double> softNoise(unsigned seed)
{
    std::minstd_rand gen(seed);
    std::uniform_real_distribution<double> draw(-30.0, 30.0);
    std::vector<double> v(std::size_t(kW) * kH), rows(v.size());
    std::generate(v.begin(), v.end(), [&] { return draw(gen); });
    const auto mean5 = [](const std::vector<double>& from, std::vector<double>& to, int n, int count, int step,
                          int stride) {
        for (int line = 0; line < count; ++line)
            for (int i = 0; i < n; ++i) {
                const int lo = std::max(0, i - 2), hi = std::min(n - 1, i + 2);
                double sum = 0;
                for (int j = lo; j <= hi; ++j)
                    sum += from[std::size_t(line) * stride + std::size_t(j) * step];
                to[std::size_t(line) * stride + std::size_t(i) * step] = sum / (hi - lo + 1);
            }
    };
    mean5(v, rows, kW, kH, 1, kW);
    mean5(rows, v, kH, kW, kW, 1);
    return v;
}

std::vector<std::uint8_t> paintedDisc(unsigned seed)
{
    const std::vector<double> grain = softNoise(seed);
    std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double t = std::clamp(kDiscR - std::hypot(x - kDiscX, y - kDiscY) + 0.5, 0.0, 1.0);
            const std::size_t i = std::size_t(y) * kW + x;
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = std::uint8_t(
                    std::lround(std::clamp(t * kInside[c] + (1 - t) * kOutside[c] + grain[i], 0.0, 255.0)));
        }
    return rgb;
}

// Mean of the three channels, read between pixels bilinearly.
double toneAt(const std::vector<std::uint8_t>& rgb, double x, double y)
{
    const int x0 = std::clamp(int(std::floor(x)), 0, kW - 2), y0 = std::clamp(int(std::floor(y)), 0, kH - 2);
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int u, int v) {
        const std::uint8_t* p = &rgb[(std::size_t(v) * kW + u) * 3];
        return (p[0] + p[1] + p[2]) / 3.0;
    };
    return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
           fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

// Where the fill crosses from the disc's tone to the ground's along the disc's radius at angle a,
// as offsets from the true rim; the sound fill crosses once, near it.
std::vector<double> crossings(const std::vector<std::uint8_t>& rgb, double a)
{
    const double mid = ((kInside[0] + kInside[1] + kInside[2]) + (kOutside[0] + kOutside[1] + kOutside[2])) / 6.0;
    std::vector<double> found;
    double before = 0;
    for (double d = -35; d <= 35; d += 0.25) {
        const double tone =
            toneAt(rgb, kDiscX + (kDiscR + d) * std::cos(a), kDiscY + (kDiscR + d) * std::sin(a)) - mid;
        if (d > -35 && (tone > 0) != (before > 0))
            found.push_back(d - 0.125);
        before = tone;
    }
    return found;
}

class PentimoreCoreCurvedEdge : public ::testing::TestWithParam<CurvedEdgeCase>
{
};

} // namespace

// The fronts from the hole's two crossings of the rim meet inside it. Where they laid the edge
// from one side only, the other half ended short of it and the blended seam between them left a
// smear of both tones: rays through the hole crossed the edge twice or not at all, up to 35 px
// off the rim. Laid along the reduced fill's layout, the two halves join in one edge.
TEST_P(PentimoreCoreCurvedEdge, TheTwoHalvesOfTheEdgeMeet)
{
    const CurvedEdgeCase& c = GetParam();
    const double hx = kDiscX + kDiscR * std::cos(c.angle), hy = kDiscY + kDiscR * std::sin(c.angle);
    retouch_test::SceneState s(kW, kH, 0x1cu, ChannelU8);
    s.setRgb(paintedDisc(c.seed));
    s.setMarks([&](int x, int y) -> std::uint8_t { return std::hypot(x - hx, y - hy) <= c.radius ? 4 : 0; });
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> out = s.rgb();
    const double span = std::asin(c.radius / kDiscR);
    int rays = 0, broken = 0;
    double farthest = 0;
    for (double a = c.angle - span; a <= c.angle + span; a += 0.5 * M_PI / 180) {
        const double px = kDiscX + kDiscR * std::cos(a), py = kDiscY + kDiscR * std::sin(a);
        if (std::hypot(px - hx, py - hy) > c.radius - 3)
            continue; // the rim's own pixels
        ++rays;
        const std::vector<double> at = crossings(out, a);
        if (at.size() != 1) {
            ++broken;
            continue;
        }
        farthest = std::max(farthest, std::abs(at[0]));
    }
    ASSERT_GT(rays, 40);
    EXPECT_EQ(broken, 0) << "of " << rays << " rays through the hole";
    // Laid as two straight pieces the edge leaves the arc by a few pixels more than the tangents
    // at the rim do; a half that misses the other leaves it by far more.
    EXPECT_LE(farthest, c.radius / 2.5);
}

INSTANTIATE_TEST_SUITE_P(Holes, PentimoreCoreCurvedEdge,
                         ::testing::Values(CurvedEdgeCase{"AcrossTheRim", 0.0, 46, 1},
                                           CurvedEdgeCase{"BelowTheMiddle", 0.5, 46, 2},
                                           CurvedEdgeCase{"Wide", 0.0, 60, 3},
                                           CurvedEdgeCase{"WideBelow", 0.45, 56, 5}),
                         [](const ::testing::TestParamInfo<CurvedEdgeCase>& i) { return i.param.name; });
