#include "foundation/CrashReporter.h"
#include "foundation/JobsPool.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Orvex::ChunkPlan;
using Orvex::JobsPool;

namespace {

// Sets parallelChunkLimit (and optionally ORVEX_OVERRIDE_THREADS) for one test.
class LimitScope
{
public:
    explicit LimitScope(int limit, const char* overrideThreads = nullptr)
        : m_saved(Orvex::parallelChunkLimit)
    {
        Orvex::parallelChunkLimit = limit;
        if (overrideThreads)
            setenv("ORVEX_OVERRIDE_THREADS", overrideThreads, 1);
        else
            unsetenv("ORVEX_OVERRIDE_THREADS");
    }
    ~LimitScope()
    {
        Orvex::parallelChunkLimit = m_saved;
        unsetenv("ORVEX_OVERRIDE_THREADS");
    }

private:
    int m_saved;
};

struct TaskInfo
{
    std::string comm;
    int nice = 0;
};

std::vector<TaskInfo> threadsOfProcess()
{
    std::vector<TaskInfo> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        TaskInfo info;
        std::ifstream commFile(base + "/comm");
        std::getline(commFile, info.comm);
        std::ifstream statFile(base + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        // Fields after the parenthesised name: state is field 3, nice is field 19.
        const auto close = stat.rfind(')');
        if (close != std::string::npos) {
            std::istringstream rest(stat.substr(close + 2));
            std::string field;
            for (int i = 3; i <= 19 && rest >> field; ++i)
                if (i == 19)
                    info.nice = std::stoi(field);
        }
        out.push_back(info);
    }
    closedir(dir);
    return out;
}

// The state letter of one of this process's threads ('R' running, 'S' asleep, '?' unknown).
char threadState(pid_t tid)
{
    std::ifstream statFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// A chunk that waits (up to 20 s) for `parties` chunks to have arrived and counts in `met` when
// they all did: only chunks that run side by side all meet.
void meetOthers(std::atomic<int>& arrived, std::atomic<int>& met, int parties)
{
    arrived.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (arrived.load() < parties && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    if (arrived.load() == parties)
        met.fetch_add(1);
}

// Checks that the chunks seen tile [begin, end) exactly: sorted, they are disjoint, contiguous,
// non-empty (unless the range is) and cover the range.
void expectTiling(std::vector<std::pair<unsigned, unsigned>> chunks, unsigned begin, unsigned end)
{
    std::sort(chunks.begin(), chunks.end());
    ASSERT_FALSE(chunks.empty());
    if (end <= begin) {
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].first, chunks[0].second);
        return;
    }
    uint64_t at = begin;
    for (const auto& c : chunks) {
        ASSERT_EQ(c.first, at) << "gap or overlap";
        ASSERT_LT(c.first, c.second) << "empty chunk";
        at = c.second;
    }
    EXPECT_EQ(at, end);
}

} // namespace

TEST(JobsPool, PlanChunksTable)
{
    LimitScope limit(16);
    struct Case
    {
        unsigned begin, end, minSize, maxSize, maxCount;
        ChunkPlan plan;
    } cases[] = {
        {0, 1000, 1, 0, 16, {63, 1000, 16}},
        {0, 100, 10, 0, 0, {10, 10, 10}},
        {0, 5, 10, 0, 0, {5, 1, 1}},
        {0, 0, 1, 0, 0, {0, 1, 1}},
        {0, 1000, 0, 0, 3, {334, 1000, 3}},
        {0, 1000, 1, 0, 100, {63, 1000, 16}},  // capped at the limit
        {0, 1000, 1, 10, 16, {63, 100, 16}},   // the count cap wins over the maximum size
        {0, 100, 20, 10, 16, {10, 10, 10}},    // the maximum size wins over the minimum
        {50, 60, 1, 0, 0, {1, 10, 10}},
        {0, 4294967295u, 1, 0, 16, {268435456, 4294967295u, 16}},  // no wrap near 2^32
    };
    for (const Case& c : cases) {
        const ChunkPlan p = JobsPool::planChunks(c.begin, c.end, c.minSize, c.maxSize, c.maxCount);
        EXPECT_EQ(p.size, c.plan.size) << c.begin << ".." << c.end;
        EXPECT_EQ(p.bound, c.plan.bound) << c.begin << ".." << c.end;
        EXPECT_EQ(p.count, c.plan.count) << c.begin << ".." << c.end;
    }
}

TEST(JobsPool, SingleChunkRunsInlineWithoutPool)
{
    const bool existedBefore = JobsPool::exists();
    struct Case
    {
        unsigned begin, end, minSize;
    } cases[] = {{0, 0, 1}, {7, 7, 1}, {0, 1, 1}, {0, 10, 10}, {3, 12, 100}, {9, 4, 1}};
    for (const Case& c : cases) {
        int calls = 0;
        unsigned gotBegin = 1, gotEnd = 0;
        std::thread::id who;
        JobsPool::parallelFor(c.begin, c.end, [&](unsigned s, unsigned e) {
            ++calls;
            gotBegin = s;
            gotEnd = e;
            who = std::this_thread::get_id();
        }, c.minSize);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(gotBegin, c.begin);
        EXPECT_EQ(gotEnd, c.end < c.begin ? c.begin : c.end);
        EXPECT_EQ(who, std::this_thread::get_id());
    }
    EXPECT_EQ(JobsPool::exists(), existedBefore);
}

TEST(JobsPool, EveryIndexRunsExactlyOnceAndCallerRunsLastChunk)
{
    struct Case
    {
        unsigned begin, end, minSize, maxCount;
    } cases[] = {{0, 1000, 1, 16}, {0, 1000, 1, 3}, {5, 17, 1, 0}, {0, 100000, 7, 0}, {100, 101, 1, 0},
                 {0, 31, 2, 0}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> hits(c.end);
        std::mutex mutex;
        std::vector<std::pair<unsigned, unsigned>> chunks;
        unsigned callerStart = ~0u, callerStop = 0;
        const auto caller = std::this_thread::get_id();
        JobsPool::parallelFor(c.begin, c.end, [&](unsigned s, unsigned e) {
            for (unsigned i = s; i < e; ++i)
                hits[i].fetch_add(1);
            std::lock_guard<std::mutex> lock(mutex);
            chunks.push_back({s, e});
            if (std::this_thread::get_id() == caller && e == c.end) {
                callerStart = s;
                callerStop = e;
            }
        }, c.minSize, c.maxCount);
        for (unsigned i = 0; i < c.end; ++i)
            ASSERT_EQ(hits[i].load(), i >= c.begin ? 1 : 0) << "index " << i;
        const ChunkPlan plan = JobsPool::planChunks(c.begin, c.end, c.minSize, 0, c.maxCount);
        EXPECT_EQ(chunks.size(), plan.count);
        if (plan.count > 1) {
            EXPECT_EQ(callerStart, c.begin + (plan.count - 1) * plan.size);
            EXPECT_EQ(callerStop, c.end);
        }
    }
}

TEST(JobsPool, InlineScopeRunsTheSameChunksInOrderOnTheCaller)
{
    LimitScope limit(16);
    const auto caller = std::this_thread::get_id();
    struct Case
    {
        unsigned begin, end, minSize;
    } cases[] = {{0, 1000, 1}, {5, 17, 1}, {0, 100000, 7}, {4294967000u, 4294967295u, 1}};
    for (const Case& c : cases) {
        std::vector<std::pair<unsigned, unsigned>> chunks;
        bool elsewhere = false;
        {
            JobsPool::InlineScope outer;
            JobsPool::InlineScope nested;
            JobsPool::parallelFor(c.begin, c.end, [&](unsigned s, unsigned e) {
                elsewhere = elsewhere || std::this_thread::get_id() != caller;
                chunks.push_back({s, e});
            }, c.minSize);
        }
        EXPECT_FALSE(elsewhere);
        const ChunkPlan plan = JobsPool::planChunks(c.begin, c.end, c.minSize, 0, 0);
        ASSERT_EQ(chunks.size(), plan.count);
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            EXPECT_EQ(chunks[k].first, c.begin + unsigned(k) * plan.size);
            EXPECT_EQ(chunks[k].second, k + 1 == chunks.size() ? c.end : chunks[k].first + plan.size);
        }
    }
    // Out of the scope (and on other threads meanwhile) the loop goes to the pool again.
    std::atomic<int> others{0};
    std::atomic<bool> scoped{true};
    std::thread t([&] {
        JobsPool::InlineScope scope;
        while (scoped)
            std::this_thread::yield();
    });
    for (int attempt = 0; attempt < 50 && others == 0; ++attempt)
        JobsPool::parallelFor(0, 64, [&](unsigned, unsigned) {
            if (std::this_thread::get_id() != caller)
                ++others;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    scoped = false;
    t.join();
    EXPECT_GT(others.load(), 0);
}

// Loops under an InlineUntil run on the caller until it is released, then on the pool while it
// still lives; an InlineScope inside it keeps them on the caller all the same.
TEST(JobsPool, InlineUntilRunsOnTheCallerUntilReleased)
{
    LimitScope limit(16);
    const auto caller = std::this_thread::get_id();
    // Whether a loop of 64 chunks reaches another thread (each chunk gives the workers time).
    const auto reachesOthers = [&] {
        std::atomic<int> others{0};
        for (int attempt = 0; attempt < 50 && others == 0; ++attempt)
            JobsPool::parallelFor(0, 64, [&](unsigned, unsigned) {
                if (std::this_thread::get_id() != caller)
                    ++others;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        return others.load() > 0;
    };
    std::atomic<bool> released{false};
    {
        JobsPool::InlineUntil until(released);
        EXPECT_TRUE(JobsPool::runsInline());
        std::vector<unsigned> starts;
        JobsPool::parallelFor(0, 1000, [&](unsigned s, unsigned) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            starts.push_back(s);
        });
        EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
        EXPECT_EQ(starts.size(), JobsPool::planChunks(0, 1000, 1, 0, 0).count);
        released = true;
        EXPECT_FALSE(JobsPool::runsInline());
        {
            JobsPool::InlineScope scope;
            EXPECT_TRUE(JobsPool::runsInline());
            JobsPool::parallelFor(0, 64, [&](unsigned, unsigned) { EXPECT_EQ(std::this_thread::get_id(), caller); });
        }
        EXPECT_TRUE(reachesOthers());
    }
    // Another thread's InlineUntil leaves this one's loops alone, and an ended one is gone.
    std::atomic<bool> held{false}, otherDone{false};
    std::thread t([&] {
        JobsPool::InlineUntil until(held);
        EXPECT_TRUE(JobsPool::runsInline());
        while (!otherDone)
            std::this_thread::yield();
    });
    EXPECT_FALSE(JobsPool::runsInline());
    EXPECT_TRUE(reachesOthers());
    otherDone = true;
    t.join();
}

// Nested InlineUntils: loops stay on the caller while any of them is not yet released, and an
// inner one ending gives the outer one's state back.
TEST(JobsPool, InlineUntilNestsOutwards)
{
    struct Case {
        bool outer, inner;  // released
        bool inside;        // runsInline() under both
    };
    const Case cases[] = {
        {false, false, true},
        {false, true, true},
        {true, false, true},
        {true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "outer " << c.outer << " inner " << c.inner);
        std::atomic<bool> outer{c.outer}, inner{c.inner};
        JobsPool::InlineUntil o(outer);
        {
            JobsPool::InlineUntil i(inner);
            EXPECT_EQ(JobsPool::runsInline(), c.inside);
        }
        EXPECT_EQ(JobsPool::runsInline(), !c.outer);
    }
    EXPECT_FALSE(JobsPool::runsInline());
}

TEST(JobsPool, ThousandInSixteenChunks)
{
    LimitScope limit(16);
    std::mutex mutex;
    std::multiset<unsigned> sizes;
    unsigned callerSize = 0;
    const auto caller = std::this_thread::get_id();
    JobsPool::parallelFor(0, 1000, [&](unsigned s, unsigned e) {
        std::lock_guard<std::mutex> lock(mutex);
        sizes.insert(e - s);
        if (std::this_thread::get_id() == caller && e == 1000)
            callerSize = e - s;
    }, 1, 16);
    EXPECT_EQ(sizes.count(63), 15u);
    EXPECT_EQ(sizes.count(55), 1u);
    EXPECT_EQ(callerSize, 55u);
}

TEST(JobsPool, WorkerExceptionReachesCallerAfterAllChunks)
{
    std::atomic<int> finished{0};
    try {
        JobsPool::parallelFor(0, 8, [&](unsigned s, unsigned) {
            if (s == 0)
                throw std::runtime_error("chunk zero");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished.fetch_add(1);
        }, 1, 8);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "chunk zero");
        const unsigned chunks = JobsPool::planChunks(0, 8, 1, 0, 8).count;
        EXPECT_EQ(finished.load(), int(chunks) - 1);
    }
}

TEST(JobsPool, OnlyOneOfSeveralExceptionsArrives)
{
    for (int round = 0; round < 50; ++round) {
        try {
            JobsPool::parallelFor(0, 64, [&](unsigned s, unsigned) {
                if (s % 2 == 0)
                    throw std::runtime_error("even");
                throw 42;  // not a standard exception
            }, 1, 0);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "even");
        } catch (int v) {
            EXPECT_EQ(v, 42);
        }
    }
    // The pool is still healthy afterwards.
    std::atomic<unsigned> sum{0};
    JobsPool::parallelFor(0, 1000, [&](unsigned s, unsigned e) {
        for (unsigned i = s; i < e; ++i)
            sum.fetch_add(i);
    });
    EXPECT_EQ(sum.load(), 999u * 1000u / 2u);
}

TEST(JobsPool, CallerChunkExceptionIsRethrown)
{
    if (JobsPool::planChunks(0, 100, 1, 0, 0).count < 2)
        GTEST_SKIP() << "one processor: every loop runs inline";
    std::atomic<int> others{0};
    EXPECT_THROW(JobsPool::parallelFor(0, 100, [&](unsigned, unsigned e) {
        if (e == 100)
            throw std::logic_error("caller");
        others.fetch_add(1);
    }), std::logic_error);
    EXPECT_EQ(others.load(), int(JobsPool::planChunks(0, 100, 1, 0, 0).count) - 1);
}

TEST(JobsPool, NestedAndConcurrentLoopsComplete)
{
    constexpr int kCallers = 6;
    std::vector<std::thread> callers;
    std::atomic<uint64_t> total{0};
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 40; ++round)
                JobsPool::parallelFor(0, 64, [&](unsigned s, unsigned e) {
                    for (unsigned i = s; i < e; ++i)
                        JobsPool::parallelFor(0, 100, [&](unsigned a, unsigned b) { total.fetch_add(b - a); });
                });
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(total.load(), uint64_t(kCallers) * 40 * 64 * 100);
}

// Chunks that only finish once all of them run at the same time: the loop completes only if
// woken workers take part, not just the caller working through the chunks alone.
TEST(JobsPool, WorkersJoinChunksThatWaitForEachOther)
{
    if (JobsPool::planChunks(0, 4, 1, 0, 4).count < 4)
        GTEST_SKIP() << "fewer than four processors";
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> arrived{0};
        std::atomic<int> met{0};
        JobsPool::parallelFor(0, 4, [&](unsigned, unsigned) { meetOthers(arrived, met, 4); }, 1, 4);
        ASSERT_EQ(met.load(), 4) << "round " << round;
    }
}

// Helpers of loops that the caller finished before a worker got to them must not keep a later
// loop from the workers, even once they fill the whole task ring.
TEST(JobsPool, StaleHelpersFillingTheRingLeaveRoomForNewLoops)
{
    JobsPool pool(1);
    std::atomic<bool> started{false}, release{false};
    const int blocker = pool.submitBatch([&](uint64_t, uint64_t) {
        started = true;
        while (!release)
            std::this_thread::yield();
    }, 0, 1, 1);
    while (!started)
        std::this_thread::yield();
    // With the only worker busy, each of these loops runs on the caller and leaves its helper queued.
    for (int i = 0; i < JobsPool::kRingSize; ++i)
        pool.waitBatch(pool.submitBatch([](uint64_t, uint64_t) {}, 0, 1, 1));

    std::atomic<int> arrived{0};
    std::atomic<int> met{0};
    const int joint = pool.submitBatch([&](uint64_t, uint64_t) { meetOthers(arrived, met, 2); }, 0, 2, 1);
    release = true;
    pool.waitBatch(joint);  // the caller takes one chunk; the freed worker must take the other
    pool.waitBatch(blocker);
    EXPECT_EQ(met.load(), 2);
}

TEST(JobsPool, ThreadCountFromRequestAndEnvironment)
{
    struct Case
    {
        int limit;
        int requested;
        const char* env;
        int expected;
    } cases[] = {
        {8, 0, nullptr, 8}, {8, 3, nullptr, 3}, {8, 9, nullptr, 8}, {8, -2, nullptr, 8},
        {8, 0, "4", 4},     {8, 0, "64", 8},    {8, 0, "0", 8},     {8, 0, "-3", 8},
        {8, 0, "abc", 8},   {8, 0, "", 8},      {8, 0, "3x", 3},    {8, 0, "99999999999999", 8},
        {8, 2, "5", 5},     {2, 0, "1", 1},
    };
    for (const Case& c : cases) {
        LimitScope scope(c.limit, c.env);
        auto pool = std::make_unique<JobsPool>(c.requested);
        EXPECT_EQ(pool->threadCount(), c.expected)
            << "limit " << c.limit << " requested " << c.requested << " env " << (c.env ? c.env : "(unset)");
    }
}

TEST(JobsPool, WorkersAreNamedBelowNormalAndHoldCrashReporter)
{
    LimitScope scope(4);
    const int usersBefore = Orvex::CrashReporter::userCount();
    errno = 0;
    const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    {
        auto pool = std::make_unique<JobsPool>(0);
        ASSERT_EQ(pool->threadCount(), 4);
        EXPECT_EQ(Orvex::CrashReporter::userCount(), usersBefore + 4);

        std::set<std::string> names;
        for (const TaskInfo& t : threadsOfProcess()) {
            if (t.comm.rfind("JobsPool #", 0) != 0)
                continue;
            names.insert(t.comm);
            EXPECT_EQ(t.nice, std::min(processNice + 3, 19)) << t.comm;
        }
        for (const char* want : {"JobsPool #00", "JobsPool #01", "JobsPool #02", "JobsPool #03"})
            EXPECT_EQ(names.count(want), 1u) << want;

        // The workers of this pool do run tasks.
        std::atomic<int> ran{0};
        const int batch = pool->submitBatch([&](uint64_t s, uint64_t e) { ran.fetch_add(int(e - s)); }, 0, 40, 4);
        pool->waitBatch(batch);
        EXPECT_EQ(ran.load(), 40);
    }
    EXPECT_EQ(Orvex::CrashReporter::userCount(), usersBefore);
}

TEST(JobsPool, ShutdownDropsQueuedTasks)
{
    LimitScope scope(1);
    auto pool = std::make_unique<JobsPool>(1);
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    // The single worker blocks in the first task; the rest stay queued.
    pool->push([&] {
        while (!release.load())
            std::this_thread::yield();
        ran.fetch_add(1);
    }, 0);
    for (int i = 0; i < 10; ++i)
        pool->push([&] { ran.fetch_add(1); }, 0);
    std::atomic<pid_t> stopperTid{0};
    std::thread stopper([&] {
        stopperTid = pid_t(::syscall(SYS_gettid));
        pool->shutdown();
    });
    // The stopper stays asleep once the pool is marked stopped, joining the blocked worker, or it
    // has ended (the worker had not taken the first task yet): the worker is let go then. A
    // thread may also nap on its way there (a sanitizer's own locks at thread start), so it
    // must be seen asleep over 20 consecutive readings, 1 ms apart.
    const auto asleep = [&] {
        const char state = stopperTid ? threadState(stopperTid) : 'R';
        return state == 'S' || state == '?';
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int asleepReadings = 0;
    while (asleepReadings < 20 && std::chrono::steady_clock::now() < deadline) {
        asleepReadings = asleep() ? asleepReadings + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(asleepReadings, 20) << "the stopper neither waited for the worker nor ended";
    release.store(true);
    stopper.join();
    EXPECT_LE(ran.load(), 1);
    pool->push([&] { ran.fetch_add(100); }, 0);  // after stop: dropped
    pool->run_one_task(false);                   // returns at once after stop
    EXPECT_LE(ran.load(), 1);
}

TEST(CrashReporter, InstallsOnceThroughHook)
{
    if (Orvex::CrashReporter::isInstalled())
        GTEST_SKIP() << "installed by an earlier test of this process";
    int installs = 0;
    Orvex::CrashReporter::setInstallHook([&] { ++installs; });
    const int before = Orvex::CrashReporter::userCount();
    {
        Orvex::CrashReporter a;
        Orvex::CrashReporter b;
        EXPECT_EQ(Orvex::CrashReporter::userCount(), before + 2);
    }
    Orvex::CrashReporter c;
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(Orvex::CrashReporter::isInstalled());
    Orvex::CrashReporter::setInstallHook(nullptr);
}

// Every chunk of a loop, at the edges of the index range and of the chunk size, is handed out
// exactly once: the chunks tile the range.
TEST(JobsPool, EdgeRangesAreTiledExactlyOnce)
{
    struct Case
    {
        unsigned begin, end, minSize, maxCount;
    } cases[] = {
        {0, 0, 1, 0},           {0, 1, 1, 0},           {7, 3, 1, 0},          {0xFFFFFFFFu, 0, 1, 0},
        {0, 7, 8, 0},           {0, 8, 8, 0},           {0, 9, 8, 0},          {0, 15, 8, 0},
        {0, 16, 8, 0},          {0, 17, 8, 0},          {0, 100, 0, 0},        {0, 100, 1, 0},
        {0, 2, 1, 0},           {3, 20, 1, 17},         {0xFFFFFF00u, 0xFFFFFFFFu, 1, 0},
        {0xFFFFFFFEu, 0xFFFFFFFFu, 0, 0},               {0, 0xFFFFFFFFu, 1, 0},
        {1, 0xFFFFFFFFu, 0x10000000u, 0},               {0x80000000u, 0xFFFFFFFFu, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.begin << ", " << c.end << ") min " << c.minSize << " max "
                                        << c.maxCount);
        std::mutex mutex;
        std::vector<std::pair<unsigned, unsigned>> chunks;
        JobsPool::parallelFor(c.begin, c.end, [&](unsigned s, unsigned e) {
            std::lock_guard<std::mutex> lock(mutex);
            chunks.push_back({s, e});
        }, c.minSize, c.maxCount);
        expectTiling(chunks, c.begin, c.end);
        if (c.end > c.begin) {
            EXPECT_EQ(chunks.size(), JobsPool::planChunks(c.begin, c.end, c.minSize, 0, c.maxCount).count);
        }
    }
}

struct NotStandard
{
    unsigned start;
};

// Whatever a chunk throws, and whichever thread runs it, reaches the caller intact, and only
// once every other chunk has finished.
TEST(JobsPool, ExceptionsOfAnyTypeArriveAfterTheOtherChunks)
{
    enum class Thrower { CallerChunk, FirstChunk, EveryChunk };
    enum class Kind { Standard, Int, Struct, String };
    constexpr unsigned kEnd = 64;
    const unsigned count = JobsPool::planChunks(0, kEnd, 1, 0, 0).count;
    const unsigned size = JobsPool::planChunks(0, kEnd, 1, 0, 0).size;
    for (Thrower thrower : {Thrower::CallerChunk, Thrower::FirstChunk, Thrower::EveryChunk}) {
        for (Kind kind : {Kind::Standard, Kind::Int, Kind::Struct, Kind::String}) {
            SCOPED_TRACE(testing::Message() << "thrower " << int(thrower) << " kind " << int(kind));
            std::atomic<unsigned> finished{0};
            const auto throws = [&](unsigned s, unsigned e) {
                return thrower == Thrower::EveryChunk || (thrower == Thrower::CallerChunk ? e == kEnd : s == 0);
            };
            unsigned caught = ~0u;
            try {
                JobsPool::parallelFor(0, kEnd, [&](unsigned s, unsigned e) {
                    if (!throws(s, e)) {
                        std::this_thread::yield();
                        finished.fetch_add(1);
                        return;
                    }
                    switch (kind) {
                    case Kind::Standard: throw std::out_of_range(std::to_string(s));
                    case Kind::Int: throw int(s);
                    case Kind::Struct: throw NotStandard{s};
                    case Kind::String: throw std::to_string(s);
                    }
                });
                ADD_FAILURE() << "no exception";
            } catch (const std::out_of_range& e) {
                EXPECT_EQ(kind, Kind::Standard);
                caught = unsigned(std::stoul(e.what()));
            } catch (int v) {
                EXPECT_EQ(kind, Kind::Int);
                caught = unsigned(v);
            } catch (const NotStandard& v) {
                EXPECT_EQ(kind, Kind::Struct);
                caught = v.start;
            } catch (const std::string& v) {
                EXPECT_EQ(kind, Kind::String);
                caught = unsigned(std::stoul(v));
            }
            ASSERT_NE(caught, ~0u);
            EXPECT_EQ(caught % size, 0u) << "not the start of a chunk";
            if (thrower == Thrower::CallerChunk) {
                EXPECT_EQ(caught, (count - 1) * size);
            } else if (thrower == Thrower::FirstChunk) {
                EXPECT_EQ(caught, 0u);
            }
            const unsigned throwing = thrower == Thrower::EveryChunk ? count : 1;
            EXPECT_EQ(finished.load(), count - throwing);
        }
    }
}

// A loop run inline stands for a pool whose workers are busy: there too a throwing chunk does
// not keep the others from running.
TEST(JobsPool, InlineLoopRunsEveryChunkBeforeRethrowing)
{
    LimitScope limit(16);
    JobsPool::InlineScope inlineHere;
    std::vector<int> hits(100, 0);
    try {
        JobsPool::parallelFor(0, 100, [&](unsigned s, unsigned e) {
            for (unsigned i = s; i < e; ++i)
                ++hits[i];
            if (s == 0 || e == 100)
                throw std::runtime_error(std::to_string(s));
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "0");  // the first thrown
    }
    for (unsigned i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits[i], 1) << "index " << i;
}

// Loops nested four deep from inside chunks, while another thread keeps the task ring at its
// limit, all complete, each leaf once.
TEST(JobsPool, DeepNestingWithAFullRingCompletes)
{
    JobsPool& pool = JobsPool::instance();
    std::atomic<uint64_t> progress{0};
    Watchdog watchdog(progress);
    // Filler tasks belong to a batch of no chunks, so they count against no loop.
    const int fillerBatch = pool.submitBatch([](uint64_t, uint64_t) {}, 0, 0, 1);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> pushed{0}, ran{0};
    std::thread filler([&] {
        while (!done.load()) {
            pushed.fetch_add(1);
            pool.push([&] {
                ran.fetch_add(1);
                progress.fetch_add(1);
            }, fillerBatch);
        }
    });
    constexpr unsigned kFan = 8, kDepth = 4;
    std::vector<std::atomic<int>> leaves(kFan * kFan * kFan * kFan);
    std::function<void(unsigned, unsigned)> level = [&](unsigned depth, unsigned path) {
        JobsPool::parallelFor(0, kFan, [&, depth, path](unsigned s, unsigned e) {
            for (unsigned i = s; i < e; ++i) {
                if (depth + 1 == kDepth) {
                    leaves[path * kFan + i].fetch_add(1);
                    progress.fetch_add(1);
                } else {
                    level(depth + 1, path * kFan + i);
                }
            }
        });
    };
    for (int round = 0; round < 3; ++round)
        level(0, 0);
    done = true;
    filler.join();
    // The filler tasks refer to this frame. Their batch record is left claimed: the last of them
    // may still be on its way out, and must not count against a loop that reuses the record.
    while (ran.load() < pushed.load())
        pool.run_one_task(true);
    for (unsigned i = 0; i < leaves.size(); ++i)
        ASSERT_EQ(leaves[i].load(), 3) << "leaf " << i;
}

// Callers on many threads at once, more loops than there are batch records, each getting its
// own chunks and its own exception back.
TEST(JobsPool, ManyCallersReusingBatchRecordsKeepTheirResults)
{
    constexpr int kCallers = 8, kRounds = 2600, kEnd = 33;
    std::atomic<uint64_t> progress{0};
    Watchdog watchdog(progress);
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&, t] {
            std::vector<std::atomic<int>> hits(kEnd);
            for (int round = 0; round < kRounds; ++round) {
                const bool fails = round % 7 == 3;
                const int tag = t * kRounds + round;
                try {
                    JobsPool::parallelFor(0, kEnd, [&](unsigned s, unsigned e) {
                        for (unsigned i = s; i < e; ++i)
                            hits[i].fetch_add(1);
                        if (fails && s == 0)
                            throw tag;
                    });
                    if (fails)
                        wrong.fetch_add(1);
                } catch (int got) {
                    if (!fails || got != tag)
                        wrong.fetch_add(1);
                }
                for (auto& h : hits)
                    if (h.exchange(0) != 1)
                        wrong.fetch_add(1);
                progress.fetch_add(1);
            }
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A caller still waiting when the pool shuts down returns only once the chunk that a worker is
// running has ended: that chunk writes into the caller's data.
TEST(JobsPool, ShutdownLetsRunningChunksEndBeforeTheWaiterReturns)
{
    LimitScope scope(1);
    JobsPool pool(1);
    std::atomic<bool> workerIn{false}, release{false}, workerDone{false}, returned{false};
    std::atomic<pid_t> waiterTid{0}, stopperTid{0};
    bool doneAtReturn = false;
    std::thread waiter([&] {
        waiterTid = pid_t(::syscall(SYS_gettid));
        const auto self = std::this_thread::get_id();
        const int batch = pool.submitBatch([&](uint64_t, uint64_t) {
            if (std::this_thread::get_id() == self) {
                while (!workerIn.load())  // leaves the other chunk to the worker
                    std::this_thread::yield();
                return;
            }
            workerIn = true;
            while (!release.load())
                std::this_thread::yield();
            workerDone = true;
        }, 0, 2, 1);
        pool.waitBatch(batch);
        doneAtReturn = workerDone.load();
        returned = true;
    });
    while (!workerIn.load())
        std::this_thread::yield();
    std::thread stopper([&] {
        stopperTid = pid_t(::syscall(SYS_gettid));
        pool.shutdown();
    });
    // Until the waiter returns, or it and the stopper are both seen asleep over 20 readings.
    const auto asleep = [](const std::atomic<pid_t>& tid) { return tid && threadState(tid) == 'S'; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int asleepReadings = 0;
    while (!returned.load() && asleepReadings < 20 && std::chrono::steady_clock::now() < deadline) {
        asleepReadings = asleep(waiterTid) && asleep(stopperTid) ? asleepReadings + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release = true;
    stopper.join();
    waiter.join();
    EXPECT_TRUE(doneAtReturn) << "the waiter returned while a chunk still ran";
}

// Work queued when the pool shuts down is not lost to a caller waiting for it: a batch whose
// queued helpers were dropped is run on the waiting thread, each chunk once, and so is a batch
// submitted after the stop.
TEST(JobsPool, BatchesQueuedAtShutdownStillRunOnTheirWaiter)
{
    LimitScope scope(1);
    JobsPool pool(1);
    std::atomic<bool> started{false}, release{false};
    const int blocker = pool.submitBatch([&](uint64_t, uint64_t) {
        started = true;
        while (!release.load())
            std::this_thread::yield();
    }, 0, 1, 1);
    while (!started.load())
        std::this_thread::yield();
    std::vector<std::atomic<int>> queuedHits(40), lateHits(40);
    const int queued = pool.submitBatch([&](uint64_t s, uint64_t e) {
        for (uint64_t i = s; i < e; ++i)
            queuedHits[i].fetch_add(1);
    }, 0, 40, 3);
    std::atomic<pid_t> stopperTid{0};
    std::thread stopper([&] {
        stopperTid = pid_t(::syscall(SYS_gettid));
        pool.shutdown();
    });
    // The stopper asleep over 20 readings: the pool is stopped and it joins the blocked worker.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int asleepReadings = 0;
    while (asleepReadings < 20 && std::chrono::steady_clock::now() < deadline) {
        asleepReadings = stopperTid && threadState(stopperTid) == 'S' ? asleepReadings + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pool.waitBatch(queued);
    pool.waitBatch(pool.submitBatch([&](uint64_t s, uint64_t e) {
        for (uint64_t i = s; i < e; ++i)
            lateHits[i].fetch_add(1);
    }, 0, 40, 7));
    release = true;
    stopper.join();
    pool.waitBatch(blocker);
    for (unsigned i = 0; i < 40; ++i) {
        EXPECT_EQ(queuedHits[i].load(), 1) << "queued batch, index " << i;
        EXPECT_EQ(lateHits[i].load(), 1) << "late batch, index " << i;
    }
}
