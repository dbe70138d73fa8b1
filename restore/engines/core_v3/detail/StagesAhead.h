#pragma once

#include "restore/engines/core_v3/detail/NeighbourhoodDistance.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The candidate lists of targets the fill is likely to search soon, built by the loops of a crew
// while the fill goes on. A list depends only on the target's place and the caller's known
// pixels, which the fill never changes, so a list built ahead is the one the search would
// build itself. A ring of slots holds the lists; the lists asked for between two sends go to
// the crew as one batch (a hand-over for each list woke sleeping loops through the kernel, which
// cost the fill more than the lists saved). A list taken before its build began is left to the
// search; one under way is waited for: spun on for kSpinRounds, then slept on, since a helper
// preempted mid-build (seen for 35 ms at a time on a loaded machine) needs the core the spin burns.
//
// Threads: one owner thread asks, sends, takes and finishes; the builds run on the crew's loops.
// Without a crew nothing is built ahead and take() always answers false.

namespace Orvex {
namespace DataStorage {
class AheadWorkers;
}
namespace ns_Pentimore_v3 {

class StagesAhead
{
public:
    using Point = NeighbourhoodDistance::Point;
    // Writes list `list` (0..lists-1) of node into out (room for the `room` of start()) and
    // returns its length, or kNone when node has no such list; flag is a bit of list 0's own the
    // search needs beside it. Called on the crew's loops, the lists of a node in order: it must
    // read only what stays unchanged until finish(). A node whose build throws is left to the search.
    using Build = std::function<std::size_t(int node, int list, Point* out, bool& flag)>;
    static constexpr std::size_t kNone = ~std::size_t(0);
    static constexpr int kMaxLists = 2;
    // The most the ring's lists may hold at their longest (room points each).
    static constexpr std::size_t kHeldBytes = std::size_t(64) << 20;
    // The rounds take() spins on a build under way (and finish() on a batch under way) before it
    // sleeps until the build is over:
    // a few to about a hundred microseconds, as long as the processor's pause lasts. A build
    // still under way after that has most likely lost its core.
    static constexpr int kSpinRounds = 2048;

    StagesAhead(int slots, int batches, int lists);
    ~StagesAhead();
    StagesAhead(const StagesAhead&) = delete;
    StagesAhead& operator=(const StagesAhead&) = delete;

    // Takes the crew (null: nothing is built ahead) for nodes 0..nodes-1; finishes any earlier start.
    // Uses fewer slots when room makes them hold more than kHeldBytes together.
    void start(DataStorage::AheadWorkers* crew, int nodes, std::size_t room, Build build);
    bool active() const { return m_crew != nullptr; }
    // Adds node to the next batch unless it has a slot, or the slot next in the ring is being built.
    void ask(int node);
    // Hands the nodes asked for since the last send to the crew, unless every batch is still busy.
    void send();
    // List `list` of node into out and true when it was built ahead (waiting for a build under
    // way); false when node was not asked for, its build had not begun, it lost its slot or has
    // no such list.
    bool take(int node, int list, Point* out, std::size_t& count, bool& flag);
    // Whether node's lists are built and held (a test waits on it).
    bool built(int node) const;
    // Withdraws the batches not begun and returns once the others are over (spun on, then slept on).
    void finish();
    // For the tests: the rounds take() and finish() have spun on builds under way since start(),
    // and whether either sleeps on one now (read from any thread).
    long spins() const { return m_spins; }
    bool sleeping() const { return m_sleeping.load(std::memory_order_acquire); }

private:
    struct Slot;
    struct Batch;
    static void build(Batch& batch, const Build& make, std::size_t room, int lists);
    static void buildSlot(Slot& slot, const Build& make, Point* buffer, int lists);
    static void settle(Slot& slot, int state);
    template<class Done>
    bool spinFor(Done done);
    int awaitBuild(Slot& slot);
    void awaitBatch(Batch& batch);

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<std::unique_ptr<Batch>> m_batches;
    std::vector<int> m_slotOf; // of each node: its slot, or -1
    std::vector<Slot*> m_pending; // asked for since the last send
    std::size_t m_nextSlot = 0;
    std::size_t m_ringSize = 1; // of m_slots, those the room allows
    std::size_t m_nextBatch = 0;
    DataStorage::AheadWorkers* m_crew = nullptr;
    std::size_t m_room = 0;
    int m_lists = 1;
    Build m_build;
    long m_spins = 0;
    std::atomic<bool> m_sleeping{false};
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
