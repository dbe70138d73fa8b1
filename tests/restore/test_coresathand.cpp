// Where the machine leaves the pool too few cores, both engines run in turn on the caller's
// thread: the pool's workers get no CPU time from the run, where with cores to spare they do.
// The measure's arithmetic and the full-machine test against sums worked out by hand.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/engines/core/detail/CoresAtHand.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"

#include "foundation/JobsPool.h"
#include "test_core_v3_support.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;
using std::chrono::milliseconds;

namespace {

constexpr std::uint8_t kHole = kStrokeLocalRun;

// Calls seen(folder) for the /proc folder of every thread of the pool.
void forPoolThreads(const std::function<void(const std::string&)>& seen)
{
    DIR* dir = opendir("/proc/self/task");
    ASSERT_NE(dir, nullptr);
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string at = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        std::getline(std::ifstream(at + "/comm"), name);
        if (name.rfind("JobsPool", 0) == 0)
            seen(at);
    }
    closedir(dir);
}

// Nanoseconds on a core of every thread of the pool, from the scheduler's account.
long long poolCpuTime()
{
    long long sum = 0;
    forPoolThreads([&sum](const std::string& at) {
        long long run = 0;
        std::ifstream(at + "/schedstat") >> run;
        sum += run;
    });
    return sum;
}

// Every worker asleep: a worker's spin after its last chunk adds nothing to the next count.
bool poolAsleep()
{
    bool asleep = true;
    forPoolThreads([&asleep](const std::string& at) {
        std::string stat;
        std::getline(std::ifstream(at + "/stat"), stat);
        const std::size_t paren = stat.rfind(')');
        asleep = asleep && paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
    });
    return asleep;
}

struct Scene
{
    Scene() : plane(0x1cu, ChannelU8, ISize(320, 256)), strokes(ISize(320, 256), ChannelU8)
    {
        for (ChannelId id : {ChannelId(2), ChannelId(3), ChannelId(4)})
            core_v3_test::fillChannel(plane, id, [id](int x, int y) {
                const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(id) * 83492791u;
                return (((x + 2 * y) / 4 % 2) * 120 + ((x / 9 + y / 7) % 2) * 60 + id * 17 + int(h % 23)) % 256;
            });
        const std::uint8_t value = kHole;
        strokes.fillRect(IRect(110, 80, 210, 170), &value);
        ctx.snapshot = &plane;
        ctx.strokeMap = &strokes;
    }
    PixelPlane plane;
    DataChannel strokes;
    RestoreContext ctx;
};

struct Engine
{
    const char* name;
    std::function<bool(Scene&)> run;
};

// The pool's CPU time while the engine runs on the scene with `cores` assumed at hand.
long long poolTimeOfRun(const Engine& engine, double cores)
{
    JobsPool::instance(); // started before the count
    CoresAtHand::assume(cores);
    Scene s;
    for (int wait = 0; wait < 10000 && !poolAsleep(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long long before = poolCpuTime();
    const bool ok = engine.run(s);
    const long long after = poolCpuTime();
    CoresAtHand::assume(-1.0);
    EXPECT_TRUE(ok) << engine.name;
    return after - before;
}

} // namespace

TEST(CoresAtHand, CoresAreCpuTimeOverWallTime)
{
    struct Case
    {
        int cpuMs, wallMs;
        double cores;
    };
    for (const Case& c : {Case{20, 20, 1.0}, Case{300, 20, 15.0}, Case{5, 20, 0.25}, Case{0, 20, 0.0},
                          Case{10, 0, 0.0}, Case{-1, 20, 0.0}})
        EXPECT_DOUBLE_EQ(CoresAtHand::cores(milliseconds(c.cpuMs), milliseconds(c.wallMs)), c.cores)
            << c.cpuMs << " ms over " << c.wallMs << " ms";
    EXPECT_FALSE(CoresAtHand::worthSpreading(1.0));
    EXPECT_TRUE(CoresAtHand::worthSpreading(CoresAtHand::kWorthSpreading));
}

TEST(CoresAtHand, OnlyAMachineWithoutAFreeCoreIsFull)
{
    struct Case
    {
        int runnable, processors;
        bool full;
    };
    for (const Case& c : {Case{1, 15, false}, Case{15, 15, false}, Case{16, 15, true}, Case{60, 15, true},
                          Case{-1, 15, true}})
        EXPECT_EQ(CoresAtHand::machineFull(c.runnable, c.processors), c.full) << c.runnable << " on " << c.processors;
    EXPECT_GE(CoresAtHand::runnableTasks(), 1); // this thread at least
}

TEST(CoresAtHand, TooFewCoresMakeACrowdOnlyWhereThePoolWouldBeUsed)
{
    const int saved = parallelChunkLimit;
    parallelChunkLimit = 15;
    CoresAtHand::assume(1.0);
    EXPECT_TRUE(CoresAtHand::crowded());
    {
        JobsPool::InlineScope inTurn;
        EXPECT_FALSE(CoresAtHand::crowded());
    }
    parallelChunkLimit = 1;
    EXPECT_FALSE(CoresAtHand::crowded());
    parallelChunkLimit = 15;
    CoresAtHand::assume(8.0);
    EXPECT_FALSE(CoresAtHand::crowded());
    CoresAtHand::assume(-1.0);
    parallelChunkLimit = saved;
}

TEST(CoresAtHand, BothEnginesLeaveThePoolIdleInACrowd)
{
    const int saved = parallelChunkLimit;
    parallelChunkLimit = 8;
    const Engine engines[] = {
        {"general", [](Scene& s) { return PentimoreCore(s.ctx, kHole, s.plane.rect(), nullptr); }},
        {"small details", [](Scene& s) { return PentimoreCore_v3(s.ctx, kHole, s.plane.rect(), nullptr); }},
    };
    for (const Engine& e : engines) {
        // With cores to spare the scene keeps the pool busy: otherwise the crowd's case says nothing.
        // On a loaded machine the caller may finish a run before a worker gets a core: run again.
        long long spread = 0;
        for (int run = 0; run < 20 && spread <= 1'000'000; ++run)
            spread = poolTimeOfRun(e, 8.0);
        EXPECT_GT(spread, 1'000'000) << e.name;
        EXPECT_LT(poolTimeOfRun(e, 1.0), 200'000) << e.name;
    }
    parallelChunkLimit = saved;
}
