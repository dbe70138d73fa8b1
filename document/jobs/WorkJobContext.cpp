/*
 * Runs jobs of a derived class on one worker thread, which sleeps when it is disabled or has no
 * work. Control calls change the flags under the thread's mutex and wake the worker, which then
 * looks at everything afresh. Reports block the worker until the receiver has handled them, so
 * whoever waits for the worker has to keep delivering them. Jobs themselves run without the mutex.
 */
#include "document/jobs/WorkJobContext.h"

#include "document/DocumentLog.h"
#include "foundation/CrashReporter.h"

#include <QCoreApplication>
#include <QMetaType>

namespace Orvex::Document {

namespace {
void registerReportTypes()
{
    // A queued signal can carry only argument types known to the meta-type system, so this has to
    // happen before the connection is used.
    static const int once = qRegisterMetaType<const void*>("const void*");
    (void)once;
}

// Input events stay queued during such a wait, so no input handler runs in the middle of Stop or
// StopThread.
constexpr QEventLoop::ProcessEventsFlags kNoUserInput = QEventLoop::ExcludeUserInputEvents;
} // namespace

// ---- WorkThread

WorkThread::WorkThread(WorkJobContext* context, bool enabled) : context_(context)
{
    this->enabled = enabled;
}

WorkThread::~WorkThread() = default;

void WorkThread::run()
{
    CrashReporter crashScope;
    for (;;) {
        if (stopRequested)
            return;
        inJob = false;
        mutex.lock();
        // HasWork is asked under the mutex, so it cannot overlap with AcceptJob in
        // RunSynchronously.
        if (enabled && context_->HasWork()) {
            inJob = true;
            pending = false;
            mutex.unlock();
            // Stop may have disabled the worker since the unlock; the job is then left alone and
            // the loop looks again.
            if (enabled) {
                if (!context_->keepProgress)
                    context_->progress_.Reset();
                context_->DoWork();
            }
            continue;
        }
        // Tested again under the mutex: a stop requested after the test at the top has already
        // sent its wake-up, and waiting now would miss it.
        if (stopRequested) {
            mutex.unlock();
            return;
        }
        idle = true;
        pending = false;
        wake.wait(&mutex);
        idle = false;
        mutex.unlock();
    }
}

// ---- WorkJobContext

WorkJobContext::WorkJobContext() = default;

// The derived part is already destroyed at this point, so a derived class has to call StopThread
// in its own destructor.
WorkJobContext::~WorkJobContext()
{
    if (thread_) {
        if (thread_->isRunning()) {
            // A derived class that did not stop its worker: at least end the job early.
            progress_.Cancel();
            StopThread();
        }
        delete thread_;
        thread_ = nullptr;
    }
}

template <class Condition>
void WorkJobContext::waitForWorker(Condition done, QEventLoop::ProcessEventsFlags flags)
{
    // Polls every 10 ms and delivers reports each time, since a worker blocked in a report would
    // never finish otherwise.
    while (thread_ && thread_->isRunning() && !done()) {
        QThread::msleep(10);
        deliverReports();
        QCoreApplication::processEvents(flags);
    }
}

// The report the worker is blocked on is a queued call to the receiver: sent here directly, since
// the event loop may not dispatch posted events again while one of them is being handled.
void WorkJobContext::deliverReports()
{
    QObject* receiver = receiver_.data();
    if (receiver && receiver->thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

// May be called again: the receiver is connected only when the thread object is created, while
// later calls just change the enabled state and restart a finished thread.
void WorkJobContext::ConnectThread(QObject* receiver, const char* slot, bool enabled, QThread::Priority priority)
{
    registerReportTypes();
    if (!thread_) {
        thread_ = new WorkThread(this, enabled);
        if (receiver && slot &&
            QObject::connect(thread_, SIGNAL(SignalToGUI(int, const void*)), receiver, slot,
                             Qt::BlockingQueuedConnection))
            receiver_ = receiver;
    } else if (thread_->enabled != enabled) {
        QMutexLocker lock(&thread_->mutex);
        thread_->enabled = enabled;
        if (enabled)
            thread_->pending = true;
        thread_->wake.wakeAll();
    }
    if (!thread_->isRunning()) {
        // A flag left over from StopThread would make run return at once.
        thread_->stopRequested = false;
        thread_->start(priority);
    }
}

// AcceptJob runs on the calling thread with the mutex held, so the worker cannot begin a job
// meanwhile, though one already in DoWork goes on. Does nothing without a thread or while another
// such call is active.
void WorkJobContext::RunSynchronously(const void* item)
{
    if (!thread_ || busy_)
        return;
    QMutexLocker lock(&thread_->mutex);
    busy_ = true;
    AcceptJob(item);
    busy_ = false;
    thread_->pending = true;
    thread_->wake.wakeAll();
}

void WorkJobContext::EmitSignalToGUI(int tag, const void* userData)
{
    if (!thread_)
        return;
    if (QThread::currentThread() != thread_) {
        // A blocking report to the receiver's own thread could never be delivered.
        qCCritical(lcDocument) << "EmitSignalToGUI called outside the worker thread; report" << tag << "dropped";
        return;
    }
    thread_->reporting = true;
    // Returns only after the connected slot has run, so userData may point to the worker's local
    // data.
    emit thread_->SignalToGUI(tag, userData);
    thread_->reporting = false;
}

bool WorkJobContext::IsEnabled() const
{
    return thread_ && thread_->enabled;
}

bool WorkJobContext::IsRunning() const
{
    if (!thread_ || !thread_->isRunning())
        return false;
    const bool busy = busy_;
    // A wake-up the worker has not yet handled counts as running. During RunSynchronously only a
    // job really in progress counts, not a worker waiting for the mutex.
    return (thread_->pending && !busy) || (!thread_->idle && (!busy || thread_->inJob));
}

bool WorkJobContext::IsReporting() const
{
    return thread_ && thread_->reporting;
}

bool WorkJobContext::jobHeld() const
{
    const bool busy = busy_;
    // The same condition as in IsRunning, written as its negation and without the thread checks,
    // which waitForWorker makes itself.
    return !((busy || !thread_->pending) && (thread_->idle || (busy && !thread_->inJob)));
}

// False disables the worker and waits for the current job to end by itself, without cancelling it;
// true enables it again and returns at once.
void WorkJobContext::Stop(bool run)
{
    if (!thread_ || run == thread_->enabled)
        return;
    {
        QMutexLocker lock(&thread_->mutex);
        thread_->enabled = run;
        if (run)
            thread_->pending = true;
        thread_->wake.wakeAll();
    }
    // The worker must not wait here, as it would be waiting for its own job to end.
    if (run || QThread::currentThread() == thread_ || !IsRunning())
        return;
    waitForWorker([this] { return !jobHeld(); }, kNoUserInput);
}

// Only waits: the worker stays enabled and the job is not cancelled.
void WorkJobContext::StopJob(QEventLoop::ProcessEventsFlags flags)
{
    if (!thread_ || QThread::currentThread() == thread_ || !IsRunning())
        return;
    waitForWorker([this] { return !jobHeld(); }, flags);
}

void WorkJobContext::StopThread()
{
    if (!thread_)
        return;
    {
        QMutexLocker lock(&thread_->mutex);
        thread_->stopRequested = true;
        thread_->enabled = false;
        thread_->wake.wakeAll();
    }
    // Called from the worker itself, this leaves just the request, which run sees after the
    // current job.
    if (QThread::currentThread() == thread_)
        return;
    waitForWorker([this] { return thread_->isFinished(); }, kNoUserInput);
    // Joins the thread, so that the destructor can delete the object.
    thread_->wait();
}

QMutex* WorkJobContext::GetThreadMutex()
{
    return thread_ ? &thread_->mutex : nullptr;
}

} // namespace Orvex::Document
