// The share of a core a thread got: CPU time over wall time from the spans added, against the
// sums worked out by hand, halved once the wall time reaches the window.

#include "restore/engines/core/detail/CoreShare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

using namespace Orvex::DataStorage;
using std::chrono::milliseconds;

TEST(CoreShare, ShareIsCpuOverWallOfTheSpansAdded)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> spans; // CPU ms, wall ms
        double share;
    };
    const Case cases[] = {
        {"nothing known", {}, 1.0},
        {"a whole core", {{10, 10}, {20, 20}}, 1.0},
        {"half a core", {{5, 10}, {10, 20}}, 0.5},
        {"spans of different shares", {{9, 10}, {1, 10}}, 0.5},
        // A span can show more CPU than wall time in the clocks' grains: it counts as a whole core.
        {"more CPU than wall", {{12, 10}, {0, 10}}, 0.5},
        // Spans without wall time or with negative CPU time say nothing.
        {"empty and negative spans", {{3, 0}, {-4, 10}, {2, 8}}, 0.25},
        // Past the window both sums halve: the share stays as the sums say.
        {"across the window", {{60, 60}, {0, 60}}, 0.5},
    };
    for (const Case& c : cases) {
        CoreShare s;
        for (const auto& span : c.spans)
            s.add(milliseconds(span.first), milliseconds(span.second));
        EXPECT_DOUBLE_EQ(s.share(), c.share) << c.name;
    }
}

// Each halving weighs what came before it less: after 120 ms idle and 90 ms busy the share is
// 60 / 90 (the idle time halved twice, the first 60 ms busy once), where the plain sums say 90 / 210.
TEST(CoreShare, OlderSpansWeighLess)
{
    CoreShare s;
    s.add(milliseconds(0), milliseconds(80));
    s.add(milliseconds(0), milliseconds(40)); // 120 ms: halved to 0 / 60
    s.add(milliseconds(60), milliseconds(60)); // 60 / 120: halved to 30 / 60
    EXPECT_DOUBLE_EQ(s.share(), 0.5);
    s.add(milliseconds(30), milliseconds(30)); // 60 / 90
    EXPECT_DOUBLE_EQ(s.share(), 60.0 / 90.0);
}

TEST(CoreShare, AnAssumedShareStandsUntilTakenBack)
{
    CoreShare s;
    s.add(milliseconds(1), milliseconds(4));
    CoreShare::assume(0.9);
    EXPECT_DOUBLE_EQ(s.share(), 0.9);
    CoreShare::assume(-1.0);
    EXPECT_DOUBLE_EQ(s.share(), 0.25);
}

// The scheduler's account of the calling thread (where the system keeps one): its time on a core
// only grows as the thread works, and a share sampled from it lies in (0, 1].
TEST(CoreShare, TheSchedulersAccountGrowsWithWork)
{
    std::chrono::nanoseconds run0{0}, wait0{0};
    if (!CoreShare::schedulerTimes(run0, wait0))
        GTEST_SKIP() << "no scheduler account for threads";
    EXPECT_GE(wait0.count(), 0);
    CoreShare s;
    s.start();
    // The account takes in the running slice at the scheduler's next tick: work until it has.
    volatile unsigned sink = 0;
    std::chrono::nanoseconds run1{0}, wait1{0};
    for (int chunk = 0; chunk < 1000 && run1 <= run0; ++chunk) {
        for (unsigned i = 0; i < 1000000; ++i)
            sink = sink + i;
        ASSERT_TRUE(CoreShare::schedulerTimes(run1, wait1));
    }
    EXPECT_GT(run1, run0);
    EXPECT_GE(wait1, wait0);
    s.sample();
    EXPECT_GT(s.share(), 0.0);
    EXPECT_LE(s.share(), 1.0);
}

// A thread's CPU clock never runs backwards, and start() leaves nothing known.
TEST(CoreShare, StartForgetsWhatWasAdded)
{
    const auto a = CoreShare::threadCpuTime();
    volatile unsigned sink = 0;
    for (unsigned i = 0; i < 100000; ++i)
        sink = sink + i;
    EXPECT_GE(CoreShare::threadCpuTime(), a);
    CoreShare s;
    s.add(milliseconds(1), milliseconds(4));
    s.start();
    EXPECT_DOUBLE_EQ(s.share(), 1.0);
}
