// What the user does while the GUI thread answers one of the worker's reports (a warning box of a
// rollback runs its own event loop; the main window follows the workspace's signals): switching
// the tool, switching the engine, or closing the image from inside the answer to the job's start,
// end or failure. The worker waits for that answer, so none of them may wait for the job there;
// each still does what it does between jobs, and the job ends as it would have.

#include "filter_test_support.h"
#include "foundation/watchdog.h"

#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QAction>

#include <atomic>
#include <cstdint>
#include <functional>

using namespace FilterTest;

namespace {

constexpr int kW = 128, kH = 64;

enum Report { Started, Finished, Failed };

// Runs the disturbance once, from inside the GUI thread's answer to the chosen report.
class ReportingFilter : public Pentimore
{
public:
    bool TransactionBegin(PenEvent* strokeEndOut, int busyMode) override
    {
        const bool begun = Pentimore::TransactionBegin(strokeEndOut, busyMode);
        fire(Started);
        return begun;
    }
    void TransactionCommit(const PenEvent* strokeEnd) override
    {
        Pentimore::TransactionCommit(strokeEnd);
        fire(Finished);
    }
    void TransactionRollback() override
    {
        Pentimore::TransactionRollback();
        fire(Failed);
    }
    int armedAt = -1;
    bool fired = false;
    std::function<void()> disturb;

private:
    void fire(int report)
    {
        if (report != armedAt || fired || !disturb)
            return;
        fired = true;
        disturb();
    }
};

void check(Pentimore& f, int id)
{
    ToolEntry* e = f.toolEntryById(id);
    ASSERT_TRUE(e);
    e->action->setChecked(true);
    f.OnToolPaletteTriggered(e->action);
}

struct Job
{
    const char* name;
    int task;
    std::vector<PenEvent> events;
};

std::vector<Job> jobs()
{
    return {
        // a spot on the defect: started, then finished
        {"spot", eTaskSpot, {penEvent(0, 96, 32)}},
        // a local run outside any selection: started, then failed
        {"local run", eTaskLocalRun, {penEvent(0, 10, 10)}},
        // a selection stroke: started at the press, finished at the release
        {"selection pen",
         eTaskStrokePen,
         {penEvent(PenPress, 20, 20, QPointF(20, 20)), penEvent(PenMove, 40, 22, QPointF(20, 20)),
          penEvent(PenRelease, 50, 22, QPointF(40, 22))}},
    };
}

struct Switch
{
    const char* name;
    std::function<void(Pentimore&)> before;  // the state the job is queued in
    std::function<void(Bench&)> disturb;
    std::function<void(Bench&)> expect;  // once the worker is idle
};

std::vector<Switch> switches()
{
    return {
        {"tool switch", [](Pentimore& f) { check(f, 1); },
         [](Bench& b) { check(*b.filter, 3); },
         [](Bench& b) {
             Pentimore& f = *b.filter;
             ASSERT_TRUE(f.currentToolEntry());
             EXPECT_EQ(f.currentToolEntry()->id, 3);
             EXPECT_EQ(f.taskKind(), eTaskStrokePen);
             EXPECT_EQ(f.strokeValue(), kStrokeUnmarked);
         }},
        // Leaving the patch-based engine with the Exclusion Tool current takes the Selection Brush.
        {"engine switch", [](Pentimore& f) { check(f, 2); },
         [](Bench& b) { b.filter->SetAlgorithm(AlgorithmSmallDetails); },
         [](Bench& b) {
             Pentimore& f = *b.filter;
             EXPECT_EQ(f.algorithm(), AlgorithmSmallDetails);
             ASSERT_TRUE(f.currentToolEntry());
             EXPECT_EQ(f.currentToolEntry()->id, 1);
             EXPECT_EQ(f.taskKind(), eTaskStrokePen);
             EXPECT_FALSE(f.toolEntryById(2)->action->isEnabled());
         }},
        // As the main window installs a file it has loaded: the filter leaves, the document is
        // replaced, and the filter comes back to the new one, whose marks start empty.
        {"opening another image", [](Pentimore& f) { check(f, 1); },
         [](Bench& b) {
             b.ws->SetFilter(nullptr);
             sDocumentSnapshots s;
             s.entries.push_back({makePhoto(kW / 2, kH * 2), QString()});
             b.ws->SetDocument(s, QString(), true);
             b.ws->SetFilter(WorkSpaceFilter::ptr_t(b.filter.get()));
         },
         [](Bench& b) {
             Pentimore& f = *b.filter;
             EXPECT_EQ(f.GetWorkSpace(), b.ws.get());
             EXPECT_FALSE(f.inTransaction());
             EXPECT_EQ(f.strokeMap().size(), ISize(kW / 2, kH * 2));
             EXPECT_EQ(channelBytes(f.strokeMap()), std::vector<uint8_t>(size_t(kW) * kH, kStrokeUnmarked));
             // the worker takes jobs again, on the new document
             const int steps = undoSteps(*b.ws);
             f.setTaskKind(eTaskStrokePen);
             f.setStrokeValue(kStrokeSelection);
             f.PostJob(penEvent(PenPress, 10, 10, QPointF(10, 10)));
             f.PostJob(penEvent(PenRelease, 30, 100, QPointF(10, 10)));
             ASSERT_TRUE(waitIdle(f));
             EXPECT_EQ(undoSteps(*b.ws), steps + 1);
             EXPECT_EQ(channelBytes(f.strokeMap())[size_t(100) * (kW / 2) + 30], kStrokeSelection);
         }},
        {"closing the image", [](Pentimore& f) { check(f, 1); },
         [](Bench& b) { b.ws->SetFilter(nullptr); },
         [](Bench& b) {
             EXPECT_EQ(b.filter->GetWorkSpace(), nullptr);
             EXPECT_FALSE(b.filter->inTransaction());
             EXPECT_FALSE(b.filter->IsRunning());
         }},
    };
}

}  // namespace

TEST(RetouchReportSwitch, ToolEngineOrCloseFromInsideAReportNeitherHangsNorIsLost)
{
    ensureApp();
    // A hang stops the GUI thread in its wait: a case that does not end aborts the run.
    std::atomic<uint64_t> casesDone{0};
    Watchdog watchdog(casesDone);
    for (const Job& job : jobs())
        for (const Switch& s : switches())
            for (const int report : {Started, Finished, Failed}) {
                const bool fails = job.task == eTaskLocalRun;
                if ((report == Finished && fails) || (report == Failed && !fails))
                    continue;  // the job never sends that report
                const std::string name = std::string(job.name) + ", " + s.name + ", report " +
                                         (report == Started ? "started" : report == Finished ? "finished" : "failed");
                SCOPED_TRACE(name);
                auto* raw = new ReportingFilter;
                Bench b(makePhoto(kW, kH, {IPoint(96, 32)}, 6), raw);
                Pentimore& f = *b.filter;
                s.before(f);
                f.setTaskKind(job.task);
                f.toolOptions.spotSize = 12;
                f.setStrokeValue(kStrokeSelection);
                f.penSize = 6;
                raw->armedAt = report;
                raw->disturb = [&] { s.disturb(b); };
                for (const PenEvent& e : job.events)
                    f.PostJob(e);
                ASSERT_TRUE(waitUntil([&] { return raw->fired; }));
                ASSERT_TRUE(waitIdle(f));
                EXPECT_FALSE(b.ws->InTransaction());
                s.expect(b);
                ++casesDone;
            }
}
