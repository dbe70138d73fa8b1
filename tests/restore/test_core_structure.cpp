// Structure crossing a hole must come out of General Processing continued: a straight band keeps
// its position and width inside the hole. The truth is the painted geometry, not the engine's own
// output.

#include "foundation/JobsPool.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/WorkBuffers.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;

namespace {

constexpr double kPi = 3.14159265358979323846;
const std::uint8_t kBand[3] = {40, 35, 150};

struct Case
{
    const char* name;
    double angle;  // of the band, degrees
    double width;  // of the band, pixels
    int hole;      // side of the square or diameter of the disc
    bool disc;
    unsigned seed;
    // A stem: the band bends on a circle of this radius through the hole's centre, its centre to
    // the right (> 0) or the left (< 0); the angle is then unused. 0: a straight band.
    double bend = 0;
    // A groove: the band's edges ramp over this many pixels, and the picture differs on its two
    // sides, sharp stripes along it on one and a soft, brighter ground on the other, as near and
    // far boards beside the groove between them. 0: hard edges on one ground.
    double soft = 0;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

struct BandScene : retouch_test::SceneState
{
    static constexpr int kW = 240, kH = 200;
    double cx = kW / 2.0, cy = kH / 2.0, nx = 0, ny = 0;
    Case c;
    std::vector<std::uint8_t> truth;

    explicit BandScene(const Case& k) : SceneState(kW, kH, 0x1cu, ChannelU8), c(k)
    {
        const double a = c.angle * kPi / 180.0;
        nx = -std::sin(a);
        ny = std::cos(a);
        // Smooth noise: a background the search can match anywhere, unlike the band.
        std::mt19937 rng(c.seed);
        std::normal_distribution<double> n(0.0, 1.0);
        const int gw = kW / 6 + 2, gh = kH / 6 + 2;
        std::vector<double> grid(std::size_t(gw) * gh * 3);
        for (double& v : grid)
            v = n(rng);
        truth.resize(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double gx = x / 6.0, gy = y / 6.0;
                const int ix = int(gx), iy = int(gy);
                const double fx = gx - ix, fy = gy - iy;
                for (int ch = 0; ch < 3; ++ch) {
                    auto g = [&](int u, int v) { return grid[(std::size_t(v) * gw + u) * 3 + ch]; };
                    const double s = (g(ix, iy) * (1 - fx) + g(ix + 1, iy) * fx) * (1 - fy) +
                                     (g(ix, iy + 1) * (1 - fx) + g(ix + 1, iy + 1) * fx) * fy;
                    const double base = ch == 0 ? 120 : ch == 1 ? 140 : 110;
                    double v = base + 14 * s + 4 * n(rng);
                    const double d = distance(x, y);
                    double cover = std::clamp(c.width / 2 + 0.5 - std::fabs(d), 0.0, 1.0);
                    if (c.soft > 0) {
                        v = d > 0 ? base + 24 * std::sin(2 * kPi * d / 5) + 8 * s + 6 * n(rng) : base + 12 + 6 * s;
                        cover = std::clamp((c.width / 2 + c.soft / 2 - std::fabs(d)) / c.soft, 0.0, 1.0);
                    }
                    v = v * (1 - cover) + kBand[ch] * cover;
                    truth[(std::size_t(y) * kW + x) * 3 + ch] = std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
                }
            }
        tSetData(plane, plane.rect(), truth.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([this](int x, int y) -> std::uint8_t { return inHole(x, y) ? 4 : 0; });
    }

    double distance(int x, int y) const
    {
        if (c.bend != 0)
            return std::hypot(x + 0.5 - cx - c.bend, y + 0.5 - cy) - std::fabs(c.bend);
        return (x + 0.5 - cx) * nx + (y + 0.5 - cy) * ny;
    }
    double along(int x, int y) const
    {
        if (c.bend != 0) {
            // The arc length from the hole's centre: the angle to it seen from the circle's centre.
            const double px = x + 0.5 - cx - c.bend, py = y + 0.5 - cy, qx = -c.bend;
            return std::atan2(qx * py, qx * px) * std::fabs(c.bend);
        }
        return (x + 0.5 - cx) * ny - (y + 0.5 - cy) * nx;
    }
    bool inHole(int x, int y) const
    {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = c.hole / 2.0;
        return c.disc ? dx * dx + dy * dy <= r * r : std::fabs(dx) <= r && std::fabs(dy) <= r;
    }
    // How much of the band's colour a pixel holds, along the axis from the background to the band.
    double share(const std::uint8_t* p) const
    {
        double axis[3], bg[3] = {120, 140, 110}, num = 0, den = 0;
        for (int ch = 0; ch < 3; ++ch) {
            axis[ch] = kBand[ch] - bg[ch];
            num += (p[ch] - bg[ch]) * axis[ch];
            den += axis[ch] * axis[ch];
        }
        return num / den;
    }
    // Distance of a hole pixel to the nearest pixel outside the hole.
    double depth(int x, int y) const
    {
        double best = 1e9;
        for (int v = 0; v < kH; ++v)
            for (int u = 0; u < kW; ++u)
                if (!inHole(u, v))
                    best = std::min(best, std::hypot(u - x, v - y));
        return best;
    }
};

struct Profile
{
    double offset = 0; // median distance of the band's centre from where it should lie
    double width = 0;  // median width over the true width
    double broken = 0; // share of cross-sections missing, moved by half a width or off by half in width
    double worstOffset = 0; // of the cross-section furthest from where it should lie
    double narrowest = 0;   // the thinnest cross-section's width over the true width
};

// Cross-sections of the band inside the hole, one per unit of length along it.
Profile measure(const BandScene& s, const std::vector<std::uint8_t>& rgb)
{
    std::vector<std::vector<std::pair<double, double>>> sections(std::size_t(4 * BandScene::kW));
    for (int y = 0; y < BandScene::kH; ++y)
        for (int x = 0; x < BandScene::kW; ++x) {
            const double d = s.distance(x, y);
            if (!s.inHole(x, y) || std::fabs(d) > 2 * s.c.width + 6)
                continue;
            const int bin = int(std::floor(s.along(x, y))) + 2 * BandScene::kW;
            sections[std::size_t(bin)].emplace_back(d, s.share(&rgb[(std::size_t(y) * BandScene::kW + x) * 3]));
        }
    std::vector<double> offsets, widths;
    int broken = 0;
    for (const auto& sec : sections) {
        if (double(sec.size()) < 2 * s.c.width + 8)
            continue; // the section must lie across the band inside the hole
        double sum = 0;
        int on = 0;
        for (const auto& [d, v] : sec)
            if (v > 0.5) {
                sum += d;
                ++on;
            }
        const double offset = on ? std::fabs(sum / on) : s.c.width;
        offsets.push_back(offset);
        widths.push_back(on);
        broken += offset > s.c.width / 2 || on < 0.5 * s.c.width || on > 1.5 * s.c.width;
    }
    Profile p;
    if (offsets.empty())
        return p;
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    p.offset = median(offsets);
    p.width = median(widths) / s.c.width;
    p.broken = double(broken) / offsets.size();
    p.worstOffset = *std::max_element(offsets.begin(), offsets.end());
    p.narrowest = *std::min_element(widths.begin(), widths.end()) / s.c.width;
    return p;
}

// The band inside the hole: in place (within a quarter of its width), its width kept within
// widthSlack of the true one, at most a share brokenMost of its cross-sections broken.
void expectContinued(const BandScene& s, double widthSlack, double brokenMost)
{
    const Profile p = measure(s, s.rgb());
    EXPECT_LE(p.offset, s.c.width / 4) << "the band moved inside the hole";
    EXPECT_GE(p.width, 1 - widthSlack) << "the band thinned inside the hole";
    EXPECT_LE(p.width, 1 + widthSlack) << "the band widened inside the hole";
    EXPECT_LE(p.broken, brokenMost) << "cross-sections of the band are missing or moved";
}

std::string caseName(const ::testing::TestParamInfo<Case>& i) { return i.param.name; }


class BandThroughHole : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(BandThroughHole, ContinuesInPlaceAndWidth)
{
    BandScene s(GetParam());
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    expectContinued(s, 0.25, 0.35);
}

INSTANTIATE_TEST_SUITE_P(Bands, BandThroughHole,
                         ::testing::Values(Case{"flat_square", 0, 8, 70, false, 101},
                                           Case{"steep_disc", 60, 14, 90, true, 102},
                                           Case{"slanted_disc", 30, 6, 60, true, 103},
                                           Case{"near_vertical_square", 100, 12, 90, false, 104},
                                           Case{"stem_wide_bend", 0, 10, 80, true, 105, 220},
                                           Case{"stem_thick_left_bend", 0, 14, 100, true, 106, -300}),
                         caseName);

// A straight band across a hole deeper than a thin stroke: the fronts from both sides used to
// meet half way, so a third of the band's cross-sections came out pinched, moved or missing
// there. It must now run through whole.
class DeepBandThroughHole : public ::testing::TestWithParam<Case>
{
};

TEST_P(DeepBandThroughHole, RunsThroughWhole)
{
    BandScene s(GetParam());
    ASSERT_GT(s.depth(int(s.cx), int(s.cy)), 32.0) << "not a deep hole";
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    expectContinued(s, 0.15, 0.15);
}

INSTANTIATE_TEST_SUITE_P(DeepHoles, DeepBandThroughHole,
                         ::testing::Values(Case{"steep_wide", 70, 12, 110, true, 237},
                                           Case{"steep_thin", 70, 8, 100, true, 238},
                                           Case{"steep_thick", 70, 16, 120, true, 239},
                                           Case{"past_vertical", 110, 8, 100, true, 241},
                                           Case{"falling_wide", 150, 12, 110, true, 243},
                                           Case{"falling_thick", 150, 16, 120, true, 245}),
                         caseName);

// Thick bands whose two ends' grounds meet inside the hole: the strip's and the ground's fades,
// their sides, shares and chamfer distances run in parts on the job pool. Every thread count gives
// the bytes of the run on one thread.
TEST(DeepBandGroundFades, BesideTheStripsKeepTheBytesAtEveryThreadCount)
{
    const int saved = Orvex::parallelChunkLimit;
    for (const Case& c : {Case{"steep_thick", 70, 16, 120, true, 239}, Case{"falling_thick", 150, 16, 120, true, 245}}) {
        std::vector<std::uint8_t> first;
        for (const int threads : {1, 2, 7, 15}) {
            Orvex::parallelChunkLimit = threads;
            BandScene s(c);
            const bool ok = PentimoreCore(s.filter, 4, s.plane.rect(), nullptr);
            Orvex::parallelChunkLimit = saved;
            ASSERT_TRUE(ok) << c.name << ", " << threads << " threads";
            if (first.empty())
                first = s.rgb();
            else
                EXPECT_EQ(s.rgb(), first) << c.name << ", " << threads << " threads";
        }
    }
}

// A soft groove between a sharp striped ground and a soft one, across a deep hole: the fill broke
// it half way, a jog with a piece of the stripes laid over its line, and thinned it there. By
// eye every cross-section counts: none may leave the line by a quarter of the width or lose
// more than a quarter of it.
class GrooveThroughDeepHole : public ::testing::TestWithParam<Case>
{
};

namespace {

void expectGrooveOnStraight(const Case& c)
{
    BandScene s(c);
    ASSERT_GT(s.depth(int(s.cx), int(s.cy)), 32.0) << "not a deep hole";
    const Profile truth = measure(s, s.truth);
    ASSERT_LE(truth.worstOffset, s.c.width / 4) << "the measure misreads the painted groove";
    ASSERT_GE(truth.narrowest, 0.75) << "the measure misreads the painted groove";
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    const Profile p = measure(s, s.rgb());
    EXPECT_LE(p.worstOffset, s.c.width / 4) << "the groove leaves its line inside the hole";
    EXPECT_GE(p.narrowest, 0.75) << "the groove is pinched inside the hole";
    EXPECT_GE(p.width, 0.85) << "the groove thinned inside the hole";
}

} // namespace

// With the groove found at the rim and filled along first, both run on straight.
TEST_P(GrooveThroughDeepHole, RunsOnStraight) { expectGrooveOnStraight(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Grooves, GrooveThroughDeepHole,
                         ::testing::Values(Case{"shallow", 20, 14, 130, true, 251, 0, 10},
                                           Case{"falling", 160, 12, 120, true, 252, 0, 8}),
                         caseName);

// A band in focus across a plane otherwise soft (the depth of field of a photo of boards), under
// a deep hole on a plane large enough for the reduced search. The band's grain is noise a match
// never repeats, so a soft square always costs less than a sharp one that does not line up: the
// fill must still keep the band's sharpness inside the hole, as a retoucher would see it. The
// truth is the painted picture's own detail there.
struct FocusScene : retouch_test::SceneState
{
    static constexpr int kW = 2000, kH = 640, kHalf = 100, kRadius = 180, kBlock = 8;
    std::vector<std::uint8_t> truth;
    double c = 1, s = 0; // the band's direction

    // The band runs through the hole's centre, `degrees` off level.
    FocusScene(unsigned seed, double degrees, double grainSigma = 18)
        : SceneState(kW, kH, 0x1cu, ChannelU8), c(std::cos(degrees * kPi / 180)), s(std::sin(degrees * kPi / 180))
    {
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0.0, 1.0);
        constexpr int kCell = 16;
        const int gw = kW / kCell + 2, gh = kH / kCell + 2;
        std::vector<double> grid(std::size_t(gw) * gh);
        for (double& v : grid)
            v = n(rng);
        truth.resize(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double gx = double(x) / kCell, gy = double(y) / kCell;
                const int ix = int(gx), iy = int(gy);
                const double fx = gx - ix, fy = gy - iy;
                auto g = [&](int u, int v) { return grid[std::size_t(v) * gw + u]; };
                const double soft = (g(ix, iy) * (1 - fx) + g(ix + 1, iy) * fx) * (1 - fy) +
                                    (g(ix, iy + 1) * (1 - fx) + g(ix + 1, iy + 1) * fx) * fy;
                const double grain = across(x, y) <= kHalf ? grainSigma * n(rng) : 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const double base = ch == 0 ? 150 : ch == 1 ? 160 : 130;
                    const double v = std::clamp(base + 10 * soft + grain + 0.5, 0.0, 255.0);
                    truth[(std::size_t(y) * kW + x) * 3 + ch] = std::uint8_t(v);
                }
            }
        tSetData(plane, plane.rect(), truth.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? 4 : 0; });
    }
    // How far the pixel's centre lies off the band's centre line.
    double across(int x, int y) const { return std::fabs(-(x + 0.5 - kW / 2.0) * s + (y + 0.5 - kH / 2.0) * c); }
    static bool inHole(int x, int y)
    {
        const double dx = x + 0.5 - kW / 2.0, dy = y + 0.5 - kH / 2.0;
        return dx * dx + dy * dy <= double(kRadius) * kRadius;
    }
    // Inside the hole and the band, off the band's edges.
    bool measured(int x, int y) const { return inHole(x, y) && across(x, y) <= kHalf - 8; }
    // The squared Laplacian of the luminance.
    static double detailAt(const std::vector<std::uint8_t>& rgb, int x, int y)
    {
        auto lum = [&](int u, int v) {
            const std::uint8_t* p = &rgb[(std::size_t(v) * kW + u) * 3];
            return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        };
        const double l = 4 * lum(x, y) - lum(x - 1, y) - lum(x + 1, y) - lum(x, y - 1) - lum(x, y + 1);
        return l * l;
    }
    // Its mean over the hole's part of the band.
    double bandDetail(const std::vector<std::uint8_t>& rgb) const
    {
        double sum = 0;
        long long count = 0;
        for (int y = 1; y < kH - 1; ++y)
            for (int x = 1; x < kW - 1; ++x)
                if (measured(x, y)) {
                    sum += detailAt(rgb, x, y);
                    ++count;
                }
        return sum / double(std::max(1LL, count));
    }
    // How far the pixel's centre lies along the band from the hole's centre.
    double along(int x, int y) const { return (x + 0.5 - kW / 2.0) * c + (y + 0.5 - kH / 2.0) * s; }
    // The blocks of kBlock x kBlock pixels wholly in the hole's part of the band: each its centre's
    // place along the band and its mean detail.
    std::vector<std::pair<double, double>> blockDetails(const std::vector<std::uint8_t>& rgb) const
    {
        std::vector<std::pair<double, double>> out;
        for (int by = 1; by + kBlock < kH; by += kBlock)
            for (int bx = 1; bx + kBlock < kW; bx += kBlock) {
                double sum = 0;
                bool whole = true;
                for (int y = by; y < by + kBlock && whole; ++y)
                    for (int x = bx; x < bx + kBlock && whole; ++x) {
                        whole = measured(x, y);
                        sum += detailAt(rgb, x, y);
                    }
                if (whole)
                    out.emplace_back(along(bx + kBlock / 2, by + kBlock / 2), sum / (kBlock * kBlock));
            }
        return out;
    }
    // The mean detail of those blocks whose centres lie within `reach` of the hole's centre along
    // the band (where the fills from the two rims meet), and the least of them.
    std::pair<double, double> meetingDetail(const std::vector<std::uint8_t>& rgb, double reach) const
    {
        double sum = 0, least = 1e30;
        int blocks = 0;
        for (const auto& [place, detail] : blockDetails(rgb))
            if (std::fabs(place) <= reach) {
                sum += detail;
                least = std::min(least, detail);
                ++blocks;
            }
        return {sum / std::max(1, blocks), blocks ? least : 0.0};
    }
    // The number of those blocks, and of them whose mean detail is below a tenth of `level`:
    // pieces as soft as the ground.
    std::pair<int, int> softBlocks(const std::vector<std::uint8_t>& rgb, double level) const
    {
        int blocks = 0, soft = 0;
        for (const auto& block : blockDetails(rgb)) {
            ++blocks;
            soft += block.second < 0.1 * level;
        }
        return {blocks, soft};
    }
};

namespace {

// The band level and slanted, of the grain given, each filled and handed to `check` with the
// fill's pixels.
template <class Check>
void fillEachFocusBand(double grainSigma, Check check)
{
    struct Band
    {
        const char* name;
        unsigned seed;
        double degrees;
    };
    for (const Band& b : {Band{"level", 261, 0.0}, Band{"slanted", 262, 20.0}}) {
        SCOPED_TRACE(b.name);
        FocusScene s(b.seed, b.degrees, grainSigma);
        ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
        check(s, s.rgb());
    }
}

void expectBandSharp(const FocusScene& s, const std::vector<std::uint8_t>& rgb)
{
    const double truth = s.bandDetail(s.truth), filled = s.bandDetail(rgb);
    EXPECT_GE(filled, 0.5 * truth) << "the band in focus comes out soft inside the hole";
    EXPECT_LE(filled, 1.5 * truth) << "the band comes out rougher than it is inside the hole";
    const auto [blocks, soft] = s.softBlocks(rgb, truth);
    EXPECT_GT(blocks, 400);
    EXPECT_LE(soft, blocks / 400) << "soft pieces in the band inside the hole";
}

} // namespace

// With the band found at the rim by its grain and filled along first, its grain goes on, level
// or slanted, up to the rim: no soft pieces where the rim's own search would take them.
TEST(FocusBandThroughDeepHole, KeepsTheBandSharp) { fillEachFocusBand(18.0, expectBandSharp); }

// So does a band of a faint grain (under half the other's), still well above the soft ground's.
TEST(FocusBandThroughDeepHole, KeepsAFaintBandSharp) { fillEachFocusBand(8.0, expectBandSharp); }

// Where the fills from the two rims meet, the two ends' grains are not mixed into one softer than
// either: the blocks there keep the detail of the band's truth (whose own blocks vary by half).
TEST(FocusBandThroughDeepHole, KeepsTheGrainWhereTheEndsMeet)
{
    for (double sigma : {18.0, 8.0}) {
        SCOPED_TRACE(sigma);
        fillEachFocusBand(sigma, [](const FocusScene& s, const std::vector<std::uint8_t>& rgb) {
            constexpr double kReach = 40;
            const auto [truth, truthLeast] = s.meetingDetail(s.truth, kReach);
            const auto [filled, filledLeast] = s.meetingDetail(rgb, kReach);
            ASSERT_GT(truthLeast, 0.3 * truth) << "the measure misreads the painted band";
            EXPECT_GE(filled, 0.8 * truth) << "the band comes out soft where the two ends meet";
            EXPECT_GE(filledLeast, 0.35 * truthLeast) << "a soft patch where the two ends meet";
        });
    }
}

namespace {

// A tone edge 40 levels deep at 20 degrees through fine grain and slow shading, under a band
// hole nearly as wide as the picture: the edge is filled along as a structure line from the
// hole's top and bottom rims, whose two ends meet halfway down (row 528).
struct ToneEdgeScene : retouch_test::SceneState
{
    static constexpr int kW = 2048, kH = 1024, kTop = 400, kBottom = 656, kSide = 40;
    std::vector<std::uint8_t> truth;

    ToneEdgeScene() : SceneState(kW, kH, 0x1cu, ChannelU8)
    {
        const std::vector<double> g = grain(5);
        const double a = 20 * kPi / 180;
        truth.resize(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double d = -(px - 1024) * std::sin(a) + (py - 528) * std::cos(a);
                const double tone = 150 + 8 * g[std::size_t(y) * kW + x] + 8 * std::sin(px / 97.0) +
                                    8 * std::sin(py / 71.0 + px / 150.0) - (d > 0 ? 40 : 0);
                const double rgb[3] = {tone, tone + 10, tone - 20};
                for (int ch = 0; ch < 3; ++ch)
                    truth[(std::size_t(y) * kW + x) * 3 + ch] = std::uint8_t(std::clamp(rgb[ch] + 0.5, 0.0, 255.0));
            }
        tSetData(plane, plane.rect(), truth.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([](int x, int y) -> std::uint8_t {
            return y >= kTop && y < kBottom && x >= kSide && x < kW - kSide ? 4 : 0;
        });
    }
    // White noise blurred by a Gaussian of 2.4 pixels, scaled to a standard deviation of 1.
    static std::vector<double> grain(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0.0, 1.0);
        std::vector<double> v(std::size_t(kW) * kH), t(v.size());
        for (double& e : v)
            e = n(rng);
        constexpr int r = 10;
        double k[2 * r + 1], sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += k[i + r] = std::exp(-0.5 * i * i / (2.4 * 2.4));
        for (double& e : k)
            e /= sum;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s += k[i + r] * v[std::size_t(y) * kW + std::clamp(x + i, 0, kW - 1)];
                t[std::size_t(y) * kW + x] = s;
            }
        double mean = 0, sq = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s += k[i + r] * t[std::size_t(std::clamp(y + i, 0, kH - 1)) * kW + x];
                v[std::size_t(y) * kW + x] = s;
                mean += s;
                sq += s * s;
            }
        mean /= double(v.size());
        const double sd = std::sqrt(std::max(1e-12, sq / double(v.size()) - mean * mean));
        for (double& e : v)
            e = (e - mean) / sd;
        return v;
    }
    // The mean luminance step from row y - 1 to row y across the stretch where the edge crosses
    // the meeting.
    static double rowStep(const std::vector<std::uint8_t>& rgb, int y)
    {
        const auto lum = [&](int x, int v) {
            const std::uint8_t* p = &rgb[(std::size_t(v) * kW + x) * 3];
            return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        };
        double sum = 0;
        for (int x = 810; x < 1170; ++x)
            sum += std::fabs(lum(x, y) - lum(x, y - 1));
        return sum / 360;
    }
};

} // namespace

// Where the two ends of the line meet, the fill changes from one end's copy to the other's: the
// fade of each side towards the other end must not leave a step between them. Each row's step
// about the meeting stays within 1.5 times the truth's mean row step there (the grain's own; a
// step left by the fade doubles it along the meeting row).
TEST(ToneEdgeThroughBandHole, NoStepWhereTheLineEndsMeet)
{
    ToneEdgeScene s;
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> rgb = s.rgb();
    double truth = 0;
    for (int y = 518; y < 540; ++y)
        truth += ToneEdgeScene::rowStep(s.truth, y) / 22;
    for (int y = 518; y < 540; ++y)
        EXPECT_LE(ToneEdgeScene::rowStep(rgb, y), 1.5 * truth) << "a step along row " << y;
}
