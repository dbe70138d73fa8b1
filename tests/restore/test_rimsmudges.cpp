// Which rim pixels the Small Details restorer leaves out as blots. Each picture is drawn from
// parts whose places are known, so the oracle is the drawing itself: a lone soft blot on a flat
// ground beside a large hole must be left out, down to its faint halo and nothing beyond it;
// an edge crossing the rim, a blot on a grainy ground, a blot beside a thin hole and one that
// lies away from the hole must all stay sources.

#include "restore/engines/core_v3/detail/RimSmudges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using Orvex::ns_Pentimore_v3::excludeRimSmudges;

namespace {

constexpr int kW = 300, kH = 260;
constexpr std::uint8_t kHole = 255, kExcluded = 1;

enum class Hole { Disc, Stroke };
enum class Ground { Flat, Grain, Horizon };

struct SmudgeCase
{
    const char* name;
    Hole hole;
    Ground ground;
    double blotGap; // px from the rim to the blot's centre, outwards (< 0: no blot)
    bool leftOut;   // whether the blot must be left out
};

void PrintTo(const SmudgeCase& c, std::ostream* os) { *os << c.name; }

constexpr int kCx = 150, kCy = 130, kRadius = 70;
constexpr int kStrokeTop = 124, kStrokeBottom = 134; // a 10 px band across the picture
constexpr double kSigma = 3.0, kDepth = 100.0;

bool inHole(const SmudgeCase& c, int x, int y)
{
    if (c.hole == Hole::Stroke)
        return y >= kStrokeTop && y < kStrokeBottom;
    const int dx = x - kCx, dy = y - kCy;
    return dx * dx + dy * dy <= kRadius * kRadius;
}

// The blot's centre: on the disc's rim up and to the right, or above the stroke.
void blotCentre(const SmudgeCase& c, double& bx, double& by)
{
    if (c.hole == Hole::Stroke) {
        bx = kCx;
        by = kStrokeTop - c.blotGap;
        return;
    }
    const double a = 0.6, r = kRadius + c.blotGap;
    bx = kCx + r * std::cos(a);
    by = kCy - r * std::sin(a);
}

double blotAt(const SmudgeCase& c, int x, int y)
{
    if (c.blotGap < 0.0)
        return 0.0;
    double bx = 0.0, by = 0.0;
    blotCentre(c, bx, by);
    const double d2 = (x - bx) * (x - bx) + (y - by) * (y - by);
    return kDepth * std::exp(-d2 / (2.0 * kSigma * kSigma));
}

int grainAt(int x, int y)
{
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return int(h % 61u) - 30;
}

int groundAt(const SmudgeCase& c, int x, int y)
{
    switch (c.ground) {
    case Ground::Grain:
        return 150 + grainAt(x, y);
    case Ground::Horizon:
        return x < kCx ? 200 : 90; // an edge down the middle, crossing the rim twice
    case Ground::Flat:
        break;
    }
    return 200;
}

struct Picture
{
    std::vector<std::uint32_t> px = std::vector<std::uint32_t>(std::size_t(kW) * kH);
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(std::size_t(kW) * kH, 0);

    explicit Picture(const SmudgeCase& c)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int v = std::clamp(int(std::lround(groundAt(c, x, y) - blotAt(c, x, y))), 0, 255);
                const std::uint32_t g = std::uint32_t(v);
                px[std::size_t(y) * kW + x] = 0xff000000u | g << 16 | g << 8 | g;
                mask[std::size_t(y) * kW + x] = inHole(c, x, y) ? kHole : 0;
            }
    }
};

class RimSmudges : public ::testing::TestWithParam<SmudgeCase>
{
};

TEST_P(RimSmudges, LeavesOutOnlyALoneBlotBesideADeepHole)
{
    const SmudgeCase& c = GetParam();
    Picture p(c);
    const std::vector<std::uint8_t> before = p.mask;
    const int marked = excludeRimSmudges(p.px.data(), kW, p.mask, kW, kH, kExcluded);

    // The blot's halo, down to a 24th of its depth: copies of it still show on a flat ground.
    int halo = 0, haloLeft = 0, beyond = 0, changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t(y) * kW + x;
            changed += p.mask[i] != before[i];
            if (before[i] != 0) {
                EXPECT_EQ(p.mask[i], before[i]) << "a hole pixel changed at " << x << "," << y;
                continue;
            }
            const double b = blotAt(c, x, y);
            const bool out = p.mask[i] == kExcluded;
            if (b > kDepth / 24.0) {
                ++halo;
                haloLeft += out;
            }
            // Nothing farther out than the blot's faintest level.
            beyond += out && b < 1.0;
        }
    EXPECT_EQ(marked, changed);
    EXPECT_EQ(beyond, 0) << "pixels left out that are no part of the blot";
    if (c.leftOut) {
        ASSERT_GT(halo, 0);
        EXPECT_EQ(haloLeft, halo) << "the blot or its halo is still a source";
    } else {
        EXPECT_EQ(marked, 0) << "sources left out";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rims, RimSmudges,
    ::testing::Values(SmudgeCase{"BlotOnFlatGround", Hole::Disc, Ground::Flat, 0.0, true},
                      SmudgeCase{"BlotJustOutside", Hole::Disc, Ground::Flat, 2.0, true},
                      SmudgeCase{"BlotAwayFromTheHole", Hole::Disc, Ground::Flat, 20.0, false},
                      SmudgeCase{"BlotOnGrain", Hole::Disc, Ground::Grain, 0.0, false},
                      SmudgeCase{"BlotBesideAThinHole", Hole::Stroke, Ground::Flat, 0.0, false},
                      SmudgeCase{"EdgeAcrossTheRim", Hole::Disc, Ground::Horizon, -1.0, false},
                      SmudgeCase{"FlatRimAlone", Hole::Disc, Ground::Flat, -1.0, false}),
    [](const ::testing::TestParamInfo<SmudgeCase>& i) { return std::string(i.param.name); });

} // namespace
