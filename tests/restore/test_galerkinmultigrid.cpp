#include "restore/solver/GalerkinMultigrid.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

using Shape = std::function<bool(int, int)>;
using Field = std::function<double(int, int)>;

struct ShapeCase
{
    const char* name;
    int w, h;
    Shape inside;
};

// Shapes whose rim falls between the coarse levels' cells at every level (even sides, a disc, a
// ring, a blob): where a rediscretised coarse level moves the rim inward, cycles slow to ~0.7.
const ShapeCase kShapes[] = {
    {"square_even", 256, 256, [](int x, int y) { return x > 0 && y > 0 && x < 255 && y < 255; }},
    {"disc", 255, 255, [](int x, int y) { return std::hypot(x - 127.5, y - 127.5) < 125; }},
    {"ring", 300, 300,
     [](int x, int y) {
         const double r = std::hypot(x - 150.0, y - 150.0);
         return r < 148 && r > 60;
     }},
    {"blob", 240, 180,
     [](int x, int y) {
         const double a = std::atan2(y - 90.0, x - 120.0), r = std::hypot(x - 120.0, (y - 90.0) * 1.3);
         return r < 80 + 25 * std::sin(3 * a) + 10 * std::cos(7 * a);
     }},
};

struct Problem
{
    MembraneValues x, b;
    MembraneMask mask;
};

// The fixed cells hold the field; the free ones start from noise. b is what the five-point
// operator (nb u - sum of neighbours) gives on the field, so the field is the exact solution.
Problem problem(const ShapeCase& c, const Field& u, double screen = 0.0)
{
    Problem p{MembraneValues(c.w, c.h), MembraneValues(c.w, c.h), MembraneMask(c.w, c.h)};
    std::mt19937 rng(7);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const std::size_t i = std::size_t(y) * c.w + x;
            const bool in = c.inside(x, y) && x > 0 && y > 0 && x + 1 < c.w && y + 1 < c.h;
            p.mask.data()[i] = in ? 1 : 0;
            p.x.data()[i] = float(in ? double(rng() % 200) : u(x, y));
            if (in)
                p.b.data()[i] =
                    float((4 + screen) * u(x, y) - u(x - 1, y) - u(x + 1, y) - u(x, y - 1) - u(x, y + 1));
        }
    return p;
}

double worstError(const Problem& p, const ShapeCase& c, const Field& u)
{
    double worst = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (p.mask.data()[std::size_t(y) * c.w + x])
                worst = std::max(worst, std::fabs(p.x.data()[std::size_t(y) * c.w + x] - u(x, y)));
    return worst;
}

} // namespace

TEST(GalerkinMultigrid, CyclesReachTheExactSolutionOnShapesWhoseRimFallsBetweenCoarseCells)
{
    // x^2 - y^2 is harmonic for the five-point operator (b = 0); x^2 + y^2 has b = -4 everywhere.
    const Field harmonic = [](int x, int y) { return 0.01 * (double(x) * x - double(y) * y) + 100; };
    const Field bowl = [](int x, int y) { return 0.004 * ((x - 100.0) * (x - 100.0) + (y - 90.0) * (y - 90.0)); };
    for (const ShapeCase& c : kShapes)
        for (const Field* u : {&harmonic, &bowl}) {
            Problem p = problem(c, *u);
            const GalerkinMultigrid grid(p.mask);
            EXPECT_GE(grid.levelCount(), 4) << c.name;
            double before = worstError(p, c, *u);
            // Each cycle leaves at most a fifth of the error (about a twentieth in practice) until
            // the error nears float's resolution of the values.
            for (int cycle = 0; cycle < 4; ++cycle) {
                grid.cycle(p.x, p.b);
                const double after = worstError(p, c, *u);
                if (before > 0.02) {
                    EXPECT_LT(after, 0.2 * before) << c.name << " cycle " << cycle;
                }
                before = after;
            }
            EXPECT_LT(before, 0.05) << c.name;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    if (!p.mask.data()[std::size_t(y) * c.w + x]) {
                        ASSERT_EQ(p.x.data()[std::size_t(y) * c.w + x], float((*u)(x, y))) << c.name;
                    }
        }
}

TEST(GalerkinMultigrid, SmallAndThinAreasAreSolvedToo)
{
    // Too small for a coarse level, a single free cell, and a one-pixel-wide diagonal.
    const Field u = [](int x, int y) { return 3.0 * x + 2.0 * y; };
    const ShapeCase cases[] = {
        {"tiny", 5, 5, [](int x, int y) { return x == 2 && y == 2; }},
        {"small", 9, 7, [](int, int) { return true; }},
        {"diagonal", 64, 64, [](int x, int y) { return x == y; }},
    };
    for (const ShapeCase& c : cases) {
        Problem p = problem(c, u);
        const GalerkinMultigrid grid(p.mask);
        for (int cycle = 0; cycle < 30; ++cycle)
            grid.cycle(p.x, p.b);
        EXPECT_LT(worstError(p, c, u), 0.01) << c.name;
    }
}

// Fixed cells strewn densely inside give a coarse row many stencils of its own besides the
// shared one, some of them again and again far apart: each cell must still be swept with its own.
TEST(GalerkinMultigrid, FixedCellsStrewnInsideAreSolvedToo)
{
    const Field ripple = [](int x, int y) { return 100 + 40 * std::sin(0.05 * x) * std::cos(0.03 * y) + 0.2 * x; };
    const ShapeCase cases[] = {
        {"speckled square", 400, 300, [](int x, int y) { return (x * 7 + y * 13) % 29 != 0; }},
        {"speckled disc", 255, 255,
         [](int x, int y) { return std::hypot(x - 127.5, y - 127.5) < 125 && (x * 3 + y * 11) % 17 != 0; }},
    };
    for (const ShapeCase& c : cases)
        for (const double screen : {0.0, 1.0 / 4096}) {
            Problem p = problem(c, ripple, screen);
            const GalerkinMultigrid grid(p.mask, float(screen));
            EXPECT_GE(grid.levelCount(), 3) << c.name;
            for (int cycle = 0; cycle < 8; ++cycle)
                grid.cycle(p.x, p.b);
            EXPECT_LT(worstError(p, c, ripple), 0.05) << c.name << " screen " << screen;
        }
}

// Screened, (nb + s) x - sum of neighbours = b: b made from a field, the field is the solution.
// A field that is no solution of the plain equation (a ripple) shows the screen is applied on
// every level, and a small and a large screen both settle.
TEST(GalerkinMultigrid, ScreenedCyclesReachTheExactSolution)
{
    const Field ripple = [](int x, int y) { return 100 + 40 * std::sin(0.05 * x) * std::cos(0.03 * y) + 0.2 * x; };
    for (const ShapeCase& c : kShapes)
        for (const double screen : {1.0 / 4096, 0.25}) {
            Problem p = problem(c, ripple, screen);
            const GalerkinMultigrid grid(p.mask, float(screen));
            for (int cycle = 0; cycle < 8; ++cycle)
                grid.cycle(p.x, p.b);
            EXPECT_LT(worstError(p, c, ripple), 0.05) << c.name << " screen " << screen;
        }
}

// The sweeps of the fine level are split over threads in bands of rows, the coarse levels' passes
// over rows; every cell must still be updated as in the sweep in cell order, so the cycles come
// out bit for bit the same on any number of threads.
TEST(GalerkinMultigrid, CyclesComeOutTheSameOnAnyNumberOfThreads)
{
    const ShapeCase wide{"wide blob", 530, 410, [](int x, int y) {
                             const double a = std::atan2(y - 205.0, x - 265.0);
                             return std::hypot(x - 265.0, (y - 205.0) * 1.25) < 240 + 20 * std::sin(5 * a);
                         }};
    // Fixed cells strewn inside: the coarse rows mix cells over one shared stencil with others.
    const ShapeCase speckled{"speckled blob", 530, 410, [&](int x, int y) {
                                 return wide.inside(x, y) && (x * 7 + y * 13) % 97 != 0;
                             }};
    const Field u = [](int x, int y) { return 100 + 40 * std::sin(x * 0.05) * std::cos(y * 0.04); };
    const int saved = Orvex::parallelChunkLimit;
    for (const ShapeCase* c : {&kShapes[2], &wide, &speckled})
        for (const double screen : {0.0, 1.0 / 4096}) {
            std::vector<float> first;
            for (const int threads : {1, 2, 7, 15}) {
                Problem p = problem(*c, u, screen);
                Orvex::parallelChunkLimit = threads;
                {
                    const GalerkinMultigrid grid(p.mask, float(screen));
                    for (int i = 0; i < 3; ++i)
                        grid.cycle(p.x, p.b);
                }
                Orvex::parallelChunkLimit = saved;
                const std::vector<float> x(p.x.data(), p.x.data() + std::size_t(c->w) * c->h);
                if (first.empty())
                    first = x;
                else
                    EXPECT_EQ(std::memcmp(x.data(), first.data(), sizeof(float) * x.size()), 0)
                        << c->name << ", screen " << screen << ", " << threads << " threads";
            }
        }
}

// A first coarse level of kBandedCells or more is swept in bands too (the levels of a hole of
// about 2 MP): the same bits on any number of threads as on one, where it is swept in cell order.
TEST(GalerkinMultigrid, LargeCoarseLevelsComeOutTheSameOnAnyNumberOfThreads)
{
    constexpr int kSide = 1450;
    static_assert(std::size_t(kSide / 2 + 1) * std::size_t(kSide / 2 + 1) >= GalerkinMultigrid::kBandedCells,
                  "the first coarse level is swept in bands");
    const ShapeCase disc{"speckled disc", kSide, kSide, [](int x, int y) {
                             return std::hypot(x - 724.5, y - 724.5) < 720 && (x * 7 + y * 13) % 97 != 0;
                         }};
    const Field u = [](int x, int y) { return 100 + 40 * std::sin(x * 0.01) * std::cos(y * 0.013); };
    const int saved = Orvex::parallelChunkLimit;
    for (const double screen : {0.0, 1.0 / 4096}) {
        const Problem start = problem(disc, u, screen);
        std::vector<float> first;
        for (const int threads : {1, 2, 7, 15}) {
            Problem p = start;
            Orvex::parallelChunkLimit = threads;
            {
                const GalerkinMultigrid grid(p.mask, float(screen));
                GalerkinMultigrid::Workspace work;
                for (int i = 0; i < 2; ++i)
                    grid.cycle(p.x, p.b, work);
            }
            Orvex::parallelChunkLimit = saved;
            const std::vector<float> x(p.x.data(), p.x.data() + std::size_t(kSide) * kSide);
            if (first.empty())
                first = x;
            else
                EXPECT_EQ(std::memcmp(x.data(), first.data(), sizeof(float) * x.size()), 0)
                    << "screen " << screen << ", " << threads << " threads";
        }
    }
}

// The workspace a caller keeps from cycle to cycle holds the last cycle's residuals and
// corrections; cycles on it, even after it served another area's levels of the same size, give
// the bits of cycles that each start afresh.
TEST(GalerkinMultigrid, AKeptWorkspaceChangesNoBit)
{
    const ShapeCase& ring = kShapes[2];
    const ShapeCase speckled{"speckled ring", ring.w, ring.h,
                             [&](int x, int y) { return ring.inside(x, y) && (x * 5 + y * 11) % 61 != 0; }};
    const Field u = [](int x, int y) { return 80 + 30 * std::sin(x * 0.07) + 0.2 * y; };
    GalerkinMultigrid::Workspace work;
    for (const ShapeCase* c : {&ring, &speckled, &ring})
        for (const double screen : {0.0, 1.0 / 4096}) {
            Problem fresh = problem(*c, u, screen), kept = fresh;
            const GalerkinMultigrid grid(fresh.mask, float(screen));
            for (int i = 0; i < 3; ++i) {
                grid.cycle(fresh.x, fresh.b);
                grid.cycle(kept.x, kept.b, work);
            }
            EXPECT_EQ(std::memcmp(fresh.x.data(), kept.x.data(), sizeof(float) * std::size_t(c->w) * c->h), 0)
                << c->name << ", screen " << screen;
            EXPECT_LT(worstError(kept, *c, u), 0.5) << c->name;
        }
}
