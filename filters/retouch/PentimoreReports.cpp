// What the GUI thread is asked to do while it answers one of the worker's reports. The worker
// waits for the answer, so a wait for the job from there would never end: the steps that need the
// job ended (a tool switch, a connection, the release of the job's data) run after the answer.

#include "filters/retouch/Pentimore.h"

#include "document/workspace/WorkSpace.h"

#include <QMetaObject>

namespace Orvex::Document::Filters {

// Also just after a report, before its kept steps have run: what comes later waits behind them.
bool Pentimore::deferPastReport(std::function<void()> step)
{
    if (!keepsSteps())
        return false;
    afterReport_.push_back(std::move(step));
    return true;
}

// The outermost answer has returned: the kept steps run from the event loop, after the worker
// has been let go.
void Pentimore::reportEnded()
{
    if (--reportDepth_ > 0 || afterReport_.empty() || afterReportPosted_)
        return;
    afterReportPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            afterReportPosted_ = false;
            runAfterReport();
        },
        Qt::QueuedConnection);
}

// A step may wait for the job and answer its reports meanwhile; steps kept there run after it. A
// new report's answer that reaches this (a warning box's event loop) leaves the steps to its end.
void Pentimore::runAfterReport()
{
    if (runningKept_)
        return;
    runningKept_ = true;
    while (!afterReport_.empty() && !inReport()) {
        const std::function<void()> step = std::move(afterReport_.front());
        afterReport_.erase(afterReport_.begin());
        step();
    }
    runningKept_ = false;
}

void Pentimore::leaveInsideReport()
{
    WorkSpace* ws = GetWorkSpace();
    dropJobs();
    if (isolationGroup_ && ws) {
        ws->SetUndoLimit(savedUndoLimit_);
        if (ws->GetUndoTree().FindNode(isolationGroup_))
            ws->EndIsolationGroup(isolationGroup_, true, false);
    }
    isolationGroup_ = 0;
    QObject::disconnect(workSpaceChanges_);
    disconnectOverlays();
    // The job goes on reading its planes and map until it sees the cancel.
    afterReport_.push_back([this] {
        StopJob(QEventLoop::ExcludeUserInputEvents);
        if (GetWorkSpace())
            return;  // connected again meanwhile: the connection has the data and the worker
        releaseJobData();
        ThreadFilterUI::OnDisconnectWorkSpace();
    });
}

} // namespace Orvex::Document::Filters
