// Worker-thread jobs: items reach the job only through a connected thread, a disabled worker
// keeps its work pending, reports block the worker until the GUI thread handled them, progress
// is reset before each job, cancel ends a job early, waits hand the blocked reports through, and
// an owner destroyed in the middle of a job leaves no worker running.

#include "document_test_support.h"
#include "jobs_test_support.h"
#include "report_gate.h"

#include "document_ui/EvalProgressBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

using namespace DocTest;
using Orvex::Document::EvalProgressBar;

namespace {

const char* const kSlot = SLOT(SignalFromWorkThread(int, const void*));

// Handles events until cond holds (or about ten seconds pass).
template <class Cond>
bool waitFor(Cond cond)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return cond();
}

class Jobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        job.receiver = &receiver;
    }
    JobReceiver receiver;
    CountingJob job;
};

TEST_F(Jobs, NothingRunsWithoutAThread)
{
    const int units = 5;
    job.RunSynchronously(&units);
    EXPECT_EQ(job.accepted, 0);
    EXPECT_FALSE(job.IsRunning());
    EXPECT_FALSE(job.IsEnabled());
    EXPECT_EQ(job.GetThreadMutex(), nullptr);
}

TEST_F(Jobs, DisabledWorkerKeepsItsWorkUntilEnabled)
{
    job.ConnectThread(&receiver, kSlot, false);
    const int units = 10;
    job.RunSynchronously(&units);
    EXPECT_EQ(job.accepted, 1);
    // nothing to wait for when it is right: a worker that took the job anyway would have started
    // it by now
    QThread::msleep(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(job.started, 0);
    job.Stop(true);
    ASSERT_TRUE(waitFor([&] { return job.finished == 1; }));
    EXPECT_EQ(job.unitsDone, 10);
    EXPECT_EQ(receiver.tags, (std::vector<int>{-1, -2}));
    EXPECT_FALSE(job.reportNotBlocking) << "the worker went on before its report was handled";
}

TEST_F(Jobs, ProgressIsResetBeforeEachJobAndCancelEndsItEarly)
{
    job.ConnectThread(&receiver, kSlot, true);
    const int small = 20;
    job.RunSynchronously(&small);
    ASSERT_TRUE(waitFor([&] { return job.finished == 1; }));
    EXPECT_DOUBLE_EQ(job.progress().value(), 1.0);

    job.unitMicros = 1000;
    const int large = 100000;
    job.RunSynchronously(&large);
    ASSERT_TRUE(waitFor([&] { return job.started == 2; }));
    // Reset before the job: the finished value of the first job is gone.
    EXPECT_LT(job.progress().value(), 0.5);
    job.progress().Cancel();
    job.Stop(false);
    EXPECT_EQ(job.finished, 2) << "Stop(false) returned while the job was running";
    job.Stop(true);
    EXPECT_EQ(job.cancels, 1);
    EXPECT_LT(job.unitsDone, 20 + large);
    EXPECT_EQ(receiver.tags.back(), -3);

    // The next job starts with a cleared cancel flag.
    job.unitMicros = 0;
    job.RunSynchronously(&small);
    ASSERT_TRUE(waitFor([&] { return job.finished == 3; }));
    EXPECT_EQ(job.cancels, 1);
}

TEST_F(Jobs, StopJobWaitsForTheJobWhileItsReportsGoThrough)
{
    job.ConnectThread(&receiver, kSlot, true);
    job.unitMicros = 200;
    const int units = 200;
    job.RunSynchronously(&units);
    ASSERT_TRUE(waitFor([&] { return job.started == 1; }));
    job.StopJob();
    EXPECT_EQ(job.finished, 1);
    EXPECT_EQ(receiver.handled, 2);
    EXPECT_FALSE(job.IsRunning());
}

// A stop asked for from a queued call (a deferred update, say) runs inside the delivery of posted
// events; the worker's blocking reports posted meanwhile must still reach the receiver.
TEST_F(Jobs, StopJobFromAQueuedCallLetsTheReportsThrough)
{
    job.ConnectThread(&receiver, kSlot, true);
    job.unitMicros = 200;
    const int units = 200;
    job.RunSynchronously(&units);
    ASSERT_TRUE(waitFor([&] { return job.started == 1; }));
    bool stopped = false;
    QMetaObject::invokeMethod(
        &receiver, [&] {
            job.StopJob();
            stopped = true;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return stopped; }));
    EXPECT_EQ(job.finished, 1);
    EXPECT_EQ(receiver.handled, 2);
    EXPECT_FALSE(job.IsRunning());
}

// The worst order of the same race: the stop is queued first and the worker's report queued
// behind it before the event loop runs again, so both wait in one round of posted events. A wait
// that only handed control back to the event loop could not deliver the report from inside that
// round, and each thread would wait for the other for ever.
TEST_F(Jobs, EveryWaitFromAQueuedCallDeliversAReportQueuedBehindIt)
{
    struct WaitCase
    {
        const char* name;
        void (*wait)(CountingJob&);
    };
    const WaitCase cases[] = {
        {"StopJob", [](CountingJob& j) { j.StopJob(); }},
        {"Stop(false)", [](CountingJob& j) { j.Stop(false); }},
        {"StopThread", [](CountingJob& j) { j.StopThread(); }},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        JobReceiver reports;
        CountingJob local;
        local.receiver = &reports;
        local.unitMicros = 0;
        local.ConnectThread(&reports, kSlot, false);
        const int units = 3;
        local.RunSynchronously(&units);
        QObject window;
        bool returned = false;
        QMetaObject::invokeMethod(
            &window, [&] {
                c.wait(local);
                returned = true;
            },
            Qt::QueuedConnection);
        const unsigned queued = TestGate::queuedEvents();
        local.Stop(true);
        ASSERT_TRUE(TestGate::reportQueuedBehind(local, queued));
        {
            TestGate::Deadline deadline;
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(returned);
        EXPECT_EQ(local.finished, 1);
        EXPECT_EQ(reports.tags, (std::vector<int>{-1, -2}));
        EXPECT_FALSE(local.IsRunning());
    }
}

TEST_F(Jobs, OwnerDestroyedInTheMiddleOfAJobLeavesNoWorker)
{
    const int before = CountingJob::running;
    QThread* thread = nullptr;
    {
        CountingJob local;
        local.receiver = &receiver;
        local.unitMicros = 1000;
        local.ConnectThread(&receiver, kSlot, true);
        thread = local.Thread();
        const int units = 1000000;
        local.RunSynchronously(&units);
        ASSERT_TRUE(waitFor([&] { return local.started == 1; }));
        local.progress().Cancel();
    }
    EXPECT_EQ(CountingJob::running, before);
    (void)thread;  // deleted with its owner
}

TEST_F(Jobs, ContextDestroyedWhileIdleEndsItsThread)
{
    auto* local = new CountingJob();
    local->ConnectThread(&receiver, kSlot, true);
    QThread* thread = local->Thread();
    ASSERT_TRUE(waitFor([&] { return !local->IsRunning(); }));
    ASSERT_TRUE(thread->isRunning());
    QSignalSpy finished(thread, &QThread::finished);
    delete local;
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(Jobs, StopFromTheWorkerReturnsAtOnceAndReportsFromTheGuiThreadAreDropped)
{
    struct SelfStopping : CountingJob
    {
        void DoWork() override
        {
            Stop(false);  // on the worker thread: no wait
            returned = true;
        }
        std::atomic<bool> returned{false};
    } self;
    self.ConnectThread(&receiver, kSlot, true);
    const int units = 1;
    self.RunSynchronously(&units);
    ASSERT_TRUE(waitFor([&] { return self.returned.load(); }));
    self.EmitSignalToGUI(5, nullptr);  // would deadlock on the receiver's own thread
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.tags.empty());
}

TEST_F(Jobs, ProgressBarFollowsTheRecord)
{
    Orvex::DataStorage::ProgressData record;
    EvalProgressBar bar(&record);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(record.displayMinimum(), 0);
    EXPECT_EQ(record.displayRange(), 1000);
    EXPECT_EQ(bar.bar()->maximum(), 1000);
    EXPECT_TRUE(bar.commitButton()->isHidden());
    QSignalSpy cancelled(&bar, &EvalProgressBar::Canceled);
    QSignalSpy committed(&bar, &EvalProgressBar::Commited);

    record.SetStepCount(4);
    record.step();
    bar.show();
    EXPECT_TRUE(bar.TimerRunning());
    EXPECT_EQ(bar.bar()->value(), 250);
    record.setIndeterminate(true);
    ASSERT_TRUE(waitFor([&] { return bar.bar()->maximum() == 0; }));
    record.setIndeterminate(false);
    ASSERT_TRUE(waitFor([&] { return bar.bar()->maximum() == 1000; }));
    bar.hide();
    EXPECT_FALSE(bar.TimerRunning());

    bar.buttonClick();
    EXPECT_EQ(cancelled.count(), 1);
    bar.SetButtonMode(2);
    EXPECT_EQ(bar.cancelButton()->text(), "Stop");
    bar.buttonClick();
    EXPECT_EQ(committed.count(), 1);
    bar.SetButtonMode(3);
    EXPECT_EQ(bar.cancelButton()->text(), "???");

    EvalProgressBar none(nullptr);
    none.show();
    EXPECT_FALSE(none.TimerRunning());
    EXPECT_EQ(none.bar()->value(), 0);
}

} // namespace
