#pragma once

#include "restore/engines/core/detail/SearchProbe.h"

#include <condition_variable>
#include <deque>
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
// hole (5800 searches, 0.16 s): the fill wakes a loop only when none is woken already, and a
// loop that takes a search wakes the next one while more wait.

namespace Orvex {
namespace DataStorage {

class AheadWorkers
{
public:
    using Run = std::function<void(AheadSearch&)>;

    AheadWorkers() = default;
    ~AheadWorkers();
    AheadWorkers(const AheadWorkers&) = delete;
    AheadWorkers& operator=(const AheadWorkers&) = delete;

    // Starts up to `loops` loops on the job pool; false (and nothing started) without a pool.
    bool start(int loops, Run run);
    bool running() const { return m_batch >= 0; }
    // search is queued and stays alive until it is over. queueFirst puts it before every search
    // queued already: a part of the search in turn, which the fill waits for.
    void queue(AheadSearch* search);
    void queueFirst(AheadSearch* search);
    // Takes back a search no loop has begun (it becomes cancelled); false once one has.
    bool withdraw(AheadSearch* search);
    // Every queued search is cancelled; returns once the loops have ended (a running search
    // ends first: the caller asks it to stop).
    void stop();

private:
    void loop();
    bool wakeWanted();
    void add(AheadSearch* search, bool first);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<AheadSearch*> m_queue;
    bool m_quit = false;
    int m_sleeping = 0;      // loops waiting on m_wake
    bool m_waking = false;   // one woken that has not yet looked at the queue
    int m_batch = -1;
    Run m_run;
};

} // namespace DataStorage
} // namespace Orvex
