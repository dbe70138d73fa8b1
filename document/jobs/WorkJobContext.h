#pragma once
// WorkJobContext: the base of every object that runs long work on a worker thread of its own (the
// retouching filter, the crop editor, the filter base ThreadFilterUI, the print job, the scene
// graph, the thumbnail renderer).
//
// A context owns one WorkThread, created by ConnectThread. The owning thread (normally the GUI
// thread) hands the context job items (RunSynchronously -> AcceptJob, under the thread's mutex)
// and wakes the worker; the worker asks HasWork (under the mutex) and runs DoWork (without it),
// after resetting the context's progress record. The job reports back with EmitSignalToGUI: the
// thread's SignalToGUI reaches the receiver over a blocking queued connection, so the worker waits
// until the receiver's slot has returned.
//
// Every wait of the owning thread for the worker (Stop(false), StopJob, StopThread, destruction)
// sleeps 10 ms at a time and handles pending events in between, so that a report the worker is
// blocked on is delivered. The receiver's queued calls are sent explicitly first: from inside the
// handler of a posted event, the event loop does not deliver an event that was already queued when
// that round of posted events began (glib does not dispatch the posted-event source again for it).
// Cancelling a job: progress().Cancel(), Stop(false), Stop(true); long algorithms poll the cancel
// flag.
//
// Lifetime: DoWork, HasWork and AcceptJob are the derived class's; a derived destructor must call
// StopThread() first, because the base destructor runs after the derived part is gone. The base
// destructor still cancels and stops a running worker, so a context is never destroyed with its
// worker alive. Stop, ConnectThread and StopThread must not be called with the thread's mutex held.

#include "foundation/ProgressData.h"

#include <QEventLoop>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace Orvex::Document {

class WorkJobContext;

class WorkThread : public QThread
{
    Q_OBJECT

public:
    WorkThread(WorkJobContext* context, bool enabled);
    ~WorkThread() override;

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> idle{false};
    std::atomic<bool> pending{false};
    std::atomic<bool> enabled{false};
    std::atomic<bool> inJob{false};
    // The worker waits in SignalToGUI for the receiver to handle a report.
    std::atomic<bool> reporting{false};
    QMutex mutex;
    QWaitCondition wake;

signals:
    void SignalToGUI(int tag, const void* userData);

protected:
    void run() override;

private:
    WorkJobContext* context_;
};

class WorkJobContext
{
public:
    WorkJobContext();
    WorkJobContext(const WorkJobContext&) = delete;
    WorkJobContext& operator=(const WorkJobContext&) = delete;
    virtual ~WorkJobContext();

    // Switches the worker's enabled flag; with false, waits until the worker holds no job.
    virtual void Stop(bool run);
    // Takes one item from the owning thread, with the thread's mutex held.
    virtual void AcceptJob(const void* item) = 0;
    // Asked by the worker with the mutex held; may move pending items into the job.
    virtual bool HasWork() = 0;
    // The job, on the worker thread, without the mutex.
    virtual void DoWork() = 0;

    // Creates (or re-enables, or restarts) the worker; its SignalToGUI goes to receiver's slot
    // (a SLOT() signature, such as "1SignalFromWorkThread( int, const void* )").
    void ConnectThread(QObject* receiver, const char* slot, bool enabled,
                       QThread::Priority priority = QThread::LowPriority);
    // Hands the item to AcceptJob and wakes the worker; dropped without a thread or when called
    // again from inside AcceptJob.
    void RunSynchronously(const void* item);
    // On the worker thread only: the report, which blocks until the receiver handled it.
    void EmitSignalToGUI(int tag, const void* userData);
    bool IsEnabled() const;
    // The worker is busy with work (or about to take some).
    bool IsRunning() const;
    // The worker is inside EmitSignalToGUI, waiting for the receiver.
    bool IsReporting() const;
    // Waits until the worker holds no job, handling events with the given flags.
    void StopJob(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // Ends the worker and waits for its end.
    void StopThread();
    QMutex* GetThreadMutex();
    WorkThread* Thread() const { return thread_; }

    DataStorage::ProgressData& progress() { return progress_; }
    const DataStorage::ProgressData& progress() const { return progress_; }
    // While set, the progress record is not reset before a job.
    std::atomic<bool> keepProgress{false};

protected:
    bool IsBusy() const { return busy_.load(); }

private:
    friend class WorkThread;
    template <class Condition>
    void waitForWorker(Condition done, QEventLoop::ProcessEventsFlags flags);
    void deliverReports();
    bool jobHeld() const;

    WorkThread* thread_ = nullptr;
    QPointer<QObject> receiver_;
    std::atomic<bool> busy_{false};
    DataStorage::ProgressData progress_;
};

} // namespace Orvex::Document
