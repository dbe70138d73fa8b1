// Construction, view slots, scroll bars, deferred update and tool bookkeeping of the image
// window; the input routing is in ImageWindowEvents.cpp.
#include "view/ImageWindow.h"

#include "foundation/ZoomScale.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/styles/ExtendedPalette.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/ScopedSignalBlocker.h"
#include "gui/widgets/SpinBoxBuster.h"
#include "view/ImageWindowLayout.h"
#include "view/MultiViewport.h"
#include "view/Navigator.h"
#include "view/SnapContext.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace Orvex::DataView {

namespace {
// The function-local static is built on first use, so no other static initialiser can reach it too
// early. An empty std::function stands for "ask the platform", which is how the query functions
// below test it.
std::function<Qt::MouseButtons()>& buttonsQuery()
{
    static std::function<Qt::MouseButtons()> f;
    return f;
}
std::function<Qt::KeyboardModifiers()>& modifiersQuery()
{
    static std::function<Qt::KeyboardModifiers()> f;
    return f;
}

} // namespace

int toolClockMs()
{
    // Wall time since the process started, as the Windows C runtime's clock() counts it; the
    // POSIX clock() counts processor time, which barely moves while the user holds still.
    static QElapsedTimer started = [] {
        // The static is initialised by the first call, which reads about 0. Use results as
        // differences between two calls, not as absolute times.
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return int(started.elapsed());
}

Qt::MouseButtons queryMouseButtons()
{
    // The first pair of parentheses fetches the stored function, the second calls it. Without an
    // override, Qt answers with the button state it tracks from the events it has processed.
    return buttonsQuery() ? buttonsQuery()() : QGuiApplication::mouseButtons();
}

Qt::KeyboardModifiers queryKeyboardModifiers()
{
    // queryKeyboardModifiers() asks the window system for the present state, whereas
    // keyboardModifiers() would only repeat what the last event reported.
    return modifiersQuery() ? modifiersQuery()() : QGuiApplication::queryKeyboardModifiers();
}

void setInputStateQuery(std::function<Qt::MouseButtons()> buttons, std::function<Qt::KeyboardModifiers()> modifiers)
{
    // Both answers are replaced on every call. Passing one function and one null therefore
    // overrides one query and returns the other to the platform.
    buttonsQuery() = std::move(buttons);
    modifiersQuery() = std::move(modifiers);
}

// The order of construction matters: the layout is built on the multi-viewport, the scroll bars
// and zoom box are taken from the layout, and the application-wide event filter goes in last, so
// that eventFilter does not see events before the members it may use exist.
ImageWindow::ImageWindow(QWidget* parent) : QFrame(parent)
{
    setObjectName("ImageWindow");
    defaultTablet_.pressure = 1.0f;
    defaultTablet_.xTilt = 60;
    defaultTablet_.rotation = 360.0f;

    gpu_ = new GPU::GPUWidget(this);
    gpu_->setObjectName("ImageWindowGPU");
    // Created without a parent, so the destructor has to delete it.
    multiViewport_ = new MultiViewport;
    multiViewport_->setObjectName("ImageWindowMuliViewport");
    multiViewport_->setWidget(gpu_);
    auto* master = new GPU::FastViewport;
    master->setObjectName("ImageWindowMasterViewport");
    master->setVisible(true);
    // Only slot 0 is filled here. Code that asks for viewport(1) has to expect null, as
    // setBackgroundColor does.
    multiViewport_->setViewport(0, master);

    layout_ = new ImageWindowLayout(this, multiViewport_);
    snapContext_ = std::make_unique<SnapContext>(this);
    layout_->setSnapContext(snapContext_.get());

    setAutoFillBackground(true);
    // Setting this attribute makes Qt send a MouseTrackingChange event at once, and event() passes
    // the new state to multiViewport_. The multi-viewport must therefore exist before this line.
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::WheelFocus);
    // The frame itself does not hold keyboard focus; giving it focus hands it to the GPU widget.
    setFocusProxy(gpu_);
    gpu_->setFocus(Qt::OtherFocusReason);
    gpu_->setMouseTracking(true);

    tabs_ = new QButtonGroup(this);
    layout_->retranslate();
    connect(tabs_, &QButtonGroup::idClicked, this, [this](int id) { onTabClicked(id); });

    // There is no image yet, so both bars get the range 0 to 0. It runs before the bars are
    // connected and blocks their signals besides.
    UpdateScrolls();

    connect(gpu_, &GPU::GPUWidget::ResizeGPU, this, &ImageWindow::OnResizeGPU);
    QScrollBar* h = layout_->horizontalScrollBar();
    QScrollBar* v = layout_->verticalScrollBar();
    connect(h, &QScrollBar::valueChanged, this, &ImageWindow::UpdateViewportX);
    connect(h, &QScrollBar::sliderPressed, this, &ImageWindow::BeginDragScrolls);
    connect(h, &QScrollBar::sliderReleased, this, &ImageWindow::EndDragScrolls);
    connect(v, &QScrollBar::valueChanged, this, &ImageWindow::UpdateViewportY);
    connect(v, &QScrollBar::sliderPressed, this, &ImageWindow::BeginDragScrolls);
    connect(v, &QScrollBar::sliderReleased, this, &ImageWindow::EndDragScrolls);
    connect(multiViewport_, &MultiViewport::SetBaseImage, this, &ImageWindow::OnSetBaseImage);
    connect(multiViewport_, &MultiViewport::ImageZoomed, this, &ImageWindow::OnImageZoomed);
    connect(multiViewport_, &MultiViewport::ViewportSized, this, &ImageWindow::OnViewportSized);
    connect(multiViewport_, &MultiViewport::ViewportMoved, this, &ImageWindow::OnViewportMoved);
    connect(multiViewport_, &MultiViewport::EffectSchemeChanged, this, &ImageWindow::EffectSchemeChanged);

    QDoubleSpinBox* zoom = layout_->zoomBox();
    connect(zoom, &QDoubleSpinBox::editingFinished, this, &ImageWindow::OnZoomBoxChanged);
    zoom->setProperty("GlobalSliderModeDisable", true);
    buster_ = new GUI::SpinBoxBuster(this);
    // Each step moves the zoom by 0.01 along the slider scale rather than by a fixed percentage.
    // The value goes from percent to factor to slider position and back. setValue() does not raise
    // editingFinished, so OnZoomBoxChanged is called by hand to apply the result.
    GUI::SpinBoxBuster::attach(buster_, zoom, [this](int s) {
        QDoubleSpinBox* box = layout_->zoomBox();
        const double f = zoomToSliderPosition(box->value() / 100.0) + s * 0.01;
        box->setValue(sliderPositionToZoom(f) * 100.0);
        OnZoomBoxChanged();
    });

    qApp->installEventFilter(this);
    GUI::connectLanguageChanged(this, SLOT(Retranslate()));
    // A plain QApplication has no styleChanged() signal. Looking it up first avoids Qt's runtime
    // warning about a failed connection when the application class does not declare it.
    if (qApp->metaObject()->indexOfSignal("styleChanged()") >= 0)
        connect(qApp, SIGNAL(styleChanged()), this, SLOT(OnStyleChange()));
}

ImageWindow::~ImageWindow()
{
    if (deferredTimer_)
        killTimer(deferredTimer_);
    deferredTimer_ = 0;
    // Owners should detach their tool and filter first; any still attached are let go here, so
    // that neither they nor a workspace keep a pointer to a window that is gone.
    setFilter(nullptr);
    // setFilter(nullptr) has already dropped the current tool along with the filter, so this call
    // normally finds nothing left to detach.
    setTool(nullptr);
    // Released by hand while the multi-viewport still exists; left to the unique_ptr member, it
    // would go only after this body has deleted the multi-viewport.
    snapContext_.reset();
    if (navigator_) {
        if (tool_ && tool_->target())
            tool_->clearTarget();
        if (filter_ && filter_->target())
            filter_->clearTarget();
        disconnect(navigator_, nullptr, this, nullptr);
        navigator_->setMultiViewport(nullptr);
        navigator_ = nullptr;
    }
    // Stops application events from reaching eventFilter while the window is being taken apart.
    qApp->removeEventFilter(this);
    // Deleted before the QFrame destructor destroys the child widgets. The null pointer makes any
    // later query during teardown return its neutral value.
    delete multiViewport_;
    multiViewport_ = nullptr;
}

// ---- Tools, filter, navigator

void ImageWindow::setTool(AbstractTool* tool)
{
    // Runs before the comparison, so choosing the tool that is already current still ends a
    // temporary secondary tool.
    engageHandTool(0);
    if (tool == tool_)
        return;
    // A tool loses its target before it is detached, and the new one is attached before it
    // receives a target. Keep this order in setFilter too.
    if (tool_) {
        if (tool_->target())
            tool_->clearTarget();
        tool_->detach();
    }
    tool_ = tool;
    if (tool_) {
        tool_->attach(this);
        // Only a visible navigator becomes a target. setNavigator and setFilter apply the same
        // condition.
        if (navigator_ && navigator_->isVisible())
            tool_->setTarget(navigator_);
    }
}

void ImageWindow::setFilter(AbstractFilter* filter)
{
    engageHandTool(0);
    // Setting a filter always drops the current tool, even when the filter is unchanged or null.
    // To have both, call setFilter first and setTool second, since setTool leaves the filter
    // alone.
    if (tool_) {
        if (tool_->target())
            tool_->clearTarget();
        tool_->detach();
        tool_ = nullptr;
    }
    if (filter == filter_)
        return;
    if (filter_) {
        if (filter_->target())
            filter_->clearTarget();
        filter_->detach();
    }
    filter_ = filter;
    if (filter_) {
        filter_->attach(this);
        if (navigator_ && navigator_->isVisible())
            filter_->setTarget(navigator_);
    }
}

// A non-null tool is ignored while another secondary tool is engaged; the caller must first end
// that one by passing null.
void ImageWindow::setSecondaryTool(AbstractTool* tool)
{
    if (tool && !secondaryEngaged_)
        engage(tool);
    else if (!tool && secondaryEngaged_)
        endSecondary(0);
}

void ImageWindow::setNavigator(Navigator* nav)
{
    if (nav == navigator_)
        return;
    // The old navigator is released completely before the new one is stored: targets cleared,
    // signals disconnected, and its pointer to the multi-viewport removed.
    if (navigator_) {
        if (tool_ && tool_->target())
            tool_->clearTarget();
        if (filter_ && filter_->target())
            filter_->clearTarget();
        disconnect(navigator_, nullptr, this, nullptr);
        // The navigator's viewport is a sender of its own, so disconnecting the navigator does not
        // cover the ViewportSized connection.
        if (navigator_->viewport())
            disconnect(navigator_->viewport(), nullptr, this, nullptr);
        navigator_->setMultiViewport(nullptr);
    }
    navigator_ = nav;
    if (!nav)
        return;
    connect(nav, &QObject::destroyed, this, &ImageWindow::NavigatorDestoryed);
    if (nav->viewport())
        connect(nav->viewport(), &GPU::FastViewport::ViewportSized, this, &ImageWindow::OnNavigatorSized);
    nav->setMultiViewport(multiViewport_);
    if (nav->isVisible()) {
        // A filter or tool that already has a target keeps it.
        if (filter_ && !filter_->target())
            filter_->setTarget(nav);
        if (tool_ && !tool_->target())
            tool_->setTarget(nav);
    }
}

bool ImageWindow::isToolActive(const AbstractTool* tool) const
{
    if (!tool)
        return false;
    // The current tool needs both activity counters above zero, while an engaged secondary tool
    // needs only activityA_. Both counters start at 1, so a freshly set current tool counts as
    // active.
    if (tool == tool_ && activityA_ > 0 && activityB_ > 0)
        return true;
    return secondaryEngaged_ && tool == secondary_ && activityA_ > 0;
}

// Turns the viewport index into a mode flag: index 0 gives 1, index 1 gives 2.
int ImageWindow::currentBit() const { return 1 << (multiViewport_ ? multiViewport_->currentIndex() : 0); }

bool ImageWindow::toolHasCurrentBit(const AbstractTool* tool) const
{
    // Only indexes 0 and 1 name a viewport a tool can work in. A higher index is refused whatever
    // the tool's flags say.
    return tool && multiViewport_ && multiViewport_->currentIndex() < 2 && (tool->modeFlags() & currentBit());
}

// While a secondary tool is engaged it alone decides; the current tool's flags do not count.
bool ImageWindow::toolAccepts() const { return toolHasCurrentBit(secondaryEngaged_ ? secondary_ : tool_); }

// ---- Progress widget

void ImageWindow::setProgressSource(QWidget* widget, int delayMs)
{
    // Setting the same widget again must not start another delay. A null widget passes this test
    // and clears the layout's widget, and then no timer is started.
    if (widget && widget == layout_->progressWidget())
        return;
    layout_->setProgressWidget(widget);
    if (layout_->progressWidget())
        QTimer::singleShot(delayMs, this, &ImageWindow::ShowProgressWidget);
}

QWidget* ImageWindow::progressWidget() const { return layout_->progressWidget(); }

void ImageWindow::ShowProgressWidget() { layout_->showProgressWidget(); }

// ---- Deferred update

void ImageWindow::startDeferred(int ms)
{
    // Each start replaces the pending one, so a burst of changes is published once, after the last
    // of them. The latest caller's interval wins, even if it is shorter than the time that
    // remained.
    if (deferredTimer_)
        killTimer(deferredTimer_);
    deferredTimer_ = startTimer(ms, Qt::CoarseTimer);
}

void ImageWindow::restartDeferredUpdate(bool clickOperation) { startDeferred(clickOperation ? 100 : 30); }

void ImageWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != deferredTimer_ || deferredTimer_ == 0) {
        QFrame::timerEvent(event);
        return;
    }
    // Qt timers repeat, so this one is stopped after its first shot. The id is cleared before the
    // tools are told, so deferredUpdatePending() is already false for them and a view change they
    // make can start a new timer.
    killTimer(deferredTimer_);
    deferredTimer_ = 0;
    GPU::FastViewport* v = multiViewport_ ? multiViewport_->currentViewport() : nullptr;
    if (!v) {
        // Forgetting the viewport makes the next update with a viewport count as a change.
        lastViewport_ = nullptr;
        return;
    }
    const DPoint z = v->zoom();
    const GPU::DRectT r = v->visibleImageRect(nullptr, false);
    // A view that ends where it was last published, for example zoomed in and back out within the
    // delay, is not announced again.
    if (v == lastViewport_ && z == lastZoom_ && r == lastVisible_)
        return;
    lastViewport_ = v;
    lastZoom_ = z;
    lastVisible_ = r;
    // rounded half away from zero as the navigator rounds, so the two never show different
    // tenths (the spin box's own rounding takes 8.85 down, the navigator's up)
    layout_->zoomBox()->setValue(std::round(z.x * 1000.0) / 10.0);
    // The mask selects the viewport just examined. A tool whose flags lack that bit is not told,
    // whereas the filter is told regardless.
    const int mask = 1 << multiViewport_->indexOf(v);
    if (secondaryEngaged_ && secondary_ && (secondary_->modeFlags() & mask))
        secondary_->onDeferredUpdate();
    if (tool_ && (tool_->modeFlags() & mask))
        tool_->onDeferredUpdate();
    if (filter_)
        filter_->onDeferredUpdate();
    emit DefferedUpdate();
}

// ---- View slots

void ImageWindow::viewChange(const std::function<void(MultiViewport&)>& change)
{
    if (!multiViewport_)
        return;
    // The change runs first because signals it raises can reach OnImageZoomed or OnViewportMoved,
    // which start a 100 ms delay. The 30 ms start that follows replaces it.
    change(*multiViewport_);
    startDeferred(30);
}

void ImageWindow::Reset() { viewChange([](MultiViewport& m) { m.Reset(); }); }

void ImageWindow::FitRect2Viewport(const IRect& r, bool t)
{
    // Capturing by reference is sound only because viewChange calls the function before it
    // returns. It must not be stored for later.
    viewChange([&](MultiViewport& m) { m.FitRect2Viewport(r, t); });
}

void ImageWindow::Fit2Viewport(bool t) { viewChange([&](MultiViewport& m) { m.Fit2Viewport(t); }); }
void ImageWindow::FitWidth2Viewport(bool t) { viewChange([&](MultiViewport& m) { m.FitWidth2Viewport(t); }); }
void ImageWindow::FitHeight2Viewport(bool t) { viewChange([&](MultiViewport& m) { m.FitHeight2Viewport(t); }); }
void ImageWindow::FitFilled2Viewport(bool t) { viewChange([&](MultiViewport& m) { m.FitFilled2Viewport(t); }); }

void ImageWindow::SetImagePivot(const DPoint& p, bool t)
{
    viewChange([&](MultiViewport& m) { m.SetImagePivot(p, t); });
}

void ImageWindow::SetImageZoom(double z, bool t) { viewChange([&](MultiViewport& m) { m.SetImageZoom(z, t); }); }

void ImageWindow::SetImagePivotZoom(const DPoint& p, double z, bool t)
{
    viewChange([&](MultiViewport& m) { m.SetImagePivotZoom(p, z, t); });
}

void ImageWindow::SetImageScale(const DPoint& s, bool t)
{
    viewChange([&](MultiViewport& m) { m.SetImageScale(s, t); });
}

void ImageWindow::SetImagePivotScale(const DPoint& p, const DPoint& s, bool t)
{
    viewChange([&](MultiViewport& m) { m.SetImagePivotScale(p, s, t); });
}

// ---- Private slots

void ImageWindow::Retranslate()
{
    layout_->retranslate();
    if (snapContext_)
        snapContext_->retranslate();
}

void ImageWindow::followScroll(bool horizontal)
{
    if (!multiViewport_ || !multiViewport_->hasImage())
        return;
    QScrollBar* bar = horizontal ? layout_->horizontalScrollBar() : layout_->verticalScrollBar();
    // Bar values are hundredths of a viewport pixel, so the integer bar can follow subpixel
    // positions.
    const double v = bar->value() / 100.0;
    const ISize size = multiViewport_->viewportSize();
    const DPoint scale = multiViewport_->imageScale();
    DPoint pivot = multiViewport_->imagePivot();
    // The pivot is the image point at the centre of the view. With a view 800 wide, scale 2 and a
    // bar value of 10000, the offset is 100 and the pivot becomes (400 + 100) / 2 = 250 image
    // pixels.
    if (horizontal)
        pivot.x = (size.width * 0.5 + v) / scale.x;
    else
        pivot.y = (size.height * 0.5 + v) / scale.y;
    multiViewport_->SetImagePivot(pivot, true);
    if (!draggingScrolls_)
        startDeferred(100);
}

void ImageWindow::UpdateViewportX() { followScroll(true); }
void ImageWindow::UpdateViewportY() { followScroll(false); }

void ImageWindow::UpdateScrolls()
{
    QScrollBar* h = layout_->horizontalScrollBar();
    QScrollBar* v = layout_->verticalScrollBar();
    // Without the blockers, setting a range or value here would run followScroll and move the view
    // that the bars are only meant to reflect.
    GUI::ScopedSignalBlocker bh(h), bv(v);
    if (!multiViewport_ || !multiViewport_->hasImage()) {
        h->setRange(0, 0);
        v->setRange(0, 0);
        return;
    }
    if (snapContext_)
        snapContext_->refresh(true, false, false, false);
    const ISize vs = multiViewport_->viewportSize();
    const int Vw = vs.width * 100, Vh = vs.height * 100;
    const DPoint s = multiViewport_->scaledImageSize();
    const int Sw = GPU::roundHalfAway(s.x * 100), Sh = GPU::roundHalfAway(s.y * 100);
    // Overscroll lets an image larger than the view go half the view past each edge.
    const bool over = overscrollEnabled;
    // In hundredths, a view of 800 and a scaled image of 1000 give 0 to 20000, or -40000 to 60000
    // with overscroll. For an image smaller than the view the maximum is negative, and Qt then
    // allows the minimum, 0, as the only value.
    h->setRange(over && Sw > Vw ? -Vw / 2 : 0, over && Sw > Vw ? Sw - Vw / 2 : Sw - Vw);
    v->setRange(over && Sh > Vh ? -Vh / 2 : 0, over && Sh > Vh ? Sh - Vh / 2 : Sh - Vh);
    const DPoint p = multiViewport_->imageToViewport(DPoint(0, 0));
    // The value is the negated position of the image origin: an origin 100 pixels left of the view
    // gives 10000. The range must be set first, because setValue clamps to it.
    h->setValue(GPU::roundHalfAway(-p.x * 100));
    v->setValue(GPU::roundHalfAway(-p.y * 100));
    h->setPageStep(Vw);
    v->setPageStep(Vh);
    const DPoint scale = multiViewport_->imageScale();
    // One arrow step moves by one image pixel. At very small scales the product can round to 0,
    // which would leave the arrows dead, hence the minimum of 1.
    h->setSingleStep(std::max(1, GPU::roundHalfAway(scale.x * 100)));
    v->setSingleStep(std::max(1, GPU::roundHalfAway(scale.y * 100)));
}

void ImageWindow::BeginDragScrolls() { draggingScrolls_ = true; }

void ImageWindow::EndDragScrolls()
{
    // The flag is cleared and the update started here because followScroll and OnViewportMoved
    // start none during a drag.
    draggingScrolls_ = false;
    startDeferred(30);
}

void ImageWindow::NavigatorDestoryed(QObject* object)
{
    // Ignores the end of an object that is no longer the current navigator. The signal comes from
    // the QObject destructor, when the Navigator part is already gone, so setMultiViewport is not
    // called on it as setNavigator does.
    if (object != navigator_)
        return;
    if (tool_ && tool_->target())
        tool_->clearTarget();
    if (filter_ && filter_->target())
        filter_->clearTarget();
    navigator_ = nullptr;
}

void ImageWindow::onTabClicked(int, bool) {}

void ImageWindow::OnResizeGPU()
{
    // Resizing tends to come in bursts, and this is the longest of the delays. Without an image
    // there is no view to publish.
    if (multiViewport_ && multiViewport_->hasImage())
        startDeferred(500);
}

void ImageWindow::OnStyleChange()
{
    const QColor c = Style::extendedColor(66, QColor(136, 136, 136, 255));
    setBackgroundColor(c);
}

void ImageWindow::setBackgroundColor(const QColor& color)
{
    // The colour is passed on, not stored in the window.
    for (int i = 0; i < 2; ++i)
        if (GPU::FastViewport* v = viewport(i))
            v->setBackgroundColor(color);
}

void ImageWindow::OnSetBaseImage()
{
    UpdateScrolls();
    emit SetBaseImage();
}

void ImageWindow::forEachReceiver(const std::function<void(AbstractTool*)>& call)
{
    // Unlike input, which goes to one receiver, view notifications reach both the engaged
    // secondary tool and the current one, in that order. A tool with no mode flags is skipped, and
    // the filter is left to the callers.
    if (secondaryEngaged_ && secondary_ && secondary_->modeFlags())
        call(secondary_);
    if (tool_ && tool_->modeFlags())
        call(tool_);
}

void ImageWindow::OnImageZoomed(double zoom)
{
    // The scroll bars are brought up to date before the tools, the filter and outside listeners
    // hear of the change, so that they find them consistent with the new view.
    UpdateScrolls();
    forEachReceiver([&](AbstractTool* t) { t->onImageZoomed(zoom); });
    if (filter_)
        filter_->onImageZoomed(zoom);
    // Sets the three flags that UpdateScrolls leaves false in its own refresh, so the two calls
    // together cover all four.
    if (snapContext_)
        snapContext_->refresh(false, true, true, true);
    emit ImageZoomed(zoom);
    startDeferred(100);
}

void ImageWindow::OnViewportMoved(DPoint pivot)
{
    UpdateScrolls();
    forEachReceiver([&](AbstractTool* t) { t->onViewportMoved(pivot); });
    if (filter_)
        filter_->onViewportMoved(pivot);
    if (snapContext_)
        snapContext_->refresh(false, true, true, true);
    emit ViewportMoved(pivot);
    // A scroll-bar drag publishes its view once, at the release.
    if (!draggingScrolls_)
        startDeferred(100);
}

void ImageWindow::OnViewportSized(ISize size)
{
    UpdateScrolls();
    forEachReceiver([&](AbstractTool* t) { t->onViewportSized(size); });
    if (filter_)
        filter_->onViewportSized(size);
    if (snapContext_)
        snapContext_->refresh(false, true, true, true);
    emit ViewportSized(size);
    startDeferred(100);
}

void ImageWindow::OnNavigatorSized(const ISize& size)
{
    // The test concerns only the receiving tool, but once it passes, both the secondary and the
    // current tool are told. The filter and the signal do not depend on it.
    if (toolAccepts()) {
        if (secondaryEngaged_ && secondary_)
            secondary_->onNavigatorSized(size);
        if (tool_)
            tool_->onNavigatorSized(size);
    }
    if (filter_)
        filter_->onNavigatorSized(size);
    emit NavigatorSized(size);
}

void ImageWindow::OnZoomBoxChanged()
{
    QDoubleSpinBox* box = layout_->zoomBox();
    const double z = box->value() / 100.0;
    // A fit can go below the box's range, which then shows its minimum: that reading is no request
    // to zoom, or merely leaving the box would jump the view to it.
    const double shown = std::clamp(imageZoom(), box->minimum() / 100.0, box->maximum() / 100.0);
    // The tolerance keeps the box's rounding from changing the view. A zoom of 0.12345 is shown as
    // 12.3, so leaving the box compares 0.12345 with 0.123, and the difference of 0.00045 is
    // ignored.
    if (multiViewport_ && std::fabs(shown - z) >= 0.001) {
        multiViewport_->SetImageZoom(z, true);
        startDeferred(30);
    }
}

// ---- Queries

GPU::FastViewport* ImageWindow::mainViewport() const { return viewport(0); }
GPU::FastViewport* ImageWindow::secondViewport() const { return viewport(1); }
GPU::FastViewport* ImageWindow::viewport(int i) const { return multiViewport_ ? multiViewport_->viewportAt(i) : nullptr; }
GPU::FastViewport* ImageWindow::activeViewport() const
{
    return multiViewport_ ? multiViewport_->currentViewport() : nullptr;
}
GPU::FastViewport* ImageWindow::shownViewport() const { return multiViewport_ ? multiViewport_->shownViewport() : nullptr; }
// Without a multi-viewport the answer is 2, an index that toolHasCurrentBit would refuse, rather
// than 0, which names the main viewport.
int ImageWindow::currentIndex() const { return multiViewport_ ? multiViewport_->currentIndex() : 2; }
bool ImageWindow::hasViewport() const { return multiViewport_ && multiViewport_->hasImage(); }
IRect ImageWindow::imageRect() const { return multiViewport_ ? multiViewport_->imageRect() : IRect(0, 0, 0, 0); }
ISize ImageWindow::imageSize() const { return multiViewport_ ? multiViewport_->imageSize() : ISize(0, 0); }
double ImageWindow::imageZoom() const { return multiViewport_ ? multiViewport_->imageZoom() : 1.0; }
DPoint ImageWindow::imageScale() const { return multiViewport_ ? multiViewport_->imageScale() : DPoint(1, 1); }
DPoint ImageWindow::imagePivot() const { return multiViewport_ ? multiViewport_->imagePivot() : DPoint(0, 0); }

GPU::DRectT ImageWindow::visibleImageRect(bool clip) const
{
    return multiViewport_ ? multiViewport_->visibleImageRect(clip) : GPU::DRectT(0, 0, 0, 0);
}

DPoint ImageWindow::imageToViewport(const DPoint& p) const
{
    return multiViewport_ ? multiViewport_->imageToViewport(p) : DPoint(0, 0);
}

IPoint ImageWindow::imageToViewportI(const DPoint& p) const
{
    const DPoint v = imageToViewport(p);
    return IPoint(GPU::roundHalfAway(v.x), GPU::roundHalfAway(v.y));
}

IRect ImageWindow::imageRectToViewport(const GPU::DRectT& r) const
{
    if (!multiViewport_)
        return IRect(0, 0, 0, 0);
    // Each edge is rounded on its own, so the width can differ from the rounded true width: edges
    // at 10.4 and 20.6 become 10 and 21, a width of 11 for a true 10.2.
    const GPU::DRectT v = multiViewport_->imageRectToViewport(r);
    return IRect(GPU::roundHalfAway(v.left), GPU::roundHalfAway(v.top), GPU::roundHalfAway(v.right),
                 GPU::roundHalfAway(v.bottom));
}

DPoint ImageWindow::viewportToImage(const DPoint& p) const
{
    return multiViewport_ ? multiViewport_->viewportToImage(p) : DPoint(0, 0);
}

IRect ImageWindow::viewportRectToImage(const IRect& r) const
{
    if (!multiViewport_)
        return IRect(0, 0, 0, 0);
    const GPU::DRectT v = multiViewport_->viewportRectToImage(GPU::DRectT(r.left, r.top, r.right, r.bottom));
    return IRect(GPU::roundHalfAway(v.left), GPU::roundHalfAway(v.top), GPU::roundHalfAway(v.right),
                 GPU::roundHalfAway(v.bottom));
}

QPoint ImageWindow::cursorPos() const
{
    // The result is relative to the active viewport, or to this frame when there is none.
    if (GPU::FastViewport* v = activeViewport())
        return v->mapToViewport(QCursor::pos());
    return mapFromGlobal(QCursor::pos());
}

bool ImageWindow::canScroll() const
{
    if (!multiViewport_)
        return false;
    const ISize v = multiViewport_->viewportSize();
    const DPoint s = multiViewport_->scaledImageSize();
    // The scaled size is truncated, so a fraction of a pixel does not count: an image 800.9 wide
    // in a view of 800 cannot scroll.
    return int(s.x) > v.width || int(s.y) > v.height;
}

bool ImageWindow::imageExceedsViewport() const
{
    if (!multiViewport_)
        return false;
    const ISize v = multiViewport_->viewportSize();
    const ISize s = multiViewport_->imageSize();
    // Compares the unscaled image, so it can disagree with canScroll. An image 1000 wide at zoom
    // 0.5 exceeds a view of 800 here, yet its 500 scaled pixels leave nothing to scroll.
    return s.width > v.width || s.height > v.height;
}

int ImageWindow::splitMode() const { return multiViewport_ ? multiViewport_->splitMode() : 0; }
int ImageWindow::splitDirection() const { return multiViewport_ ? multiViewport_->splitDirection() : 0; }
bool ImageWindow::splitSwapped() const { return multiViewport_ && multiViewport_->splitSwapped(); }

// ---- Own events

bool ImageWindow::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Paint:
        // The layout paints the whole frame. Returning here keeps QFrame's own painting from
        // running.
        layout_->paint(static_cast<QPaintEvent*>(e));
        return true;
    case QEvent::Show:
        if (QWidget* p = layout_->progressWidget())
            if (p->isHidden() && p->property("ReshowProgress").isValid())
                layout_->showProgressWidget();
        break;
    case QEvent::Hide:
        if (QWidget* p = layout_->progressWidget())
            if (p->isVisible()) {
                // The mark on the widget records that the window hid it. On the next Show only a
                // marked widget is brought back, so one that is still waiting for its delay does
                // not appear early.
                p->setProperty("ReshowProgress", true);
                p->hide();
            }
        break;
    case QEvent::ContextMenu: {
        auto* c = static_cast<QContextMenuEvent*>(e);
        // Keyboard requests and the custom policy take Qt's normal route, which emits
        // customContextMenuRequested under that policy.
        if (c->reason() == QContextMenuEvent::Keyboard || contextMenuPolicy() == Qt::CustomContextMenu)
            break;
        // An ignored context menu event is offered to the parent widget by Qt, even though the
        // handler returns true.
        e->ignore();
        return true;
    }
    case QEvent::MouseTrackingChange:
        if (multiViewport_)
            multiViewport_->setMouseTracking(testAttribute(Qt::WA_MouseTracking));
        return true;
    default:
        break;
    }
    return QFrame::event(e);
}

} // namespace Orvex::DataView
