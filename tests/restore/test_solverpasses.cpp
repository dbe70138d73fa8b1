// The solver's tile passes against their formulas written out on plain arrays, over level sizes
// that cross tile borders, odd sizes and single rows, with masks that mix uniformly fixed,
// uniformly free and mixed tiles.

#include "restore/solver/detail/SolverLevelPasses.h"
#include "restore/solver/detail/SolverTransferPasses.h"
#include "test_poisson_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace PoissonTest;

namespace {

// Output channels start out filled with this value, and the references start from the same fill,
// so a pass that writes a pixel it should leave alone shows up as a mismatch there. 7.25 has an
// exact float form, so it can be compared with equality.
constexpr float kSentinel = 7.25f;

::testing::AssertionResult sameFloats(const Floats& got, const Floats& want, double tol)
{
    // Sizes are compared first because the loop below indexes both arrays with got's dimensions.
    if (got.w != want.w || got.h != want.h)
        return ::testing::AssertionFailure() << "size " << got.w << "x" << got.h << " vs " << want.w << "x" << want.h;
    for (int y = 0; y < got.h; ++y)
        for (int x = 0; x < got.w; ++x) {
            const double a = got(x, y), b = want(x, y);
            // The test is written as a negated "within tolerance" so that a NaN on either side
            // counts as a difference. A plain "greater than tol" would be false for NaN and let it
            // through. With tol 0.0 the values must be equal.
            if (!(std::fabs(a - b) <= tol))
                return ::testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): " << a << " vs expected " << b;
        }
    return ::testing::AssertionSuccess();
}

// ---- Reference formulas of the grid transfers, written from the block geometry.

// The fine pixels of coarse (X, Y)'s block with their binomial weights.
template <class F>
void forBlock(int X, int Y, int w, int h, F&& f)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // The block is 3 x 3 around fine pixel (2X + 1, 2Y + 1), so neighbouring blocks share
            // the even column or row between them: X = 0 covers columns 0 to 2 and X = 1 covers 2
            // to 4. The weights run 1 2 1, 2 4 2, 1 2 1 and add up to 16.
            const int x = 2 * X + 1 + dx, y = 2 * Y + 1 + dy;
            // No lower bound is needed, since the smallest coordinate is 2 * 0 + 1 - 1 = 0. At the
            // far side an even width cuts the block: with w = 4, X = 1 would cover 2 to 4 and
            // column 4 is dropped.
            if (x < w && y < h)
                f(x, y, (2 - std::abs(dx)) * (2 - std::abs(dy)));
        }
}

Bytes refReduceMask(const Bytes& m)
{
    // The division rounds down, so widths 4 and 5 both give 2 coarse columns. Each block's centre
    // 2X + 1 therefore lies inside the fine grid, whatever part of the block's rim is cut off.
    Bytes c(m.w / 2, m.h / 2);
    for (int Y = 0; Y < c.h; ++Y)
        for (int X = 0; X < c.w; ++X) {
            bool anyFixed = false;
            // One fixed pixel anywhere in the block is enough, even a corner of weight 1. The
            // weight is ignored on purpose: being fixed is a yes or no property.
            forBlock(X, Y, m.w, m.h, [&](int x, int y, int) { anyFixed |= m(x, y) != 0; });
            c(X, Y) = anyFixed;
        }
    return c;
}

Floats refReduceValues(const Floats& v, const Bytes& m)
{
    Floats c(v.w / 2, v.h / 2);
    for (int Y = 0; Y < c.h; ++Y)
        for (int X = 0; X < c.w; ++X) {
            // Fixed (sf, wf) and free (sa, wa) pixels are summed apart because the choice between
            // the two means can be made only after the whole block has been seen.
            double sf = 0, wf = 0, sa = 0, wa = 0;
            forBlock(X, Y, v.w, v.h, [&](int x, int y, int wt) {
                if (m(x, y)) {
                    sf += wt * double(v(x, y));
                    wf += wt;
                } else {
                    sa += wt * double(v(x, y));
                    wa += wt;
                }
            });
            // Any fixed pixel shuts the free ones out of the mean. If there is none, wa is at
            // least 4, because the block's centre is inside the grid, so the division cannot be by
            // zero.
            c(X, Y) = float(wf > 0 ? sf / wf : sa / wa);
        }
    return c;
}

Floats refRestrict(const Floats& r, const Bytes& coarseMask, const Floats& untouched)
{
    Floats c = untouched;
    for (int Y = 0; Y < c.h; ++Y)
        for (int X = 0; X < c.w; ++X) {
            // Fixed coarse pixels keep what was in the output before, here the value taken over
            // from untouched.
            if (coarseMask(X, Y))
                continue;
            double s = 0, ws = 0;
            forBlock(X, Y, r.w, r.h, [&](int x, int y, int wt) {
                s += wt * double(r(x, y));
                // Dividing by the weight that was actually collected, not by 16, keeps a block cut
                // by the grid's edge a true weighted mean.
                ws += wt;
            });
            // The coarse grid's spacing is twice the fine one's, so the unscaled Laplacian's
            // right-hand side grows by 4.
            c(X, Y) = float(4.0 * s / ws);
        }
    return c;
}

// Bilinear interpolation: fine x lies between the coarse centres 2X + 1 within distance 1.
Floats refProlong(const Floats& fine, const Bytes& m, const Floats& coarse)
{
    Floats out = fine;
    for (int y = 0; y < fine.h; ++y)
        for (int x = 0; x < fine.w; ++x) {
            if (m(x, y))
                continue;
            double s = 0;
            int n = 0;
            // Two candidates per axis are enough. For y = 2 they are Y = 0 and 1, with centres 1
            // and 3, both at distance 1; for y = 3 they are the same two, but centre 1 is at
            // distance 2 and is dropped below. So a pixel averages 1, 2 or 4 coarse values, and
            // the plain mean equals the bilinear weights.
            for (int Y = y / 2 - 1; Y <= y / 2; ++Y)
                for (int X = x / 2 - 1; X <= x / 2; ++X) {
                    if (X < 0 || Y < 0 || X >= coarse.w || Y >= coarse.h)
                        continue;
                    if (std::abs(x - (2 * X + 1)) > 1 || std::abs(y - (2 * Y + 1)) > 1)
                        continue;
                    s += coarse(X, Y);
                    ++n;
                }
            // The correction is added to the value already there, not put in its place. n stays 0
            // only when the coarse grid has no columns or no rows, and then the pixel is left as
            // it is.
            if (n)
                out(x, y) = float(out(x, y) + s / n);
        }
    return out;
}

// ---- Reference formulas of the level passes.

Floats refMixedRhs(const Floats& v, const Floats& g, const Bytes& m, const Floats& untouched)
{
    return atFreePixels(m, untouched, [&](int x, int y) {
        double s = 0;
        forNeighbours(x, y, v.w, v.h, [&](int nx, int ny) {
            // This leaves the lambda, so it skips one fixed neighbour and goes on with the rest.
            if (m(nx, ny))
                return;
            const double a = double(v(x, y)) - v(nx, ny), c = double(g(x, y)) - g(nx, ny);
            // The choice is made per neighbour by magnitude, and the sign is kept: with a = 0.1
            // and c = -0.3 the sum takes -0.3. On a tie the guide's difference is used.
            s += std::fabs(a) > std::fabs(c) ? a : c;
        });
        return s;
    });
}

Floats refResidual(const Floats& v, const Floats& rhs, const Bytes& m, const Floats& untouched)
{
    return atFreePixels(m, untouched, [&](int x, int y) { return residualAt(v, rhs, x, y); });
}

// One lexicographic Gauss-Seidel sweep in place.
Floats refRelax(Floats v, const Floats& rhs, const Bytes& m)
{
    // The sweep reads its own results: the left and upper neighbours are already new, the right
    // and lower ones still old. Going tile by tile, left to right and top down, keeps that same
    // relation for each pixel, also across tile borders, which is why a tiled pass can be held
    // against this plain loop.
    for (int y = 0; y < v.h; ++y)
        for (int x = 0; x < v.w; ++x) {
            if (m(x, y))
                continue;
            double s = rhs(x, y);
            int k = 0;
            forNeighbours(x, y, v.w, v.h, [&](int nx, int ny) {
                s += v(nx, ny);
                ++k;
            });
            // k counts the neighbours inside the grid, 2 at a corner and 4 in the interior. It is
            // 0 only on a 1 x 1 level, where the pixel keeps its value.
            if (k)
                v(x, y) = float(s / k);
        }
    return v;
}

// The sizes sit just below, on and just above multiples of the 64-pixel tile. The single rows and
// columns take away neighbours on two sides, and 1 x 1 takes away all of them.
const ISize kLevelSizes[] = {{1, 7}, {4, 1}, {5, 5}, {63, 65}, {64, 64}, {65, 129}, {130, 70}, {200, 131}, {1, 1}};
// Both sides are at least 2 here so that the halved grid is never empty; 2 x 9, for instance,
// gives 1 x 4.
const ISize kFineSizes[] = {{4, 4}, {5, 5}, {2, 9}, {64, 64}, {65, 63}, {129, 130}, {130, 129}, {131, 200}, {257, 66}};

class LevelPasses : public ::testing::TestWithParam<ISize>
{
};

TEST_P(LevelPasses, MatchFormulasAndWriteFreePixelsOnly)
{
    const ISize s = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " seed " << seed);
        std::mt19937 rng(seed);
        // All the inputs are drawn from one generator, so their order is part of the fixture:
        // adding or moving a draw changes the data of the ones after it.
        const Floats v = randomFloats(s.width, s.height, rng);
        const Floats g = randomFloats(s.width, s.height, rng);
        const Floats b = randomFloats(s.width, s.height, rng, -2.0f, 2.0f);
        const Bytes m = tiledMask(s.width, s.height, rng);
        const Floats sentinel(s.width, s.height, kSentinel);
        const DataChannel values = channelOf(v), guide = channelOf(g), mask = channelOf(m), rhs = channelOf(b);

        DataChannel out = channelOf(sentinel);
        EXPECT_EQ(RhsPass(values, mask, out, nullptr).run(values.rect()), 0);
        EXPECT_TRUE(sameFloats(floatsOf(out), referenceRhs(v, m, sentinel), 2e-6)) << "RhsPass";

        // The output is filled afresh before each pass; otherwise pixels written by the previous
        // pass would stand where the sentinel is expected.
        out = channelOf(sentinel);
        MixedRhsPass(values, guide, mask, out, nullptr).run(values.rect());
        EXPECT_TRUE(sameFloats(floatsOf(out), refMixedRhs(v, g, m, sentinel), 2e-6)) << "MixedRhsPass";

        out = channelOf(sentinel);
        ResidualPass(values, rhs, mask, out, nullptr).run(values.rect());
        EXPECT_TRUE(sameFloats(floatsOf(out), refResidual(v, b, m, sentinel), 4e-6)) << "ResidualPass";

        // Relaxation in place on a copy that shares its tiles with values: values must stay.
        DataChannel relaxed(values);
        EXPECT_EQ(RelaxPass(relaxed, rhs, mask, nullptr).run(relaxed.rect()), 0);
        EXPECT_TRUE(sameFloats(floatsOf(relaxed), refRelax(v, b, m), 2e-6)) << "RelaxPass";
        EXPECT_TRUE(sameFloats(floatsOf(values), v, 0.0)) << "the shared source was written";
    }
}

std::string sizeName(const ::testing::TestParamInfo<ISize>& info)
{
    // The string becomes part of the test's name, which GoogleTest limits to letters, digits and
    // underscores and requires to be unique, so a size must not appear twice in one list.
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

INSTANTIATE_TEST_SUITE_P(SolverLevels, LevelPasses, ::testing::ValuesIn(kLevelSizes), sizeName);

TEST(LevelPassCases, RelaxUsesValuesUpdatedEarlierInTheSweep)
{
    Floats v(4, 1);
    // Pixels 1 and 2 are free. Pixel 1 becomes (0 + 0) / 2 = 0, then pixel 2 becomes (0 + 1) / 2 =
    // 0.5. Had pixel 2 read the old value 1 of its left neighbour, it would come out as (1 + 1) /
    // 2 = 1.
    v.v = {0, 1, 0, 1};
    Bytes m(4, 1);
    m.v = {1, 0, 0, 1};
    DataChannel values = channelOf(v);
    // The right-hand side is left as constructed; the expected values count on a new DataChannel
    // reading as zero.
    const DataChannel rhs(ISize(4, 1), ChannelF32), mask = channelOf(m);
    RelaxPass(values, rhs, mask, nullptr).run(values.rect());
    const Floats got = floatsOf(values);
    EXPECT_EQ(got.v, (std::vector<float>{0.0f, 0.0f, 0.5f, 1.0f}));
}

TEST(LevelPassCases, GaussSeidelOrderCrossesTileBorders)
{
    // A free band across four tiles, fixed ones at its two ends: the sweep carries the left
    // boundary value to the right in one pass only if it reads its own new values across tiles.
    const int w = 130, h = 130;
    Floats v(w, h, 0.0f);
    Bytes m(w, h, 1);
    for (int x = 1; x < w - 1; ++x)
        m(x, 64) = 0;
    for (int y = 0; y < h; ++y)
        v(0, y) = 1.0f;
    DataChannel values = channelOf(v);
    const DataChannel rhs(ISize(w, h), ChannelF32), mask = channelOf(m);
    RelaxPass(values, rhs, mask, nullptr).run(values.rect());
    EXPECT_TRUE(sameFloats(floatsOf(values), refRelax(v, Floats(w, h), m), 1e-7));
}

TEST(LevelPassCases, NeighboursOutsideTheLevelAreLeftOut)
{
    // Corner pixel: k = 2. Isolated free pixel between fixed ones: rhs 0, relax = their mean.
    Floats v(3, 3);
    v.v = {0.5f, 0.2f, 0.9f, //
           0.4f, 0.3f, 0.8f, //
           0.1f, 0.6f, 0.7f};
    Bytes m(3, 3, 1);
    m(0, 0) = 0;
    m(1, 1) = 0;
    Floats b(3, 3, 0.0f);
    b(0, 0) = 0.25f;
    DataChannel values = channelOf(v), rhsOut = channelOf(Floats(3, 3, kSentinel));
    const DataChannel mask = channelOf(m), rhs = channelOf(b);

    RhsPass(values, mask, rhsOut, nullptr).run(values.rect());
    const Floats r = floatsOf(rhsOut);
    EXPECT_EQ(r(0, 0), 0.0f);  // both neighbours fixed
    EXPECT_EQ(r(1, 1), 0.0f);
    EXPECT_EQ(r(2, 2), kSentinel);

    RelaxPass(values, rhs, mask, nullptr).run(values.rect());
    const Floats got = floatsOf(values);
    // Fixed neighbours do enter the relaxation: (0.25 + 0.2 + 0.4) / 2 = 0.425. The pixel's own
    // old value 0.5 plays no part.
    EXPECT_FLOAT_EQ(got(0, 0), (0.25f + 0.2f + 0.4f) / 2);
    EXPECT_FLOAT_EQ(got(1, 1), (0.2f + 0.4f + 0.8f + 0.6f) / 4);
}

TEST(LevelPassCases, ConstantChannelIsAFixedPoint)
{
    const int w = 97, h = 70;
    std::mt19937 rng(5);
    const Bytes m = tiledMask(w, h, rng);
    // 0.375 is a binary fraction, so sums of its copies and their means are exact, such as 1.125 /
    // 3 = 0.375. That allows the checks below to ask for equality.
    DataChannel values = channelOf(Floats(w, h, 0.375f)), rhs = channelOf(Floats(w, h, kSentinel));
    DataChannel residual(ISize(w, h), ChannelF32);
    const DataChannel mask = channelOf(m);
    RhsPass(values, mask, rhs, nullptr).run(values.rect());
    ResidualPass(values, rhs, mask, residual, nullptr).run(values.rect());
    for (int i = 0; i < 3; ++i)
        RelaxPass(values, rhs, mask, nullptr).run(values.rect());
    const Floats r = floatsOf(rhs), res = floatsOf(residual), got = floatsOf(values);
    for (size_t i = 0; i < m.v.size(); ++i) {
        // Fixed pixels keep 7.25 in the right-hand side, and that same channel is then fed to the
        // residual and relaxation passes. Zero residuals and unchanged values below thus also show
        // that those entries are not used.
        ASSERT_EQ(r.v[i], m.v[i] ? kSentinel : 0.0f) << i;
        ASSERT_EQ(res.v[i], 0.0f) << i;
        ASSERT_EQ(got.v[i], 0.375f) << i;
    }
}

TEST(LevelPassCases, SingleColumnEndsHaveOneNeighbour)
{
    Floats v(1, 5);
    v.v = {0.0f, 0.5f, 0.5f, 0.5f, 1.0f};
    const Bytes m(1, 5, 0);
    DataChannel values = channelOf(v);
    const DataChannel rhs(ISize(1, 5), ChannelF32), mask = channelOf(m);
    // Nothing is fixed here. The sweep gives 0.5, 0.5, 0.5, then (0.5 + 1) / 2 = 0.75, and the
    // last pixel copies its one neighbour, 0.75.
    RelaxPass(values, rhs, mask, nullptr).run(values.rect());
    const Floats got = floatsOf(values);
    EXPECT_EQ(got.v[0], 0.5f);  // its one neighbour
    EXPECT_TRUE(sameFloats(got, refRelax(v, Floats(1, 5), m), 1e-7));
}

TEST(LevelPassCases, ProgressStepsPerTileAndCancelAfterATile)
{
    const int w = 150, h = 130;  // 3 x 3 tiles
    std::mt19937 rng(9);
    const Floats v = randomFloats(w, h, rng);
    Bytes m = tiledMask(w, h, rng);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            m(x, y) = 1;  // a fixed tile still costs one step
    const DataChannel rhs(ISize(w, h), ChannelF32), mask = channelOf(m);

    CountingProgress counting;
    DataChannel values = channelOf(v);
    EXPECT_EQ(RelaxPass(values, rhs, mask, &counting).run(values.rect()), 0);
    EXPECT_EQ(counting.steps, 9);

    CountingProgress cancelling;
    cancelling.cancelAfter = 2;
    // The first run relaxed values in place, so the cancelled run needs the original data again
    // for the comparison with v.
    values = channelOf(v);
    // A non-zero result means the run was cut short. The tile in hand is finished and counted
    // before the pass stops, hence exactly two steps.
    EXPECT_NE(RelaxPass(values, rhs, mask, &cancelling).run(values.rect()), 0);
    EXPECT_EQ(cancelling.steps, 2);
    // Tiles after the second are untouched.
    const Floats got = floatsOf(values);
    // The first two tiles cover x below 128 and y below 64; everything else must still equal the
    // input exactly.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (y >= 64 || x >= 128) {
                ASSERT_EQ(got(x, y), v(x, y)) << x << ", " << y;
            }
}

// ---- Grid transfers

class TransferPasses : public ::testing::TestWithParam<ISize>
{
};

TEST_P(TransferPasses, MatchFormulas)
{
    const ISize s = GetParam();
    const ISize cs(s.width / 2, s.height / 2);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " seed " << seed);
        std::mt19937 rng(seed * 31);
        const Floats v = randomFloats(s.width, s.height, rng);
        const Bytes m = tiledMask(s.width, s.height, rng);
        const Floats cv = randomFloats(cs.width, cs.height, rng, -1.0f, 1.0f);
        const DataChannel values = channelOf(v), mask = channelOf(m);

        // The fill 9 is neither 0 nor 1, so a coarse pixel that the pass fails to write cannot be
        // mistaken for a mask value.
        DataChannel coarseMask = channelOf(Bytes(cs.width, cs.height, 9));
        // The transfer passes that write a coarse channel are also run over the fine level's
        // rectangle, not the coarse one.
        ReduceMaskPass(mask, coarseMask, nullptr).run(mask.rect());
        const Bytes wantMask = refReduceMask(m);
        EXPECT_EQ(bytesOf(coarseMask).v, wantMask.v) << "ReduceMaskPass";

        DataChannel coarseValues(cs, ChannelF32);
        ReduceValuesPass(values, mask, coarseValues, nullptr).run(values.rect());
        EXPECT_TRUE(sameFloats(floatsOf(coarseValues), refReduceValues(v, m), 1e-6)) << "ReduceValuesPass";

        const Floats sentinel(cs.width, cs.height, kSentinel);
        DataChannel coarseRhs = channelOf(sentinel);
        // The coarse mask comes from the reference and not from the pass above, so an error in
        // ReduceMaskPass does not spread into the RestrictPass check.
        const DataChannel cmask = channelOf(wantMask);
        RestrictPass(values, cmask, coarseRhs, nullptr).run(values.rect());
        EXPECT_TRUE(sameFloats(floatsOf(coarseRhs), refRestrict(v, wantMask, sentinel), 1e-6)) << "RestrictPass";

        DataChannel zeroed(values);
        ZeroFreePass(mask, zeroed, nullptr).run(zeroed.rect());
        Floats wantZero = v;
        for (size_t i = 0; i < m.v.size(); ++i)
            if (!m.v[i])
                wantZero.v[i] = 0.0f;
        EXPECT_TRUE(sameFloats(floatsOf(zeroed), wantZero, 0.0)) << "ZeroFreePass";

        DataChannel prolonged(values);
        ProlongPass(mask, channelOf(cv), prolonged, nullptr).run(prolonged.rect());
        EXPECT_TRUE(sameFloats(floatsOf(prolonged), refProlong(v, m, cv), 1e-6)) << "ProlongPass";
        EXPECT_TRUE(sameFloats(floatsOf(values), v, 0.0)) << "the shared source was written";
    }
}

INSTANTIATE_TEST_SUITE_P(SolverLevels, TransferPasses, ::testing::ValuesIn(kFineSizes), sizeName);

TEST(TransferPassCases, FixedPixelsAloneMakeTheCoarseValue)
{
    // One fixed corner of value 1, eight free pixels of value 0.
    Floats v(3, 3, 0.0f);
    // The fixed corner has weight 1 against 15 for the free pixels. A mean over the whole block
    // would be 1 / 16; the fixed pixel alone gives 1.
    v(2, 2) = 1.0f;
    Bytes m(3, 3, 0);
    m(2, 2) = 1;
    const DataChannel values = channelOf(v), mask = channelOf(m);
    DataChannel cm(ISize(1, 1), ChannelU8), cv(ISize(1, 1), ChannelF32);
    ReduceMaskPass(mask, cm, nullptr).run(mask.rect());
    ReduceValuesPass(values, mask, cv, nullptr).run(values.rect());
    EXPECT_EQ(bytesOf(cm).v[0], 1);
    EXPECT_EQ(floatsOf(cv).v[0], 1.0f);

    // A wholly free block of one value v keeps v.
    const DataChannel free = channelOf(Bytes(3, 3, 0)), flat = channelOf(Floats(3, 3, 0.3f));
    // cm and cv still hold 1 from the first half, so the results below also prove that the passes
    // overwrite old contents, including with a mask value of 0.
    ReduceMaskPass(free, cm, nullptr).run(free.rect());
    ReduceValuesPass(flat, free, cv, nullptr).run(flat.rect());
    EXPECT_EQ(bytesOf(cm).v[0], 0);
    EXPECT_FLOAT_EQ(floatsOf(cv).v[0], 0.3f);
}

TEST(TransferPassCases, PartialBlocksAreRenormalised)
{
    // Width 4: coarse column 1 uses fine columns 2 and 3 only (weights 1 and 2 of the row).
    Floats r(4, 3, 0.0f);
    // The rows are equal, so the mean is (1 * 3 + 2 * 6) / 3 = 5 and the result 4 * 5 = 20.
    // Dividing by the full weight of 16 would give 15 instead.
    for (int y = 0; y < 3; ++y) {
        r(2, y) = 3.0f;
        r(3, y) = 6.0f;
    }
    const DataChannel residual = channelOf(r), cmask(ISize(2, 1), ChannelU8);
    DataChannel rhs(ISize(2, 1), ChannelF32);
    RestrictPass(residual, cmask, rhs, nullptr).run(residual.rect());
    EXPECT_FLOAT_EQ(floatsOf(rhs)(1, 0), 4 * (1 * 3.0f + 2 * 6.0f) / 3);

    // Height 130: coarse row 64 comes from fine rows 128 and 129 only.
    Floats tall(2, 130, 0.0f);
    // The mean is (1 * 1 + 2 * 4) / 3 = 3, times 4 is 12. Row 128 also opens a new row of tiles,
    // so the last coarse row is fed entirely from there.
    for (int x = 0; x < 2; ++x) {
        tall(x, 128) = 1.0f;
        tall(x, 129) = 4.0f;
    }
    const DataChannel tallResidual = channelOf(tall), tallMask(ISize(1, 65), ChannelU8);
    DataChannel tallRhs(ISize(1, 65), ChannelF32);
    RestrictPass(tallResidual, tallMask, tallRhs, nullptr).run(tallResidual.rect());
    EXPECT_FLOAT_EQ(floatsOf(tallRhs)(0, 64), 4 * (1 * 1.0f + 2 * 4.0f) / 3);
}

TEST(TransferPassCases, ProlongAtTheLevelEdges)
{
    // Fine width 5 (coarse width 2): column 0 with odd y takes coarse (0, Y) alone, the last
    // column (even, 4) with odd y takes coarse (1, Y) alone.
    Floats coarse(2, 2);
    coarse.v = {1.0f, 2.0f, 3.0f, 4.0f};
    const DataChannel cv = channelOf(coarse), mask(ISize(5, 5), ChannelU8);
    DataChannel fine(ISize(5, 5), ChannelF32);
    ProlongPass(mask, cv, fine, nullptr).run(fine.rect());
    const Floats f = floatsOf(fine);
    EXPECT_EQ(f(0, 1), 1.0f);
    EXPECT_EQ(f(4, 1), 2.0f);
    EXPECT_EQ(f(1, 1), 1.0f);
    // Column 2 lies midway between the centres 1 and 3, so it takes (1 + 2) / 2 = 1.5. Pixel (2,
    // 2) on the next line is midway in both directions and takes (1 + 2 + 3 + 4) / 4 = 2.5.
    EXPECT_EQ(f(2, 1), 1.5f);
    EXPECT_EQ(f(2, 2), 2.5f);
    EXPECT_EQ(f(0, 0), 1.0f);
}

TEST(TransferPassCases, TilesWithoutBlockCentresCostNoStep)
{
    // Fine width 129: the third tile column holds column 128 only (no odd column).
    const DataChannel fineMask(ISize(129, 64), ChannelU8);
    DataChannel coarseMask(ISize(64, 32), ChannelU8);
    CountingProgress p;
    ReduceMaskPass(fineMask, coarseMask, &p).run(fineMask.rect());
    // The tile columns start at 0, 64 and 128. Column 128 is no block centre, so the third tile
    // yields no coarse pixel and reports no step.
    EXPECT_EQ(p.steps, 2);

    // The level passes step on every tile.
    CountingProgress q;
    DataChannel values(ISize(129, 64), ChannelF32);
    ZeroFreePass(fineMask, values, &q).run(values.rect());
    EXPECT_EQ(q.steps, 3);
}

TEST(TransferPassCases, CancelStopsAfterTheTile)
{
    std::mt19937 rng(4);
    const Floats v = randomFloats(200, 200, rng);
    const DataChannel values = channelOf(v), mask(ISize(200, 200), ChannelU8);
    DataChannel coarse(ISize(100, 100), ChannelF32);
    CountingProgress p;
    p.cancelAfter = 1;
    EXPECT_NE(ReduceValuesPass(values, mask, coarse, &p).run(values.rect()), 0);
    EXPECT_EQ(p.steps, 1);
    // Only the first quarter of coarse tile 0 was written.
    const Floats got = floatsOf(coarse);
    // A 64 x 64 fine tile yields coarse pixels 0 to 31 in both directions. Coarse column 40 has
    // its centre at fine column 81, in the second tile, which the cancelled run does not reach.
    EXPECT_NE(got(0, 0), 0.0f);
    EXPECT_EQ(got(40, 0), 0.0f);
    EXPECT_EQ(got(0, 40), 0.0f);
}

} // namespace
