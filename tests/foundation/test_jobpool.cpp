#include "foundation/CrashReporter.h"
#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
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
