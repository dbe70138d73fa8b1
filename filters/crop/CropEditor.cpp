#include "filters/crop/CropEditor.h"

#include "document/workspace/WorkSpace.h"
#include "document/workspace/DocumentCrop.h"
#include "filters/crop/CropEditorForm.h"
#include "gpu/viewport/FastViewport.h"
#include "view/ImageWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDebug>
#include <QTimer>

#include <cmath>

namespace Orvex::Document::Filters {

namespace {
constexpr double kEps = 1e-6;
int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }
// The whole-pixel part of a frame position. A position on the grid comes back from pivot moves
// with rounding noise (16.999999999999996): it counts as the grid line it stands for.
int wholePixels(double v)
{
    const double nearest = std::round(v);
    return int(std::fabs(v - nearest) <= kEps ? nearest : std::trunc(v));
}
} // namespace

void CropEditor::OnAttachImageWindow()
{
    attachWindow(GetImageWindow());
}

void CropEditor::OnDetachImageWindow()
{
    detachWindow();
}

void CropEditor::OnWindowSized()
{
    if (!frame_ || !window_ || frame_->scrollStep.x != 0 || frame_->scrollStep.y != 0)
        return;
    const QPoint pointer = window_->cursorPos();
    if (frame_->dragging)
        frame_->followView();
    else
        frame_->hitTest(pointer);
    frame_->refresh();
}

void CropEditor::UpdateCursor(int state)
{
    if (!frame_)
        return;
    if (state == 2) {
        frame_->hideSnapMarker();
        return;
    }
    if (frame_->snap())
        frame_->resetOffsets();
    frame_->cursorKey = -1;
    OnWindowSized();
}

CropEditor::CropEditor(const IRect& rect, int trimMode) : rect_(rect), trimMode_(trimMode) {}

CropEditor::~CropEditor()
{
    StopThread();
    detachWindow();
    if (panel_ && !panel_->parent())
        panel_->deleteLater();
}

IRect CropEditor::initialRect(const ISize& d)
{
    return IRect(d.width / 20, d.height / 20, d.width - d.width / 20, d.height - d.height / 20);
}

void CropEditor::OnConnectWorkSpace()
{
    WorkSpace* ws = GetWorkSpace();
    ConnectThread(this, SLOT(SignalFromWorkThread(int, const void*)), false, QThread::LowPriority);
    if (!ws)
        return;
    ws->BeginTransaction(QStringLiteral("Crop"), ClassInfo("FilterIcon"), TransactionSingleCommand);
    // The selection stays out of the way of the frame, unless the frame is fitted to it.
    selectionId_ = ws->GetActiveLayers().activeSelectionId;
    if (trimMode_ != 2)
        ws->SetActiveSelection(0);
    syncPanel();
    // Presets are portrait ratios: a landscape document starts with them swapped.
    if (ws->GetDocument()) {
        const ISize d = ws->GetDocument()->GetSize();
        aspectSwapped = d.width > d.height;
    }
    frame_ = std::make_unique<CropTransform>();
    connect(frame_.get(), &CropTransform::cancelRequested, this, &CropEditor::OnCancel);
    connect(frame_.get(), &CropTransform::okRequested, this, &CropEditor::OnOk);
    connect(frame_.get(), &CropTransform::TransformChanged, this, &CropEditor::OnTransformChanged);
    frame_->resetFromRect(rect_);
    applyTrim();
    if (window_)
        frame_->setWindow(window_);
}

void CropEditor::OnDisconnectWorkSpace()
{
    detachWindow();
    WorkSpace* ws = GetWorkSpace();
    if (!finished_) {
        finished_ = true;
        if (ws && ws->InTransaction()) {
            if (IsEnabled())
                Stop(false);
            else
                SignalFromWorkThread(kFailed, nullptr);
        }
    }
    trimCache_.clear();
    StopThread();
}

void CropEditor::attachWindow(DataView::ImageWindow* window)
{
    window_ = window;
    if (frame_) {
        frame_->setWindow(window);
        redrawShield();
    }
}

void CropEditor::detachWindow()
{
    if (frame_)
        frame_->setWindow(nullptr);
    if (window_)
        window_->setProgressSource(nullptr, 1000);
    window_ = nullptr;
}

void CropEditor::Stop(bool run)
{
    progress().setCanceled(!run);
    WorkJobContext::Stop(run);
}

void CropEditor::OnOk()
{
    // The frame and the mode are the job's from here on: no second OK, Reset or Cancel.
    if (panel_)
        form_->buttonBox->setEnabled(false);
    if (frame_)
        frame_->held = true;
    QTimer::singleShot(0, this, &CropEditor::DefferedStart);
}

void CropEditor::DefferedStart()
{
    RunSynchronously(nullptr);
}

void CropEditor::AcceptJob(const void*)
{
    WorkSpace* ws = GetWorkSpace();
    if (!frame_ || !ws)
        return;
    const CropTransform& f = *frame_;
    jobPlacement_ = f.placement;
    jobPlacement_.SetCentre(DPoint((f.x0 + f.x1) / 2, (f.y0 + f.y1) / 2));
    const XFormUtils::XFormParams& p = jobPlacement_;
    const bool noRotation = std::fabs(p.angle) <= kEps && std::fabs(p.shearX) <= kEps && std::fabs(p.shearY) <= kEps &&
                            std::fabs(p.perspectiveX) <= kEps && std::fabs(p.perspectiveY) <= kEps;
    const ISize docSize = ws->GetDocument() ? ws->GetDocument()->GetSize() : ISize(0, 0);
    if (noRotation) {
        if (std::fabs(p.scaleX - 1) <= kEps && std::fabs(p.scaleY - 1) <= kEps) {
            // Where the box lies on the image: the placed origin, in whole pixels.
            const DPoint o = p.Map(DPoint(0, 0));
            const int dx = wholePixels(o.x), dy = wholePixels(o.y);
            rect_ = IRect(roundHalfAway(f.x0) + dx, roundHalfAway(f.y0) + dy, roundHalfAway(f.x1) + dx,
                          roundHalfAway(f.y1) + dy);
        } else {
            const DRect r = p.MapRect(DRect(f.x0, f.y0, f.x1, f.y1));
            rect_ = IRect(roundHalfAway(r.left), roundHalfAway(r.top), roundHalfAway(r.right), roundHalfAway(r.bottom));
        }
        jobPlacement_ = XFormUtils::XFormParams();
        if (rect_.isEmpty() || rect_ == IRect(0, 0, docSize.width, docSize.height)) {
            // Nothing to cut: the report is made once the hand-over has returned.
            QTimer::singleShot(0, this, [this] { SignalFromWorkThread(kFailed, nullptr); });
            return;
        }
    } else {
        rect_ = IRect(roundHalfAway(f.x0), roundHalfAway(f.y0), roundHalfAway(f.x1), roundHalfAway(f.y1));
    }
    if (window_)
        window_->setProgressSource(nullptr, 1000);
    QTimer::singleShot(0, this, [this] { Stop(true); });
}

void CropEditor::DoWork()
{
    if (!IsEnabled())
        return;
    // The document is the GUI thread's: the crop itself runs there at the report, while this
    // thread waits; here only the request is made.
    jobChanges_ = 0;
    EmitSignalToGUI(IsEnabled() ? kFinished : kFailed, &jobChanges_);
    Stop(false);
}

void CropEditor::SignalFromWorkThread(int code, const void* userData)
{
    WorkSpace* ws = GetWorkSpace();
    if (code == kFinished && ws && ws->InTransaction()) {
        unsigned* changes = static_cast<unsigned*>(const_cast<void*>(userData));
        const unsigned flags = Document::CropDocument(&progress(), *ws, rect_, jobPlacement_, cropMode == 1);
        if (changes)
            *changes = flags;
        if (flags) {
            ws->NotifyChanges(flags);
            ws->CommitTransaction();
        } else {
            ws->EndTransaction(int(Changes::EndedWithoutStep));
        }
    } else if (code == kFailed) {
        if (ws && ws->InTransaction())
            ws->EndTransaction(int(Changes::EndedWithoutStep));
    } else {
        return;
    }
    if (frame_)
        frame_->setWindow(nullptr);
    frame_.reset();
    finish();
}

void CropEditor::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (WorkSpace* ws = GetWorkSpace())
        ws->RequestRemoveFilter(int(Changes::EndedWithoutStep));
}

void CropEditor::OnCancel()
{
    // Stopping a running crop handles events, among them this editor's removal (see Finish).
    const ptr_t self(this);
    WorkSpace* ws = GetWorkSpace();
    if (ws && ws->InTransaction()) {
        if (IsEnabled())
            Stop(false);
        else
            SignalFromWorkThread(kFailed, nullptr);
    }
    finish();
}

void CropEditor::OnReset()
{
    WorkSpace* ws = GetWorkSpace();
    const ISize d = ws && ws->GetDocument() ? ws->GetDocument()->GetSize() : ISize(0, 0);
    rect_ = IRect(0, 0, d.width, d.height);
    if (panel_ && form_->comboAspList->currentIndex() != 0) {
        form_->comboAspList->setCurrentIndex(0);
        customRatioX = customRatioY = 10;
        syncRatioFields();
    }
    // A trim left on would fit the whole-document frame again at the next change of a side.
    if (trimMode_ != 0) {
        trimMode_ = 0;
        syncPanel();
    }
    if (frame_) {
        frame_->setAspectRatio(0);
        frame_->pivotOffset = DPoint(0, 0);
        frame_->resetFromRect(rect_);
    }
    updateSizeLabel();
}

} // namespace Orvex::Document::Filters
