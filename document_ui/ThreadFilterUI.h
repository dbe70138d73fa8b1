#pragma once
// ThreadFilterUI: a filter that evaluates on a worker thread of its own (a WorkJobContext). It adds
// the checks a pixel filter needs before it may run (exactly one visible, unlocked layer of the
// required type), the worker's life bound to the workspace connection, cancel through the
// progress record, and a deferred 200 ms timer that collapses repeated requests into one call.
//
// The concrete filter provides AcceptJob, HasWork and DoWork and handles its job's reports in
// SignalFromWorkThread. A derived destructor must stop the worker first (StopThread) because
// DoWork belongs to it; this base stops it again in its own destructor. GUI thread only, except
// the job operations on the worker.

#include "document/jobs/WorkJobContext.h"
#include "document/workspace/WorkSpaceFilter.h"
#include "document_ui/EvalProgressBar.h"

#include <QPointer>

namespace Orvex::Document::Filters {

class ThreadFilterUI : public WorkSpaceFilter, public WorkJobContext
{
    Q_OBJECT

public:
    // The layer type the selected layer must have; 9 checks no layer.
    explicit ThreadFilterUI(int requiredLayerType = 9);
    ~ThreadFilterUI() override;

    QString CheckApplicable(WorkSpace* ws) override;
    void OnConnectWorkSpace() override;
    void OnDisconnectWorkSpace() override;
    void OnAttachImageWindow() override;
    void OnDetachImageWindow() override;
    // Cancel flag = !active, then the job context's Stop; a pending deferred timer dies with false.
    void Stop(bool active) override;

    // One 200 ms coarse timer unless one is pending.
    void StartDeferredTimer();
    virtual void OnDeferredTimer();

    int RequiredLayerType() const { return requiredLayerType_; }
    EvalProgressBar* ProgressBar() const { return progressBar_; }
    bool DeferredTimerPending() const { return timerId_ != -1; }

    // Widgets owned by the filter (hidden and deleted with it when they have no parent).
    QPointer<QWidget> widgets[3];
    std::vector<QPointer<QWidget>> moreWidgets;

public slots:
    virtual void Retranslate();
    virtual void CancelEval();
    virtual void SignalFromWorkThread(int tag, const void* userData);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int requiredLayerType_;
    EvalProgressBar* progressBar_ = nullptr;
    int timerId_ = -1;
};

} // namespace Orvex::Document::Filters
