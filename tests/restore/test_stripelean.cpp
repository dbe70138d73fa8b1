// The stripes term of General Processing's matching: which way stripes run about a source, which
// way a target inside a hole expects them, and the cost that weighs a candidate by both.

#include "restore/engines/core/detail/StripeLean.h"
#include "foundation/JobsPool.h"
#include "restore/engines/core/detail/PatchSearch.h"
#include "test_alloc_hook.h"
#include "test_fur_plane.h"
#include "test_patch_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace Orvex::DataStorage;

namespace {
// The largest single allocation while watched.
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};
} // namespace

void* operator new(std::size_t n)
{
    if (g_watching.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
        }
    }
    return alloc_test::plainAllocation(n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kW = 96, kH = 96, kR = 3;
constexpr int kHoleX = 48, kHoleY = 48, kHoleR = 14;

bool inHole(int x, int y) { return std::hypot(x - kHoleX, y - kHoleY) < kHoleR; }

struct Field : retouch_test::FieldBuffers
{
    Field() : FieldBuffers(kW, kH) {}
    void set(int x, int y, double v)
    {
        std::uint8_t* p = &image[(std::size_t(y) * w + x) * 3];
        p[0] = p[1] = p[2] = std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
    }
    void punch()
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                known[std::size_t(y) * w + x] = !inHole(x, y);
    }
    StripeLean lean(float weight = 8.0f) const
    {
        StripeLean l;
        l.build(image.data(), true, known.data(), w, h, kR, kHoleX - kHoleR, kHoleX + kHoleR, kHoleY - kHoleR,
                kHoleY + kHoleR, weight, [](int x, int y) { return inHole(x, y); });
        return l;
    }
};

// A grating whose tone changes along the direction `angle` (degrees).
Field grating(double angle, double period, double amplitude)
{
    Field f;
    const double a = angle * kPi / 180;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            f.set(x, y, 128 + amplitude * std::sin(2 * kPi * (x * std::cos(a) + y * std::sin(a)) / period));
    f.punch();
    return f;
}

// One grey all over.
Field flatGround()
{
    Field f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            f.set(x, y, 120);
    f.punch();
    return f;
}

const float* sourceAt(const LeanTerm& t, int x, int y) { return t.source + (std::size_t(y) * kW + x) * 2; }
const float* expectedAt(const LeanTerm& t, int x, int y)
{
    return t.expected + (std::size_t(y - t.y0) * t.w + (x - t.x0)) * 2;
}

struct GratingCase
{
    const char* name;
    double angle, period;
};

void PrintTo(const GratingCase& c, std::ostream* os) { *os << c.name; }

class StripeLeanGratings : public ::testing::TestWithParam<GratingCase>
{
};

// Away from the hole every source shows the grating's double angle, nearly wholly coherent; every
// hole pixel expects it as it runs on through the hole.
TEST_P(StripeLeanGratings, SourcesAndTargetsShowTheGratingsDirection)
{
    const GratingCase& c = GetParam();
    const StripeLean l = grating(c.angle, c.period, 90).lean();
    ASSERT_NE(l.term(), nullptr);
    const LeanTerm& t = *l.term();
    const double a = c.angle * kPi / 180;
    for (const auto& at : {std::pair{10, 10}, std::pair{80, 20}, std::pair{20, 75}, std::pair{85, 85}}) {
        const float* s = sourceAt(t, at.first, at.second);
        // The tensor of a sinusoid over a window of a few periods is coherent but for its ripple.
        EXPECT_GT(std::hypot(s[0], s[1]), 0.85) << at.first << "," << at.second;
        EXPECT_NEAR(std::atan2(s[1], s[0]), std::remainder(2 * a, 2 * kPi), 0.1) << at.first << "," << at.second;
    }
    int holes = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!inHole(x, y))
                continue;
            ++holes;
            const float* e = expectedAt(t, x, y);
            ASSERT_NEAR(e[0], std::cos(2 * a), 0.05) << x << "," << y;
            ASSERT_NEAR(e[1], std::sin(2 * a), 0.05) << x << "," << y;
        }
    EXPECT_GT(holes, 500);
}

INSTANTIATE_TEST_SUITE_P(Gratings, StripeLeanGratings,
                         ::testing::Values(GratingCase{"Across", 0, 8}, GratingCase{"Diagonal", 45, 11},
                                           GratingCase{"Steep", 100, 9}, GratingCase{"Shallow", 160, 14}),
                         [](const ::testing::TestParamInfo<GratingCase>& i) { return std::string(i.param.name); });

struct TurnCase
{
    const char* name;
    double cx, cy; // the rings' centre, outside the box the hole's directions are solved over
    double period;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class StripeLeanTurns : public ::testing::TestWithParam<TurnCase>
{
};

// Rings whose centre lies beside the hole turn right across it; every hole pixel expects them as
// they run there, radially about their centre, with the term's full weight.
TEST_P(StripeLeanTurns, TargetsExpectTheRingsAsTheyRunInside)
{
    const TurnCase& c = GetParam();
    Field f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            f.set(x, y, 128 + 90 * std::sin(2 * kPi * std::hypot(x - c.cx, y - c.cy) / c.period));
    f.punch();
    const StripeLean l = f.lean();
    ASSERT_NE(l.term(), nullptr);
    int holes = 0;
    double worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!inHole(x, y))
                continue;
            ++holes;
            const float* e = expectedAt(*l.term(), x, y);
            ASSERT_TRUE(e[0] != 0.0f || e[1] != 0.0f) << "no term at " << x << "," << y;
            // The gradient of the rings points away from their centre: its double angle.
            const double want = 2 * std::atan2(y - c.cy, x - c.cx);
            worst = std::max(worst, std::fabs(std::remainder(std::atan2(e[1], e[0]) - want, 2 * kPi)));
        }
    EXPECT_GT(holes, 500);
    // Twice the angle: the stripes themselves lean at most 7 degrees off.
    EXPECT_LT(worst, 0.25) << "double angle, radians";
}

INSTANTIATE_TEST_SUITE_P(Turns, StripeLeanTurns,
                         ::testing::Values(TurnCase{"Left", kHoleX - 29, kHoleY, 8},
                                           TurnCase{"Above", kHoleX + 4, kHoleY - 27, 9},
                                           TurnCase{"BelowAside", kHoleX + 10, kHoleY + 31, 10}),
                         [](const ::testing::TestParamInfo<TurnCase>& i) { return std::string(i.param.name); });

// Flat ground, faint noise and a rim of stripes running every way leave every target without the
// term: the search there is as without it.
TEST(StripeLean, NoTermWhereTheRimIsNotStriped)
{
    const Field flat = flatGround();
    EXPECT_EQ(flat.lean().term(), nullptr) << "flat";

    Field noise;
    std::mt19937 random(7);
    std::normal_distribution<double> grain(128, 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            noise.set(x, y, grain(random));
    noise.punch();
    EXPECT_EQ(noise.lean().term(), nullptr) << "noise";

    // Rings about the hole's centre: about the rim the stripes run every way round.
    Field rings;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            rings.set(x, y, 128 + 90 * std::sin(2 * kPi * std::hypot(x - kHoleX, y - kHoleY) / 8));
    rings.punch();
    const StripeLean l = rings.lean();
    const float* centre = l.term() ? expectedAt(*l.term(), kHoleX, kHoleY) : nullptr;
    EXPECT_TRUE(!centre || (centre[0] == 0.0f && centre[1] == 0.0f)) << "rings round the hole";
}

// Where no target expects stripes the fill runs without the term: it keeps none of the field's
// directions through the fill. With a term only the two direction buffers stay, and clear() gives
// them back.
TEST(StripeLean, OnlyATermInUseKeepsItsBuffers)
{
    const Field flat = flatGround();
    // Nor does it ask for them while it finds that out.
    g_largest = 0;
    g_watching = true;
    const StripeLean none = flat.lean();
    g_watching = false;
    EXPECT_EQ(none.heldBytes(), 0u);
    EXPECT_LT(g_largest.load(), std::size_t(kW) * kH * 2 * sizeof(float)) << "a buffer of the field's size";

    StripeLean l = grating(30, 9, 90).lean();
    ASSERT_NE(l.term(), nullptr);
    const LeanTerm& t = *l.term();
    const std::size_t field = std::size_t(kW) * kH * 2 * sizeof(float);
    const std::size_t box = std::size_t(t.w) * t.h * 2 * sizeof(float);
    EXPECT_EQ(l.heldBytes(), field + box);
    l.clear();
    EXPECT_EQ(l.heldBytes(), 0u);
    EXPECT_TRUE(l.empty());
}

// A rebuilt pixel carries the direction of the pixel it was copied from.
TEST(StripeLean, ARebuiltPixelCarriesItsSourcesDirection)
{
    StripeLean l = grating(30, 9, 90).lean();
    ASSERT_NE(l.term(), nullptr);
    const float* from = sourceAt(*l.term(), 12, 15);
    const float want[2] = {from[0], from[1]};
    l.copy(kHoleX, kHoleY, 12, 15);
    const float* got = sourceAt(*l.term(), kHoleX, kHoleY);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
}

// The cost of a candidate: its squared differences times 1 + weight (|s| - e . s) / 2, whatever the
// grain term (here none); a target the term does not cover costs the squared differences alone.
TEST(StripeLean, TheCostWeighsACandidateByItsLean)
{
    retouch_test::FieldBuffers b(32, 32);
    std::mt19937 random(3);
    for (auto& v : b.image)
        v = std::uint8_t(random() % 256);
    constexpr int P = 2, tx = 10, ty = 10, sx = 20, sy = 18;
    long long ssd = 0;
    for (int v = -P; v <= P; ++v)
        for (int u = -P; u <= P; ++u)
            for (int k = 0; k < 3; ++k) {
                const int d = int(b.image[(std::size_t(ty + v) * 32 + tx + u) * 3 + k]) -
                              b.image[(std::size_t(sy + v) * 32 + sx + u) * 3 + k];
                ssd += d * d;
            }
    std::vector<float> source(32 * 32 * 2, 0.0f);
    // The candidate's stripes lean 30 degrees off the expected ones (60 as double angles), at
    // coherence 0.8.
    source[(sy * 32 + sx) * 2] = float(0.8 * std::cos(kPi / 3));
    source[(sy * 32 + sx) * 2 + 1] = float(0.8 * std::sin(kPi / 3));
    const std::vector<float> expected = {1.0f, 0.0f};
    const LeanTerm term{source.data(), expected.data(), tx, ty, 1, 1, 8.0f};
    PatchField f = b.view();
    f.lean = &term;
    const double factor = 1 + 8.0 * (0.8 - 0.8 * std::cos(kPi / 3)) / 2;
    EXPECT_NEAR(patchCost(P, tx, ty, sx, sy, f, kWorstValidCost), double(ssd) * factor, 2.0);
    EXPECT_NEAR(patchCostScaled(P, tx, ty, sx, sy, f, kWorstValidCost, 1.0f), double(ssd) * factor, 2.0);
    EXPECT_EQ(patchCost(P, tx + 1, ty, sx, sy, f, kWorstValidCost), patchCost(P, tx + 1, ty, sx, sy, b.view(),
                                                                              kWorstValidCost));
    // A bound the weighed cost reaches stops it there, as a cost without the term would.
    EXPECT_GE(patchCost(P, tx, ty, sx, sy, f, int(ssd)), int(ssd));
}


// Fur drawn along a field that turns smoothly about the hole (test_fur_scene.h): its fine strands
// leave a rare pair of neighbouring cells whose directions step further than the turn does, which
// must not keep the angle from being filled. A whorl centred in the hole winds about it: its
// directions cannot be unwrapped round the rim.
struct FurTurnCase
{
    const char* name;
    fur_test::FurCase fur;
    bool turnsAllRound;
};

void PrintTo(const FurTurnCase& c, std::ostream* os) { *os << c.name; }

class StripeLeanFur : public ::testing::TestWithParam<FurTurnCase>
{
};

// The term built on a fur scene whose hole is unknown; the hole's box into x0..y1.
void buildOnFur(const fur_test::FurScene& s, StripeLean& l, int& x0, int& x1, int& y0, int& y1)
{
    const int w = fur_test::FurScene::kW, h = fur_test::FurScene::kH;
    std::vector<std::uint8_t> known(std::size_t(w) * h);
    x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            known[std::size_t(y) * w + x] = !s.inHole(x, y);
            if (s.inHole(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    l.build(s.rgb.data(), false, known.data(), w, h, kR, x0, x1, y0, y1, 8.0f,
            [&s](int x, int y) { return s.inHole(x, y); });
}

// The strands' orientation a target expects (the gradient runs across them: its double angle is
// the strands' plus a half turn).
double expectedStrands(const float* e) { return 0.5 * (std::atan2(e[1], e[0]) - kPi); }

// Over every step-th pixel of the hole's box that counts(x, y): how many there are, how many have
// no term, and the mean gap (degrees) between the strands the others expect and the drawn ones.
struct StrandGap
{
    int n = 0, none = 0;
    double meanDegrees = 0;
};

template <class Counts>
StrandGap strandGap(const StripeLean& l, const fur_test::FurScene& s, int x0, int x1, int y0, int y1, int step,
                    Counts counts)
{
    StrandGap g;
    double error = 0;
    for (int y = y0; y <= y1; y += step)
        for (int x = x0; x <= x1; x += step) {
            if (!s.inHole(x, y) || !counts(x, y))
                continue;
            const float* e = expectedAt(*l.term(), x, y);
            ++g.n;
            if (e[0] == 0.0f && e[1] == 0.0f) {
                ++g.none;
                continue;
            }
            error += fur_test::orientationGap(expectedStrands(e), s.orientation(x, y));
        }
    g.meanDegrees = error / std::max(1, g.n - g.none) * 180 / kPi;
    return g;
}

TEST_P(StripeLeanFur, TheRimTurnsAllRoundUnlessItWinds)
{
    const FurTurnCase& c = GetParam();
    const fur_test::FurScene s(c.fur);
    StripeLean l;
    int x0, x1, y0, y1;
    buildOnFur(s, l, x0, x1, y0, y1);
    EXPECT_EQ(l.turnsAllRound(), c.turnsAllRound);
    // Whether turning all round or winding about a point in the hole, the hole expects the
    // strands as they were drawn, away from a whorl's centre (where they have no course).
    ASSERT_NE(l.term(), nullptr);
    const StrandGap g = strandGap(l, s, x0, x1, y0, y1, 3, [&c](int x, int y) {
        return c.fur.field != fur_test::Field::Whorl || std::hypot(x - c.fur.turnX, y - c.fur.turnY) >= 40;
    });
    EXPECT_LT(g.none, g.n / 20) << "targets without the term";
    EXPECT_LT(g.meanDegrees, 15.0) << "mean error, degrees";
}

INSTANTIATE_TEST_SUITE_P(
    Fur, StripeLeanFur,
    ::testing::Values(
        FurTurnCase{"WhorlAboveLeft", {"", fur_test::Field::Whorl, 230, 240, 420, 330, 90, 90, 13}, true},
        FurTurnCase{"Parting", {"", fur_test::Field::Parting, 350, 300, 350, 300, 110, 95, 7}, true},
        FurTurnCase{"WhorlInTheHole", {"", fur_test::Field::Whorl, 360, 280, 380, 300, 100, 100, 5}, false}),
    [](const ::testing::TestParamInfo<FurTurnCase>& i) { return std::string(i.param.name); });

// A whorl centred in the hole but off its middle: the directions wind about the whorl's centre, and
// about that point the hole expects the strands as drawn. Unwound about the hole's middle, what
// was left jumped across the line between the two points, and the fill smeared that jump over
// the whorl's middle: 40-45 degrees off there.
class StripeLeanWhorlCentre : public ::testing::TestWithParam<fur_test::FurCase>
{
};

TEST_P(StripeLeanWhorlCentre, TheHoleExpectsTheSpiralAboutItsCentre)
{
    const fur_test::FurCase& c = GetParam();
    const fur_test::FurScene s(c);
    StripeLean l;
    int x0, x1, y0, y1;
    buildOnFur(s, l, x0, x1, y0, y1);
    ASSERT_NE(l.term(), nullptr);
    EXPECT_FALSE(l.turnsAllRound());
    const StrandGap g = strandGap(l, s, x0, x1, y0, y1, 1, [&c](int x, int y) {
        const double r = std::hypot(x - c.turnX, y - c.turnY);
        return r >= 12 && r <= 40;
    });
    ASSERT_GT(g.n, 1000);
    EXPECT_LT(g.none, g.n / 20) << "targets without the term";
    EXPECT_LT(g.meanDegrees, 12.0) << "mean error about the centre, degrees";
}

INSTANTIATE_TEST_SUITE_P(Fur, StripeLeanWhorlCentre, fur_test::whorlFurCases(),
                         [](const ::testing::TestParamInfo<fur_test::FurCase>& i) { return std::string(i.param.name); });

// Centred just outside the hole: unwound about no point of the hole did the rim's directions turn
// smoothly, the hole took the mean of their vectors, and nearly every target about the centre was
// left without a term.
INSTANTIATE_TEST_SUITE_P(FurOnTheRim, StripeLeanWhorlCentre, fur_test::rimWhorlFurCases(),
                         [](const ::testing::TestParamInfo<fur_test::FurCase>& i) { return std::string(i.param.name); });

// The direction about every pixel against the tensor summed straight over each pixel's window, on
// fields taller than the bands their rows are measured in, at several thread counts: the window's
// sums moved along the rows and down the bands must come to the same tensor.
struct TallCase
{
    const char* name;
    int w, h, R;
    double angle, noise;
};

void PrintTo(const TallCase& c, std::ostream* os) { *os << c.name; }

class StripeLeanTallFields : public ::testing::TestWithParam<TallCase>
{
};

TEST_P(StripeLeanTallFields, SourcesMatchTheTensorSummedOverEachWindow)
{
    const TallCase& c = GetParam();
    const int cx = c.w / 2, cy = c.h / 2, hr = c.w / 5;
    const auto hole = [&](int x, int y) { return std::hypot(x - cx, y - cy) < hr; };
    std::vector<std::uint8_t> image(std::size_t(c.w) * c.h * 3), known(std::size_t(c.w) * c.h);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-c.noise, c.noise);
    const double a = c.angle * kPi / 180;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const double v = 128 + 60 * std::sin(2 * kPi * (x * std::cos(a) + y * std::sin(a)) / 9.0) + jitter(rng);
            const std::size_t i = std::size_t(y) * c.w + x;
            image[i * 3] = image[i * 3 + 1] = image[i * 3 + 2] = std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
            known[i] = hole(x, y) ? 0 : 1;
        }
    // The oracle: twice the central differences, summed over the window where a pixel and its four
    // neighbours are known.
    const auto level = [&](int x, int y) { return double(image[(std::size_t(y) * c.w + x) * 3]); };
    const auto counts = [&](int x, int y) {
        return x >= 1 && y >= 1 && x + 1 < c.w && y + 1 < c.h && known[std::size_t(y) * c.w + x] &&
               known[std::size_t(y) * c.w + x - 1] && known[std::size_t(y) * c.w + x + 1] &&
               known[std::size_t(y - 1) * c.w + x] && known[std::size_t(y + 1) * c.w + x];
    };
    std::vector<float> truth(std::size_t(c.w) * c.h * 2, 0.0f);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            double xx = 0, yy = 0, xy = 0, n = 0, area = 0;
            for (int v = std::max(0, y - c.R); v <= std::min(c.h - 1, y + c.R); ++v)
                for (int u = std::max(0, x - c.R); u <= std::min(c.w - 1, x + c.R); ++u) {
                    ++area;
                    if (!counts(u, v))
                        continue;
                    const double gx = level(u + 1, v) - level(u - 1, v), gy = level(u, v + 1) - level(u, v - 1);
                    xx += gx * gx;
                    yy += gy * gy;
                    xy += gx * gy;
                    ++n;
                }
            if (n * 2 < area)
                continue;
            const double trace = (xx + yy) / (4 * n) + StripeLean::kFlat;
            truth[(std::size_t(y) * c.w + x) * 2] = float((xx - yy) / (4 * n) / trace);
            truth[(std::size_t(y) * c.w + x) * 2 + 1] = float(2 * xy / (4 * n) / trace);
        }
    for (const int threads : {1, 3, 15}) {
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = threads;
        StripeLean l;
        l.build(image.data(), true, known.data(), c.w, c.h, c.R, cx - hr, cx + hr, cy - hr, cy + hr, 8.0f, hole);
        Orvex::parallelChunkLimit = saved;
        ASSERT_NE(l.term(), nullptr) << threads << " threads";
        int wrong = 0;
        for (std::size_t i = 0; i < truth.size(); ++i)
            wrong += std::fabs(l.term()->source[i] - truth[i]) > 1e-5f ? 1 : 0;
        EXPECT_EQ(wrong, 0) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, StripeLeanTallFields,
                         ::testing::Values(TallCase{"narrow_window_many_bands", 90, 420, 3, 30.0, 0.0},
                                           TallCase{"wide_window", 150, 380, 17, 75.0, 6.0},
                                           TallCase{"window_past_the_band", 70, 200, 40, 10.0, 3.0}),
                         [](const ::testing::TestParamInfo<TallCase>& i) { return std::string(i.param.name); });

} // namespace
