#pragma once

#include "foundation/Doorbell.h"
#include "restore/engines/core/detail/SearchProbe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

// The loops that run PentimoreCore's searches ahead of their turn: started once for a fill loop
// on the job pool, each takes the next queued search until it is stopped. A search is handed
// over through the queue alone; a batch of the pool's own for every paste cost the fill more on
// a loaded machine (the pool's lock and a wake per paste) than the searches saved.
//
// A search's state moves from queued to running under the queue's lock, so that one taken back
// before a loop begins it is never begun; the function that runs it marks it finished last.
// One owner thread queues, withdraws and stops.
//
// A wake through the kernel cost the fill's thread about 27 us a search on the 12 MP Wood object
// hole (5800 searches, 0.16 s), and the woken loop 1.7-2.4 ms to start on a loaded machine: a
// loop with nothing to do keeps looking at the queue for a while (kIdleSpell) before it sleeps,
// so that while the fill runs a search is taken by a loop that is awake. The fill wakes a
// sleeping loop only when more searches wait than loops look for one and none is woken already,
// and a loop that takes a search wakes the next one while more wait.

namespace Orvex {
namespace DataStorage {

class AheadWorkers
{
public:
    using Run = std::function<void(AheadSearch&)>;
    // How long a loop with nothing to do looks at the queue before it sleeps. On the 12 MP Wood
    // object hole on 15 threads (load 20-28), 1 ms fills in the same wall time as 5 ms for
    // 20-30% less CPU time (12.5 s against 17.5 s); 30 ms took twice the CPU time of 5 ms. At
    // most 3 loops looking at once (the others asleep at once) cost about 3% of the wall time.
    static constexpr std::chrono::microseconds kIdleSpell{1000};
    // The pause rounds runParts() spins on parts still under way before it sleeps on them.
    static constexpr int kSpinRounds = 2048;

    AheadWorkers() = default;
    ~AheadWorkers();
    AheadWorkers(const AheadWorkers&) = delete;
    AheadWorkers& operator=(const AheadWorkers&) = delete;

    // Starts up to `loops` loops on the job pool; false (and nothing started) without a pool.
    bool start(int loops, Run run);
    bool running() const { return m_batch >= 0; }
    // search is queued and stays alive until it is over. queueFirst puts it before every search
    // queued already: a part of the search in turn, which the fill waits for. A search with a
    // part runs that part (and is marked finished) in place of the loops' Run.
    void queue(AheadSearch* search);
    void queueFirst(AheadSearch* search);
    // Takes back a search no loop has begun (it becomes cancelled); false once one has.
    bool withdraw(AheadSearch* search);
    // Runs part(0) to part(parts - 1), each once, on the calling thread and on the loops that
    // are free to help (they claim parts without the queue's lock, ahead of queued searches), and
    // returns once all are over. Without loops all run here. A part that
    // throws stops the parts not begun yet; the first fault is rethrown here once every part
    // begun is over.
    void runParts(unsigned parts, const std::function<void(unsigned)>& part);
    // runParts for a search's rating (the context is the AheadWorkers).
    static void runPartsOn(void* workers, unsigned parts, const std::function<void(unsigned)>& part);
    // Loops asleep now, for tests that need every loop parked.
    int sleepingLoops();
    // For the tests: the rounds runParts() has spun on parts under way since start(), and
    // whether it sleeps on them now (read from any thread).
    long partSpins() const { return m_partSpins; }
    bool partsSleeping() const { return m_partsSleeping.load(std::memory_order_acquire); }
    // Every queued search is cancelled; returns once the loops have ended (a running search
    // ends first: the caller asks it to stop).
    void stop();

private:
    enum Work { kParts, kQueued, kNothing };
    void loop();
    Work awaitWork(std::unique_lock<std::mutex>& lock);
    bool wakeWanted();
    void wakeOne();
    void add(AheadSearch* search, bool first);
    static void runPart(AheadSearch& part);
    bool partsLeft() const;
    void claimParts();
    void awaitParts(unsigned parts);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<AheadSearch*> m_queue;
    std::atomic<int> m_queued{0}; // m_queue's size, read by the loops that look without the lock
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_sleeping{0}; // loops waiting on m_wake, changed under m_mutex
    // Loops looking at the queue without the lock, with no search in hand: each takes one that
    // is queued, before it sleeps (which it does under the lock, with the queue empty).
    std::atomic<int> m_idle{0};
    bool m_waking = false;   // one woken that has not yet looked at the queue
    int m_batch = -1;
    int m_loops = 0;
    Run m_run;
    // runParts: the parts in hand (high half) and the next one to claim (low half). The loops
    // looking at the queue claim parts straight from it, without the lock: handed over as
    // searches in the queue, the parts reached a loop one lock after another, and on a loaded
    // machine a third of those handed over were taken back unbegun.
    // Each on a line of its own: the looking loops read the ticket while the caller waits on
    // the count of parts done.
    alignas(64) std::atomic<std::uint64_t> m_ticket{0};
    alignas(64) std::atomic<unsigned> m_partsDone{0};
    alignas(64) std::atomic<bool> m_partFaulted{false};
    const std::function<void(unsigned)>* m_part = nullptr;
    std::exception_ptr m_partFault; // runParts' first fault, stored under m_mutex
    Doorbell m_partsBell; // the caller's sleep on parts under way
    long m_partSpins = 0;
    std::atomic<bool> m_partsSleeping{false};
};

} // namespace DataStorage
} // namespace Orvex
