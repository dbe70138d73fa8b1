// The grain term of General Processing's matching: the contrast a source square carries, the
// contrast expected inside a hole, and the cost that weighs a candidate by both.

#include "restore/engines/core/detail/GrainStrength.h"
#include "restore/engines/core/detail/PatchSearch.h"
#include "foundation/JobsPool.h"
#include "test_patch_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

struct Grey : retouch_test::FieldBuffers
{
    using FieldBuffers::FieldBuffers;
    void set(int x, int y, int v)
    {
        std::uint8_t* p = &image[(std::size_t(y) * w + x) * 3];
        p[0] = p[1] = p[2] = std::uint8_t(std::clamp(v, 0, 255));
    }
};

// The standard deviation of value(x, y, v) over [x0, x0 + s) x [y0, y0 + s), where it gives one,
// or -1 when it does for fewer than half of the s x s (or the square leaves the field).
template <class Value>
double quadrantDeviation(const Grey& g, int x0, int y0, int s, Value value)
{
    if (x0 < 0 || y0 < 0)
        return -1;
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = y0; y < std::min(g.h, y0 + s); ++y)
        for (int x = x0; x < std::min(g.w, x0 + s); ++x) {
            double v = 0;
            if (!value(x, y, v))
                continue;
            sum += v;
            sq += v * v;
            ++n;
        }
    if (n < s * s / 2)
        return -1;
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

// The least deviation of the four quadrants of side R + 1 that meet at (x, y), -1 when none has one.
template <class Value>
double leastQuadrantDeviation(const Grey& g, int x, int y, int R, Value value)
{
    double best = -1;
    for (const int qy : {y - R, y})
        for (const int qx : {x - R, x}) {
            const double d = quadrantDeviation(g, qx, qy, R + 1, value);
            if (d >= 0 && (best < 0 || d < best))
                best = d;
        }
    return best;
}

// The same of the grey levels of the known pixels.
double expectedContrast(const Grey& g, int x, int y, int R)
{
    return leastQuadrantDeviation(g, x, y, R, [&](int u, int t, double& v) {
        v = g.image[(std::size_t(t) * g.w + u) * 3];
        return g.known[std::size_t(t) * g.w + u] != 0;
    });
}

} // namespace

// Each pixel's contrast is the least deviation of its four quadrants, over the pixels whose colour
// counts: noise gives its own deviation, and beside an edge the flat side's quadrants give 0.
TEST(GrainStrength, ContrastIsTheLeastDeviationOfTheFourQuadrants)
{
    struct Case
    {
        const char* name;
        int (*level)(int x, int y, std::mt19937& rng);
        bool holes; // every seventh pixel's colour does not count, and a block has none
    };
    const Case cases[] = {
        {"flat", [](int, int, std::mt19937&) { return 120; }, false},
        {"noise", [](int, int, std::mt19937& rng) { return 60 + int(rng() % 120); }, false},
        {"edge beside flat sides", [](int x, int, std::mt19937&) { return x < 20 ? 40 : 200; }, false},
        {"noise that sharpens downwards",
         [](int, int y, std::mt19937& rng) { return 128 + int(rng() % (2 + 4 * y)) - 2 * y; }, true},
    };
    const int w = 41, h = 31;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int R : {1, 3, 5}) {
            Grey g(w, h);
            std::mt19937 rng(7);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    g.set(x, y, c.level(x, y, rng));
                    if (c.holes && ((y * w + x) % 7 == 0 || (x >= 10 && x < 16 && y >= 8 && y < 14)))
                        g.known[std::size_t(y) * w + x] = 0;
                }
            GrainStrength s;
            s.build(g.image.data(), false, g.known.data(), w, h, R, 0, w - 1, 0, h - 1, 1.0f,
                    [](int, int) { return false; });
            ASSERT_NE(s.term(), nullptr);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_NEAR(s.contrast(x, y), expectedContrast(g, x, y, R), 1e-3)
                        << "R " << R << " at " << x << "," << y;
        }
    }
}

// Across a band hole between grain of deviation 6 above and 10 below, the expected contrast goes
// over from one rim's to the other's as the membrane between them does: linearly down the band.
// A stretch of the upper rim far sharper than the rest (a stone lying on the rim) is no grain the
// ground goes on with: the band expects what it would without the stone.
TEST(GrainStrength, ExpectedContrastGoesOverFromRimToRimAcrossABand)
{
    struct Case
    {
        const char* name;
        bool stone;
    };
    for (const Case& c : {Case{"plain rims", false}, Case{"a stone on the upper rim", true}}) {
        SCOPED_TRACE(c.name);
        const int w = 60, h = 70, top = 20, bottom = 50, R = 2;
        Grey g(w, h);
        // A checkerboard of +-a around 128 has deviation a over any square of an even count,
        // and nearly so over odd ones.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int a = y < top ? 6 : 10;
                if (c.stone && y < top && y >= top - 8 && x >= 20 && x < 30)
                    a = 60;
                g.set(x, y, 128 + ((x + y) % 2 ? a : -a));
                if (y >= top && y < bottom)
                    g.known[std::size_t(y) * w + x] = 0;
            }
        const auto hole = [&](int, int y) { return y >= top && y < bottom; };
        GrainStrength s;
        s.build(g.image.data(), false, g.known.data(), w, h, R, 0, w - 1, top, bottom - 1, 1.0f, hole);
        const float upper = s.contrast(5, top - 1), lower = s.contrast(5, bottom);
        ASSERT_NEAR(upper, 6.0f, 0.1f);
        ASSERT_NEAR(lower, 10.0f, 0.1f);
        if (c.stone) {
            ASSERT_GT(s.contrast(25, top - 1), 50.0f);
        }
        for (int y = top; y < bottom; ++y) {
            // Rows top - 1 and bottom hold the rims' values; the rows between solve the Laplace
            // equation, whose solution between two straight rims is linear. The stone's fringe,
            // where its quadrants mix with the ground's, moves it by a few percent at most.
            const float t = float(y - (top - 1)) / float(bottom - (top - 1));
            for (const int x : {0, 17, 25, 30, w - 1})
                EXPECT_NEAR(s.expected(x, y), upper + t * (lower - upper), c.stone ? 0.4f : 0.15f)
                    << x << "," << y;
        }
    }
}

// A round hole in a thin ring of grain (deviation 6), with soft ground (deviation 1) filling the
// hole box's corners beyond it. Where the grain rings the hole all round it is the ground the hole
// lies in: the middle expects the ring's contrast, though the corners make the box's typical one
// soft. Where the grain shows on two sides only (a band crossing the hole), it stays an outlier:
// the middle expects the soft ground.
TEST(GrainStrength, ARingOfGrainAllRoundIsTheHolesGround)
{
    struct Case
    {
        const char* name;
        int reach;   // the grain's rows: within this many of the centre's
        float least, most;
    };
    const int w = 140, h = 140, c = 70, R = 2, hole = 45, ring = 49;
    for (const Case& k : {Case{"all round", h, 5.0f, 6.1f}, Case{"two sides", 12, 0.0f, 2.0f}}) {
        SCOPED_TRACE(k.name);
        Grey g(w, h);
        const auto inHole = [&](int x, int y) { return (x - c) * (x - c) + (y - c) * (y - c) <= hole * hole; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool grained = (x - c) * (x - c) + (y - c) * (y - c) <= ring * ring && std::abs(y - c) < k.reach;
                const int a = grained ? 6 : 1;
                g.set(x, y, 128 + ((x + y) % 2 ? a : -a));
                if (inHole(x, y))
                    g.known[std::size_t(y) * w + x] = 0;
            }
        GrainStrength s;
        s.build(g.image.data(), false, g.known.data(), w, h, R, c - hole, c + hole, c - hole, c + hole, 1.0f, inHole);
        // Beside the hole a quadrant holds an odd or a ragged count of the checkerboard: a little
        // under its deviation.
        const float top = s.contrast(c, c - hole - 2), left = s.contrast(c - hole - 2, c);
        ASSERT_TRUE(k.reach == h ? top > 5.0f && top < 6.1f : top < 1.1f) << top;
        ASSERT_TRUE(left > 5.0f && left < 6.1f) << left;
        for (const auto& [x, y] : {std::pair{c, c}, std::pair{c - 30, c}, std::pair{c, c + 30}}) {
            EXPECT_GE(s.expected(x, y), k.least) << x << "," << y;
            EXPECT_LE(s.expected(x, y), k.most) << x << "," << y;
        }
    }
}

// A rebuilt pixel carries the contrast of the pixel it was copied from.
TEST(GrainStrength, CopiedPixelsCarryTheirSourcesContrast)
{
    const int w = 30, h = 20;
    Grey g(w, h);
    std::mt19937 rng(3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g.set(x, y, x < 15 ? 100 : 50 + int(rng() % 150));
    GrainStrength s;
    s.build(g.image.data(), false, g.known.data(), w, h, 2, 0, w - 1, 0, h - 1, 1.0f, [](int, int) { return false; });
    const float noisy = s.contrast(24, 10);
    ASSERT_GT(noisy, 10.0f);
    ASSERT_NEAR(s.contrast(5, 10), 0.0f, 1e-5f);
    s.copy(5, 10, 24, 10);
    EXPECT_EQ(s.contrast(5, 10), noisy);
    EXPECT_NEAR(s.contrast(6, 10), 0.0f, 1e-5f);
}

// With a grain term a candidate softer than the target expects costs its squared differences
// times 1 + weight ln^2 of its contrast over the target's (each plus 2 levels); a sharper one, or
// one without a contrast, costs them alone. Summed under a bound it stops as the whole would:
// exact below the bound, at or above it otherwise, and never above the whole.
TEST(PatchCost, GrainTermScalesTheSquaredDifferencesOfSofterSquaresAndStopsAtTheBound)
{
    const int w = 40, h = 36;
    retouch_test::FieldBuffers f(w, h);
    std::mt19937 rng(5);
    for (auto& b : f.image)
        b = std::uint8_t(rng());
    for (std::size_t i = 0; i < f.known.size(); ++i)
        f.known[i] = rng() % 10 ? 1 : 0;
    std::vector<float> source(std::size_t(w) * h), expected(std::size_t(20) * 16);
    // Contrasts of 0-30 levels, as the term holds them: ln(c + 2), negative for none.
    for (auto& v : source)
        v = rng() % 8 == 0 ? -1.0f : std::log(float(rng() % 300) / 10.0f + 2.0f);
    for (auto& v : expected)
        v = std::log(float(rng() % 300) / 10.0f + 2.0f);
    GrainTerm term;
    term.source = source.data();
    term.expected = expected.data();
    term.x0 = 10;
    term.y0 = 12;
    term.w = 20;
    term.h = 16;
    term.weight = 1.5f;
    PatchField plain = f.view();
    PatchField grained = plain;
    grained.grain = &term;
    int scaled = 0, unscaled = 0, flat = 0;
    for (int n = 0; n < 6000; ++n) {
        const int P = 1 + int(rng() % 4);
        // Targets mostly in the box.
        const int tx = rng() % 4 ? 10 + int(rng() % 20) : int(rng() % w);
        const int ty = rng() % 4 ? 12 + int(rng() % 16) : int(rng() % h);
        const int sx = int(rng() % w), sy = int(rng() % h);
        const int base = patchCost(P, tx, ty, sx, sy, plain, kWorstValidCost);
        const bool inBox = tx >= term.x0 && ty >= term.y0 && tx < term.x0 + term.w && ty < term.y0 + term.h;
        const double own = source[std::size_t(sy) * w + sx];
        const double want = inBox ? expected[std::size_t(ty - term.y0) * term.w + (tx - term.x0)] : -1.0;
        double factor = 1.0;
        if (inBox && own >= 0.0 && own < want) {
            const double c = std::exp(own) - 2.0, e = std::exp(want) - 2.0;
            const double l = std::log((c + 2.0) / (e + 2.0));
            factor = 1.0 + 1.5 * l * l;
            if (c < 0.5 && c < 0.1 * e) {
                factor = std::max(factor, 2.5);
                ++flat;
            }
        }
        const int whole = patchCost(P, tx, ty, sx, sy, grained, kWorstValidCost);
        if (base >= kWorstValidCost) {
            ASSERT_EQ(whole, base);
            continue;
        }
        // The factor is taken in single precision: within a level of the double product.
        ASSERT_NEAR(double(whole), std::floor(base * factor), 1.0 + 1e-6 * base * factor)
            << "P " << P << " target " << tx << "," << ty << " source " << sx << "," << sy;
        (factor > 1.0 ? scaled : unscaled) += 1;
        const int bound = int(rng() % std::max(2, 2 * whole));
        for (const int got : {patchCost(P, tx, ty, sx, sy, grained, bound),
                              patchCostScaled(P, tx, ty, sx, sy, grained, bound, 1.0f)}) {
            if (whole < bound)
                EXPECT_EQ(got, whole);
            else
                EXPECT_TRUE(got >= bound && got <= whole) << got << " bound " << bound << " whole " << whole;
        }
    }
    // The table reached both kinds of candidate.
    EXPECT_GT(scaled, 100);
    EXPECT_GT(unscaled, 100);
    EXPECT_GT(flat, 20);
}

namespace {

// A row of grounds of deviation deviation(x) (0: flat) about a target at (tx, 15) whose square's
// right half is the hole, R = P, and the squares at (soft, 15) and (sharp, 15): the squared
// differences alone take the soft square, weighed by the grain the sharp one. expected: the
// target's expected contrast as the fixture means it (negative: any).
template <class Deviation>
void expectTheGrainTakesTheSharperSquare(int w, int R, unsigned seed, Deviation deviation, int tx, int soft,
                                         int sharp, double expected)
{
    const int h = 30, ty = 15;
    Grey g(w, h);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = deviation(x);
            g.set(x, y, a > 0 ? int(std::lround(128 + a * noise(rng))) : 128);
        }
    for (int y = ty - R; y <= ty + R; ++y)
        for (int x = tx; x <= tx + R; ++x)
            g.known[std::size_t(y) * w + x] = 0;
    const auto hole = [&](int x, int y) { return !g.known[std::size_t(y) * w + x]; };
    GrainStrength s;
    s.build(g.image.data(), false, g.known.data(), w, h, R, tx, tx + R, ty - R, ty + R, 4.0f, hole);
    if (expected >= 0) {
        ASSERT_NEAR(s.expected(tx, ty), expected, 0.3 * expected) << "the fixture's grain";
    }
    const PatchField plain = g.view();
    PatchField grained = plain;
    grained.grain = s.term();
    const int softCost = patchCost(R, tx, ty, soft, ty, plain, kWorstValidCost);
    const int sharpCost = patchCost(R, tx, ty, sharp, ty, plain, kWorstValidCost);
    ASSERT_LT(softCost, sharpCost) << "the fixture should show the bias of the plain cost";
    for (const PatchField* f : {static_cast<const PatchField*>(&plain), static_cast<const PatchField*>(&grained)}) {
        int bound = kWorstValidCost, sx = -1, sy = -1;
        float ratio = 1.0f;
        rateCentres(soft, soft, ty, ty, R, tx, ty, *f, false, bound, sx, sy, ratio);
        rateCentres(sharp, sharp, ty, ty, R, tx, ty, *f, false, bound, sx, sy, ratio);
        EXPECT_EQ(sx, f == &plain ? soft : sharp) << (f == &plain ? "plain" : "grained");
    }
}

} // namespace

// Grain of deviation 20 around a target, a soft copy of other grain (deviation 5) and a copy of
// other grain as strong: the squared differences alone take the soft square, which costs about
// half as much; weighed by the grain the strong one wins.
TEST(SearchPatch, GrainTermTakesTheSquareOfTheTargetsContrastOverASofterOne)
{
    const auto deviation = [](int x) { return x < 40 ? 20.0 : x < 60 ? 5.0 : 20.0; };
    expectTheGrainTakesTheSharperSquare(80, 3, 11, deviation, 20, 50, 70, -1.0);
}

// A faint grain (deviation 1) around a target, a flat square and a copy of other grain as faint:
// against the target's grain the flat square's squared differences are about half the other
// grain's, and under the logarithm's floor so faint a grain weighs it by less than twice them. A
// flat square has to cost more than that.
TEST(SearchPatch, AFlatSquareLosesToAFaintGrainOfTheTargetsContrast)
{
    const auto deviation = [](int x) { return x >= 45 && x < 70 ? 0.0 : 1.0; };
    expectTheGrainTakesTheSharperSquare(100, 5, 17, deviation, 22, 57, 85, 1.0);
}

namespace {

// The fine grain of (x, y): the same of the Laplacian 4 v - (left + right + up + down) of the
// pixels whose four neighbours are all on the field.
double expectedFineContrast(const Grey& g, int x, int y, int R)
{
    const auto at = [&](int u, int t) { return double(g.image[(std::size_t(t) * g.w + u) * 3]); };
    return leastQuadrantDeviation(g, x, y, R, [&](int u, int t, double& v) {
        if (u < 1 || t < 1 || u >= g.w - 1 || t >= g.h - 1)
            return false;
        v = 4 * at(u, t) - at(u - 1, t) - at(u + 1, t) - at(u, t - 1) - at(u, t + 1);
        return true;
    });
}

} // namespace

// The fine kind measures the deviation of the Laplacian: a checkerboard of +-a has 8 a, a ramp
// none, noise its own; the plain contrast of the checkerboard is a.
TEST(GrainStrength, FineContrastIsTheDeviationOfTheLaplacian)
{
    struct Case
    {
        const char* name;
        int (*level)(int x, int y, std::mt19937& rng);
        double fine; // the fine contrast away from the border (negative: check by the formula only)
    };
    const Case cases[] = {
        {"checkerboard", [](int x, int y, std::mt19937&) { return 128 + ((x + y) % 2 ? 5 : -5); }, 40.0},
        {"ramp", [](int x, int y, std::mt19937&) { return 40 + 3 * x + 2 * y; }, 0.0},
        {"noise", [](int, int, std::mt19937& rng) { return 60 + int(rng() % 120); }, -1.0},
    };
    const int w = 37, h = 29, R = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grey g(w, h);
        std::mt19937 rng(9);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                g.set(x, y, c.level(x, y, rng));
        GrainStrength fine(GrainStrength::Kind::Fine);
        fine.build(g.image.data(), false, g.known.data(), w, h, R, 0, w - 1, 0, h - 1, 1.0f,
                   [](int, int) { return false; });
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_NEAR(fine.contrast(x, y), expectedFineContrast(g, x, y, R), 1e-3) << x << "," << y;
                if (c.fine >= 0 && x > R && y > R && x < w - R - 1 && y < h - R - 1) {
                    ASSERT_NEAR(fine.contrast(x, y), c.fine, 1e-3) << x << "," << y;
                }
            }
    }
}

// The fine term holds only inside the hole, on rows or columns whose rims on both sides are far
// finer than the rest of the rim: a band of fine grain running across the hole over soft ground.
// A fine stretch on one rim only (an object on it), or the same fine grain all round, leaves it off.
TEST(GrainStrength, FineTermHoldsWhereBothRimsAcrossCarryAFinerGrain)
{
    struct Case
    {
        const char* name;
        bool (*fine)(int x, int y); // where the ground carries the fine checkerboard
        bool band;                  // the term holds on the band's rows inside the hole
    };
    constexpr int w = 160, h = 160, x0 = 30, x1 = 129, y0 = 30, y1 = 129, R = 3, top = 60, bottom = 100;
    const Case cases[] = {
        {"a band across", [](int, int y) { return y >= top && y < bottom; }, true},
        {"a stretch of one rim", [](int x, int y) { return x < x0 && y >= top && y < bottom; }, false},
        {"fine all round", [](int, int) { return true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grey g(w, h);
        // Soft ground: a smooth wave of 40 levels, whose Laplacian is a fraction of a level.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                g.set(x, y,
                      int(std::lround(120 + 20 * std::sin(x / 9.0) * std::cos(y / 11.0))) +
                          (c.fine(x, y) ? ((x + y) % 2 ? 6 : -6) : 0));
        const auto hole = [&](int x, int y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                g.known[std::size_t(y) * w + x] = 0;
        GrainStrength fine(GrainStrength::Kind::Fine);
        fine.build(g.image.data(), false, g.known.data(), w, h, R, x0, x1, y0, y1, 1.0f, hole);
        ASSERT_NE(fine.term(), nullptr);
        for (int y = y0; y <= y1; y += 3)
            for (int x = x0; x <= x1; x += 5) {
                // The rims' grain is read within three patch radii of them.
                const bool onBand = c.band && y >= top + 4 * R && y < bottom - 4 * R;
                if (onBand) {
                    EXPECT_NEAR(fine.expected(x, y), 48.0f, 4.0f) << x << "," << y;
                } else if (!c.band || y < top - 4 * R || y >= bottom + 4 * R) {
                    EXPECT_LT(fine.expected(x, y), 0.0f) << x << "," << y;
                }
            }
    }
}

// A second term chained to the first multiplies its factor in, and only at targets it holds for.
TEST(PatchCost, ASecondGrainTermMultipliesItsFactorIn)
{
    retouch_test::FieldBuffers f(30, 30);
    const int w = f.w, h = f.h;
    std::mt19937 rng(13);
    std::generate(f.image.begin(), f.image.end(), [&] { return std::uint8_t(rng()); });
    // Both terms over the whole field; the second holds at two targets in three.
    const auto contrast = [&] { return std::log(float(rng() % 300) / 10.0f + 2.0f); };
    std::vector<float> source1(f.known.size()), source2(f.known.size()), expected1(f.known.size()),
        expected2(f.known.size());
    for (std::size_t i = 0; i < source1.size(); ++i) {
        source1[i] = contrast();
        source2[i] = contrast();
        expected1[i] = contrast();
        expected2[i] = rng() % 3 ? contrast() : -1.0f;
    }
    GrainTerm first, second;
    first.source = source1.data();
    first.expected = expected1.data();
    first.w = w;
    first.h = h;
    first.weight = 1.5f;
    second = first;
    second.source = source2.data();
    second.expected = expected2.data();
    second.weight = 3.0f;
    first.next = &second;
    PatchField plain = f.view(), grained = plain;
    grained.grain = &first;
    // A flat source (under 0.5 levels and a tenth of the target's) costs at least 2.5 times
    // its squared differences by the first term.
    const auto factor = [](double own, double want, double weight, bool first) {
        if (want < 0 || own >= want)
            return 1.0;
        const double l = own - want, c = std::exp(own) - 2.0, e = std::exp(want) - 2.0;
        const bool flat = first && c < 0.5 && c < 0.1 * e;
        return std::max(1.0 + weight * l * l, flat ? 2.5 : 1.0);
    };
    int both = 0;
    for (int n = 0; n < 3000; ++n) {
        const int P = 1 + int(rng() % 3), tx = int(rng() % w), ty = int(rng() % h), sx = int(rng() % w),
                  sy = int(rng() % h);
        const int base = patchCost(P, tx, ty, sx, sy, plain, kWorstValidCost);
        if (base >= kWorstValidCost)
            continue;
        const std::size_t t = std::size_t(ty) * w + tx, s = std::size_t(sy) * w + sx;
        const double m1 = factor(source1[s], expected1[t], 1.5, true),
                     m2 = factor(source2[s], expected2[t], 3.0, false);
        both += m1 > 1.0 && m2 > 1.0;
        const double want = std::floor(base * m1 * m2);
        ASSERT_NEAR(double(patchCost(P, tx, ty, sx, sy, grained, kWorstValidCost)),
                    std::min(want, double(kWorstValidCost)), 1.0 + 1e-6 * want)
            << "P " << P << " target " << tx << "," << ty << " source " << sx << "," << sy;
    }
    EXPECT_GT(both, 100);
}

// The fine term reads the rims at the ends of every solved run along the rows and columns; on a
// ragged hole with known islands inside, its expectation comes out the same bits on any number of
// threads as on one.
TEST(GrainStrength, FineTermIsTheSameOnAnyNumberOfThreads)
{
    constexpr int w = 220, h = 190, x0 = 25, x1 = 194, y0 = 20, y1 = 169, R = 3;
    Grey g(w, h);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> noise(-8, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g.set(x, y, 120 + int(std::lround(25 * std::sin(x / 7.0) * std::cos(y / 13.0))) +
                            ((x / 20 + y / 17) % 2 ? noise(rng) : noise(rng) / 4));
    // A ragged blob with scattered known islands: runs of every length end on rims of their own.
    const auto hole = [&](int x, int y) {
        const double dx = (x - 110) / 85.0, dy = (y - 95) / 75.0;
        const double r = 1.0 + 0.15 * std::sin(7 * std::atan2(dy, dx));
        return dx * dx + dy * dy < r * r && (x * 13 + y * 7) % 41 > 2;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (hole(x, y))
                g.known[std::size_t(y) * w + x] = 0;
    const auto build = [&](int threads) {
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = threads;
        GrainStrength fine(GrainStrength::Kind::Fine);
        fine.build(g.image.data(), false, g.known.data(), w, h, R, x0, x1, y0, y1, 1.0f, hole);
        Orvex::parallelChunkLimit = saved;
        const GrainTerm* t = fine.term();
        return t ? std::vector<float>(t->expected, t->expected + std::size_t(t->w) * t->h) : std::vector<float>();
    };
    const std::vector<float> one = build(1);
    ASSERT_FALSE(one.empty());
    // Some of the hole holds the term and some does not: both kinds of run are read.
    EXPECT_GT(std::count_if(one.begin(), one.end(), [](float v) { return v >= 0.0f; }), 0);
    EXPECT_GT(std::count_if(one.begin(), one.end(), [](float v) { return v < 0.0f; }), 0);
    for (const int threads : {2, 7, 15}) {
        const std::vector<float> many = build(threads);
        ASSERT_EQ(many.size(), one.size());
        EXPECT_EQ(std::memcmp(many.data(), one.data(), sizeof(float) * one.size()), 0) << threads << " threads";
    }
}
