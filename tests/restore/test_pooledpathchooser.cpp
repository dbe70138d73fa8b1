#include "restore/engines/core_v3/detail/SearchPoolMargin.h"
#include "restore/shared/PooledPathChooser.h"

#include <gtest/gtest.h>

#include <chrono>

using Orvex::Document::Filters::PooledPathChooser;
using Mode = PooledPathChooser::Mode;
using std::chrono::microseconds;

namespace {

// n choices in Auto, each recorded as taking inOrder or pooled microseconds for 100 items;
// returns how many went to the pool.
int poolShare(PooledPathChooser& c, int n, int inOrder, int pooled)
{
    int onPool = 0;
    for (int i = 0; i < n; ++i) {
        const bool p = c.pooledNext(Mode::Auto);
        onPool += p;
        c.record(p, microseconds(p ? pooled : inOrder), 100);
    }
    return onPool;
}

// A pool whose loops fall asleep while the loops run in order: the first pooled loop after at
// least `asleepAfter` in order costs `cold` microseconds, the following ones `warm`. A pool that
// wakes its loops one after another (`waking` > 1) reaches `warm` only by its waking-th loop,
// each loop before it a step nearer.
struct ColdStartingPool
{
    int inOrder, cold, warm;
    int asleepAfter = 8;
    int stallEvery = 0; // every so many pooled loops one is stopped by the scheduler (0: none)
    int waking = 1;

    int pooledCost(int sinceWake) const
    {
        return sinceWake >= waking ? warm : warm + (cold - warm) * (waking - sinceWake) / waking;
    }

    int poolShare(PooledPathChooser& c, int n)
    {
        int onPool = 0, inOrderRun = asleepAfter, pooledLoops = 0, sinceWake = waking;
        for (int i = 0; i < n; ++i) {
            const bool p = c.pooledNext(Mode::Auto);
            onPool += p;
            int us = inOrder;
            if (p) {
                sinceWake = inOrderRun >= asleepAfter ? 0 : sinceWake + 1;
                us = pooledCost(sinceWake);
                if (stallEvery > 0 && ++pooledLoops % stallEvery == 0)
                    us = 100000;
            }
            inOrderRun = p ? 0 : inOrderRun + 1;
            c.record(p, microseconds(us), 100);
        }
        return onPool;
    }
};

} // namespace

TEST(PooledPathChooser, ForcedModesAndFirstChoicesTryEachPathOnce)
{
    PooledPathChooser c;
    EXPECT_FALSE(c.pooledNext(Mode::Never));
    EXPECT_TRUE(c.pooledNext(Mode::Always));
    // Nothing measured: in order first, then the pool once.
    EXPECT_FALSE(c.pooledNext(Mode::Auto));
    c.record(false, microseconds(50), 100);
    EXPECT_TRUE(c.pooledNext(Mode::Auto));
}

TEST(PooledPathChooser, FollowsTheFasterPathAndStillTriesTheOther)
{
    struct Case
    {
        int inOrder, pooled;
        int minOnPool, maxOnPool; // of 320 choices
    };
    const Case cases[] = {
        {100, 30, 300, 320}, // the pool clearly faster: nearly always, every 32nd in order
        {100, 300, 1, 20},   // the pool slower (a loaded machine): only the probes
        {100, 95, 1, 20},    // the pool barely faster: not worth its CPU time
    };
    for (const Case& k : cases) {
        PooledPathChooser c;
        const int n = poolShare(c, 320, k.inOrder, k.pooled);
        EXPECT_GE(n, k.minOnPool) << k.inOrder << " vs " << k.pooled;
        EXPECT_LE(n, k.maxOnPool) << k.inOrder << " vs " << k.pooled;
    }
}

TEST(PooledPathChooser, ThePoolMustWinByTheOwnersMarginAlsoAfterAReset)
{
    struct Case
    {
        double margin; // 0: the default
        int inOrder, pooled;
        bool mostlyPooled; // else only the probes
    };
    const Case cases[] = {
        {0.0, 100, 80, false},  // a fifth faster: short of the default quarter
        {0.75, 100, 80, false},
        {0.75, 100, 70, true},
        {0.9, 100, 80, true},
        {0.9, 100, 93, false},  // within a tenth: not worth its CPU time
        {1.0, 100, 93, true},
    };
    for (const Case& k : cases) {
        PooledPathChooser c = k.margin > 0.0 ? PooledPathChooser(k.margin) : PooledPathChooser();
        for (int run = 0; run < 2; ++run) {
            const int n = poolShare(c, 320, k.inOrder, k.pooled);
            if (k.mostlyPooled)
                EXPECT_GE(n, 280) << k.margin << ": " << k.inOrder << " vs " << k.pooled << ", run " << run;
            else
                EXPECT_LE(n, 20) << k.margin << ": " << k.inOrder << " vs " << k.pooled << ", run " << run;
            c.reset();
        }
    }
}

TEST(PooledPathChooser, FullSearchesTakeTheCrewWheneverItIsFaster)
{
    // Times per candidate of the full searches as a busy machine gives them (in order 53-58,
    // on the crew 49-51): any lead of the crew takes it, a tie or a loss keeps them in order.
    struct Case
    {
        int inOrder, pooled;
        bool mostlyPooled; // else only the probes
    };
    const Case cases[] = {
        {53, 51, true}, {55, 50, true}, {58, 49, true}, {56, 51, true}, {100, 60, true},
        {50, 50, false}, {50, 52, false}, {50, 150, false},
    };
    for (const Case& k : cases) {
        PooledPathChooser c(Orvex::ns_Pentimore_v3::kSearchPoolMargin);
        const int n = poolShare(c, 320, k.inOrder, k.pooled);
        if (k.mostlyPooled)
            EXPECT_GE(n, 280) << k.inOrder << " vs " << k.pooled;
        else
            EXPECT_LE(n, 20) << k.inOrder << " vs " << k.pooled;
    }
}

TEST(PooledPathChooser, FollowsAChangeOfLoadButNotASingleStall)
{
    PooledPathChooser c;
    poolShare(c, 64, 100, 30);
    // One pooled loop stopped by the scheduler for a long time does not lose the pool its place.
    c.record(true, microseconds(100000), 100);
    EXPECT_GT(poolShare(c, 31, 100, 30), 25);
    // The pool becomes slow for good: the choices move to the loop in order.
    poolShare(c, 320, 100, 400);
    EXPECT_LT(poolShare(c, 64, 100, 400), 5);
    c.reset();
    EXPECT_FALSE(c.pooledNext(Mode::Auto));
}

TEST(PooledPathChooser, TriesOfALosingPoolBecomeRareButAWinningPoolIsFound)
{
    // Each try of the slower path costs a loop on it: while the pool keeps losing, the tries
    // thin out (the loop in order nearly always), and once the pool wins clearly the choices
    // still reach it within the longest wait between tries.
    // (A try is a burst of 4 loops: at most 25 tries here.)
    struct Case
    {
        int inOrder, pooled, n, maxOnPool;
    };
    const Case losing[] = {{50, 150, 20000, 100}, {50, 60, 20000, 100}, {50, 40, 20000, 100}};
    for (const Case& k : losing) {
        PooledPathChooser c;
        EXPECT_LE(poolShare(c, k.n, k.inOrder, k.pooled), k.maxOnPool) << k.inOrder << " vs " << k.pooled;
    }
    PooledPathChooser c;
    poolShare(c, 20000, 50, 150);
    poolShare(c, 4 * 1024 + 64, 50, 10);
    EXPECT_GE(poolShare(c, 320, 50, 10), 300);
}

TEST(PooledPathChooser, ATryMeasuresTheWarmPoolNotItsColdStart)
{
    // A lone pooled loop after a long run in order is slow for reasons that pass after it; the
    // choice follows the pool's speed once awake, and a loaded machine (the pool slow even when
    // awake) keeps the loop in order with rare tries.
    struct Case
    {
        ColdStartingPool pool;
        int minOnPool, maxOnPool; // of 4000 choices
    };
    const Case cases[] = {
        {{40, 120, 20}, 3800, 4000},             // cold start slower than in order, awake much faster
        {{40, 400, 20}, 3800, 4000},             // however slow the start
        {{40, 120, 20, 8, 7}, 3800, 4000},       // one stalled loop in a try does not hide the pool
        {{40, 120, 60}, 1, 120},                 // awake but still slower: tries thin out
        {{40, 120, 36}, 1, 120},                 // awake and barely faster: not worth its CPU time
        {{40, 120, 20, 8, 0, 3}, 3800, 4000},    // its loops wake one after another (120, 86, 53 us)
        {{40, 160, 20, 8, 7, 3}, 3800, 4000},    // and one of its loops stalls now and then
        {{40, 120, 60, 8, 0, 3}, 1, 120},        // awake but still slower: tries thin out
        {{40, 120, 28, 3, 0, 2}, 3800, 4000},    // asleep again after each try of the loop in order
    };
    for (const Case& k : cases) {
        PooledPathChooser c;
        ColdStartingPool pool = k.pool;
        const int n = pool.poolShare(c, 4000);
        EXPECT_GE(n, k.minOnPool) << k.pool.cold << "/" << k.pool.warm << " vs " << k.pool.inOrder;
        EXPECT_LE(n, k.maxOnPool) << k.pool.cold << "/" << k.pool.warm << " vs " << k.pool.inOrder;
    }
}
