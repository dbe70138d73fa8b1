// The multigrid Poisson solver against analytic solutions (harmonic boundary data, a quadratic of
// constant right-hand side) and against a conjugate-gradient solve of the same equations, inside
// random masks; its level pyramid, progress steps and cancellation.

#include "restore/solver/PoissonSolver.h"
#include "test_poisson_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace PoissonTest;

namespace {

// Loads values and mask into a new solver's level 0.
void load(PoissonSolver& solver, const Floats& v, const Bytes& m)
{
    DataChannel mask = channelOf(m);
    solver.level(0).mask.swap(mask);
    solver.level(0).values.copyRect(channelOf(v), IRect(0, 0, v.w, v.h), IPoint(0, 0));
}

Floats solved(const Floats& v, const Bytes& m, ProgressData* progress = nullptr)
{
    PoissonSolver solver(v.w, v.h, progress);
    load(solver, v, m);
    EXPECT_TRUE(solver.solve());
    return floatsOf(solver.level(0).values);
}

double maxFreeError(const Floats& got, const Floats& want, const Bytes& m)
{
    double e = 0;
    for (size_t i = 0; i < m.v.size(); ++i)
        if (!m.v[i])
            e = std::max(e, std::fabs(double(got.v[i]) - want.v[i]));
    return e;
}

::testing::AssertionResult fixedPixelsKept(const Floats& got, const Floats& before, const Bytes& m)
{
    for (size_t i = 0; i < m.v.size(); ++i)
        if (m.v[i] && std::memcmp(&got.v[i], &before.v[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "fixed pixel " << i % size_t(m.w) << ", " << i / size_t(m.w)
                                                 << " changed from " << before.v[i] << " to " << got.v[i];
    return ::testing::AssertionSuccess();
}

// The content's own right-hand side, the system's residual after the solve.
double maxResidual(const Floats& solution, const Floats& content, const Bytes& m)
{
    const Floats rhs = referenceRhs(content, m, Floats(m.w, m.h));
    double e = 0;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (!m(x, y))
                e = std::max(e, std::fabs(residualAt(solution, rhs, x, y)));
    return e;
}

TEST(PoissonSolverLevels, SizesAndStepCounts)
{
    struct Case
    {
        ISize size;
        std::vector<ISize> levels;
        int steps;
    };
    const Case cases[] = {
        {{4, 9}, {{4, 9}}, 29},
        {{5, 5}, {{5, 5}, {2, 2}}, 102},
        {{10, 7}, {{10, 7}, {5, 3}}, -1},
        {{64, 64}, {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}}, 561},
        {{300, 200}, {{300, 200}, {150, 100}, {75, 50}, {37, 25}, {18, 12}, {9, 6}, {4, 3}}, 2472},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height);
        PoissonSolver solver(c.size.width, c.size.height, nullptr);
        ASSERT_EQ(solver.levelCount(), int(c.levels.size()));
        EXPECT_EQ(PoissonSolver::levelCountFor(c.size.width, c.size.height), int(c.levels.size()));
        for (int i = 0; i < solver.levelCount(); ++i) {
            const PoissonSolver::Level& lv = solver.level(i);
            EXPECT_EQ(lv.values.size(), c.levels[size_t(i)]) << "level " << i;
            EXPECT_EQ(lv.mask.size(), c.levels[size_t(i)]);
            EXPECT_EQ(lv.rhs.size(), c.levels[size_t(i)]);
            EXPECT_EQ(lv.mask.type(), ChannelU8);
            EXPECT_EQ(lv.values.type(), ChannelF32);
            EXPECT_EQ(lv.rhs.type(), ChannelF32);
        }
        if (c.steps >= 0) {
            EXPECT_EQ(PoissonSolver::stepCount(c.size.width, c.size.height), c.steps);
        }
    }
}

TEST(PoissonSolverLevels, SolveMakesExactlyItsStepCount)
{
    for (ISize s : {ISize(4, 9), ISize(5, 5), ISize(64, 64), ISize(300, 200)}) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        std::mt19937 rng(3);
        const Bytes m = tiledMask(s.width, s.height, rng);
        CountingProgress p;
        solved(randomFloats(s.width, s.height, rng), m, &p);
        EXPECT_EQ(p.steps, PoissonSolver::stepCount(s.width, s.height));
        EXPECT_EQ(p.levelDepth(), 0);  // the sub-stage was closed
    }
}

// Fixed pixels hold harmonic data, free pixels start flat (so the content's right-hand side is
// zero): the solution is the harmonic function itself. Four V-cycles per level leave the full
// multigrid result within 0.01 of it (their coarse correction is a plain average, not scaled up
// for the coarser spacing, so the smoothest error is only partly removed).
TEST(PoissonSolverAccuracy, ReproducesHarmonicBoundaryData)
{
    const std::function<double(int, int)> harmonic[] = {
        [](int x, int y) { return 0.2 + 0.003 * x + 0.002 * y; },
        [](int x, int y) { return 0.5 + ((x - 90.0) * (x - 90.0) - (y - 60.0) * (y - 60.0)) / 40000.0; },
        [](int x, int y) { return 0.5 + (x - 80.0) * (y - 50.0) / 20000.0; },
    };
    const ISize sizes[] = {{37, 29}, {150, 100}, {203, 171}};
    int k = 0;
    for (const auto& f : harmonic) {
        for (ISize s : sizes) {
            for (unsigned seed = 1; seed <= 2; ++seed, ++k) {
                SCOPED_TRACE(::testing::Message() << "function " << k / 6 << ", " << s.width << "x" << s.height
                                                  << ", seed " << seed);
                std::mt19937 rng(seed + 100 * k);
                const Bytes m = blobMask(s.width, s.height, rng, 6, true);
                Floats v(s.width, s.height), exact(s.width, s.height);
                for (int y = 0; y < s.height; ++y)
                    for (int x = 0; x < s.width; ++x) {
                        exact(x, y) = float(f(x, y));
                        v(x, y) = m(x, y) ? exact(x, y) : 0.5f;
                    }
                const Floats got = solved(v, m);
                EXPECT_TRUE(fixedPixelsKept(got, v, m));
                EXPECT_LT(maxFreeError(got, exact, m), 2e-3);
            }
        }
    }
}

// The V-cycle on a given right-hand side: 4 u - sum of neighbours = -2 (s + t) for
// u = s x^2 + t y^2 (plus a linear part), fixed on a frame and in random islands.
TEST(PoissonSolverAccuracy, VCyclesReproduceAQuadraticOfConstantRhs)
{
    const int w = 133, h = 97;
    const double s = 1.0 / 30000, t = 2.0 / 30000;
    Floats exact(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            exact(x, y) = float(0.1 + s * x * x + t * y * y - 0.001 * x);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        // Free discs on fixed ground, with a fixed frame.
        const Bytes m = blobMask(w, h, rng, 8, true);
        Floats v = exact;
        for (size_t i = 0; i < m.v.size(); ++i)
            if (!m.v[i])
                v.v[i] = 0.0f;
        PoissonSolver solver(w, h, nullptr);
        load(solver, v, m);
        ASSERT_EQ(solver.buildLevels(nullptr), 0);
        const Floats rhs(w, h, float(-2 * (s + t)));
        DataChannel rhsChannel = channelOf(rhs);
        solver.level(0).rhs.swap(rhsChannel);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(solver.vCycle(0), 0);
        const Floats got = floatsOf(solver.level(0).values);
        EXPECT_TRUE(fixedPixelsKept(got, v, m));
        EXPECT_LT(maxFreeError(got, exact, m), 2e-5);
    }
}

// Random content inside random masks, against a conjugate-gradient solution of the same
// equations (free areas inside the level, and free areas that reach the level's border). The
// full-multigrid result itself is close and its residual small; further V-cycles converge to the
// discrete solution, which pins down the equations themselves.
TEST(PoissonSolverAccuracy, MatchesAReferenceSolveAndLeavesFixedPixels)
{
    struct Case
    {
        ISize size;
        bool frame;
        bool tiled;
        int extraCycles;  // 0: the full-multigrid result only
    };
    const Case cases[] = {{{61, 47}, true, false, 40},  {{128, 128}, true, false, 0}, {{190, 75}, false, false, 0},
                          {{130, 140}, false, true, 0},  {{100, 90}, false, true, 40}, {{3, 200}, false, false, 40},
                          {{4, 4}, false, true, 0}};
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << " seed " << seed);
            std::mt19937 rng(seed * 7 + c.size.width);
            Bytes m = c.tiled ? tiledMask(c.size.width, c.size.height, rng)
                              : blobMask(c.size.width, c.size.height, rng, 5, c.frame);
            m(0, 0) = 1;  // at least one fixed pixel: the system has one solution
            // Smooth content plus noise: differences of both kinds to keep.
            Floats v = randomFloats(c.size.width, c.size.height, rng, 0.0f, 0.1f);
            for (int y = 0; y < v.h; ++y)
                for (int x = 0; x < v.w; ++x)
                    v(x, y) += float(0.4 + 0.3 * std::sin(x * 0.05) * std::cos(y * 0.07));
            const Floats rhs = referenceRhs(v, m, Floats(v.w, v.h));
            const Floats want = referenceSolve(v, rhs, m);

            PoissonSolver solver(v.w, v.h, nullptr);
            load(solver, v, m);
            ASSERT_TRUE(solver.solve());
            const Floats got = floatsOf(solver.level(0).values);
            EXPECT_TRUE(fixedPixelsKept(got, v, m));
            EXPECT_LT(maxFreeError(got, want, m), 0.01);
            EXPECT_LT(maxResidual(got, v, m), 1e-3);
            if (c.extraCycles) {
                for (int i = 0; i < c.extraCycles; ++i)
                    solver.vCycle(0);
                const Floats more = floatsOf(solver.level(0).values);
                EXPECT_TRUE(fixedPixelsKept(more, v, m));
                EXPECT_LT(maxFreeError(more, want, m), 2e-5);
            }
        }
    }
}

TEST(PoissonSolverBehaviour, MaskWithoutFreePixelsChangesNothing)
{
    std::mt19937 rng(1);
    const Floats v = randomFloats(140, 90, rng);
    const Floats got = solved(v, Bytes(140, 90, 1));
    EXPECT_EQ(got.v, v.v);
}

TEST(PoissonSolverBehaviour, RepeatedSolvesDependOnlyOnTheirInput)
{
    std::mt19937 rng(8);
    const int w = 120, h = 77;
    const Bytes m = blobMask(w, h, rng, 5, false);
    const Floats a = randomFloats(w, h, rng), b = randomFloats(w, h, rng);
    PoissonSolver solver(w, h, nullptr);
    load(solver, a, m);
    ASSERT_TRUE(solver.solve());
    solver.level(0).values.copyRect(channelOf(b), IRect(0, 0, w, h), IPoint(0, 0));
    ASSERT_TRUE(solver.solve());
    EXPECT_EQ(floatsOf(solver.level(0).values).v, solved(b, m).v);
}

TEST(PoissonSolverBehaviour, CancelStopsTheSolve)
{
    std::mt19937 rng(2);
    const int w = 200, h = 150;
    const Bytes m = blobMask(w, h, rng, 6, false);
    const Floats v = randomFloats(w, h, rng);
    const int total = PoissonSolver::stepCount(w, h);
    for (int after : {1, total / 3, total - 1}) {
        SCOPED_TRACE(after);
        CountingProgress p;
        p.cancelAfter = after;
        PoissonSolver solver(w, h, &p);
        load(solver, v, m);
        EXPECT_FALSE(solver.solve());
        EXPECT_EQ(p.steps, after);  // no pass goes on after the tile that saw the cancel
        EXPECT_EQ(p.levelDepth(), 0);
        EXPECT_TRUE(fixedPixelsKept(floatsOf(solver.level(0).values), v, m));
    }
}

TEST(PoissonSolverBehaviour, GuideEqualToTheContentChangesNothing)
{
    std::mt19937 rng(6);
    const int w = 90, h = 70;
    const Bytes m = blobMask(w, h, rng, 4, false);
    const Floats v = randomFloats(w, h, rng);
    PoissonSolver solver(w, h, nullptr);
    load(solver, v, m);
    DataChannel guide = channelOf(v);
    ASSERT_TRUE(solver.solve(&guide));
    EXPECT_EQ(floatsOf(solver.level(0).values).v, solved(v, m).v);
    // The caller's guide now holds its coarsest reduction.
    EXPECT_EQ(guide.size(), solver.level(solver.levelCount() - 1).values.size());
}

TEST(PoissonSolverBehaviour, DegenerateSizes)
{
    for (ISize s : {ISize(0, 0), ISize(0, 5), ISize(1, 1), ISize(2, 1)}) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        Floats v(s.width, s.height, 0.25f);
        const Floats got = solved(v, Bytes(s.width, s.height, 0));
        EXPECT_EQ(got.v, v.v);
    }
}

} // namespace
