/*
 * Ties a worker thread, a progress bar and a one-shot timer to the life of a workspace filter.
 * Connecting to a workspace sets up the worker and disconnecting stops it, while the bar exists
 * from attaching an image window to detaching it. A click on cancel travels from the bar through
 * CancelEval to Stop(false), which marks the progress record and then stops the job context.
 */
#include "document_ui/ThreadFilterUI.h"

#include "document/workspace/WorkSpace.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

namespace Orvex::Document::Filters {

namespace {
// Not tr: inside the class QObject::tr would hide it and take the class as the context.
QString filterText(const char* text)
{
    return QCoreApplication::translate("DocumentFilters", text);
}

// True for exactly one set bit among bits 13 to 17. 0x4000 passes; 0x6000 fails, because 0x6000 &
// 0x5FFF leaves 0x4000.
bool isSingleExtraChannel(uint32_t channels)
{
    return channels != 0 && (channels & (channels - 1)) == 0 && (channels & 0x3E000u);
}
} // namespace

ThreadFilterUI::ThreadFilterUI(int requiredLayerType) : requiredLayerType_(requiredLayerType) {}

ThreadFilterUI::~ThreadFilterUI()
{
    if (timerId_ != -1)
        killTimer(timerId_);
    auto retire = [](QWidget* w) {
        // A widget with a parent is left to that parent, and one already deleted reads as null
        // through its QPointer.
        if (w && !w->parent()) {
            w->hide();
            w->deleteLater();
        }
    };
    retire(widgets[0]);
    retire(widgets[2]);
    for (const QPointer<QWidget>& w : moreWidgets)
        retire(w);
    // The bar goes with the next event loop pass; the record goes with this filter now.
    if (progressBar_) {
        progressBar_->DetachProgress();
        progressBar_->deleteLater();
    }
    StopThread();
}

QString ThreadFilterUI::CheckApplicable(WorkSpace* ws)
{
    const QString base = WorkSpaceFilter::CheckApplicable(ws);
    if (!base.isEmpty() || requiredLayerType_ == 9)
        return base;
    const std::vector<uint32_t>& ids = ws->GetActiveLayers().layerIds;
    if (ids.size() != 1 || ids.front() == 0)
        return ids.empty() ? filterText("No layer selected") : filterText("More than one layer selected");
    const DocumentData::ptr_t& doc = ws->GetDocument();
    const Layer* layer = doc ? doc->FindLayer(ids.front()).get() : nullptr;
    // A single extra channel in the change state is accepted whatever the layer's type.
    if (!layer || (layer->GetLayerType() != requiredLayerType_ && !isSingleExtraChannel(ws->GetChangeState())))
        return filterText("Layer data has non-raster type");
    if (!doc->IsLayerVisible(ids.front()))
        return filterText("Layer inaccessible");
    if (doc->GetTotalLocks(ids.front()) & Layer::LockAll)
        return filterText("All layer data locked");
    return QString();
}

void ThreadFilterUI::OnConnectWorkSpace()
{
    // The slot is named by string, so its signature must match the declaration exactly. As the
    // slot is virtual, a derived override receives the reports.
    ConnectThread(this, SLOT(SignalFromWorkThread(int, const void*)), false, QThread::LowPriority);
}

void ThreadFilterUI::OnDisconnectWorkSpace()
{
    StopThread();
}

void ThreadFilterUI::OnAttachImageWindow()
{
    // The bar lives on the image window, which the view area hands over when it attaches it.
    if (!progressBar_) {
        progressBar_ = new EvalProgressBar(&progress());
        connect(progressBar_, &EvalProgressBar::Canceled, this, &ThreadFilterUI::CancelEval);
    }
}

void ThreadFilterUI::OnDetachImageWindow()
{
    if (progressBar_) {
        // The filter, and the record with it, may be gone before the bar's deferred deletion.
        progressBar_->DetachProgress();
        progressBar_->deleteLater();
        progressBar_ = nullptr;
    }
}

void ThreadFilterUI::Stop(bool active)
{
    if (active == IsEnabled())
        return;
    // Qt allows a timer to be killed only from its object's own thread.
    if (!active && timerId_ != -1 && QThread::currentThread() == thread()) {
        killTimer(timerId_);
        timerId_ = -1;
    }
    progress().setCanceled(!active);
    WorkJobContext::Stop(active);
}

void ThreadFilterUI::StartDeferredTimer()
{
    // A request does not push back a pending timer: calls at 0, 50 and 150 ms lead to one
    // OnDeferredTimer at about 200 ms.
    if (timerId_ == -1)
        timerId_ = startTimer(200, Qt::CoarseTimer);
}

void ThreadFilterUI::OnDeferredTimer() {}

void ThreadFilterUI::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_) {
        WorkSpaceFilter::timerEvent(event);
        return;
    }
    // Killed and cleared before the handler runs, which makes the timer one-shot and lets
    // OnDeferredTimer start a new one.
    killTimer(timerId_);
    timerId_ = -1;
    OnDeferredTimer();
}

void ThreadFilterUI::Retranslate()
{
    if (progressBar_)
        progressBar_->retranslateUi();
}

void ThreadFilterUI::CancelEval()
{
    Stop(false);
}

void ThreadFilterUI::SignalFromWorkThread(int, const void*) {}

} // namespace Orvex::Document::Filters
