#pragma once
// Test tools for the race between a worker's blocking report and a posted event whose handler
// waits for that worker: the count of this thread's queued events, a gate that holds the event
// loop until the worker's report is queued behind a given event, and a deadline that turns a
// deadlock into a failed process instead of a hung one.

#include "document/jobs/WorkJobContext.h"
#include "foundation/watchdog.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdint>

// Qt's own count of the events queued for the calling thread (exported for the event dispatchers).
Q_CORE_EXPORT uint qGlobalPostedEventsCount();

namespace TestGate {

inline unsigned queuedEvents()
{
    return qGlobalPostedEventsCount();
}

// Without handling any event: waits until the worker blocks on a report and that report has been
// queued after the `before` events already queued. False when `boundMs` pass first.
inline bool reportQueuedBehind(const Orvex::Document::WorkJobContext& job, unsigned before, int boundMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!(job.IsReporting() && queuedEvents() > before)) {
        if (timer.elapsed() > boundMs)
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

// Fails the process (tests/foundation/watchdog.h) when a wait has not returned within a minute: a
// wait that never returns cannot be failed by an assertion on the hung thread.
class Deadline
{
public:
    Deadline() : watchdog_(still_) {}

private:
    std::atomic<uint64_t> still_{0};
    Watchdog watchdog_;
};

} // namespace TestGate
