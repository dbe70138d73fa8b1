// The candidate lists built ahead on a crew: a list taken is exactly what the build gives for
// its node (asked in batches through a ring smaller than the nodes asked, so slots are taken
// over), a node without a second list or never asked gets none, nothing is built without a
// crew, finish() returns only once no build is under way, and a build that throws leaves its
// node to the search without holding up the rest of its batch, a room too large for every
// slot shortens the ring, and a take() or finish() held up by a build under way stops spinning
// after its bound and sleeps until the build is over.

#include "restore/engines/core/detail/AheadWorkers.h"
#include "restore/engines/core_v3/detail/StagesAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

using namespace Orvex::ns_Pentimore_v3;
using Orvex::DataStorage::AheadSearch;
using Orvex::DataStorage::AheadWorkers;
using Point = StagesAhead::Point;

namespace {

constexpr std::size_t kRoom = 64;

// A list of its own for every node and list: list 0 holds node % 50 + 1 points, list 1 only
// even nodes have; the flag is whether the node is odd.
std::size_t makeList(int node, int list, Point* out, bool& flag)
{
    if (list == 0)
        flag = node % 2 != 0;
    if (list == 1 && node % 2 != 0)
        return StagesAhead::kNone;
    const std::size_t n = std::size_t(node % 50 + 1 + list);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = Point{node * 7 + int(i), list * 1000 + int(i) * 3};
    return n;
}

bool startCrew(AheadWorkers& crew, int loops)
{
    return crew.start(loops, [](AheadSearch& s) { s.state.store(AheadSearch::kFinished, std::memory_order_release); });
}

// Waits, without a fixed sleep, until node's lists are built; false if that never comes.
bool awaitBuilt(const StagesAhead& ahead, int node)
{
    for (long i = 0; i < 20000000L; ++i) {
        if (ahead.built(node))
            return true;
        std::this_thread::yield();
    }
    return false;
}

// A build held until released (as a loop that lost its core), counting the builds begun and
// those under way.
struct HeldBuild
{
    std::atomic<int> begun{0}, running{0};
    std::atomic<bool> release{false};
    StagesAhead::Build build()
    {
        return [this](int node, int list, Point* out, bool& flag) {
            running.fetch_add(1);
            begun.fetch_add(1);
            while (!release.load())
                std::this_thread::yield();
            const std::size_t n = makeList(node, list, out, flag);
            running.fetch_sub(1);
            return n;
        };
    }
    // Waits, without a fixed sleep, until a build has begun; false if none ever does.
    bool awaitBegun() const
    {
        for (long i = 0; i < 20000000L && begun.load() == 0; ++i)
            std::this_thread::yield();
        return begun.load() > 0;
    }
    // A thread that lets the builds go on once the owner sleeps (or after a bounded look when it
    // never does), or at once when not held; sawSleep tells whether the owner slept by then.
    std::thread releaseOnceAsleep(const StagesAhead& ahead, bool hold, std::atomic<bool>& sawSleep)
    {
        return std::thread([this, &ahead, hold, &sawSleep] {
            for (long i = 0; hold && i < 20000000L && !ahead.sleeping(); ++i)
                std::this_thread::yield();
            sawSleep.store(ahead.sleeping());
            release.store(true);
        });
    }
};

} // namespace

TEST(StagesAhead, ListsTakenAreTheBuildsOwnThroughARingSmallerThanTheNodesAsked)
{
    AheadWorkers crew;
    ASSERT_TRUE(startCrew(crew, 3));
    StagesAhead ahead(8, 4, 2);
    int taken = 0;
    for (int round = 0; round < 20; ++round) {
        // Ten asked before the batch goes: the ring of eight gives the first two slots over to
        // the last two.
        ahead.start(&crew, 200, kRoom, &makeList);
        for (int k = 0; k < 10; ++k)
            ahead.ask(round * 10 + k);
        ahead.send();
        for (int k = 0; k < 10; ++k) {
            const int node = round * 10 + k;
            if (k < 2) {
                EXPECT_FALSE(ahead.built(node)) << "node " << node << " kept its slot in a full ring";
            } else if (k % 3 == 0) {
                ASSERT_TRUE(awaitBuilt(ahead, node)) << "node " << node;
            }
            bool wantFlag = false;
            std::vector<Point> scratch(kRoom);
            makeList(node, 0, scratch.data(), wantFlag);
            for (int list = 0; list < 2; ++list) {
                std::vector<Point> got(kRoom, Point{-1, -1});
                std::size_t count = 0;
                bool flag = !wantFlag;
                if (!ahead.take(node, list, got.data(), count, flag))
                    continue;
                ++taken;
                std::vector<Point> want(kRoom);
                bool ignored = false;
                const std::size_t n = makeList(node, list, want.data(), ignored);
                ASSERT_NE(n, StagesAhead::kNone) << "node " << node << " list " << list;
                ASSERT_EQ(count, n) << "node " << node << " list " << list;
                EXPECT_EQ(flag, wantFlag) << "node " << node;
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y)
                        << "node " << node << " list " << list << " point " << i;
                EXPECT_EQ(got[n].x, -1) << "written past the list, node " << node;
            }
        }
    }
    // Nodes 3, 6 and 9 of each round were awaited: both lists of the even ones, one of the odd.
    EXPECT_GE(taken, 20 * 4);
    ahead.finish();
    crew.stop();
}

TEST(StagesAhead, NoListWithoutACrewOrForANodeNeverAsked)
{
    std::atomic<int> builds{0};
    auto counted = [&builds](int node, int list, Point* out, bool& flag) {
        builds.fetch_add(1);
        return makeList(node, list, out, flag);
    };
    StagesAhead alone(4, 2, 1);
    alone.start(nullptr, 10, kRoom, counted);
    alone.ask(3);
    alone.send();
    std::vector<Point> out(kRoom);
    std::size_t count = 0;
    bool flag = false;
    EXPECT_FALSE(alone.take(3, 0, out.data(), count, flag));
    EXPECT_EQ(builds.load(), 0);

    AheadWorkers crew;
    ASSERT_TRUE(startCrew(crew, 2));
    StagesAhead ahead(4, 2, 1);
    ahead.start(&crew, 10, kRoom, counted);
    ahead.ask(4);
    ahead.send();
    ASSERT_TRUE(awaitBuilt(ahead, 4));
    EXPECT_FALSE(ahead.take(5, 0, out.data(), count, flag));  // never asked
    EXPECT_FALSE(ahead.take(4, 1, out.data(), count, flag));  // only one list kept
    EXPECT_FALSE(ahead.take(-1, 0, out.data(), count, flag)); // out of range
    EXPECT_FALSE(ahead.take(10, 0, out.data(), count, flag));
    EXPECT_TRUE(ahead.take(4, 0, out.data(), count, flag));
    EXPECT_EQ(count, std::size_t(5));
    ahead.finish();
    crew.stop();
}

TEST(StagesAhead, FinishReturnsOnlyOnceNoBuildIsUnderWay)
{
    AheadWorkers crew;
    ASSERT_TRUE(startCrew(crew, 2));
    HeldBuild held;
    StagesAhead ahead(16, 8, 1);
    ahead.start(&crew, 100, kRoom, held.build());
    for (int node = 0; node < 12; ++node) {
        ahead.ask(node);
        ahead.send();
    }
    ASSERT_TRUE(held.awaitBegun());
    // The build under way ends only once finish() has been called.
    std::atomic<bool> finishing{false};
    std::thread opener([&] {
        while (!finishing.load())
            std::this_thread::yield();
        held.release.store(true);
    });
    finishing.store(true);
    ahead.finish();
    EXPECT_EQ(held.running.load(), 0);
    opener.join();
    crew.stop();
}

TEST(StagesAhead, ABuildThatThrowsLeavesItsNodeToTheSearchAndTheBatchGoesOn)
{
    AheadWorkers crew;
    ASSERT_TRUE(startCrew(crew, 2));
    StagesAhead ahead(8, 2, 1);
    ahead.start(&crew, 10, kRoom, [](int node, int list, Point* out, bool& flag) -> std::size_t {
        if (node == 1)
            throw std::bad_alloc();
        return makeList(node, list, out, flag);
    });
    for (int node = 0; node < 4; ++node)
        ahead.ask(node);
    ahead.send(); // one batch, built in the order asked
    ASSERT_TRUE(awaitBuilt(ahead, 3)) << "the batch stopped at the node whose build threw";
    std::vector<Point> out(kRoom);
    std::size_t count = 0;
    bool flag = false;
    EXPECT_FALSE(ahead.take(1, 0, out.data(), count, flag)); // returns: the search builds it
    for (int node : {0, 2, 3}) {
        ASSERT_TRUE(ahead.take(node, 0, out.data(), count, flag)) << "node " << node;
        EXPECT_EQ(count, std::size_t(node % 50 + 1)) << "node " << node;
    }
    ahead.finish();
    crew.stop();
}

TEST(StagesAhead, AWideRoomShortensTheRingToWhatTheHeldBytesAllow)
{
    AheadWorkers crew;
    ASSERT_TRUE(startCrew(crew, 2));
    StagesAhead ahead(8, 2, 1);
    // Room for four slots' lists at most: of eight nodes asked, the first four lose their slots.
    const std::size_t room = StagesAhead::kHeldBytes / (4 * sizeof(Point));
    ahead.start(&crew, 10, room, &makeList);
    for (int node = 0; node < 8; ++node)
        ahead.ask(node);
    ahead.send();
    ASSERT_TRUE(awaitBuilt(ahead, 7));
    for (int node = 0; node < 8; ++node)
        EXPECT_EQ(ahead.built(node), node >= 4) << "node " << node;
    ahead.finish();
    crew.stop();
}

// A loop held mid-build (as when preempted): take() spins no more than its bound, sleeps, and
// once the build goes on returns the build's own list. Many rounds, so the loop's end falls on
// every side of the owner's last look at the state.
TEST(StagesAhead, ATakeHeldUpByABuildSleepsAfterItsBoundAndGetsTheList)
{
    AheadWorkers crew;
    ASSERT_TRUE(startCrew(crew, 2));
    StagesAhead ahead(4, 2, 1);
    for (int round = 0; round < 200; ++round) {
        const bool hold = round % 2 == 0; // the odd rounds end the build at any moment
        HeldBuild held;
        ahead.start(&crew, 10, kRoom, held.build());
        const int node = round % 10;
        ahead.ask(node);
        ahead.send();
        ASSERT_TRUE(held.awaitBegun()) << "round " << round;
        std::atomic<bool> sawSleep{false};
        std::thread releaser = held.releaseOnceAsleep(ahead, hold, sawSleep);
        std::vector<Point> got(kRoom, Point{-1, -1});
        std::size_t count = 0;
        bool flag = false;
        const bool taken = ahead.take(node, 0, got.data(), count, flag);
        releaser.join();
        EXPECT_LE(ahead.spins(), long(StagesAhead::kSpinRounds)) << "round " << round;
        if (hold) {
            EXPECT_TRUE(sawSleep.load()) << "round " << round << ": take() never slept on the build";
        }
        EXPECT_FALSE(ahead.sleeping());
        ASSERT_TRUE(taken) << "round " << round;
        std::vector<Point> want(kRoom);
        bool wantFlag = false;
        ASSERT_EQ(count, makeList(node, 0, want.data(), wantFlag)) << "round " << round;
        EXPECT_EQ(flag, wantFlag);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y) << "round " << round << " point " << i;
        ahead.finish();
    }
    crew.stop();
}

// A loop held mid-build with more of its batch waiting: finish() spins no more than its bounds
// (on the batch, then on the loop's last stores), sleeps, drops the builds not begun, and
// returns only once the build under way is over. The odd rounds let the build end at any moment.
TEST(StagesAhead, AFinishHeldUpByABatchSleepsAfterItsBoundAndDropsWhatIsNotBegun)
{
    AheadWorkers crew;
    ASSERT_TRUE(startCrew(crew, 2));
    StagesAhead ahead(8, 2, 1);
    for (int round = 0; round < 200; ++round) {
        const bool hold = round % 2 == 0;
        HeldBuild held;
        ahead.start(&crew, 10, kRoom, held.build());
        for (int node = 0; node < 4; ++node)
            ahead.ask(node);
        ahead.send(); // one batch, built in the order asked: the first holds up the rest
        ASSERT_TRUE(held.awaitBegun()) << "round " << round;
        ASSERT_EQ(held.begun.load(), 1) << "round " << round;
        std::atomic<bool> sawSleep{false};
        std::thread releaser = held.releaseOnceAsleep(ahead, hold, sawSleep);
        ahead.finish();
        const int runningAfter = held.running.load();
        releaser.join();
        EXPECT_EQ(runningAfter, 0) << "round " << round;
        EXPECT_LE(ahead.spins(), 2L * StagesAhead::kSpinRounds) << "round " << round;
        if (hold) {
            ASSERT_TRUE(sawSleep.load()) << "round " << round << ": finish() never slept on the batch";
            EXPECT_EQ(held.begun.load(), 1) << "round " << round << ": finish() let the builds not begun run";
        }
        EXPECT_FALSE(ahead.sleeping());
    }
    crew.stop();
}
