// Many short jobs, cancels in the middle of jobs and owners created and destroyed with work in
// flight, on several contexts at once: every accepted item runs or is cancelled, every report is
// delivered, and no worker outlives its owner.

#include "document_test_support.h"
#include "jobs_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>
#include <random>

using namespace DocTest;

namespace {

const char* const kSlot = SLOT(SignalFromWorkThread(int, const void*));

TEST(JobsStress, ManyShortJobsAndCancels)
{
    ensureApp();
    std::mt19937 rng(11);
    constexpr int kContexts = 4;
    // One receiver per context, so that a report in its slot belongs to that context's worker.
    JobReceiver receivers[kContexts];
    std::vector<std::unique_ptr<CountingJob>> jobs;
    for (int i = 0; i < kContexts; ++i) {
        jobs.push_back(std::make_unique<CountingJob>());
        jobs.back()->receiver = &receivers[i];
        jobs.back()->unitMicros = 0;
        jobs.back()->ConnectThread(&receivers[i], kSlot, true);
    }
    const int units = 50;
    for (int round = 0; round < 400; ++round) {
        CountingJob& j = *jobs[rng() % kContexts];
        j.RunSynchronously(&units);
        switch (rng() % 4) {
        case 0:  // cancel whatever runs
            j.progress().Cancel();
            j.Stop(false);
            j.Stop(true);
            break;
        case 1:
            j.StopJob();
            break;
        default:
            QCoreApplication::processEvents();
            break;
        }
    }
    for (auto& j : jobs)
        j->StopJob();
    for (int i = 0; i < kContexts; ++i) {
        CountingJob& j = *jobs[size_t(i)];
        EXPECT_EQ(j.started, j.finished);
        EXPECT_FALSE(j.IsRunning());
        EXPECT_FALSE(j.reportNotBlocking);
        EXPECT_EQ(receivers[i].handled, 2 * j.finished) << "a report was lost";
    }
    jobs.clear();
    EXPECT_EQ(CountingJob::running, 0);
    QCoreApplication::processEvents();
}

TEST(JobsStress, OwnersDestroyedWithWorkInFlight)
{
    ensureApp();
    JobReceiver receiver;
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        auto j = std::make_unique<CountingJob>();
        j->receiver = &receiver;
        j->unitMicros = int(rng() % 50);
        j->ConnectThread(&receiver, kSlot, true);
        const int units = int(rng() % 400);
        j->RunSynchronously(&units);
        j->RunSynchronously(&units);
        if (rng() % 2)
            j->progress().Cancel();
        j.reset();
        ASSERT_EQ(CountingJob::running, 0) << "round " << round;
    }
}

} // namespace
