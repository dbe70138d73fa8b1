#pragma once
// A job context for the worker tests: items are counts of work units; a job runs its units with
// one progress step each, polls the cancel flag, and reports its start (-1) and end (-2, or -3
// when cancelled) to a receiver on the GUI thread through the blocking report.

#include "document/jobs/WorkJobContext.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace DocTest {

// Receives the reports on the GUI thread.
class JobReceiver : public QObject
{
    Q_OBJECT

public:
    std::vector<int> tags;
    std::atomic<int> handled{0};
    // While a report is being handled the worker must be waiting for it.
    std::atomic<bool> inSlot{false};

public slots:
    void SignalFromWorkThread(int tag, const void*)
    {
        inSlot = true;
        tags.push_back(tag);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++handled;
        inSlot = false;
    }
};

class CountingJob : public Orvex::Document::WorkJobContext
{
public:
    ~CountingJob() override { StopThread(); }

    void AcceptJob(const void* item) override
    {
        ++accepted;
        pendingUnits.push_back(*static_cast<const int*>(item));
    }
    bool HasWork() override
    {
        if (pendingUnits.empty())
            return false;
        units = pendingUnits.front();
        pendingUnits.erase(pendingUnits.begin());
        return true;
    }
    void DoWork() override
    {
        ++running;
        ++started;
        if (report)
            EmitSignalToGUI(-1, nullptr);
        // The slot returned before the worker went on.
        if (report && receiver && receiver->inSlot)
            reportNotBlocking = true;
        progress().SetStepCount(units);
        int done = 0;
        for (; done < units && !progress().IsCanceled(); ++done) {
            if (unitMicros)
                std::this_thread::sleep_for(std::chrono::microseconds(unitMicros));
            progress().step();
        }
        unitsDone += done;
        const bool cancelled = done < units;
        if (cancelled)
            ++cancels;
        if (report)
            EmitSignalToGUI(cancelled ? -3 : -2, nullptr);
        ++finished;
        --running;
    }

    // Accessed by the worker only under the thread's mutex (AcceptJob, HasWork).
    std::vector<int> pendingUnits;
    int units = 0;
    int unitMicros = 100;
    bool report = true;
    JobReceiver* receiver = nullptr;

    std::atomic<int> accepted{0};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> cancels{0};
    std::atomic<long> unitsDone{0};
    std::atomic<bool> reportNotBlocking{false};
    static std::atomic<int> running;
};

} // namespace DocTest
