// The LUT editor's sample view: the image before and after the published LUT, the worker that
// computes the visible part, the zoom choice and the eyedropper that marks colours on the grid.

#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"

#include "algorithms/pyramid/DataPyramid.h"
#include "filters/adjustments/lutedit/LutPreviewThread.h"
#include "filters/adjustments/lutedit/PolarView.h"
#include "gpu/viewport/FastViewport.h"
#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/DisplayColor.h"
#include "view/ImageWindow.h"
#include "view/tools/EyeDropperTool.h"
#include "view/tools/MoveTool.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace Orvex::Document {

namespace {

// The button is checkable because the two tools work as a pair: the exclusive group in
// buildSamplePanel keeps one of them pressed.
QToolButton* toolButton(QWidget* parent, const char* name, const char* icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setProperty("orvexShape", QByteArray("ToolType"));
    b->setProperty("orvexIcon", QByteArray(icon));
    b->setIcon(Style::styleIcon(QLatin1String(icon)));
    b->setCheckable(true);
    b->setAutoRaise(true);
    return b;
}

// autoFillBackground makes the label paint the palette's Window colour, which showSwatch later
// replaces. It starts black, in line with the initial text RGB (0,0,0).
QLabel* swatch(QWidget* parent, const char* name)
{
    auto* s = new QLabel(parent);
    s->setObjectName(QLatin1String(name));
    s->setFixedSize(22, 16);
    s->setFrameShape(QFrame::Box);
    s->setAutoFillBackground(true);
    QPalette p = s->palette();
    p.setColor(QPalette::Window, Qt::black);
    s->setPalette(p);
    return s;
}

// palette() gives a read-only reference, so a copy is changed in one role and set again.
void showSwatch(QLabel* s, const QColor& c)
{
    QPalette p = s->palette();
    p.setColor(QPalette::Window, c);
    s->setPalette(p);
}

} // namespace

// Builds the widgets alone: the tools and the worker come in prepareSampleView, the pixels in
// attachSample. buildForm calls this, so it has to run before those two.
QWidget* Adj_LUTedit_UI::buildSamplePanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("sampleFrame"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout();
    btnEyeDropper_ = toolButton(panel, "btnEyeDropper", "tools/eyedropper");
    btnHand_ = toolButton(panel, "btnHand", "tools/hand");
    auto* exclusive = new QButtonGroup(panel);
    exclusive->addButton(btnEyeDropper_);
    exclusive->addButton(btnHand_);
    // The pressed button is also the stored choice: attachSample reads it to decide which tool the
    // view gets first.
    btnEyeDropper_->setChecked(true);
    tools->addWidget(btnEyeDropper_);
    tools->addWidget(btnHand_);
    cbSampleZoom_ = new QComboBox(panel);
    cbSampleZoom_->setObjectName(QStringLiteral("cbSampleZoom"));
    // The data is what zoomSample takes: a positive number is a percentage, -2 fits the image and
    // -1 fills the view. The start index 1 is "Fill View".
    cbSampleZoom_->addItem(QCoreApplication::translate("SampleTab", "Fit To View"), -2);
    cbSampleZoom_->addItem(QCoreApplication::translate("SampleTab", "Fill View"), -1);
    cbSampleZoom_->insertSeparator(2);
    for (int z : {10, 25, 50, 75, 100, 150, 200})
        cbSampleZoom_->addItem(QStringLiteral("%1%").arg(z), z);
    cbSampleZoom_->setCurrentIndex(1);
    tools->addWidget(cbSampleZoom_);
    tools->addStretch(1);
    checkBefore_ = new QCheckBox(QCoreApplication::translate("Adj_LUTedit_UIClass", "Original"), panel);
    checkBefore_->setObjectName(QStringLiteral("checkBefore"));
    tools->addWidget(checkBefore_);
    column->addLayout(tools);
    sampleView_ = new DataView::ImageWindow(panel);
    sampleView_->setObjectName(QStringLiteral("sampleView"));
    sampleView_->setMinimumSize(300, 300);
    sampleView_->setFrameShape(QFrame::Box);
    sampleView_->setLineWidth(1);
    column->addWidget(sampleView_, 1);
    auto* colours = new QGridLayout();
    currentOrigin_ = swatch(panel, "currentOrigin");
    currentRColor_ = swatch(panel, "currentRColor");
    labelOrigin_ = new QLabel(QStringLiteral("RGB (0,0,0)"), panel);
    labelOrigin_->setObjectName(QStringLiteral("labelOrigin"));
    labelRColor_ = new QLabel(QStringLiteral("RGB (0,0,0)"), panel);
    labelRColor_->setObjectName(QStringLiteral("labelRColor"));
    colours->addWidget(currentOrigin_, 0, 0);
    colours->addWidget(labelOrigin_, 0, 1);
    colours->addWidget(currentRColor_, 1, 0);
    colours->addWidget(labelRColor_, 1, 1);
    colours->setColumnStretch(1, 1);
    column->addLayout(colours);
    return panel;
}

// Constructor part: tools, connections, and the image views' overscroll off while the editor
// exists (it would let the sample drift off its small view).
void Adj_LUTedit_UI::prepareSampleView()
{
    const QColor grey = Style::extendedColor(66, QColor(136, 136, 136));
    sampleView_->setBackgroundColor(grey);
    // The dialog owns the tools and the view receives raw pointers, which is why releaseSample
    // takes the tool away from the view again.
    eyeDropper_ = std::make_unique<DataView::EyeDropperTool>();
    eyeDropper_->trackColor = true;
    eyeDropper_->sampleSize = 1;
    handTool_ = std::make_unique<DataView::MoveTool>();
    previewThread_ = std::make_unique<PreviewThread>();
    connect(btnEyeDropper_, &QToolButton::clicked, this, [this] { sampleView_->setTool(eyeDropper_.get()); });
    connect(btnHand_, &QToolButton::clicked, this, [this] { sampleView_->setTool(handTool_.get()); });
    connect(cbSampleZoom_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { zoomSample(cbSampleZoom_->itemData(i).toInt()); });
    // Both pyramids stay connected to the viewport and just their visibility is swapped, so
    // switching between before and after needs no new preview.
    connect(checkBefore_, &QCheckBox::clicked, this, [this](bool on) {
        GPU::FastViewport* v = sampleView_->mainViewport();
        if (!v || !originalPyramid_)
            return;
        v->setSourceVisible(originalPyramid_.get(), on, false);
        v->setSourceVisible(resultPyramid_.get(), !on, true);
    });
    connect(eyeDropper_.get(), &DataView::EyeDropperTool::currentColor, this, &Adj_LUTedit_UI::OnEyeDropMoved);
    // A disconnected tool is reported as the point -1, -1, which OnEyeDropMoved treats as outside
    // the image, so the marker disappears from the grid.
    connect(eyeDropper_.get(), &DataView::EyeDropperTool::disconnected, this,
            [this] { OnEyeDropMoved(DataStorage::ColorExchange(0), IPoint(-1, -1), false); });
    // finished is emitted in the worker thread, so Qt queues the call and previewFinishEvent runs
    // in the dialog's thread, where the shown pyramid may be changed. publishPendingEdits relies
    // on that queued call.
    connect(previewThread_.get(), &QThread::finished, this, &Adj_LUTedit_UI::previewFinishEvent);
    sampleView_->installEventFilter(this);
    // The option is a static member shared by the image windows, so the old value is kept for
    // releaseSample to put back.
    savedOverscroll_ = DataView::ImageWindow::overscrollEnabled;
    DataView::ImageWindow::overscrollEnabled = false;
}

// At init: both pyramids from the plane, the result shown, the tool set and a zoom queued.
void Adj_LUTedit_UI::attachSample()
{
    // An empty plane leaves both pyramids null. zoomSample, viewAreaChanged and OnEyeDropMoved
    // test for this and show nothing.
    if (plane_.width() <= 0 || plane_.height() <= 0)
        return;
    // Both start from the same pixels, so the result view shows the unchanged image until the
    // first preview is copied in. The worker reads from the original, and previews are written to
    // the result, so edits do not pile up on each other.
    originalPyramid_ = std::make_unique<DataStorage::DataPyramid>(plane_);
    resultPyramid_ = std::make_unique<DataStorage::DataPyramid>(plane_);
    if (GPU::FastViewport* v = sampleView_->mainViewport()) {
        v->connectSource(originalPyramid_.get(), DPoint(0, 0), 0);
        v->connectSource(resultPyramid_.get(), DPoint(0, 0), 0);
        v->setSourceVisible(originalPyramid_.get(), false, false);
        v->setSourceVisible(resultPyramid_.get(), true, true);
    }
    eyeDropper_->setSource(originalPyramid_.get());
    if (!sampleView_->currentTool())
        sampleView_->setTool(btnEyeDropper_->isChecked() ? static_cast<DataView::AbstractTool*>(eyeDropper_.get())
                                                         : handTool_.get());
    // Queued, so the zoom is worked out after control has returned to the event loop.
    QTimer::singleShot(0, this, [this] { zoomSample(); });
    connect(sampleView_, &DataView::ImageWindow::DefferedUpdate, this, &Adj_LUTedit_UI::viewAreaChanged);
}

// Destructor part: the worker stopped before the pyramids and tools go, the option put back.
void Adj_LUTedit_UI::releaseSample()
{
    // wait() blocks the dialog's thread until the run has returned, so the cancel goes first to
    // shorten it.
    if (previewThread_) {
        previewThread_->runProgress.Cancel();
        previewThread_->wait();
        disconnect(previewThread_.get(), nullptr, this, nullptr);
    }
    sampleView_->removeEventFilter(this);
    DataView::ImageWindow::overscrollEnabled = savedOverscroll_;
    // The view still holds raw pointers to the tool and the pyramids; they are withdrawn while
    // those objects exist.
    sampleView_->setTool(nullptr);
    if (GPU::FastViewport* v = sampleView_->mainViewport())
        v->disconnectAll();
}

// A positive value is a fixed percentage, so 150 becomes a zoom of 1.5. Fit and fill apply to an
// image larger than the view; a smaller one is reset instead, whichever of the two was asked for.
void Adj_LUTedit_UI::zoomSample(int zoomVal)
{
    if (!resultPyramid_)
        return;
    if (zoomVal > 0) {
        sampleView_->SetImageZoom(zoomVal / 100.0);
    } else if (sampleView_->imageExceedsViewport()) {
        if (zoomVal == -2)
            sampleView_->Fit2Viewport(false);
        else if (zoomVal == -1)
            sampleView_->FitFilled2Viewport(false);
    } else {
        sampleView_->Reset();
    }
}

// Fit and fill depend on the size of the view, so they are applied again on a resize, while a
// fixed percentage is left alone. The event is passed on in either case, so the view still handles
// it.
bool Adj_LUTedit_UI::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sampleView_ && event->type() == QEvent::Resize && resultPyramid_) {
        const int z = cbSampleZoom_->currentData().toInt();
        if (z == -1 || z == -2)
            zoomSample(z);
    }
    return QDialog::eventFilter(watched, event);
}

// Picks the smallest pyramid level that still has at least as many pixels as the zoom shows. Level
// k serves zooms above 1 / 2^(k+1) and up to 1 / 2^k: 0.3 gives level 1, and 0.25 gives level 2.
// The caller must have checked that resultPyramid_ exists.
int Adj_LUTedit_UI::previewLevel() const
{
    const double z = sampleView_->imageZoom();
    if (z >= 1)
        return 0;
    const int m = resultPyramid_->levelCount();
    for (int k = 0; k < m - 1; ++k)
        if (z <= 1.0 / double(1 << k) && z > 1.0 / double(1 << (k + 1)))
            return k;
    // The loop leaves out the last level, which serves the remaining smaller zooms: with three
    // levels, 0.2 gives level 2. The max covers an empty pyramid.
    return std::max(0, m - 1);
}

// True when no edit is waiting, no run is active and the last run's counter equals the one in
// params_, meaning that it used the current LUT. An empty changed region shows that its pixels
// have been copied into the result. params_ is tested before it is read.
bool Adj_LUTedit_UI::previewSettled() const
{
    return initialised_ && !updateTimer.isActive() && !updateRetryPending_ && !curvesDirty_ && !gridDirty_ &&
           !sampleView_->deferredUpdatePending() &&
           !previewThread_->running && !previewThread_->isRunning() && params_ &&
           previewThread_->last.counter == params_->reloadPending && previewThread_->changed.isEmpty();
}

// What is stored is the record's LUT: an edit still waiting for its publish (the quiet time, or
// a preview that holds it back) goes in first. The running preview is cancelled and its end
// handled here, so that the publish need not wait.
void Adj_LUTedit_UI::publishPendingEdits()
{
    if (!initialised_ || !(curvesDirty_ || gridDirty_ || updateTimer.isActive() || updateRetryPending_))
        return;
    // running is the dialog's own flag and is cleared in previewFinishEvent, not by the thread's
    // end, so after wait() the queued call still has to be delivered. Without it OnDefferedUpdate
    // would find the preview marked as running.
    if (previewThread_->running) {
        previewThread_->runProgress.Cancel();
        previewThread_->wait();
        // The thread's finished notice is queued to this dialog by now.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    OnDefferedUpdate();
}

bool Adj_LUTedit_UI::previewWorkerRunning() const
{
    return previewThread_->isRunning();
}

// Starts the worker on the visible part of the image, or asks a running one to start over. running
// stays set from here until previewFinishEvent, so one request at a time uses the thread's fields.
void Adj_LUTedit_UI::viewAreaChanged()
{
    if (!initialised_ || !resultPyramid_ || !sampleView_->hasViewport())
        return;
    const GPU::DRectT v = sampleView_->visibleImageRect(true);
    // Rounded outwards so that pixels cut by the edge are included: 10.2 to 20.7 becomes 10 to 21.
    IRect r(int(std::floor(v.left)), int(std::floor(v.top)), int(std::ceil(v.right)), int(std::ceil(v.bottom)));
    if (r.isEmpty() || !params_ || !params_->table)
        return;
    PreviewThread& t = *previewThread_;
    if (t.running) {
        // Also when the run has just ended and its finish is still queued: the new area must not
        // be lost, so the finish handler starts it again.
        t.restart = true;
        if (t.isRunning())
            t.runProgress.Cancel();
        return;
    }
    // A running QThread ignores start(), and its request must not be overwritten while it works.
    if (t.isRunning())
        return;
    t.running = true;
    t.restart = false;
    const int k = previewLevel();
    if (k > 0) {
        const int step = 1 << k;
        // Converted to the level's pixels, with the right and bottom edges rounded up. At level 2
        // the step is 4, so 10 to 21 becomes 2 to 6, which covers 8 to 24 of the full image.
        r = IRect(r.left / step, r.top / step, (r.right + step - 1) / step, (r.bottom + step - 1) / step);
    }
    t.source = DataStorage::PixelPlane(originalPyramid_->level(k));
    t.request.areas = r.isEmpty() ? RectRegion() : RectRegion(r);
    t.request.level = k;
    // Travels with the run, so that previewSettled can later tell whether the preview belongs to
    // the current LUT.
    t.request.counter = params_->reloadPending;
    t.request.lut = params_->table;
    t.request.trilinear = params_->trilinear;
    t.done = false;
    // Clears an earlier cancel, which would otherwise still count against this run in
    // previewFinishEvent. The request is complete before start, since the worker reads it from
    // then on.
    t.runProgress.Reset();
    t.start(QThread::InheritPriority);
}

void Adj_LUTedit_UI::previewFinishEvent()
{
    PreviewThread& t = *previewThread_;
    // The area or the LUT has moved on, so this result is dropped. running is cleared first,
    // because viewAreaChanged would otherwise just set restart again.
    if (t.restart) {
        t.running = false;
        t.restart = false;
        QTimer::singleShot(0, this, &Adj_LUTedit_UI::viewAreaChanged);
        return;
    }
    // Only a run that finished, was not cancelled and changed something reaches the screen.
    if (t.done && !t.runProgress.IsCanceled() && !t.changed.isEmpty()) {
        DataStorage::DataPyramid& shown = *resultPyramid_;
        // The level is switched before the copy, because current() has to be the level the result
        // was computed for.
        if (shown.currentLevel() != t.last.level)
            shown.setCurrentLevel(t.last.level, true);
        shown.current().copyFromPlane(t.result, shown.level(0).channelMask(~0u), t.changed, IPoint(0, 0));
        shown.flushUpdates();
        // Marks the pixels as delivered; previewSettled waits for this region to be empty.
        t.changed.clear();
    }
    t.running = false;
}

// Reads one pixel from the pyramid's current level, so the numbers match the resolution in use.
// The point is in full image pixels: x = 13 at level 2 becomes 13 >> 2 = 3. shown is left invalid
// when the colour has no display form, which tells the caller to hide the marker.
void Adj_LUTedit_UI::sampleColorAt(const IPoint& point, DataStorage::DataPyramid& pyramid, QLabel* shownSwatch,
                                   QLabel* label, QColor* shown)
{
    const int l = pyramid.currentLevel();
    const IPoint p(point.x >> l, point.y >> l);
    float samples[32] = {};
    const DataStorage::PixelFormat floats(pyramid.level(0).channelMask(~0u), DataStorage::ChannelF32);
    pyramid.level(l).getData(IRect(p.x, p.y, p.x + 1, p.y + 1), samples, 0, floats);
    const DataStorage::ColorExchange colour(floats, pyramid.profileRef(), samples);
    const QColor display = GUI::displayColor(this, colour);
    showSwatch(shownSwatch, display);
    *shown = QColor();
    if (!display.isValid()) {
        label->setText(QStringLiteral("RGB (,,)"));
        return;
    }
    // RGB numbers are the sample's own; other models show the display colour's.
    const QColor numbers = colour.colorModel() == 2 ? colour.toQColor() : display;
    *shown = numbers;
    // The asterisk marks numbers that differ from the colour painted in the swatch.
    label->setText(QStringLiteral("RGB (%1,%2,%3)%4")
                       .arg(numbers.red())
                       .arg(numbers.green())
                       .arg(numbers.blue())
                       .arg(numbers.rgb() != display.rgb() ? QStringLiteral("*") : QString()));
}

// The colour sent by the tool is not used: both pyramids are read at the same point instead, for a
// before and an after. The limits are those of level 0, since the point is in full image pixels.
// Outside them the marker goes, while the swatches and texts keep their last values.
void Adj_LUTedit_UI::OnEyeDropMoved(DataStorage::ColorExchange, IPoint pt, bool mousePressed)
{
    if (!resultPyramid_ || pt.x < 0 || pt.y < 0 || pt.x >= originalPyramid_->level(0).size().width ||
        pt.y >= originalPyramid_->level(0).size().height) {
        polarView_->hideColorMarker();
        return;
    }
    QColor before, after;
    sampleColorAt(pt, *originalPyramid_, currentOrigin_, labelOrigin_, &before);
    sampleColorAt(pt, *resultPyramid_, currentRColor_, labelRColor_, &after);
    // The marker is placed by the original colour, because that is the colour the LUT takes as its
    // input.
    if (before.isValid())
        polarView_->showColorMarker(before, mousePressed);
    else
        polarView_->hideColorMarker();
}

} // namespace Orvex::Document
