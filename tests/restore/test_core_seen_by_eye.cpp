// Cases a retoucher saw in General Processing's results, each on a small painted picture whose
// truth is the painting itself:
//  - a thin stalk and a broad leaf that cross inside a deep hole (a ladybird painted over on its
//    stem): the stalk must run on up to the leaf from both sides;
//  - a stalk that bends across a deep hole: it must run on along its own curve;
//  - a stalk whose colour drifts along its length: its tone must ramp across the hole with no
//    step where the copies from its two ends meet;
//  - a filament that runs into a seed inside a deep hole (a dandelion's achene): the seed must
//    narrow into the filament rather than end square, at every thread count alike;
//  - a row of windows across a deep hole (a facade's storey painted over): the windows must go on
//    in step with the row, not as two rows faded over one another;
//  - a long band over grain that sharpens with depth (boards photographed with a shallow focus):
//    row by row the fill must keep about the sharpness the picture has there, with no straight
//    seam where the band's two fronts meet;
//  - the same band over even grain, run through the per-region run at several offsets to the
//    64-pixel grid: no row where the run's tiles or the engine's row pieces meet may stand out;
//  - a narrow band in focus across a deep hole whose rims above and below it are out of focus
//    (boards on the floor of a 12 MP photo): the band's middle must stay about as sharp as the
//    band is on both rims it crosses (disabled while the fill still copies the soft grain).
// The region-run case guards the run's splitting and joining.

#include "foundation/JobsPool.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/jobs/RegionRun.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;

namespace {

// Gaussian blur of a float picture, separable, mirrored at the edges.
std::vector<double> blurred(const std::vector<double>& v, int w, int h, double sigma)
{
    const int r = int(std::ceil(3 * sigma));
    std::vector<double> k(std::size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[std::size_t(i + r)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& x : k)
        x /= sum;
    auto mirror = [](int i, int n) { return i < 0 ? -i - 1 : i >= n ? 2 * n - i - 1 : i; };
    std::vector<double> t(v.size()), out(v.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i)
                s += k[std::size_t(i + r)] * v[std::size_t(y) * w + mirror(x + i, w)];
            t[std::size_t(y) * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i)
                s += k[std::size_t(i + r)] * t[std::size_t(mirror(y + i, h)) * w + x];
            out[std::size_t(y) * w + x] = s;
        }
    return out;
}

// Gaussian noise of the given strength, blurred over 3 pixels: a photo's soft grain.
std::vector<double> blurredNoise(int w, int h, unsigned seed, double strength)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, strength);
    std::vector<double> noise(std::size_t(w) * h);
    for (double& v : noise)
        v = n(rng);
    return blurred(noise, w, h, 3);
}

// The values scaled to a root mean square of 1.
std::vector<double> normalised(std::vector<double> v)
{
    double sq = 0;
    for (double x : v)
        sq += x * x;
    const double k = 1 / std::sqrt(sq / double(v.size()));
    for (double& x : v)
        x *= k;
    return v;
}

// Gaussian noise blurred by sigma, of root mean square 1: a fine grain.
std::vector<double> unitGrain(int w, int h, unsigned seed, double sigma)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<double> grain(std::size_t(w) * h);
    for (double& v : grain)
        v = n(rng);
    return normalised(blurred(grain, w, h, sigma));
}

std::uint8_t byte(double v) { return std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

constexpr double kPi = 3.14159265358979323846;

// ---- A stalk, straight across a leaf or bent, inside a deep disc.

struct StalkScene : retouch_test::SceneState
{
    static constexpr int kW = 640, kH = 480, kRadius = 150;
    static constexpr double kHalf = 4;                                          // the stalk
    static constexpr double kLeafSlope = -0.6, kLeafDrop = 110, kLeafHalf = 25; // the leaf
    static constexpr double kCx = kW / 2, kCy = kH / 2;
    // The stalk's centre: y = slope x + bend x^2 / radius about the centre.
    double slope, bend;
    bool leaf;
    double drift; // the stalk's colour grows by this share of itself over kRadius pixels to the right

    explicit StalkScene(double stalkSlope = 0.44, double stalkBend = 0, bool withLeaf = true,
                        double stalkDrift = 0)
        : SceneState(kW, kH, 0x1cu, ChannelU8), slope(stalkSlope), bend(stalkBend), leaf(withLeaf),
          drift(stalkDrift)
    {
        const std::vector<double> noise = blurredNoise(kW, kH, 211, 12.0);
        std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double ground[3] = {40 + 30.0 * x / kW, 110 + 40.0 * y / kH, 60};
                const double stalk = std::clamp((kHalf + 1.5 - stalkDistance(x, y)) / 3, 0.0, 1.0);
                const double onLeaf = leaf ? std::clamp((kLeafHalf + 3 - leafDistance(x, y)) / 6, 0.0, 1.0) : 0.0;
                const double stalkColour[3] = {120, 220, 150}, leafColour[3] = {150, 230, 190};
                const double drifted = 1 + drift * (x + 0.5 - kCx) / kRadius;
                for (int c = 0; c < 3; ++c) {
                    double v = ground[c] + noise[std::size_t(y) * kW + x];
                    v = v * (1 - stalk) + stalkColour[c] * drifted * stalk;
                    v = v * (1 - onLeaf) + leafColour[c] * onLeaf;
                    rgb[(std::size_t(y) * kW + x) * 3 + c] = byte(v);
                }
            }
        tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeLocalRun : 0; });
    }
    double centre(double x) const { return kCy + slope * (x - kCx) + bend * (x - kCx) * (x - kCx) / kRadius; }
    double tangent(double x) const { return slope + 2 * bend * (x - kCx) / kRadius; }
    double stalkDistance(double x, double y) const
    {
        const double t = tangent(x + 0.5);
        return std::fabs(y + 0.5 - centre(x + 0.5)) / std::sqrt(1 + t * t);
    }
    static double leafDistance(double x, double y)
    {
        return std::fabs(kLeafSlope * (x + 0.5 - kCx) - (y + 0.5 - kCy - kLeafDrop)) /
               std::sqrt(1 + kLeafSlope * kLeafSlope);
    }
    static bool inHole(int x, int y)
    {
        const double dx = x + 0.5 - kCx, dy = y + 0.5 - kCy;
        return dx * dx + dy * dy <= double(kRadius) * kRadius;
    }
    // The share of the columns the stalk crosses inside the hole, clear of the leaf, where its
    // green stands out of the ground 12 pixels to either side (along its normal) by at least half
    // its painted step.
    double stalkKept(const std::vector<std::uint8_t>& rgb) const
    {
        auto green = [&](double x, double y) {
            const int ix = std::clamp(int(std::lround(x)), 0, kW - 1), iy = std::clamp(int(std::lround(y)), 0, kH - 1);
            return double(rgb[(std::size_t(iy) * kW + ix) * 3 + 1]);
        };
        int columns = 0, kept = 0;
        for (int x = 0; x < kW; ++x) {
            const double y = centre(x + 0.5) - 0.5, t = tangent(x + 0.5);
            if (!inHole(x, int(y)) || (leaf && leafDistance(x, y) < kLeafHalf + 20))
                continue;
            const double nx = -t / std::sqrt(1 + t * t), ny = 1 / std::sqrt(1 + t * t);
            const double ground = 0.5 * (green(x + 12 * nx, y + 12 * ny) + green(x - 12 * nx, y - 12 * ny));
            ++columns;
            kept += green(x, y) - ground >= 45;
        }
        return columns ? double(kept) / columns : 0.0;
    }
    // Column by column inside the hole, 12 pixels clear of its rim: the green of the stalk's core
    // (its painted centre and a pixel to either side), each the mean over the 16 columns from it.
    std::vector<std::pair<int, double>> stalkTone(const std::vector<std::uint8_t>& rgb) const
    {
        std::vector<std::pair<int, double>> column;
        for (int x = 0; x < kW; ++x) {
            const int yc = int(std::floor(centre(x + 0.5)));
            if (std::hypot(x + 0.5 - kCx, yc + 0.5 - kCy) > kRadius - 12)
                continue;
            double g = 0;
            for (int y = yc - 1; y <= yc + 1; ++y)
                g += rgb[(std::size_t(y) * kW + x) * 3 + 1];
            column.emplace_back(x, g / 3);
        }
        std::vector<std::pair<int, double>> out;
        for (std::size_t i = 0; i + 16 <= column.size(); ++i) {
            double sum = 0;
            for (std::size_t k = i; k < i + 16; ++k)
                sum += column[k].second;
            out.emplace_back(column[i].first, sum / 16);
        }
        return out;
    }
};

struct StalkCase
{
    const char* name;
    double slope, bend;
    bool leaf;
};

class StalkIntoHole : public ::testing::TestWithParam<StalkCase>
{
};

// The structure line takes one line across a hole at most: with the leaf the stronger, the
// stalk's two ends stopped short with hard ends half way to it. A stalk bends where a straight
// line across the hole cannot follow it: it must run on along its own curve from both sides.
TEST_P(StalkIntoHole, RunsOnThroughTheHole)
{
    const StalkCase& c = GetParam();
    StalkScene s(c.slope, c.bend, c.leaf);
    ASSERT_GE(s.stalkKept(s.originalPixels), 0.95) << "the measure misreads the painted stalk";
    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeLocalRun, s.plane.rect(), nullptr));
    EXPECT_GE(s.stalkKept(s.rgb()), 0.9) << "the stalk stops inside the hole or leaves its path";
}

INSTANTIATE_TEST_SUITE_P(Stalks, StalkIntoHole,
                         ::testing::Values(StalkCase{"UpToTheLeafItCrosses", 0.44, 0.0, true},
                                           StalkCase{"AlongItsCurve", 0.15, 0.25, false}),
                         [](const ::testing::TestParamInfo<StalkCase>& i) { return std::string(i.param.name); });

// A stalk whose colour drifts along its length: each end brought its own tone into the hole,
// copied outward from the rim (the drift running back), and the two met in a step. Along the
// stalk the fill's tone must stay within the painted stalk's own over the hole, and change from
// one 16 columns to the next by no more than the painted ramp and some 12 levels (the fill's own
// wobble along the stalk is some 5 either way; the two ends' copies met in a step of over 40).
TEST(StalkWithADriftingTone, RampsFromOneEndToTheOther)
{
    StalkScene s(0.15, 0.25, false, 0.14);
    const std::vector<std::pair<int, double>> truth = s.stalkTone(s.originalPixels);
    ASSERT_GT(truth.size(), 200u);
    double lo = 1e9, hi = -1e9, truthSteepest = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        lo = std::min(lo, truth[i].second);
        hi = std::max(hi, truth[i].second);
        if (i >= 16)
            truthSteepest = std::max(truthSteepest, std::fabs(truth[i].second - truth[i - 16].second));
    }
    ASSERT_GT(hi - lo, 30) << "the painted stalk does not drift";
    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeLocalRun, s.plane.rect(), nullptr));
    EXPECT_GE(s.stalkKept(s.rgb()), 0.9) << "the stalk stops inside the hole or leaves its path";
    const std::vector<std::pair<int, double>> tone = s.stalkTone(s.rgb());
    ASSERT_EQ(tone.size(), truth.size());
    double steepest = 0;
    int at = 0;
    for (std::size_t i = 0; i < tone.size(); ++i) {
        EXPECT_GE(tone[i].second, lo - 10) << "columns from " << tone[i].first;
        EXPECT_LE(tone[i].second, hi + 10) << "columns from " << tone[i].first;
        if (i >= 16 && std::fabs(tone[i].second - tone[i - 16].second) > steepest) {
            steepest = std::fabs(tone[i].second - tone[i - 16].second);
            at = tone[i].first;
        }
    }
    EXPECT_LT(steepest, truthSteepest + 12) << "a step at the columns from " << at;
}

// ---- A filament that runs into a seed (a dandelion's achene) across a deep hole.

// The filament comes down from the upper left; the seed, a pale core between a dark edge of about
// the filament's tone and a darker one, leaves to the lower right, bent 22 degrees off the
// filament's course, its tip in the hole. The seed's three readings where it meets the rim were
// each a rival to the other, so no strip was laid and the fill cut the seed off square inside
// the hole.
struct FilamentSeedScene : retouch_test::SceneState
{
    static constexpr int kW = 640, kH = 480, kRadius = 150;
    static constexpr double kCx = kW / 2.0, kCy = kH / 2.0, kTip = 40, kSeedHalf = 16;
    double ux, uy, vx, vy, px, py; // the filament's course, the seed's, and the seed's tip

    FilamentSeedScene() : SceneState(kW, kH, 0x1cu, ChannelU8)
    {
        const double a = 50 * kPi / 180, b = 22 * kPi / 180;
        ux = std::cos(a);
        uy = std::sin(a);
        vx = std::cos(a + b);
        vy = std::sin(a + b);
        px = kCx + kTip * ux;
        py = kCy + kTip * uy;
        const std::vector<double> noise = blurredNoise(kW, kH, 5, 10.0);
        const auto cover = [](double distance, double half) {
            return std::clamp((half + 0.75 - distance) / 1.5, 0.0, 1.0);
        };
        const double filament[3] = {150, 130, 95}, nearEdge[3] = {100, 80, 60}, farEdge[3] = {18, 10, 5},
                     core[3] = {170, 140, 90};
        std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                const double t0 = (cx - kCx) * ux + (cy - kCy) * uy - kTip, d0 = -(cx - kCx) * uy + (cy - kCy) * ux;
                const double t = along(cx, cy), d = across(cx, cy);
                const double onFilament = t0 < 0 ? cover(std::fabs(d0), 4.5) : 0.0;
                const double hw = t >= 0 ? halfWidth(t) : 0.0;
                const double onSeed = t >= 0 ? cover(std::fabs(d), hw) : 0.0;
                const double onCore = t >= 0 ? cover(std::fabs(d), std::max(0.0, hw - 7)) : 0.0;
                for (int c = 0; c < 3; ++c) {
                    double v = ground(x, y, c) + noise[std::size_t(y) * kW + x];
                    v += (filament[c] - v) * onFilament;
                    v += ((d < 0 ? nearEdge[c] : farEdge[c]) - v) * onSeed;
                    v += (core[c] - v) * onCore;
                    rgb[(std::size_t(y) * kW + x) * 3 + c] = byte(v);
                }
            }
        tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeLocalRun : 0; });
    }
    // The seed widens over 60 pixels from its tip and ends 260 pixels from it, tapering again.
    static double halfWidth(double t) { return std::clamp(std::min(t / 60, (260 - t) / 60), 0.0, 1.0) * kSeedHalf; }
    static double ground(int x, int y, int c)
    {
        const double g[3] = {220 - 20.0 * y / kH, 150 + 30.0 * x / kW, 60};
        return g[c];
    }
    double along(double x, double y) const { return (x - px) * vx + (y - py) * vy; }
    double across(double x, double y) const { return -(x - px) * vy + (y - py) * vx; }
    static bool inHole(int x, int y) { return std::hypot(x + 0.5 - kCx, y + 0.5 - kCy) <= kRadius; }
    // Across the seed's course at t from its tip: the pixels 15 or more luminance levels below
    // the painted ground's.
    int width(const std::vector<std::uint8_t>& rgb, double t) const
    {
        int n = 0;
        for (double d = -40; d <= 40; d += 1) {
            const int x = int(std::floor(px + t * vx - d * vy)), y = int(std::floor(py + t * vy + d * vx));
            const std::uint8_t* p = &rgb[(std::size_t(y) * kW + x) * 3];
            const auto lum = [](double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
            n += lum(p[0], p[1], p[2]) <= lum(ground(x, y, 0), ground(x, y, 1), ground(x, y, 2)) - 15;
        }
        return n;
    }
    // Along the seed's course from 8 pixels inside the rim to 24 pixels past its painted tip
    // (where the filament crosses the course), the most the structure's width falls within 8.
    int steepestNarrowing(const std::vector<std::uint8_t>& rgb) const
    {
        double rim = 0;
        while (std::hypot(px + rim * vx - kCx, py + rim * vy - kCy) < kRadius)
            rim += 1;
        int steepest = 0;
        for (double t = rim - 8; t - 8 >= -24; t -= 1)
            steepest = std::max(steepest, width(rgb, t) - width(rgb, t - 8));
        return steepest;
    }
};

// A fresh scene filled at 1, 2, 7 and 15 threads, the results in that order (none when a run
// fails).
template <typename Scene>
std::vector<std::vector<std::uint8_t>> fillsAtThreadCounts()
{
    std::vector<std::vector<std::uint8_t>> results;
    const int saved = Orvex::parallelChunkLimit;
    for (const int threads : {1, 2, 7, 15}) {
        Orvex::parallelChunkLimit = threads;
        Scene s;
        const bool ok = PentimoreCore(s.filter, kStrokeLocalRun, s.plane.rect(), nullptr);
        Orvex::parallelChunkLimit = saved;
        EXPECT_TRUE(ok) << threads << " threads";
        if (!ok)
            return {};
        results.push_back(s.rgb());
    }
    return results;
}

// The seed must narrow into the filament rather than end square: within 8 pixels its width may
// fall by at most 4 pixels more than the painted tip's does (square, it fell by 16 against 6),
// and the fill holds the same bytes at every thread count.
TEST(FilamentIntoASeed, TheSeedNarrowsIntoTheFilament)
{
    FilamentSeedScene truth;
    const int painted = truth.steepestNarrowing(truth.originalPixels);
    ASSERT_LE(painted, 6) << "the measure misreads the painted seed";
    const std::vector<std::vector<std::uint8_t>> results = fillsAtThreadCounts<FilamentSeedScene>();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_LE(truth.steepestNarrowing(results[0]), painted + 4) << "the seed ends square inside the hole";
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[0], results[i]) << "run " << i;
}

// ---- A row of windows across a deep hole (a facade's storey painted over).

// A plain wall with one row of windows, each split by a cross of light mullions, every kPeriod
// pixels; a disc hole over the middle of the row. The row is the structure line across the hole,
// and its strip was copied from each end by a stretch of whatever length the known row had there:
// the windows came out of step with the row at the rim, and the two ends' copies, faded into each
// other, laid two rows of windows over one another as ghosts.
struct WindowRowScene : retouch_test::SceneState
{
    static constexpr int kW = 640, kH = 480, kRadius = 150, kTop = 200, kBottom = 248;
    static constexpr int kPeriod = 56, kWindow = 34, kFirst = 10;
    static constexpr double kCx = kW / 2.0, kCy = kH / 2.0;

    WindowRowScene() : SceneState(kW, kH, 0x1cu, ChannelU8)
    {
        const std::vector<double> noise = blurredNoise(kW, kH, 17, 6.0);
        std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double wall[3] = {150, 170, 190}, glass[3] = {60, 50, 40}, mullion[3] = {220, 220, 220};
                const int k = (x - kFirst) % kPeriod;
                const bool window = y >= kTop && y < kBottom && x >= kFirst && k < kWindow;
                const bool cross = window && ((y >= kTop + 22 && y < kTop + 26) || (k >= 15 && k < 19));
                for (int c = 0; c < 3; ++c) {
                    const double v = cross ? mullion[c] : window ? glass[c] : wall[c] + noise[std::size_t(y) * kW + x];
                    rgb[(std::size_t(y) * kW + x) * 3 + c] = byte(v);
                }
            }
        tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeLocalRun : 0; });
    }
    static bool inHole(int x, int y) { return std::hypot(x + 0.5 - kCx, y + 0.5 - kCy) <= kRadius; }
    // Over the row's pixels inside the hole, 10 pixels clear of its rim: the share within 30
    // luminance levels of the painting.
    double inStep(const std::vector<std::uint8_t>& rgb) const
    {
        const auto lum = [](const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
        int n = 0, near = 0;
        for (int y = kTop; y < kBottom; ++y)
            for (int x = 0; x < kW; ++x) {
                if (std::hypot(x + 0.5 - kCx, y + 0.5 - kCy) > kRadius - 10)
                    continue;
                const std::size_t i = (std::size_t(y) * kW + x) * 3;
                ++n;
                near += std::fabs(lum(&rgb[i]) - lum(&originalPixels[i])) <= 30;
            }
        return n ? double(near) / n : 0.0;
    }
};

// The windows must go on across the hole in step with the row: of the row's pixels there, 0.85
// come near the painted ones (with the ghosts 0.63). The fill holds the same bytes at every
// thread count.
TEST(WindowRowAcrossAHole, TheWindowsGoOnInStep)
{
    const std::vector<std::vector<std::uint8_t>> results = fillsAtThreadCounts<WindowRowScene>();
    ASSERT_EQ(results.size(), 4u);
    WindowRowScene truth;
    EXPECT_GE(truth.inStep(results[0]), 0.75) << "the windows inside the hole are out of step with the row";
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[0], results[i]) << "run " << i;
}

// ---- A long band over grain.

struct GrainBandScene : retouch_test::SceneState
{
    static constexpr int kMargin = 40;
    int top, bottom;
    std::vector<std::uint8_t> truth;

    // sharpening: the grain's amplitude grows from 2 at the top to 42 at the bottom; else 20. The
    // grain's size is `blur` (a larger picture is taken with coarser grain, as a photo is).
    GrainBandScene(bool sharpening, int bandTop, int bandBottom, unsigned seed, int width = 1024, int height = 512,
                   double blur = 1.2)
        : SceneState(width, height, 0x1cu, ChannelU8), top(bandTop), bottom(bandBottom)
    {
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0.0, 1.0);
        std::vector<double> grain(std::size_t(w()) * h());
        for (double& v : grain)
            v = n(rng);
        grain = blurred(grain, w(), h(), blur);
        double sq = 0;
        for (double v : grain)
            sq += v * v;
        const double norm = 1 / std::sqrt(sq / double(grain.size()));
        truth.resize(std::size_t(w()) * h() * 3);
        for (int y = 0; y < h(); ++y) {
            const double amp = sharpening ? 2 + 40.0 * y / h() : 20;
            for (int x = 0; x < w(); ++x) {
                const double v = 150 + amp * norm * grain[std::size_t(y) * w() + x];
                std::uint8_t* p = &truth[(std::size_t(y) * w() + x) * 3];
                p[0] = byte(v);
                p[1] = byte(v + 10);
                p[2] = byte(v - 20);
            }
        }
        tSetData(plane, plane.rect(), truth.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([this](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeSelection : 0; });
    }
    bool inHole(int x, int y) const { return y >= top && y < bottom && x >= kMargin && x < w() - kMargin; }

    double lum(const std::vector<std::uint8_t>& rgb, int x, int y) const
    {
        const std::uint8_t* p = &rgb[(std::size_t(y) * w() + x) * 3];
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
    // Mean squared Laplacian of the luminance over the hole's columns of rows [y0, y1).
    double detail(const std::vector<std::uint8_t>& rgb, int y0, int y1) const
    {
        double sum = 0;
        long long count = 0;
        for (int y = std::max(1, y0); y < std::min(h() - 1, y1); ++y)
            for (int x = kMargin; x < w() - kMargin; ++x) {
                const double l = 4 * lum(rgb, x, y) - lum(rgb, x - 1, y) - lum(rgb, x + 1, y) - lum(rgb, x, y - 1) -
                                 lum(rgb, x, y + 1);
                sum += l * l;
                ++count;
            }
        return sum / double(std::max(1LL, count));
    }
    // Per row boundary y (between rows y - 1 and y) inside the hole, the mean absolute step of the
    // luminance over the hole's columns.
    double step(const std::vector<std::uint8_t>& rgb, int y) const
    {
        double sum = 0;
        for (int x = kMargin; x < w() - kMargin; ++x)
            sum += std::fabs(lum(rgb, x, y) - lum(rgb, x, y - 1));
        return sum / (w() - 2 * kMargin);
    }
};

struct GrainBandCase
{
    const char* name;
    int width, height, top, bottom;
    double blur;
};

class GrainBandAcrossTheFocus : public ::testing::TestWithParam<GrainBandCase>
{
};

// Each front copies the ground it meets at its own rim, and a match costs least on the softest
// squares: without the grain term the upper half came out with under half the detail the picture
// has there, and met the lower in a straight seam along the band's middle. The bins are 16 rows
// of the 512-row picture, scaled with the picture.
TEST_P(GrainBandAcrossTheFocus, KeepsTheSharpnessRowByRow)
{
    const GrainBandCase& c = GetParam();
    GrainBandScene s(true, c.top, c.bottom, 307, c.width, c.height, c.blur);
    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeSelection, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> rgb = s.rgb();
    const int bin = 16 * c.height / 512;
    for (int y0 = s.top + bin / 2; y0 + bin <= s.bottom - bin / 2; y0 += bin) {
        SCOPED_TRACE(y0);
        const double filled = s.detail(rgb, y0, y0 + bin), truth = s.detail(s.truth, y0, y0 + bin);
        EXPECT_GE(filled, 0.6 * truth) << "rows softer than the picture";
        EXPECT_LE(filled, 1.6 * truth) << "rows rougher than the picture";
    }
}

const auto caseName = [](const ::testing::TestParamInfo<GrainBandCase>& i) { return std::string(i.param.name); };

INSTANTIATE_TEST_SUITE_P(FullResolution, GrainBandAcrossTheFocus,
                         ::testing::Values(GrainBandCase{"small", 1024, 512, 200, 328, 1.2}), caseName);

// Twice the size, grain and all: the picture takes the reduced search, whose picks the full
// resolution only refines. The lower half came out up to 1.65 times as rough as the picture, most
// of it in the seams: the grain is twice as smooth at full resolution, so that the slopes of two
// pieces that disagree at a seam weigh four times as much against the grain's own curvature, and
// the blend had left each pixel's residual step there. With the residual taken away and the kink
// spread, the worst rows come to 1.37 (the seams as rough as the fill beside them); the rest is
// the squares from below the band, which carry at least 1.2 times the detail of the rows 64 px
// above its rim (turning those away softened every photo's object fill). The upper half stays at
// about 0.75 of its grain by a band-pass measure that seams do not inflate, its rows here at
// 0.76-0.92.
INSTANTIATE_TEST_SUITE_P(ReducedSearch, GrainBandAcrossTheFocus,
                         ::testing::Values(GrainBandCase{"twice_the_size", 2048, 1024, 400, 656, 2.4}), caseName);

// Even grain across a band longer and taller than the run's tiles and the engine's row pieces,
// through the per-region run as the editor's area run calls it: whatever the band's offset to
// the tile grid, no row inside it steps more than the picture's own rows do at most.
TEST(GrainBandThroughTheRegionRun, NoRowOfTheFillStandsOut)
{
    struct Offset
    {
        const char* name;
        int top, bottom;
    };
    for (const Offset& o : {Offset{"on_the_grid", 192, 320}, Offset{"half_a_tile_off", 160, 288},
                            Offset{"one_row_off", 193, 321}}) {
        SCOPED_TRACE(o.name);
        GrainBandScene s(false, o.top, o.bottom, 401);
        double truthMost = 0;
        for (int y = 1; y < s.h(); ++y)
            truthMost = std::max(truthMost, s.step(s.truth, y));
        ASSERT_TRUE(runRegions(s.filter, AlgorithmGeneralProcessing, nullptr));
        const std::vector<std::uint8_t> rgb = s.rgb();
        for (int y = s.top + 2; y < s.bottom - 1; ++y)
            EXPECT_LE(s.step(rgb, y), 1.15 * truthMost) << "a straight seam at row " << y;
    }
}

// ---- A narrow band in focus across a deep hole, soft grain above and below it.

// The same grain everywhere, in focus only about the middle row: mixed with a blurred copy of
// itself, the sharp share falling off as a Gaussian of the distance to that row.
struct FocusBandScene : retouch_test::SceneState
{
    static constexpr int kW = 2000, kH = 1000, kRadius = 400;
    static constexpr double kFocusSigma = 100;
    std::vector<std::uint8_t> truth;

    FocusBandScene() : SceneState(kW, kH, 0x1cu, ChannelU8)
    {
        const std::vector<double> grain = unitGrain(kW, kH, 523, 1.5);
        const std::vector<double> soft = normalised(blurred(grain, kW, kH, 4.0));
        truth.resize(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y) {
            const double d = (y - kH / 2) / kFocusSigma, sharp = std::exp(-d * d);
            for (int x = 0; x < kW; ++x) {
                const std::size_t i = std::size_t(y) * kW + x;
                const double v = 150 + 20 * (sharp * grain[i] + (1 - sharp) * soft[i]);
                truth[i * 3] = byte(v);
                truth[i * 3 + 1] = byte(v + 10);
                truth[i * 3 + 2] = byte(v - 20);
            }
        }
        tSetData(plane, plane.rect(), truth.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeSelection : 0; });
    }
    static bool inHole(int x, int y)
    {
        const double dx = x + 0.5 - kW / 2, dy = y + 0.5 - kH / 2;
        return dx * dx + dy * dy <= double(kRadius) * kRadius;
    }
    // Mean squared Laplacian of the luminance over the band's middle (half the focus' sigma
    // either side of its row) and the hole's middle half of its width.
    static double detail(const std::vector<std::uint8_t>& rgb)
    {
        const auto lum = [&](int x, int y) {
            const std::uint8_t* p = &rgb[(std::size_t(y) * kW + x) * 3];
            return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        };
        double sum = 0;
        long long count = 0;
        const int half = int(kFocusSigma / 2);
        for (int y = kH / 2 - half; y < kH / 2 + half; ++y)
            for (int x = kW / 2 - kRadius / 2; x < kW / 2 + kRadius / 2; ++x) {
                const double l = 4 * lum(x, y) - lum(x - 1, y) - lum(x + 1, y) - lum(x, y - 1) - lum(x, y + 1);
                sum += l * l;
                ++count;
            }
        return sum / double(count);
    }
};

// Matched on the reduced copy, which cannot tell the two grains apart, and rated by a contrast
// that the soft grain has nearly as much of, the band's middle came out with 0.07 of the
// picture's detail there: the fill copied the soft grain from above and below it. Rated also by
// the fine grain both rims of the band's rows carry, it keeps 0.57.
TEST(FocusBandAcrossADeepHole, KeepsTheBandSharpInTheMiddle)
{
    FocusBandScene s;
    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeSelection, s.plane.rect(), nullptr));
    const double filled = FocusBandScene::detail(s.rgb()), truth = FocusBandScene::detail(s.truth);
    EXPECT_GE(filled, 0.5 * truth) << "the band's middle is softer than the band: " << filled / truth;
    EXPECT_LE(filled, 1.5 * truth) << "the band's middle is rougher than the band";
}

// ---- A light patch of leaf that reaches only a little past a deep hole's rim.

// Fine grain of six levels on a light patch of leaf that reaches only 20 pixels past a deep hole's
// rim, dark leaf beyond: the squares of the hole's tone are few. A deep fill that takes them again
// and again, each at a shift of its own, lays the same few tiles in a grid.
struct NarrowPatchScene : retouch_test::SceneState
{
    static constexpr int kW = 720, kH = 600, kCx = 360, kCy = 300, kRadius = 190;
    std::vector<std::uint8_t> truth;

    NarrowPatchScene() : SceneState(kW, kH, 0x1cu, ChannelU8)
    {
        const std::vector<double> grain = unitGrain(kW, kH, 7, 1.2);
        truth.resize(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double d = std::hypot(x - kCx, y - kCy) - (kRadius + 20);
                const double v = 100 + 50 / (1 + std::exp(d / 4)) + 6 * grain[std::size_t(y) * kW + x];
                const std::size_t i = (std::size_t(y) * kW + x) * 3;
                truth[i] = byte(0.35 * v);
                truth[i + 1] = byte(v);
                truth[i + 2] = byte(0.25 * v);
            }
        tSetData(plane, plane.rect(), truth.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeSelection : 0; });
    }
    static bool inHole(int x, int y)
    {
        const double dx = x - kCx, dy = y - kCy;
        return dx * dx + dy * dy <= double(kRadius) * kRadius;
    }
    // The share of the 8 x 8 squares on a 4-pixel grid inside the hole whose detail (the luminance
    // less its Gaussian blur of 3 pixels) correlates above 0.9 with another such square at least
    // 16 pixels off: copies of one tile.
    static double copiedShare(const std::vector<std::uint8_t>& rgb)
    {
        std::vector<double> lum(std::size_t(kW) * kH);
        for (std::size_t i = 0; i < lum.size(); ++i)
            lum[i] = 0.299 * rgb[i * 3] + 0.587 * rgb[i * 3 + 1] + 0.114 * rgb[i * 3 + 2];
        const std::vector<double> soft = blurred(lum, kW, kH, 3);
        struct Square
        {
            int x, y;
            double v[64];
        };
        std::vector<Square> squares;
        const double inner = kRadius - 4.0;
        for (int y = kCy - kRadius; y < kCy + kRadius; y += 4)
            for (int x = kCx - kRadius; x < kCx + kRadius; x += 4) {
                if (std::hypot(x - kCx, y - kCy) > inner)
                    continue;
                Square q{x, y, {}};
                double mean = 0, norm = 0;
                for (int k = 0; k < 64; ++k) {
                    const std::size_t i = std::size_t(y + k / 8) * kW + std::size_t(x + k % 8);
                    mean += q.v[k] = lum[i] - soft[i];
                }
                for (double& e : q.v)
                    norm += (e -= mean / 64) * e;
                for (double& e : q.v)
                    e /= std::sqrt(std::max(norm, 1e-9));
                squares.push_back(q);
            }
        int copied = 0;
        for (const Square& a : squares)
            for (const Square& b : squares) {
                if (std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)) < 16)
                    continue;
                double c = 0;
                for (int k = 0; k < 64; ++k)
                    c += a.v[k] * b.v[k];
                if (c > 0.9) {
                    ++copied;
                    break;
                }
            }
        return squares.empty() ? 0.0 : double(copied) / double(squares.size());
    }
};

// The fill's runs went on from the patch's few squares at shift after shift: 3.1 % of the hole's
// squares came out as copies of others 16 pixels off or more (the photo's own: 0.5 %), tiles in a
// grid. Runs that would lay one more repeat give way to another neighbour's run or to a square
// found afresh: 2.5 %.
TEST(NarrowPatchAboutADeepHole, LaysNoGridOfOneTile)
{
    NarrowPatchScene s;
    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeSelection, s.plane.rect(), nullptr));
    const double truth = NarrowPatchScene::copiedShare(s.truth), filled = NarrowPatchScene::copiedShare(s.rgb());
    EXPECT_LE(filled, truth + 0.023) << "copies in the fill " << filled << ", in the photo " << truth;
}

} // namespace
