#include "restore/solver/MembraneFill.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

using namespace Orvex::DataStorage;

namespace {

using CellTest = std::function<bool(int x, int y)>;

MembraneMask maskOf(int w, int h, const CellTest& unknown)
{
    MembraneMask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m(y, x) = unknown(x, y) ? 1 : 0;
    return m;
}

// Gauss-Seidel on the same discrete equation, run until it no longer moves: the reference the
// multigrid result must reach (it shares only the equation, not the solver). Seven cycles leave
// thin strips along the border within a fraction of a level of it on random 0..255 data.
MembraneValues converged(MembraneValues v, const MembraneMask& m)
{
    const int w = v.width(), h = v.height();
    for (int sweep = 0; sweep < 200000; ++sweep) {
        double change = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!m(y, x))
                    continue;
                double s = 0;
                int n = 0;
                if (x > 0) { s += v(y, x - 1); ++n; }
                if (x + 1 < w) { s += v(y, x + 1); ++n; }
                if (y > 0) { s += v(y - 1, x); ++n; }
                if (y + 1 < h) { s += v(y + 1, x); ++n; }
                const float nv = float(s / n);
                change = std::max(change, double(std::fabs(nv - v(y, x))));
                v(y, x) = nv;
            }
        if (change < 1e-6)
            break;
    }
    return v;
}

struct HoleCase
{
    const char* name;
    int w, h;
    CellTest unknown;
    friend std::ostream& operator<<(std::ostream& os, const HoleCase& c) { return os << c.name; }
};

} // namespace

// A linear ramp is harmonic: a hole in it must come back as the ramp.
TEST(MembraneFill, ReproducesALinearRampInsideInteriorHoles)
{
    const HoleCase cases[] = {
        {"square", 64, 64, [](int x, int y) { return x >= 20 && x < 44 && y >= 16 && y < 50; }},
        {"odd", 101, 77, [](int x, int y) { return (x - 50) * (x - 50) + (y - 38) * (y - 38) < 30 * 30; }},
        {"thin", 200, 31, [](int x, int y) { return y >= 14 && y <= 16 && x > 3 && x < 196; }},
        {"small", 6, 6, [](int x, int y) { return x >= 2 && x <= 3 && y >= 2 && y <= 3; }},
        {"ring", 90, 90,
         [](int x, int y) {
             const int d = (x - 45) * (x - 45) + (y - 45) * (y - 45);
             return d < 40 * 40 && d > 10 * 10;
         }},
    };
    for (const HoleCase& c : cases) {
        auto ramp = [](int x, int y) { return 20.0f + 0.7f * x - 0.45f * y; };
        MembraneValues v(c.w, c.h);
        const MembraneMask m = maskOf(c.w, c.h, c.unknown);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                v(y, x) = m(y, x) ? 127.0f : ramp(x, y);
        membraneFill(v, m);
        double worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                worst = std::max(worst, double(std::fabs(v(y, x) - ramp(x, y))));
        EXPECT_LT(worst, 0.05) << c;
    }
}

TEST(MembraneFill, ReachesTheConvergedSolutionAndKeepsKnownCells)
{
    const HoleCase cases[] = {
        {"touches every border", 48, 40, [](int x, int y) { return x < 30 && (y < 5 || y > 30 || x < 3) ; }},
        {"scattered", 57, 33, [](int x, int y) { return (x * 7 + y * 13) % 5 == 0 || (x > 20 && x < 35); }},
        {"tiny", 5, 3, [](int x, int y) { return x == 2 || y == 1; }},
        {"one column", 2, 40, [](int x, int y) { return x == 1 && y > 2 && y < 37; }},
    };
    std::mt19937 rng(4);
    for (const HoleCase& c : cases) {
        MembraneValues v(c.w, c.h);
        const MembraneMask m = maskOf(c.w, c.h, c.unknown);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                v(y, x) = m(y, x) ? 127.0f : float(rng() % 256);
        const MembraneValues before = v;
        const MembraneValues want = converged(v, m);
        membraneFill(v, m);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                if (!m(y, x))
                    ASSERT_EQ(v(y, x), before(y, x)) << c << " known cell " << x << "," << y;
                else
                    ASSERT_NEAR(v(y, x), want(y, x), 1.0) << c << " cell " << x << "," << y;
            }
    }
}

TEST(MembraneFill, NothingUnknownLeavesTheValues)
{
    MembraneValues v(20, 20);
    for (int i = 0; i < 400; ++i)
        v.data()[i] = float(i % 17);
    const MembraneValues before = v;
    membraneFill(v, MembraneMask(20, 20));
    EXPECT_EQ(v.elements(), before.elements());
    // Mismatched sizes are refused rather than overrun.
    membraneFill(v, MembraneMask(10, 10));
    EXPECT_EQ(v.elements(), before.elements());
}

TEST(MembraneLevels, RestrictionAndStartingGuessWeights)
{
    // 7 x 7: one coarse level of 3 x 3.
    MembraneMask m(7, 7);
    for (int i = 0; i < 49; ++i)
        m.data()[i] = 1;
    m(4, 4) = 0; // one known cell at (4, 4) shared by four coarse blocks
    MembraneMask cm;
    membraneRestrictMask(cm, m);
    ASSERT_EQ(cm.width(), 3);
    ASSERT_EQ(cm.height(), 3);
    for (int cy = 0; cy < 3; ++cy)
        for (int cx = 0; cx < 3; ++cx)
            EXPECT_EQ(cm(cy, cx), (cx >= 1 && cx <= 2 && cy >= 1 && cy <= 2) ? 0 : 1) << cx << "," << cy;

    // Known coarse cells average only the known fine cells of their block.
    MembraneValues v(7, 7);
    for (int i = 0; i < 49; ++i)
        v.data()[i] = 1.0f;
    v(4, 4) = 9.0f;
    MembraneValues cv;
    membraneRestrictValues(cv, cm, v, m);
    EXPECT_FLOAT_EQ(cv(1, 1), 9.0f);
    EXPECT_FLOAT_EQ(cv(0, 0), 1.0f);

    // A constant coarse solution: inner fine cells get the full value, row 0 and column 0 part.
    MembraneValues coarse(3, 3);
    for (int i = 0; i < 9; ++i)
        coarse.data()[i] = 8.0f;
    MembraneMask all(7, 7);
    for (int i = 0; i < 49; ++i)
        all.data()[i] = 1;
    MembraneValues fine(7, 7);
    membraneProlongInit(fine, all, coarse);
    EXPECT_FLOAT_EQ(fine(3, 3), 8.0f);
    EXPECT_FLOAT_EQ(fine(2, 2), 8.0f);
    EXPECT_FLOAT_EQ(fine(0, 3), 4.0f);
    EXPECT_FLOAT_EQ(fine(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(fine(6, 6), 2.0f);
}

namespace {

// One Gauss-Seidel sweep in row order, written out plainly: each unknown cell takes (b + the sum
// of its neighbours) / (their count + screen), the neighbours before it already swept. The
// inner cells' 1 / (4 + screen) and the border's divisions are the ones the sweep is defined by.
void rowOrderSweep(MembraneValues& x, const MembraneValues& b, const MembraneMask& m, float screen)
{
    const int w = x.width(), h = x.height();
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w; ++i) {
            if (!m(y, i))
                continue;
            if (y > 0 && y + 1 < h && i > 0 && i + 1 < w) {
                x(y, i) = (b(y, i) + x(y, i - 1) + x(y, i + 1) + x(y - 1, i) + x(y + 1, i)) * (1.0f / (4.0f + screen));
                continue;
            }
            float sum = b(y, i);
            int nb = 0;
            if (i > 0) { sum += x(y, i - 1); ++nb; }
            if (i + 1 < w) { sum += x(y, i + 1); ++nb; }
            if (y > 0) { sum += x(y - 1, i); ++nb; }
            if (y + 1 < h) { sum += x(y + 1, i); ++nb; }
            if (screen > 0.0f)
                x(y, i) = sum / (float(nb) + screen);
            else
                x(y, i) = nb == 4 ? sum * 0.25f : nb == 3 ? sum / 3.0f : nb == 2 ? sum * 0.5f : sum;
        }
}

} // namespace

// The sweep is split over threads in bands of rows and blocks of columns, and sweeps rows some at a
// time, and sweeps run one after another follow each other through the rows; every cell must
// still read what a sweep in row order reads, bit for bit, on any number of threads. Sizes: bands whose rows do not fall into whole groups, a last block of 2 columns, and
// grids narrower or lower than a group of rows.
TEST(MembraneFill, RelaxIsTheRowOrderSweepOnAnyNumberOfThreads)
{
    struct Size
    {
        int w, h;
    };
    for (const Size size : {Size{333, 410}, Size{130, 197}, Size{3, 9}, Size{2, 7}, Size{1, 6}, Size{9, 3}}) {
        const int w = size.w, h = size.h;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(0.0f, 255.0f);
        const MembraneMask mask = maskOf(w, h, [&](int x, int y) {
            const double dx = (x - w * 0.48) / (w * 0.45 + 1), dy = (y - h * 0.49) / (h * 0.46 + 1);
            return dx * dx + dy * dy < 1.0 && (x * 7 + y * 3) % 23 != 0;
        });
        MembraneValues start(w, h), b(w, h);
        for (int i = 0; i < w * h; ++i) {
            start.data()[i] = value(rng);
            b.data()[i] = value(rng) - 128.0f;
        }
        const int saved = Orvex::parallelChunkLimit;
        for (const float screen : {0.0f, 1.0f / 4096.0f}) {
            MembraneValues expected = start;
            for (int sweep = 0; sweep < 3; ++sweep)
                rowOrderSweep(expected, b, mask, screen);
            for (const int threads : {1, 2, 7, 15}) {
                Orvex::parallelChunkLimit = threads;
                MembraneValues x = start, together = start;
                for (int sweep = 0; sweep < 3; ++sweep)
                    membraneRelax(x, b, mask, screen);
                // The three sweeps following each other through the rows.
                membraneRelaxTimes(together, b, mask, screen, 3);
                Orvex::parallelChunkLimit = saved;
                EXPECT_EQ(std::memcmp(x.data(), expected.data(), sizeof(float) * std::size_t(w) * h), 0)
                    << w << " x " << h << ", " << threads << " threads, screen " << screen;
                EXPECT_EQ(std::memcmp(together.data(), expected.data(), sizeof(float) * std::size_t(w) * h), 0)
                    << w << " x " << h << ", " << threads << " threads, screen " << screen << ", sweeps together";
            }
        }
    }
}

// A fill whose loops start on its own thread and go over to the pool partway (an InlineUntil
// released while it runs, or before it starts) gives the bits of the fill on one thread.
TEST(MembraneFill, FillGoingOverToThePoolPartwayIsTheOneThreadFill)
{
    const int w = 333, h = 410;
    const MembraneMask mask = maskOf(w, h, [&](int x, int y) {
        const double dx = (x - w * 0.5) / (w * 0.4), dy = (y - h * 0.5) / (h * 0.42);
        return dx * dx + dy * dy < 1.0 && (x * 5 + y * 11) % 29 != 0;
    });
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    MembraneValues start(w, h);
    for (int i = 0; i < w * h; ++i)
        start.data()[i] = value(rng);
    const int saved = Orvex::parallelChunkLimit;
    Orvex::parallelChunkLimit = 1;
    MembraneValues expected = start;
    membraneFill(expected, mask);
    Orvex::parallelChunkLimit = 15;
    enum class Release { Before, WhileRunning, Never };
    for (const Release release : {Release::Before, Release::WhileRunning, Release::Never}) {
        std::atomic<bool> released{release == Release::Before};
        MembraneValues x = start;
        std::thread fill([&] {
            Orvex::JobsPool::InlineUntil until(released);
            membraneFill(x, mask);
        });
        if (release == Release::WhileRunning)
            released = true;
        fill.join();
        EXPECT_EQ(std::memcmp(x.data(), expected.data(), sizeof(float) * std::size_t(w) * h), 0)
            << "release " << int(release);
    }
    Orvex::parallelChunkLimit = saved;
}
