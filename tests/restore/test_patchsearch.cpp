#include "foundation/JobsPool.h"
#include "restore/engines/core/detail/AheadWorkers.h"
#include "restore/engines/core/detail/FixedModulo.h"
#include "restore/engines/core/detail/GuideFilters.h"
#include "restore/engines/core/detail/PatchCostSSE2.h"
#include "restore/engines/core/detail/NearbySearch.h"
#include "restore/engines/core/detail/PatchSearch.h"
#include "restore/shared/GridGraphCut.h"
#include "restore/shared/PooledPathChooser.h"
#include "simd/SimdLevel.h"
#include "test_patch_field.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PooledPathChooser;
using Orvex::Document::Filters::setPooledSearchMode;

namespace {

// A field with buffers of exactly w x h elements, so a load past the end shows under a sanitizer.
struct Field : retouch_test::FieldBuffers
{
    using FieldBuffers::FieldBuffers;

    std::uint8_t* px(int x, int y) { return &image[(std::size_t(y) * w + x) * 3]; }
    void randomImage(std::mt19937& rng)
    {
        for (auto& b : image)
            b = std::uint8_t(rng());
    }
    void updateLuminance()
    {
        for (std::size_t i = 0; i < known.size(); ++i)
            luminance[i] = 0.299f * image[i * 3] + 0.587f * image[i * 3 + 1] + 0.114f * image[i * 3 + 2];
    }
};

Field randomField(int w, int h, unsigned seed, int unknownPercent, int forbiddenPercent)
{
    Field f(w, h);
    std::mt19937 rng(seed);
    f.randomImage(rng);
    for (std::size_t i = 0; i < f.known.size(); ++i) {
        f.known[i] = int(rng() % 100) < unknownPercent ? 0 : std::uint8_t(1 + rng() % 3);
        // Forbidden bytes other than exactly 1 do not forbid.
        f.forbidden[i] = int(rng() % 100) < forbiddenPercent ? 1 : std::uint8_t((rng() % 4 == 0) ? 2 : 0);
    }
    f.updateLuminance();
    return f;
}

// The cost as defined, without the early stop: an independent oracle.
long long fullCost(const Field& f, int P, int tx, int ty, int sx, int sy)
{
    long long sum = 0;
    for (int i = -P; i <= P; ++i)
        for (int k = -P; k <= P; ++k) {
            const int x = tx + k, y = ty + i;
            if (x < 0 || y < 0 || x >= f.w || y >= f.h)
                continue;
            const int u = sx + k, v = sy + i;
            if (u < 0 || v < 0 || u >= f.w || v >= f.h)
                return -1;
            const std::size_t s = std::size_t(v) * f.w + u, t = std::size_t(y) * f.w + x;
            if (!f.known[s] || f.forbidden[s] == 1)
                return -1;
            if (f.known[t])
                for (int c = 0; c < 3; ++c) {
                    const int d = int(f.image[t * 3 + c]) - f.image[s * 3 + c];
                    sum += d * d;
                }
        }
    return sum;
}

// The first centre of the window (clipped to the field) in row order with the lowest valid cost
// below bound, by fullCost: (-1, -1) when none.
void firstCheapest(const Field& f, int P, int tx, int ty, int cx, int cy, int r, long long bound, int& bx, int& by)
{
    bx = by = -1;
    for (int y = std::max(0, cy - r); y <= std::min(f.h - 1, cy + r); ++y)
        for (int x = std::max(0, cx - r); x <= std::min(f.w - 1, cx + r); ++x) {
            const long long c = fullCost(f, P, tx, ty, x, y);
            if (c >= 0 && c < bound) {
                bound = c;
                bx = x;
                by = y;
            }
        }
}

} // namespace

TEST(PatchCost, Sse2EqualsScalarOnRandomFieldsWithOddWidths)
{
    if (simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    const int sizes[][2] = {{37, 29}, {131, 17}, {9, 9}, {64, 63}, {5, 200}, {211, 41}};
    const int radii[] = {0, 1, 2, 3, 5, 8, 12};
    long long compared = 0, invalid = 0, stopped = 0;
    for (unsigned seed = 0; seed < 6; ++seed) {
        const Field f = randomField(sizes[seed][0], sizes[seed][1], seed + 1, seed % 2 ? 2 : 0, seed % 3 ? 1 : 0);
        const PatchField v = f.view();
        std::mt19937 rng(seed * 77 + 5);
        for (int n = 0; n < 4000; ++n) {
            const int P = radii[rng() % 7];
            // Targets and sources favour the edges, where the clipping and the tails are.
            auto coord = [&](int size) {
                const int r = int(rng() % 4);
                return r == 0 ? int(rng() % std::min(size, 3)) : r == 1 ? size - 1 - int(rng() % std::min(size, 3))
                                                                        : int(rng() % size);
            };
            const int tx = coord(f.w), ty = coord(f.h);
            const int sx = coord(f.w) + int(rng() % 3) - 1, sy = coord(f.h) + int(rng() % 3) - 1;
            const int bound = rng() % 3 == 0 ? kWorstValidCost : int(rng() % 200000);
            const int a = patchCostScalar(P, tx, ty, sx, sy, v, bound);
            const int b = patchCostSSE2(P, tx, ty, sx, sy, v, bound);
            ASSERT_EQ(a, b) << "P " << P << " target " << tx << "," << ty << " source " << sx << "," << sy << " bound "
                            << bound << " field " << f.w << "x" << f.h;
            ++compared;
            invalid += a == kInvalidCost;
            stopped += a != kInvalidCost && a >= bound;
        }
    }
    // The table reached every branch.
    EXPECT_GT(invalid, 100);
    EXPECT_GT(stopped, 100);
    EXPECT_GT(compared - invalid - stopped, 100);
}

TEST(PatchCost, MatchesTheDefinitionAndStopsOnlyAtOrAboveTheBound)
{
    const Field f = randomField(48, 40, 11, 10, 0);
    const PatchField v = f.view();
    std::mt19937 rng(3);
    for (int n = 0; n < 3000; ++n) {
        const int P = int(rng() % 5);
        const int tx = int(rng() % f.w), ty = int(rng() % f.h), sx = int(rng() % f.w), sy = int(rng() % f.h);
        const long long want = fullCost(f, P, tx, ty, sx, sy);
        for (PatchCostFunction cost : {&patchCostScalar, selectPatchCost()}) {
            EXPECT_EQ(cost(P, tx, ty, sx, sy, v, kWorstValidCost), want < 0 ? kInvalidCost : int(want));
            const int bound = int(rng() % 60000);
            const int got = cost(P, tx, ty, sx, sy, v, bound);
            if (want < 0)
                continue; // an early stop may come before the invalid pixel
            if (want < bound)
                EXPECT_EQ(got, want);
            else
                EXPECT_TRUE(got >= bound && got <= want) << got << " bound " << bound << " full " << want;
        }
    }
}

TEST(PatchCost, OneUnknownOrForbiddenSourcePixelInvalidatesTheCandidate)
{
    Field f(30, 30);
    std::mt19937 rng(1);
    f.randomImage(rng);
    const PatchField v = f.view();
    for (PatchCostFunction cost : {&patchCostScalar, selectPatchCost()}) {
        EXPECT_LT(cost(3, 10, 10, 20, 20, v, kWorstValidCost), kWorstValidCost);
        f.known[std::size_t(23) * 30 + 17] = 0; // corner of the source square
        EXPECT_EQ(cost(3, 10, 10, 20, 20, v, kWorstValidCost), kInvalidCost);
        f.known[std::size_t(23) * 30 + 17] = 1;
        f.forbidden[std::size_t(20) * 30 + 20] = 2; // not exactly 1: allowed
        EXPECT_LT(cost(3, 10, 10, 20, 20, v, kWorstValidCost), kWorstValidCost);
        f.forbidden[std::size_t(20) * 30 + 20] = 1;
        EXPECT_EQ(cost(3, 10, 10, 20, 20, v, kWorstValidCost), kInvalidCost);
        f.forbidden[std::size_t(20) * 30 + 20] = 0;
        // Near the edge only the part of the target square inside counts: for target (0, 0) with
        // P = 3 that is offsets 0..3, so source (0, 26) fits and (27, 3) leaves the field.
        EXPECT_LT(cost(3, 0, 0, 0, 26, v, kWorstValidCost), kWorstValidCost);
        EXPECT_EQ(cost(3, 0, 0, 27, 3, v, kWorstValidCost), kInvalidCost);
        EXPECT_EQ(cost(3, 29, 29, 2, 26, v, kWorstValidCost), kInvalidCost);
        EXPECT_LT(cost(3, 29, 29, 3, 26, v, kWorstValidCost), kWorstValidCost);
        EXPECT_EQ(cost(3, 10, 10, 27, 20, v, kWorstValidCost), kInvalidCost);
    }
}

TEST(PatchCostScaled, FollowsTheSinglePrecisionRule)
{
    const Field f = randomField(40, 40, 21, 5, 0);
    const PatchField v = f.view();
    std::mt19937 rng(8);
    for (int n = 0; n < 500; ++n) {
        const int tx = 5 + int(rng() % 30), ty = 5 + int(rng() % 30), sx = 5 + int(rng() % 30), sy = 5 + int(rng() % 30);
        const float ratio = 0.5f + float(rng() % 1000) / 1000.0f;
        int want = 0;
        bool bad = false;
        for (int i = -3; i <= 3 && !bad; ++i)
            for (int k = -3; k <= 3; ++k) {
                const std::size_t s = std::size_t(sy + i) * 40 + (sx + k), t = std::size_t(ty + i) * 40 + (tx + k);
                if (!f.known[s]) {
                    bad = true;
                    break;
                }
                if (!f.known[t])
                    continue;
                float d[3];
                for (int c = 0; c < 3; ++c)
                    d[c] = float(f.image[t * 3 + c]) - std::min(float(f.image[s * 3 + c]) * ratio, 255.0f);
                want = int(((d[2] * d[2] + d[1] * d[1]) + d[0] * d[0]) + float(want));
            }
        EXPECT_EQ(patchCostScaled(3, tx, ty, sx, sy, v, kWorstValidCost, ratio), bad ? kInvalidCost : want);
        if (!bad) {
            EXPECT_EQ(patchCostScaled(3, tx, ty, sx, sy, v, kWorstValidCost, 1.0f),
                      patchCostScalar(3, tx, ty, sx, sy, v, kWorstValidCost));
        }
    }
}

TEST(SearchPatch, FirstDrawFollowsTheGeneratorAndRepeats)
{
    // Every centre usable and valid: with count 1 the first draw is the answer.
    Field f(50, 40);
    std::mt19937 rng(2);
    f.randomImage(rng);
    const PatchField v = f.view();
    const int tx = 20, ty = 15, a = 100;
    std::uint32_t s = std::uint32_t(tx + ty);
    auto next = [&] {
        s = s * 214013u + 2531011u;
        return int((s >> 16) & 0x7fff);
    };
    const int cx = next() % 50, cy = next() % 40;
    int sx = -1, sy = -1;
    float ratio = 0.0f;
    ASSERT_TRUE(searchPatch(a, 1, 0, tx, ty, v, false, sx, sy, ratio));
    EXPECT_EQ(sx, cx);
    EXPECT_EQ(sy, cy);
    EXPECT_EQ(ratio, 1.0f);

    int sx2 = -1, sy2 = -1;
    float ratio2 = 0.0f;
    Field g = randomField(61, 47, 4, 0, 0);
    for (int y = 18; y < 23; ++y)
        for (int x = 28; x < 33; ++x)
            g.known[std::size_t(y) * 61 + x] = 0;
    ASSERT_TRUE(searchPatch(10, 300, 3, 30, 20, g.view(), false, sx, sy, ratio));
    ASSERT_TRUE(searchPatch(10, 300, 3, 30, 20, g.view(), false, sx2, sy2, ratio2));
    EXPECT_EQ(sx, sx2);
    EXPECT_EQ(sy, sy2);
    EXPECT_EQ(ratio, 1.0f);
}

TEST(SearchPatch, FindsTheExactCopyOfTheTargetsSurroundings)
{
    // Noise everywhere; the square around the target is copied once to another place.
    Field f = randomField(64, 64, 31, 0, 0);
    for (auto& k : f.known)
        k = 1;
    const int tx = 20, ty = 22, cx = 44, cy = 40;
    for (int i = -3; i <= 3; ++i)
        for (int k = -3; k <= 3; ++k)
            std::copy_n(f.px(tx + k, ty + i), 3, f.px(cx + k, cy + i));
    f.known[std::size_t(ty) * 64 + tx] = 0; // the target itself is the hole
    int sx = -1, sy = -1;
    float ratio = 0.0f;
    ASSERT_TRUE(searchPatch(40, 2000, 3, tx, ty, f.view(), false, sx, sy, ratio));
    EXPECT_EQ(sx, cx);
    EXPECT_EQ(sy, cy);
}

TEST(SearchPatch, WindowWithoutUsableCentreGrowsThenFails)
{
    Field f(40, 30);
    for (auto& k : f.known)
        k = 0;
    int sx = -7, sy = -7;
    float ratio = 0.0f;
    EXPECT_FALSE(searchPatch(2, 500, 3, 20, 15, f.view(), false, sx, sy, ratio));
    EXPECT_EQ(sx, -7); // untouched
    // Only centres whose square leaves the field or meets a forbidden pixel: still none valid.
    for (auto& k : f.known)
        k = 1;
    for (auto& b : f.forbidden)
        b = 1;
    EXPECT_FALSE(searchPatch(2, 500, 3, 20, 15, f.view(), false, sx, sy, ratio));
    // A count below 1 rates nothing.
    for (auto& b : f.forbidden)
        b = 0;
    EXPECT_FALSE(searchPatch(2, 0, 3, 20, 15, f.view(), false, sx, sy, ratio));
    // One usable centre far away: found once the window has grown to it.
    for (auto& k : f.known)
        k = 0;
    for (int y = 1; y <= 7; ++y)
        for (int x = 31; x <= 37; ++x)
            f.known[std::size_t(y) * 40 + x] = 1;
    ASSERT_TRUE(searchPatch(1, 5, 3, 5, 25, f.view(), false, sx, sy, ratio));
    EXPECT_EQ(sx, 34);
    EXPECT_EQ(sy, 4);
}

TEST(SearchPatch, LevellingRatioIsLuminanceQuotientOrOne)
{
    Field f(30, 30);
    for (std::size_t i = 0; i < f.known.size(); ++i) {
        f.image[i * 3] = f.image[i * 3 + 1] = f.image[i * 3 + 2] = 100;
        f.luminance[i] = 100.0f;
    }
    f.luminance[std::size_t(10) * 30 + 10] = 50.0f; // target
    int sx = -1, sy = -1;
    float ratio = 0.0f;
    ASSERT_TRUE(searchPatch(30, 20, 1, 10, 10, f.view(), true, sx, sy, ratio));
    EXPECT_FLOAT_EQ(ratio, f.luminance[std::size_t(10) * 30 + 10] / f.luminance[std::size_t(sy) * 30 + sx]);
    for (auto& l : f.luminance)
        l = 0.0f;
    f.luminance[std::size_t(10) * 30 + 10] = 50.0f;
    ASSERT_TRUE(searchPatch(30, 20, 1, 10, 10, f.view(), true, sx, sy, ratio));
    EXPECT_EQ(ratio, 1.0f);
}

TEST(RefinePatch, IsAnExhaustiveSearchWhereTheFirstOfEqualCostsWins)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Field f = randomField(45, 38, seed, 8, 3);
        // Quantise so that equal costs happen.
        for (auto& b : f.image)
            b = std::uint8_t(b & 0xC0);
        const int tx = 20, ty = 18, K = 2, cx = 10, cy = 9, r = 6, P = 2;
        long long best = LLONG_MAX;
        int bx = -1, by = -1;
        for (int y = std::max(0, cy * K - r); y <= std::min(f.h - 1, cy * K + r); ++y)
            for (int x = std::max(0, cx * K - r); x <= std::min(f.w - 1, cx * K + r); ++x) {
                const long long c = fullCost(f, P, tx, ty, x, y);
                if (c >= 0 && c < best) {
                    best = c;
                    bx = x;
                    by = y;
                }
            }
        int sx = 0, sy = 0;
        float ratio = 0.0f;
        refinePatch(r, K, cx, cy, P, tx, ty, f.view(), false, sx, sy, ratio);
        EXPECT_EQ(sx, bx) << "seed " << seed;
        EXPECT_EQ(sy, by);
    }
    // Of squares that cost the same the first in row order wins, not the one the window is
    // centred on: flat fields (every valid square ties), quantised ones, windows at and past the
    // field's edge; with levelling the rating in row order (rateCentres) is the reference.
    struct Tie
    {
        unsigned seed;
        int mask; // kept bits of every sample: 0 makes the field flat
        int unknownPercent, forbiddenPercent;
        int cx, cy, r;
        bool levelling;
    };
    const Tie ties[] = {{5, 0, 0, 0, 12, 12, 4, false},     {6, 0x80, 0, 0, 12, 12, 5, false},
                        {7, 0x80, 1, 1, 2, 3, 6, false},    {8, 0xC0, 2, 1, 44, 37, 5, false},
                        {9, 0x80, 0, 0, 30, 10, 3, true},   {10, 0, 0, 0, 15, 20, 4, true},
                        {11, 0xC0, 10, 3, 60, 50, 8, false}, {12, 0xC0, 10, 3, 20, 20, 6, true}};
    for (const Tie& t : ties) {
        Field f = randomField(45, 38, t.seed, t.unknownPercent, t.forbiddenPercent);
        for (auto& b : f.image)
            b = std::uint8_t(b & t.mask);
        f.updateLuminance();
        const int tx = 21, ty = 17, P = 2;
        int bound = kInvalidCost, rx = -1, ry = -1;
        float rowRatio = 0.0f;
        rateCentres(t.cx - t.r, t.cx + t.r, t.cy - t.r, t.cy + t.r, P, tx, ty, f.view(), t.levelling, bound, rx, ry,
                    rowRatio);
        if (!t.levelling) {
            long long best = LLONG_MAX;
            int bx = -1, by = -1;
            for (int y = std::max(0, t.cy - t.r); y <= std::min(f.h - 1, t.cy + t.r); ++y)
                for (int x = std::max(0, t.cx - t.r); x <= std::min(f.w - 1, t.cx + t.r); ++x) {
                    const long long c = fullCost(f, P, tx, ty, x, y);
                    if (c >= 0 && c < best) {
                        best = c;
                        bx = x;
                        by = y;
                    }
                }
            ASSERT_EQ(rx, bx) << "seed " << t.seed;
            ASSERT_EQ(ry, by) << "seed " << t.seed;
        }
        int sx = -7, sy = -7;
        float ratio = 0.0f;
        refinePatch(t.r, 1, t.cx, t.cy, P, tx, ty, f.view(), t.levelling, sx, sy, ratio);
        EXPECT_EQ(sx, rx) << "seed " << t.seed;
        EXPECT_EQ(sy, ry) << "seed " << t.seed;
        if (rx >= 0) {
            EXPECT_EQ(ratio, rowRatio) << "seed " << t.seed;
        }
    }

    Field none(20, 20);
    for (auto& k : none.known)
        k = 0;
    int sx = 0, sy = 0;
    float ratio = 0.0f;
    refinePatch(3, 2, 5, 5, 2, 10, 10, none.view(), false, sx, sy, ratio);
    EXPECT_EQ(sx, -1);
    EXPECT_EQ(sy, -1);
}

TEST(PastePatch, FillsTheHoleFromTheSourceAndKeepsProtectedPixels)
{
    const int w = 40, h = 30, R = 3, S = 7;
    Field f = randomField(w, h, 9, 0, 0);
    for (auto& k : f.known)
        k = 1;
    std::vector<float> energy(std::size_t(w) * h);
    for (std::size_t i = 0; i < energy.size(); ++i)
        energy[i] = float(i);
    // A 3 x 3 hole at (10, 10); labels: hole 0, everything else protected (2).
    std::vector<std::uint8_t> labels(std::size_t(w) * h, 2);
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 11; ++x) {
            f.known[std::size_t(y) * w + x] = 0;
            labels[std::size_t(y) * w + x] = 0;
        }
    const std::vector<std::uint8_t> before = f.image;
    std::vector<std::uint8_t> patch(std::size_t(S) * S * 3);
    GridGraphCut cut;
    cut.setPatch(patch.data(), S, S, 3, 3);
    cut.setImage(f.image.data(), w, h, 3);
    cut.setLabels(labels.data());
    // Source near the left edge: the patch repeats column 0 where the square leaves the field.
    const int sx = 1, sy = 20;
    pastePatch(R, w, h, 10, 10, sx, sy, f.known.data(), f.image.data(), patch.data(), energy.data(), cut, 1.0f);
    EXPECT_EQ(cut.labels().unknownCount(), 0);
    for (int j = -R; j <= R; ++j)
        for (int i = -R; i <= R; ++i) {
            const int u = std::max(0, sx + i), v = sy + j;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(patch[(std::size_t(j + R) * S + (i + R)) * 3 + c], before[(std::size_t(v) * w + u) * 3 + c]);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t p = std::size_t(y) * w + x;
            const bool hole = x >= 9 && x <= 11 && y >= 9 && y <= 11;
            const bool square = std::abs(x - 10) <= R && std::abs(y - 10) <= R;
            // Every pixel of the target square takes the energy of its source pixel (the source
            // square repeats column 0 where it leaves the field).
            const std::size_t e = std::size_t(sy + y - 10) * w + std::size_t(std::max(0, sx + x - 10));
            ASSERT_EQ(energy[p], square ? float(e) : float(p)) << "energy at " << x << "," << y;
            if (!hole) {
                ASSERT_EQ(std::vector<std::uint8_t>(&f.image[p * 3], &f.image[p * 3 + 3]),
                          std::vector<std::uint8_t>(&before[p * 3], &before[p * 3 + 3]))
                    << "protected pixel " << x << "," << y;
                continue;
            }
            const std::size_t s = std::size_t(sy + y - 10) * w + (sx + x - 10);
            EXPECT_EQ(f.known[p], 1);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(f.image[p * 3 + c], before[s * 3 + c]);
        }
}

// Around the hole lie pixels an earlier patch put there (label 1), so the seam has a choice. The
// cut sees the image as it was, the hole still holding what it held: the result is a cut of the
// patch built from the source square against the untouched image. Where the hole holds a defect
// that differs from the patch, every edge next to it costs more, so the seam keeps away from it
// and the patch replaces at least as many of the pixels around as when the hole held the
// patch's own colours. At the field's corner the square is clipped as the source is.
TEST(PastePatch, CutsAgainstWhatTheHoleHeld)
{
    struct Case
    {
        int tx, ty, sx, sy;
    };
    const int w = 32, h = 30, R = 4, S = 2 * R + 1;
    long long moreWithDefect = 0;
    for (const Case& k : {Case{15, 14, 6, 22}, Case{1, 2, 20, 18}}) {
        int replaced[2] = {0, 0};
        for (int paint = 0; paint < 2; ++paint) {
            Field f = randomField(w, h, 17, 0, 0);
            std::vector<float> energy(std::size_t(w) * h);
            for (std::size_t i = 0; i < energy.size(); ++i)
                energy[i] = float(i);
            std::vector<std::uint8_t> labels(std::size_t(w) * h, 2);
            std::mt19937 rng(100);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t p = std::size_t(y) * w + x;
                    const int dx = std::abs(x - k.tx), dy = std::abs(y - k.ty);
                    f.known[p] = 1;
                    const int u = k.sx + x - k.tx, v = k.sy + y - k.ty;
                    if (dx > R - 1 || dy > R - 1)
                        continue;
                    // Pasted before, close to the patch: the seam may replace it.
                    labels[p] = 1;
                    std::uint8_t* q = f.px(x, y);
                    for (int c = 0; c < 3; ++c)
                        q[c] = std::uint8_t(std::clamp(int(f.px(u, v)[c]) + int(rng() % 9) - 4, 0, 255));
                    if (dx <= 1 && dy <= 1) {
                        labels[p] = 0;
                        f.known[p] = 0;
                        // Either the patch's own colours or a defect's.
                        for (int c = 0; c < 3; ++c)
                            q[c] = paint ? std::uint8_t(c == 1 ? 0 : 255) : f.px(u, v)[c];
                    }
                }
            const std::vector<std::uint8_t> before = f.image;
            const std::vector<float> energyBefore = energy;

            // The expected result: the source square (edge pixels repeated) cut against the image
            // as it is, by a cut of its own.
            std::vector<std::uint8_t> wantPatch(std::size_t(S) * S * 3), want = before;
            for (int j = -R; j <= R; ++j)
                for (int i = -R; i <= R; ++i) {
                    const int u = std::clamp(k.sx + i, 0, w - 1), v = std::clamp(k.sy + j, 0, h - 1);
                    std::memcpy(&wantPatch[(std::size_t(j + R) * S + (i + R)) * 3], &before[(std::size_t(v) * w + u) * 3], 3);
                }
            GridGraphCut oracle;
            oracle.setPatch(wantPatch.data(), S, S, 3, 3);
            oracle.setImage(want.data(), w, h, 3);
            oracle.setLabels(labels.data());
            oracle.cutAndPaste(0, 0, k.tx - R, k.ty - R, S, S);

            std::vector<std::uint8_t> patch(std::size_t(S) * S * 3);
            GridGraphCut cut;
            cut.setPatch(patch.data(), S, S, 3, 3);
            cut.setImage(f.image.data(), w, h, 3);
            cut.setLabels(labels.data());
            pastePatch(R, w, h, k.tx, k.ty, k.sx, k.sy, f.known.data(), f.image.data(), patch.data(), energy.data(),
                       cut, 1.0f);
            ASSERT_EQ(cut.labels().unknownCount(), 0);
            EXPECT_EQ(patch, wantPatch);
            ASSERT_EQ(f.image, want) << "target " << k.tx << "," << k.ty << " paint " << paint;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t p = std::size_t(y) * w + x;
                    const bool square = std::abs(x - k.tx) <= R && std::abs(y - k.ty) <= R;
                    const std::size_t src = std::size_t(k.sy + y - k.ty) * w + std::size_t(k.sx + x - k.tx);
                    ASSERT_EQ(energy[p], square ? energyBefore[src] : energyBefore[p]) << "energy of " << x << "," << y;
                    EXPECT_EQ(f.known[p], 1);
                    if (labels[p] == 1 && cut.labels().data()[p] == 1 &&
                        !std::equal(&f.image[p * 3], &f.image[p * 3 + 3], &before[p * 3]))
                        ++replaced[paint];
                }
        }
        EXPECT_GE(replaced[1], replaced[0]) << "a defect drew the seam towards it, target " << k.tx << "," << k.ty;
        moreWithDefect += replaced[1] > replaced[0];
    }
    EXPECT_GT(moreWithDefect, 0) << "the seam hugged the hole whatever it held";
}

namespace {

// Vertical stripes of period 4; phase 1 is the same stripes moved one column.
std::uint8_t stripe(int x, int phase)
{
    return ((x + phase) % 4) < 2 ? 40 : 200;
}

struct MosaicFixture
{
    static constexpr int w = 40, h = 30;
    Field f{w, h};
    std::vector<std::uint8_t> labels;
    bool blockedColumn = false; // column 21 may not be taken back

    static bool hole(int x, int y) { return x >= 10 && x <= 25 && y >= 8 && y <= 22; }
    static bool piece(int x, int y) { return x >= 14 && x <= 21 && y >= 11 && y <= 19; }
    static bool mayRecut(const void* c, int x, int y)
    {
        const MosaicFixture* m = static_cast<const MosaicFixture*>(c);
        return m->labels[std::size_t(y) * w + x] == 1 && !(m->blockedColumn && x == 21);
    }
    static bool sourceUsable(const void*, int, int) { return true; }

    // The photo's stripes; the hole filled by earlier pastes, one piece of it out of phase; a
    // 3 x 3 defect still unknown at (17, 15).
    MosaicFixture() : labels(std::size_t(w) * h, 3)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                const bool unknown = std::abs(x - 17) <= 1 && std::abs(y - 15) <= 1;
                const std::uint8_t v = stripe(x, piece(x, y) ? 1 : 0);
                for (int c = 0; c < 3; ++c)
                    f.image[i * 3 + c] = unknown ? (c == 1 ? 0 : 255) : v;
                labels[i] = unknown ? 0 : hole(x, y) ? 1 : 3;
            }
    }

    // Pastes the in-phase square at (33, 15) onto (17, 15); the pixels that differ from the stripes.
    int paste(int reach)
    {
        const int R = 3, Q = R + reach, side = 2 * Q + 1;
        std::vector<std::uint8_t> patch(std::size_t(side) * side * 3);
        std::vector<float> energy(std::size_t(w) * h, 0.0f);
        GridGraphCut cut;
        cut.setPatch(patch.data(), side, side, 3, 3);
        cut.setImage(f.image.data(), w, h, 3);
        cut.setLabels(labels.data());
        EnergyPart e;
        e.data = energy.data();
        e.w = w;
        e.h = h;
        Recut recut;
        recut.reach = reach;
        recut.mayRecut = &mayRecut;
        recut.sourceUsable = &sourceUsable;
        recut.context = this;
        pastePatch(R, w, h, 17, 15, 33, 15, nullptr, f.image.data(), patch.data(), e, cut, 1.0f, nullptr, recut);
        EXPECT_EQ(cut.labels().unknownCount(), 0);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += *f.px(x, y) != stripe(x, 0);
        return wrong;
    }
};

} // namespace

// Where an earlier paste left a piece out of phase, a square cut within itself stays clipped by
// it; with a ring around the square the cut takes the whole piece back and the stripes run on
// unbroken (against the stripes as drawn). Ring pixels the caller does not let go keep the image.
TEST(PastePatch, RingLetsTheCutTakeBackAnEarlierPiece)
{
    EXPECT_GT(MosaicFixture().paste(0), 0);
    EXPECT_EQ(MosaicFixture().paste(3), 0);
    MosaicFixture blocked;
    blocked.blockedColumn = true;
    EXPECT_GT(blocked.paste(3), 0);
    for (int y = 11; y <= 19; ++y)
        EXPECT_EQ(*blocked.f.px(21, y), stripe(21, 1)) << "row " << y;
}

namespace {

// Pastes over a field whose energy is held over a part only, the energy outside asked pixel by
// pixel or, with byRect, a rectangle at a time.
struct EnergyPartRun
{
    static constexpr int w = 46, h = 38, R = 3, S = 2 * R + 1;
    static constexpr int ex = 12, ey = 10, ew = 18, eh = 15;
    Field f{w, h};
    std::vector<std::uint8_t> labels, content;
    std::vector<float> energy;

    static float outside(const void* c, int x, int y)
    {
        const EnergyPartRun* r = static_cast<const EnergyPartRun*>(c);
        return gradientEnergyOfKnownAt(r->f.image.data(), false, r->content.data(), w, h, x, y);
    }
    static void outsideRect(const void* c, int rx, int ry, int rw, int rh, float* out)
    {
        const EnergyPartRun* r = static_cast<const EnergyPartRun*>(c);
        gradientEnergyOfKnownRgb8Part(r->f.image.data(), false, r->content.data(), w, h, rx, ry, rw, rh, out);
    }

    // A random photo with scattered unknown pixels and a hole in the part.
    EnergyPartRun() : labels(std::size_t(w) * h, 1), content(std::size_t(w) * h, 1), energy(std::size_t(ew) * eh)
    {
        std::mt19937 rng(7);
        f.randomImage(rng);
        for (int i = 0; i < w * h / 11; ++i)
            content[rng() % content.size()] = 0;
        for (int y = ey + 3; y < ey + eh - 3; ++y)
            for (int x = ex + 3; x < ex + ew - 3; ++x)
                labels[std::size_t(y) * w + x] = content[std::size_t(y) * w + x] = 0;
        gradientEnergyOfKnownRgb8Part(f.image.data(), false, content.data(), w, h, ex, ey, ew, eh, energy.data());
    }

    void paste(bool byRect, int tx, int ty, int sx, int sy)
    {
        std::vector<std::uint8_t> patch(std::size_t(S) * S * 3);
        GridGraphCut cut;
        cut.setPatch(patch.data(), S, S, 3, 3);
        cut.setImage(f.image.data(), w, h, 3);
        cut.setLabels(labels.data());
        EnergyPart e;
        e.data = energy.data();
        e.x0 = ex;
        e.y0 = ey;
        e.w = ew;
        e.h = eh;
        e.outside = &outside;
        e.outsideRect = byRect ? &outsideRect : nullptr;
        e.context = this;
        pastePatch(R, w, h, tx, ty, sx, sy, nullptr, f.image.data(), patch.data(), e, cut, 1.0f, content.data());
    }
};

} // namespace

// A paste whose source square lies outside the held energy, across its edge or past the photo's
// edge gives the target the same energies whether they are asked as a rectangle or pixel by pixel.
TEST(PastePatch, EnergyAskedByRectangleEqualsPixelByPixel)
{
    struct Step
    {
        int tx, ty, sx, sy;
    };
    // Outside, across the part's corner, at the photo's corners, inside the part, at its far edge.
    const Step steps[] = {{17, 15, 40, 30}, {20, 16, 13, 12}, {16, 19, 1, 1}, {24, 20, 44, 36},
                          {19, 18, 13, 9},  {22, 14, 3, 33},  {18, 21, 29, 24}, {21, 17, 20, 16}};
    EnergyPartRun byPixel, byRect;
    for (const Step& s : steps) {
        byPixel.paste(false, s.tx, s.ty, s.sx, s.sy);
        byRect.paste(true, s.tx, s.ty, s.sx, s.sy);
        ASSERT_EQ(byRect.energy, byPixel.energy) << "after the paste at " << s.tx << "," << s.ty;
        ASSERT_EQ(byRect.f.image, byPixel.f.image) << "after the paste at " << s.tx << "," << s.ty;
    }
    // The pastes read energies from outside the part: they are not all zero.
    EXPECT_TRUE(std::any_of(byRect.energy.begin(), byRect.energy.end(), [](float v) { return v > 0.0f; }));
}

namespace {

// A fill under way with a ring the cut may take back: a hole partly pasted over, kept seams,
// protected pixels and pixels no source may give. Everything a paste's cut reads is held here,
// so that it can be changed one pixel at a time.
struct PlanState
{
    static constexpr int w = 40, h = 34, R = 3, reach = 2, Q = R + reach, side = 2 * Q + 1;
    std::vector<std::uint8_t> image, labels, hole, usable;
    std::vector<float> seams;

    PlanState() : image(std::size_t(w) * h * 3), labels(std::size_t(w) * h), hole(labels.size()),
                  usable(labels.size(), 1), seams(labels.size() * 2)
    {
        std::mt19937 rng(11);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                for (int c = 0; c < 3; ++c)
                    image[i * 3 + c] = std::uint8_t(96 + 60 * std::sin(0.4 * x + 0.3 * y + c) + rng() % 24);
                hole[i] = x >= 10 && x < 30 && y >= 8 && y < 26;
                // Part of the hole pasted over already, the rest unknown; a protected block.
                labels[i] = hole[i] ? (x < 18 || rng() % 5 == 0 ? 1 : 0) : (x > 34 && y < 6 ? 2 : 3);
                usable[i] = rng() % 9 != 0;
                for (int d = 0; d < 2; ++d)
                    seams[i * 2 + d] = hole[i] && labels[i] == 1 && rng() % 3 == 0 ? float(rng() % 50) : 0.0f;
            }
    }

    static bool mayRecut(const void* c, int x, int y)
    {
        const PlanState* s = static_cast<const PlanState*>(c);
        const std::size_t i = std::size_t(y) * w + x;
        return s->labels[i] == 1 && s->hole[i];
    }
    static bool sourceUsable(const void* c, int x, int y)
    {
        return static_cast<const PlanState*>(c)->usable[std::size_t(y) * w + x] != 0;
    }
    Recut recut() const
    {
        Recut r;
        r.reach = reach;
        r.mayRecut = &mayRecut;
        r.sourceUsable = &sourceUsable;
        r.context = this;
        return r;
    }
    // A cut holding this state (image and labels copied into it).
    void hold(GridGraphCut& cut, std::vector<std::uint8_t>& img, std::vector<std::uint8_t>& patch) const
    {
        img = image;
        patch.assign(std::size_t(side) * side * 3, 0);
        cut.setPatch(patch.data(), side, side, 3, 3);
        cut.setImage(img.data(), w, h, 3);
        cut.setLabels(labels.data());
        cut.keepSeams(0, 0, w, h);
        for (int i = 0; i < w * h * 2; ++i)
            if (seams[std::size_t(i)] > 0.0f)
                cut.setSeam(i / 2 % w, i / 2 / w, i % 2, seams[std::size_t(i)]);
    }
    GridGraphCut::PlannedCut plan(int tx, int ty, int sx, int sy) const
    {
        GridGraphCut cut;
        std::vector<std::uint8_t> img, patch;
        hold(cut, img, patch);
        GridGraphCut::PlannedCut planned;
        planPaste(R, w, h, tx, ty, sx, sy, img.data(), cut, 1.0f, recut(), planned);
        return planned;
    }
};

bool samePlan(const GridGraphCut::PlannedCut& a, const GridGraphCut::PlannedCut& b)
{
    return a.ax == b.ax && a.ay == b.ay && a.bx == b.bx && a.by == b.by && a.ow == b.ow && a.oh == b.oh &&
           a.take == b.take && a.seams == b.seams;
}

struct PlanStep
{
    int tx, ty, sx, sy;
};
// Inside the hole beside the pasted part, across it, at the field's edge with the source there too.
const PlanStep kPlanSteps[] = {{19, 14, 5, 29}, {24, 20, 34, 12}, {12, 25, 1, 32}, {29, 9, 38, 1}};

} // namespace

// A cut planned ahead is kept while no paste writes what it read: nothing outside the rectangles
// planPasteReads gives may change the plan (a paste writing there leaves it good), and the plan
// pasted later is the paste made in turn.
TEST(PlannedCut, DependsOnNothingOutsideItsReadsAndPastesAsTheCutInTurn)
{
    for (const PlanStep& k : kPlanSteps) {
        PlanState s;
        const GridGraphCut::PlannedCut want = s.plan(k.tx, k.ty, k.sx, k.sy);
        ASSERT_GT(want.ow, 0);
        IRect target, source;
        planPasteReads(PlanState::R, k.tx, k.ty, k.sx, k.sy, s.recut(), target, source);
        int ringMatters = 0;
        for (int y = 0; y < PlanState::h; ++y)
            for (int x = 0; x < PlanState::w; ++x) {
                const std::size_t i = std::size_t(y) * PlanState::w + x;
                const bool read = target.contains(x, y) || source.contains(x, y);
                // Each change alone: a colour, a label, the usable mark, a kept seam.
                for (int change = 0; change < 4; ++change) {
                    PlanState t = s;
                    if (change == 0)
                        t.image[i * 3 + 1] = std::uint8_t(t.image[i * 3 + 1] + 128);
                    else if (change == 1)
                        t.labels[i] = t.labels[i] == 0 ? 1 : 0;
                    else if (change == 2)
                        t.usable[i] = !t.usable[i];
                    else
                        t.seams[i * 2] = t.seams[i * 2] + 40.0f;
                    const bool same = samePlan(t.plan(k.tx, k.ty, k.sx, k.sy), want);
                    if (!read) {
                        ASSERT_TRUE(same) << "change " << change << " at " << x << "," << y << " for target "
                                          << k.tx << "," << k.ty;
                    }
                    const bool ring = std::max(std::abs(x - k.tx), std::abs(y - k.ty)) > PlanState::R ||
                                      std::max(std::abs(x - k.sx), std::abs(y - k.sy)) > PlanState::R;
                    ringMatters += read && ring && !same ? 1 : 0;
                }
            }
        // The ring's pixels count: reads no wider than the square would miss them.
        EXPECT_GT(ringMatters, 0) << "target " << k.tx << "," << k.ty;

        // Planning wrote nothing; the plan pasted is the paste in turn, bit for bit.
        GridGraphCut inTurn, planned;
        std::vector<std::uint8_t> img0, patch0, img1, patch1;
        s.hold(inTurn, img0, patch0);
        s.hold(planned, img1, patch1);
        GridGraphCut::PlannedCut cut;
        planPaste(PlanState::R, PlanState::w, PlanState::h, k.tx, k.ty, k.sx, k.sy, img1.data(), planned, 1.0f,
                  s.recut(), cut);
        ASSERT_EQ(img1, s.image);
        ASSERT_TRUE(std::equal(s.labels.begin(), s.labels.end(), planned.labels().data()));
        std::vector<float> energy0(s.labels.size(), 0.0f), energy1 = energy0;
        std::vector<std::uint8_t> content0(s.labels.size(), 1), content1 = content0;
        pastePatch(PlanState::R, PlanState::w, PlanState::h, k.tx, k.ty, k.sx, k.sy, nullptr, img0.data(),
                   patch0.data(), EnergyPart{energy0.data(), 0, 0, PlanState::w, PlanState::h}, inTurn, 1.0f,
                   content0.data(), s.recut());
        pastePatch(PlanState::R, PlanState::w, PlanState::h, k.tx, k.ty, k.sx, k.sy, nullptr, img1.data(),
                   patch1.data(), EnergyPart{energy1.data(), 0, 0, PlanState::w, PlanState::h}, planned, 1.0f,
                   content1.data(), s.recut(), &cut);
        EXPECT_EQ(img1, img0);
        EXPECT_NE(img1, s.image);
        EXPECT_TRUE(std::equal(inTurn.labels().data(), inTurn.labels().data() + s.labels.size(),
                               planned.labels().data()));
        EXPECT_EQ(planned.labels().unknownCount(), inTurn.labels().unknownCount());
        for (int i = 0; i < PlanState::w * PlanState::h * 2; ++i)
            ASSERT_EQ(planned.seam(i / 2 % PlanState::w, i / 2 / PlanState::w, i % 2),
                      inTurn.seam(i / 2 % PlanState::w, i / 2 / PlanState::w, i % 2))
                << "seam " << i;
    }
}

TEST(PastePatch, RatioRoundsHalfAwayFromZeroAndClamps)
{
    const int w = 9, h = 9, R = 1, S = 3;
    Field f(w, h);
    for (std::size_t i = 0; i < f.known.size(); ++i) {
        f.image[i * 3] = 101;     // 151.5 -> 152
        f.image[i * 3 + 1] = 200; // 300 -> 255
        f.image[i * 3 + 2] = 3;   // 4.5 -> 5
    }
    std::vector<float> energy(std::size_t(w) * h, 0.0f);
    std::vector<std::uint8_t> patch(std::size_t(S) * S * 3), labels(std::size_t(w) * h, 1);
    GridGraphCut cut;
    cut.setPatch(patch.data(), S, S, 3, 3);
    cut.setImage(f.image.data(), w, h, 3);
    cut.setLabels(labels.data());
    pastePatch(R, w, h, 1, 1, 6, 6, f.known.data(), f.image.data(), patch.data(), energy.data(), cut, 1.5f);
    for (int i = 0; i < S * S; ++i) {
        EXPECT_EQ(patch[i * 3], 152);
        EXPECT_EQ(patch[i * 3 + 1], 255);
        EXPECT_EQ(patch[i * 3 + 2], 5);
    }
}

// A search on a part of a field, seeded with the part's origin, must draw and rate exactly what
// the search on the whole field does while its window stays inside the part; a search that
// would have to grow stops when asked to, instead of growing inside the part.
TEST(SearchPatch, PartOfAFieldSeededWithItsOriginSearchesAsTheWhole)
{
    const Field whole = randomField(120, 100, 9, 1, 1);
    const int ox = 17, oy = 11, pw = 90, ph = 80;
    Field part(pw, ph);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            const std::size_t s = std::size_t(y + oy) * whole.w + (x + ox), d = std::size_t(y) * pw + x;
            std::copy_n(&whole.image[s * 3], 3, &part.image[d * 3]);
            part.known[d] = whole.known[s];
            part.forbidden[d] = whole.forbidden[s];
            part.luminance[d] = whole.luminance[s];
        }
    const int a = 20, P = 3;
    for (const bool levelling : {false, true})
        for (int t = 0; t < 12; ++t) {
            // Targets whose window and squares lie inside the part.
            const int tx = 40 + (t * 7) % 30, ty = 35 + (t * 5) % 25;
            int wx = -1, wy = -1, px = -1, py = -1;
            float wr = 0.0f, pr = 0.0f;
            bool grew = true;
            const bool foundWhole = searchPatch(a, 60, P, tx, ty, whole.view(), levelling, wx, wy, wr);
            const bool foundPart = searchPatch(a, 60, P, tx - ox, ty - oy, part.view(), levelling, px, py, pr,
                                               std::uint32_t(ox + oy), &grew);
            ASSERT_TRUE(foundWhole);
            ASSERT_TRUE(foundPart) << "target " << tx << "," << ty;
            EXPECT_FALSE(grew);
            EXPECT_EQ(px + ox, wx) << "target " << tx << "," << ty;
            EXPECT_EQ(py + oy, wy) << "target " << tx << "," << ty;
            EXPECT_EQ(pr, wr);
        }

    // Nothing usable near the target: the whole field grows its window, the asked search stops.
    Field f(60, 60);
    for (auto& k : f.known)
        k = 0;
    for (int y = 50; y < 58; ++y)
        for (int x = 50; x < 58; ++x)
            f.known[std::size_t(y) * 60 + x] = 1;
    int sx = -7, sy = -7;
    float ratio = 0.0f;
    bool grew = false;
    EXPECT_FALSE(searchPatch(4, 5, 3, 10, 10, f.view(), false, sx, sy, ratio, 0, &grew));
    EXPECT_TRUE(grew);
    EXPECT_TRUE(searchPatch(4, 5, 3, 10, 10, f.view(), false, sx, sy, ratio));
    EXPECT_GE(sx, 53);
    EXPECT_GE(sy, 53);
}

// The draws' remainders without a division: the same as the % operator for divisors from 1 to
// the largest 32-bit one, at the edges of each divisor's range and at random.
TEST(FixedModulo, EqualsTheRemainderOperator)
{
    std::mt19937 rng(3);
    const std::uint32_t divisors[] = {1u, 2u, 3u, 7u, 64u, 641u, 1000u, 32767u, 32768u, 65537u, 1u << 20,
                                      (1u << 31) - 1, 1u << 31, 4294967295u};
    for (const std::uint32_t d : divisors) {
        const FixedModulo mod(d);
        std::vector<std::uint32_t> as = {0u, 1u, d - 1, d, d + 1, 2 * d - 1, 32767u, 4294967295u, 4294967294u};
        for (int i = 0; i < 2000; ++i)
            as.push_back(i % 2 ? std::uint32_t(rng()) : std::uint32_t(rng() % 32768u));
        for (const std::uint32_t a : as)
            ASSERT_EQ(mod.of(a), a % d) << a << " % " << d;
    }
    for (std::uint32_t d = 1; d <= 5000; ++d) {
        const FixedModulo mod(d);
        for (std::uint32_t a = 0; a < 32768u; a += 97)
            ASSERT_EQ(mod.of(a), a % d) << a << " % " << d;
    }
}

// The candidates of one search may be rated on the job pool: the choice must be the one the
// ratings in order make, whatever the number of parts, also where the window grows, the
// search stops before growing, or most squares meet unknown pixels.
TEST(SearchPatch, PoolPartsDoNotChangeTheChoice)
{
    struct Case
    {
        int unknownPercent, P, count, a;
        bool stopBeforeGrowing;
    };
    const Case cases[] = {{0, 3, 500, 100, false},  {20, 3, 500, 30, false}, {60, 3, 500, 10, false},
                          {60, 1, 300, 4, true},    {20, 8, 500, 40, false}, {85, 3, 500, 6, false},
                          {40, 2, 200, 3, true},    {5, 5, 1000, 60, false},
                          // Few valid squares in a small window: long runs without a valid
                          // rating grow the window in the middle of a pooled batch.
                          {3, 3, 1000, 10, false},  {3, 3, 1000, 10, true},  {2, 3, 600, 8, false},
                          {3, 3, 130, 10, false},   {2, 3, 150, 8, false},   {3, 3, 200, 12, false},
                          {4, 2, 140, 6, false},    {3, 1, 130, 5, false}};
    const int saved = Orvex::parallelChunkLimit;
    for (const Case& c : cases) {
        const Field f = randomField(160, 120, unsigned(c.unknownPercent * 31 + c.P), c.unknownPercent, 5);
        std::mt19937 rng(unsigned(c.count + c.a));
        for (int k = 0; k < 12; ++k) {
            const int tx = int(rng() % 160), ty = int(rng() % 120);
            struct Result
            {
                bool found, grow;
                int sx, sy;
                bool operator==(const Result& o) const
                {
                    return found == o.found && grow == o.grow && sx == o.sx && sy == o.sy;
                }
            };
            std::vector<Result> results;
            for (const int parts : {1, 3, 8}) {
                Orvex::parallelChunkLimit = parts;
                setPooledSearchMode(parts > 1 ? PooledPathChooser::Mode::Always : PooledPathChooser::Mode::Never);
                Result r{false, false, -1, -1};
                float ratio = 1.0f;
                r.found = searchPatch(c.a, c.count, c.P, tx, ty, f.view(), false, r.sx, r.sy, ratio, 7u,
                                      c.stopBeforeGrowing ? &r.grow : nullptr);
                Orvex::parallelChunkLimit = saved;
                setPooledSearchMode(PooledPathChooser::Mode::Auto);
                results.push_back(r);
            }
            EXPECT_TRUE(results[0] == results[1] && results[0] == results[2])
                << "unknown " << c.unknownPercent << "% P " << c.P << " target " << tx << "," << ty << ": "
                << results[0].sx << "," << results[0].sy << " vs " << results[1].sx << "," << results[1].sy
                << " vs " << results[2].sx << "," << results[2].sy;
        }
    }
}

// The search for (tx, ty) with its draws and ratings in parts on a fill's loops, at 2, 7 and 15
// threads: what the search in order finds.
void expectPartsOnTheLoopsFindWhatTheSearchInOrderFinds(const Field& f, int a, int count, int P, int tx, int ty,
                                                        std::uint32_t seed, const std::string& what)
{
    int sx0 = -1, sy0 = -1;
    float ratio = 1.0f;
    setPooledSearchMode(PooledPathChooser::Mode::Never);
    const bool found0 = searchPatch(a, count, P, tx, ty, f.view(), false, sx0, sy0, ratio, seed);
    const int saved = Orvex::parallelChunkLimit;
    for (const int threads : {2, 7, 15}) {
        AheadWorkers loops;
        ASSERT_TRUE(loops.start(threads - 1, [](AheadSearch& s) {
            s.state.store(AheadSearch::kFinished, std::memory_order_release);
        }));
        const PartRunner runner{&AheadWorkers::runPartsOn, &loops};
        Orvex::parallelChunkLimit = threads;
        setPooledSearchMode(PooledPathChooser::Mode::Always);
        int sx = -1, sy = -1;
        const bool found = searchPatch(a, count, P, tx, ty, f.view(), false, sx, sy, ratio, seed, nullptr,
                                       kWorstValidCost, nullptr, &runner);
        Orvex::parallelChunkLimit = saved;
        setPooledSearchMode(PooledPathChooser::Mode::Auto);
        loops.stop();
        EXPECT_EQ(found, found0) << threads << " threads, " << what << "target " << tx << "," << ty;
        EXPECT_EQ(sx, sx0) << threads << " threads, " << what << "target " << tx << "," << ty;
        EXPECT_EQ(sy, sy0) << threads << " threads, " << what << "target " << tx << "," << ty;
    }
}

// The search in turn of a fill whose own loops hold the pool's threads hands its ratings' parts
// to those loops: at every thread count the choice is the one the rating in order makes. Few
// valid squares and equal costs (a field of two tones) make the order of the ratings matter.
TEST(SearchPatch, PartsRunOnTheFillsLoopsChooseWhatTheRatingInOrderChooses)
{
    struct Case
    {
        int unknownPercent, P, count, a;
        bool twoTones;
    };
    // Deep in a hole (97 and 99 % unknown) most centres drawn miss: whole batches of misses,
    // picks from the list of usable centres and growing windows.
    const Case cases[] = {{0, 3, 500, 100, false}, {60, 3, 500, 10, false}, {3, 3, 1000, 10, false},
                          {20, 3, 500, 30, true},  {2, 3, 600, 8, true},    {40, 2, 300, 12, true},
                          {97, 3, 500, 10, false}, {99, 2, 300, 6, false},  {97, 2, 400, 20, true}};
    for (const Case& c : cases) {
        Field f = randomField(160, 120, unsigned(c.unknownPercent * 17 + c.P), c.unknownPercent, 5);
        if (c.twoTones)
            for (std::size_t i = 0; i < f.image.size(); ++i)
                f.image[i] = (i / 3 % 160 / 20 + i / 3 / 160 / 15) % 2 ? 200 : 40;
        std::mt19937 rng(unsigned(c.count + c.a));
        for (int k = 0; k < 8; ++k) {
            const int tx = int(rng() % 160), ty = int(rng() % 120);
            expectPartsOnTheLoopsFindWhatTheSearchInOrderFinds(f, c.a, c.count, c.P, tx, ty, 7u, "");
        }
    }
}

// A hole with a few small known blocks: a batch of draws often misses whole, the pick from the
// list of usable centres then moves the generator on by one draw, and where few of the usable
// centres are valid the window grows. Drawn in parts on the fill's loops, the centres, their
// order and the choice are those of the search in order.
TEST(SearchPatch, MissedBatchesDrawnOnTheFillsLoopsChooseWhatTheRatingInOrderChooses)
{
    struct Case
    {
        int w, h, blocks, side; // blocks of side x side known pixels
        int P, count, a;
    };
    // Single pixels with squares of one pixel: every usable centre is valid, and a pick from the
    // list keeps the window.
    const Case cases[] = {{40, 30, 12, 1, 0, 200, 6}, {60, 50, 40, 1, 0, 300, 8}, {40, 30, 6, 2, 0, 160, 6},
                          {40, 30, 3, 3, 1, 130, 6},  {60, 50, 2, 5, 2, 150, 8},  {60, 50, 30, 3, 1, 200, 6}};
    for (const Case& c : cases) {
        Field f(c.w, c.h);
        std::mt19937 rng(unsigned(c.w * 7 + c.blocks * 3 + c.side));
        f.randomImage(rng);
        std::fill(f.known.begin(), f.known.end(), std::uint8_t(0));
        std::vector<std::pair<int, int>> corners;
        for (int b = 0; b < c.blocks; ++b) {
            const int x0 = 1 + int(rng() % unsigned(c.w - c.side - 1)), y0 = 1 + int(rng() % unsigned(c.h - c.side - 1));
            corners.push_back({x0, y0});
            for (int y = y0; y < y0 + c.side; ++y)
                for (int x = x0; x < x0 + c.side; ++x)
                    f.known[std::size_t(y) * c.w + x] = 1;
        }
        for (int k = 0; k < 4; ++k) {
            // Beside a block, whose pixels it is matched on (with a square of one pixel, on one).
            const std::pair<int, int> at = corners[std::size_t(k) % corners.size()];
            const int tx = at.first - (c.P > 0 ? 1 : 0), ty = at.second - (c.P > 0 ? 1 : 0);
            expectPartsOnTheLoopsFindWhatTheSearchInOrderFinds(
                f, c.a, c.count, c.P, tx, ty, 3u, std::to_string(c.w) + " x " + std::to_string(c.h) + ", ");
        }
    }
}

// Runs a rating's parts last to first on the calling thread: the later parts publish their
// bounds before the earlier ones rate, as a slow first part makes them do on loops.
void runPartsBackwards(void*, unsigned parts, const std::function<void(unsigned)>& part)
{
    for (unsigned k = parts; k-- > 0;)
        part(k);
}

// The exhaustive search about a coarse result, rated in parts of rows on the fill's loops (or
// last part first): the square it ends on is the one the rating in order ends on, the first of
// equal costs in row order, and the bound is that square's cost. Flat and two-tone fields make
// every valid square, or many, tie across the parts; a bound given from before rules out what
// costs as much.
TEST(RefinePatch, PartsOfRowsChooseWhatTheRatingInOrderChooses)
{
    struct Case
    {
        int mask; // kept bits of every sample: 0 makes the field flat
        int unknownPercent, forbiddenPercent;
        int cx, cy, r;
        bool startAtFirst; // the bound given is the cost of the first valid centre
    };
    const Case cases[] = {{0, 0, 0, 60, 50, 40, false},   {0, 5, 2, 40, 30, 35, false},
                          {0x80, 3, 1, 70, 60, 30, false}, {0xC0, 10, 3, 50, 45, 45, false},
                          {0xFF, 0, 0, 60, 50, 40, false}, {0x80, 30, 5, 10, 100, 36, false},
                          {0, 0, 0, 60, 50, 40, true},     {0xC0, 2, 1, 60, 50, 40, true}};
    for (const Case& c : cases) {
        Field f = randomField(120, 110, unsigned(c.mask + 3 * c.r + c.unknownPercent), c.unknownPercent,
                              c.forbiddenPercent);
        for (auto& b : f.image)
            b = std::uint8_t(b & c.mask);
        const int tx = 61, ty = 52, P = 3;
        int startBound = kInvalidCost;
        if (c.startAtFirst) {
            int fx = -1, fy = -1;
            float fr = 1.0f;
            for (int y = c.cy - c.r; y <= c.cy + c.r && fx < 0; ++y)
                rateCentres(c.cx - c.r, c.cx + c.r, y, y, P, tx, ty, f.view(), false, startBound, fx, fy, fr);
            ASSERT_GE(fx, 0);
        }
        int bound0 = startBound, sx0 = -1, sy0 = -1;
        float ratio0 = 0.0f;
        const bool found0 = rateCentres(c.cx - c.r, c.cx + c.r, c.cy - c.r, c.cy + c.r, P, tx, ty, f.view(), false,
                                        bound0, sx0, sy0, ratio0);
        // The definition: the first of the lowest costs in row order, below the bound given.
        int bx = -1, by = -1;
        firstCheapest(f, P, tx, ty, c.cx, c.cy, c.r, c.startAtFirst ? startBound : LLONG_MAX, bx, by);
        ASSERT_EQ(sx0, bx);
        ASSERT_EQ(sy0, by);
        auto expectSame = [&](const PartRunner& runner, const char* how) {
            int bound = startBound, sx = -1, sy = -1;
            float ratio = 0.0f;
            const bool found = rateCentres(c.cx - c.r, c.cx + c.r, c.cy - c.r, c.cy + c.r, P, tx, ty, f.view(),
                                           false, bound, sx, sy, ratio, nullptr, nullptr, &runner);
            EXPECT_EQ(found, found0) << how << ", case r " << c.r;
            EXPECT_EQ(sx, sx0) << how << ", case r " << c.r;
            EXPECT_EQ(sy, sy0) << how << ", case r " << c.r;
            EXPECT_EQ(bound, bound0) << how << ", case r " << c.r;
            if (found0) {
                EXPECT_EQ(ratio, ratio0) << how;
            }
            int rx = -1, ry = -1;
            refinePatch(c.r, 1, c.cx, c.cy, P, tx, ty, f.view(), false, rx, ry, ratio, &runner);
            if (!c.startAtFirst) {
                EXPECT_EQ(rx, sx0) << how << ", refined";
                EXPECT_EQ(ry, sy0) << how << ", refined";
            }
        };
        expectSame(PartRunner{&runPartsBackwards, nullptr}, "backwards");
        for (const int threads : {1, 2, 7, 15}) {
            AheadWorkers loops;
            if (threads > 1) {
                ASSERT_TRUE(loops.start(threads - 1, [](AheadSearch& s) {
                    s.state.store(AheadSearch::kFinished, std::memory_order_release);
                }));
            }
            expectSame(PartRunner{&AheadWorkers::runPartsOn, &loops},
                       (std::to_string(threads) + " threads").c_str());
            loops.stop();
        }
    }
}

// ---- The search beside a target: the map of squares of the photo's own pixels and the nearby ratings.

namespace {

// Whether the whole square of radius R around (cx, cy) lies in the field and may serve: the
// definition, pixel by pixel.
bool wholeSquare(const Field& f, int R, int cx, int cy)
{
    for (int y = cy - R; y <= cy + R; ++y)
        for (int x = cx - R; x <= cx + R; ++x) {
            if (x < 0 || y < 0 || x >= f.w || y >= f.h)
                return false;
            if (!f.known[std::size_t(y) * f.w + x] || f.forbidden[std::size_t(y) * f.w + x] == 1)
                return false;
        }
    return true;
}

struct MapCase
{
    const char* name;
    int w, h, R;
    int unknownPercent, forbiddenPercent;
    int x0, x1, y0, y1; // the rectangle of centres asked for (may leave the field)
};

class SourceSquaresMap : public ::testing::TestWithParam<MapCase>
{
};

} // namespace

TEST_P(SourceSquaresMap, MatchesEverySquareLookedAt)
{
    const MapCase c = GetParam();
    Field f(c.w, c.h);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < f.known.size(); ++i) {
        f.known[i] = int(rng() % 1000) < c.unknownPercent ? 0 : std::uint8_t(1 + rng() % 2);
        // Only a forbidden byte of exactly 1 forbids.
        f.forbidden[i] = int(rng() % 1000) < c.forbiddenPercent ? 1 : std::uint8_t(rng() % 5 == 0 ? 2 : 0);
    }
    SourceSquares squares;
    squares.build(f.view(), c.R, c.x0, c.x1, c.y0, c.y1);
    int whole = 0;
    for (int y = -c.R - 2; y < c.h + c.R + 2; ++y)
        for (int x = -c.R - 2; x < c.w + c.R + 2; ++x) {
            const bool asked = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
            const bool expected = asked && wholeSquare(f, c.R, x, y);
            ASSERT_EQ(squares.whole(x, y), expected) << "centre (" << x << ", " << y << ")";
            whole += expected;
        }
    EXPECT_GT(whole, 0) << "the case tells nothing";
}

INSTANTIATE_TEST_SUITE_P(Fields, SourceSquaresMap,
                         ::testing::Values(MapCase{"radius1_whole_field", 23, 17, 1, 30, 10, 0, 22, 0, 16},
                                           MapCase{"radius3_rectangle_past_edges", 40, 31, 3, 4, 3, -9, 50, -5, 40},
                                           MapCase{"radius3_inner_rectangle", 40, 31, 3, 6, 2, 9, 27, 5, 19},
                                           MapCase{"radius6_sparse_holes", 64, 48, 6, 1, 1, -3, 70, 2, 44},
                                           MapCase{"radius0", 12, 9, 0, 200, 100, 0, 11, 0, 8}),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

TEST(SourceSquaresMap, SquaresChangedAfterTheBuildKeepWhatTheyHad)
{
    // The map tells the photo's own pixels: what a fill marks known later does not join it.
    Field f(30, 30);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            f.known[std::size_t(y) * f.w + x] = 0;
    SourceSquares squares;
    squares.build(f.view(), 2, 0, 29, 0, 29);
    std::fill(f.known.begin(), f.known.end(), 1);
    EXPECT_FALSE(squares.whole(15, 15));
    EXPECT_FALSE(squares.whole(8, 15));
    EXPECT_TRUE(squares.whole(7, 15));
}

TEST(NearbySearch, FindsTheCheapestOwnSquareFirstInRowOrder)
{
    // A random picture with a hole, and sources that repeat the target's neighbourhood exactly
    // at two places, one of them made of filled pixels.
    Field f(60, 50);
    std::mt19937 rng(11);
    for (auto& b : f.image)
        b = std::uint8_t(rng());
    const int P = 2, tx = 30, ty = 25;
    for (int y = ty - 1; y <= ty + 3; ++y)
        for (int x = tx - 3; x <= tx + 4; ++x)
            f.known[std::size_t(y) * f.w + x] = 0;
    auto copyTarget = [&](int sx, int sy) {
        for (int j = -P; j <= P; ++j)
            for (int i = -P; i <= P; ++i)
                for (int c = 0; c < 3; ++c)
                    f.image[(std::size_t(sy + j) * f.w + (sx + i)) * 3 + c] = f.image[(std::size_t(ty + j) * f.w + (tx + i)) * 3 + c];
    };
    copyTarget(tx + 9, ty - 8);
    copyTarget(tx - 7, ty + 9);
    // A later fill marks the first copy's neighbourhood as filled: it may not serve.
    SourceSquares squares;
    const PatchField before = f.view();
    std::vector<std::uint8_t> filled = f.known;
    filled[std::size_t(ty - 8) * f.w + (tx + 10)] = 0;
    PatchField own = before;
    own.known = filled.data();
    squares.build(own, P, tx - 12, tx + 12, ty - 12, ty + 12);

    // The oracle: the cheapest whole own square within the radius, first in row order.
    const int r = 10;
    long long best = -1;
    int bx = -1, by = -1;
    for (int y = ty - r; y <= ty + r; ++y)
        for (int x = tx - r; x <= tx + r; ++x) {
            bool ok = true;
            for (int j = -P; j <= P && ok; ++j)
                for (int i = -P; i <= P && ok; ++i)
                    ok = filled[std::size_t(y + j) * f.w + (x + i)] != 0;
            if (!ok)
                continue;
            const long long c = fullCost(f, P, tx, ty, x, y);
            if (best < 0 || c < best) {
                best = c;
                bx = x;
                by = y;
            }
        }
    ASSERT_EQ(bx, tx - 7);
    ASSERT_EQ(by, ty + 9);
    ASSERT_EQ(best, 0);

    int bound = 1 << 30, sx = -1, sy = -1;
    float ratio = 1.0f;
    EXPECT_TRUE(searchNearby(r, P, tx, ty, before, squares, false, bound, sx, sy, ratio));
    EXPECT_EQ(sx, bx);
    EXPECT_EQ(sy, by);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(ratio, 1.0f);

    // A result of the caller's that no nearby square beats stays.
    int keptX = 3, keptY = 4;
    bound = 0;
    EXPECT_FALSE(searchNearby(r, P, tx, ty, before, squares, false, bound, keptX, keptY, ratio));
    EXPECT_EQ(keptX, 3);
    EXPECT_EQ(keptY, 4);

    // Beyond the radius the copy is not looked at.
    bound = 1 << 30;
    sx = sy = -1;
    searchNearby(6, P, tx, ty, before, squares, false, bound, sx, sy, ratio);
    EXPECT_NE(std::make_pair(sx, sy), std::make_pair(tx - 7, ty + 9));
    EXPECT_GT(bound, 0);
}
