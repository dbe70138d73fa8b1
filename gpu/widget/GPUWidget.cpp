// GPUWidget: events, the device context's life, frames, the front-buffer blit and the cursor
// stack. The painter is in GPUPainter.cpp and GPUPainterImage.cpp.
#include "gpu/widget/GPUWidget.h"

#include "gpu/base/GpuLog.h"
#include "gpu/context/ContextStack.h"
#include "gpu/context/D3D.h"
#include "gpu/soft/SoftRenderDevice.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace Orvex::GPU {

// State shared by the three ways a frame starts: a posted request, a paint event and a resize. The
// flags record which of them is under way, so that a frame is neither run twice for one change nor
// skipped when Qt paints for a reason of its own.
struct GPUWidgetPrivate
{
    // Owned here, while the context stack holds plain pointers to it. Whoever resets this must
    // call forgetContext first, or the stack keeps a dangling entry.
    std::unique_ptr<D3D> context;
    // Pushes of this widget's context not yet popped by DoneCurrent.
    int pushes = 0;
    // True while paintEvent runs RenderFrame; showPresented then records the region instead of
    // asking Qt for another paint.
    bool inPaint = false;
    // A requested frame waits as a posted event.
    bool framePending = false;
    // A frame asked Qt to paint what it changed; that paint needs no frame of its own.
    bool awaitingPaint = false;
    // What the listeners drew in the current frame, and whether any of them said so.
    std::vector<QRect> changed;
    // Kept apart from changed being empty: with no area named, the whole presented rectangle is
    // shown; with only empty areas named, nothing is.
    bool changedNamed = false;
    // Presented by a frame run inside a paint event, for that event to show.
    QRegion presentedInPaint;
};

namespace {

// A lost or not yet reset device still counts as usable, so the widget keeps its context and goes
// on trying frames instead of switching to the error text. MakeCurrent is stricter and accepts
// D3D_OK alone.
bool usableResult(GpuResult r) { return r == D3D_OK || r == D3DERR_DEVICELOST || r == D3DERR_DEVICENOTRESET; }

const QEvent::Type kFrameRequest = QEvent::Type(QEvent::registerEventType());

// The union of many rectangles, halves merged in pairs (one rectangle at a time into a growing
// region is quadratic in their number).
QRegion unite(const QRect* rects, size_t n)
{
    // Small runs are added directly and end the recursion. 20 rectangles split into 10 and 10,
    // then into four runs of 5; a count of zero gives an empty region.
    if (n <= 8) {
        QRegion r;
        for (size_t i = 0; i < n; ++i)
            r += rects[i];
        return r;
    }
    return unite(rects, n / 2) + unite(rects + n / 2, n - n / 2);
}

// Takes a context out of the current-context stack entirely before it is deleted.
void forgetContext(D3D* context)
{
    while (popContext(context)) {
    }
}

}  // namespace

// No device is created here; that waits for the first Show event, when the format can be completed
// from the screen and the widget's size.
GPUWidget::GPUWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), d_(new GPUWidgetPrivate)
{
    // The device draws into its own buffers and paintEvent blits them; the widget never paints
    // on screen directly, so it keeps Qt's backing store. paintEvent paints every pixel (the
    // frame, the background around it): Qt's own fill of the whole widget before each paint
    // event would double a large view's work.
    setAutoFillBackground(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Highlight);
    setForegroundRole(QPalette::HighlightedText);
    setFocusPolicy(Qt::WheelFocus);
    QPalette p = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setBrush(g, QPalette::Highlight, QBrush(Qt::blue));
        p.setBrush(g, QPalette::HighlightedText, QBrush(Qt::white));
    }
    setPalette(p);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(10);
    setFont(f);
    format_.depthBits = 24;
}

// Listeners get CleanupGPU while the context is still alive and, if possible, current. DoneCurrent
// runs in both branches because a MakeCurrent that fails on the device's state has already pushed
// the context.
GPUWidget::~GPUWidget()
{
    if (d_->context) {
        if (MakeCurrent()) {
            d_->context->ReleaseResources(false);
            emit CleanupGPU(false);
            DoneCurrent();
        } else {
            DoneCurrent();
        }
        forgetContext(d_->context.get());
        d_->context.reset();
    }
    current_ = nullptr;
    currentCaps_.reset();
}

D3D* GPUWidget::context() const { return d_->context.get(); }

// Asks the top-level window, since a child widget may have no native handle of its own. Before
// that window is created the handle is null, which counts as not exposed.
bool GPUWidget::nativeWindowExposed() const
{
    const QWidget* w = window();
    const QWindow* handle = w ? w->windowHandle() : nullptr;
    return handle && handle->isExposed();
}

// ---------------------------------------------------------------- current context

bool GPUWidget::MakeCurrent()
{
    if (QThread::currentThread() != thread()) {
        qCCritical(lcGpu, "Attempt call GPU function from other thread\n");
        return false;
    }
    D3D* ctx = d_->context.get();
    if (!ctx) {
        current_ = nullptr;
        currentCaps_.reset();
        return false;
    }
    // The push comes before the device check, so a false return from here on still leaves an entry
    // on the stack. Callers therefore call DoneCurrent after a failure too; in the two early
    // returns nothing was pushed and DoneCurrent pops nothing.
    pushContext(ctx);
    ++d_->pushes;
    if (ctx->device() && ctx->lastResult() == D3D_OK) {
        current_ = ctx;
        currentCaps_ = GPUCaps::ForWidget(this);
        return true;
    }
    current_ = nullptr;
    currentCaps_.reset();
    return false;
}

// Pops only when this widget's context is on top, so another widget's nested context is never
// removed by mistake. Afterwards current_ follows the top of the stack, which may be a context
// this widget does not own.
void GPUWidget::DoneCurrent()
{
    D3D* ctx = d_->context.get();
    if (ctx && d_->pushes > 0 && ::Orvex::GPU::currentContext() == ctx) {
        popContext(ctx);
        --d_->pushes;
    }
    current_ = ::Orvex::GPU::currentContext();
    if (contextStackSize() == 0)
        currentCaps_.reset();
}

bool GPUWidget::IsGPUValid() const
{
    const D3D* ctx = d_->context.get();
    return ctx && ctx->device() && usableResult(ctx->lastResult());
}

// Requests are merged: three calls before the event is delivered run one frame. Without a usable
// device a plain update is enough, as paintEvent then draws the error text.
void GPUWidget::RequestUpdate()
{
    if (!nativeWindowExposed())
        return;
    if (!IsGPUValid()) {
        update();
        return;
    }
    if (d_->framePending)
        return;
    d_->framePending = true;
    QCoreApplication::postEvent(this, new QEvent(kFrameRequest), Qt::LowEventPriority);
}

void GPUWidget::AddChangedRect(const IRect& r)
{
    d_->changedNamed = true;
    if (!r.isEmpty())
        d_->changed.emplace_back(r.left, r.top, r.width(), r.height());
}

// The device's presented area, narrowed to what the listeners drew when they named it.
QRegion GPUWidget::presentedRegion() const
{
    const D3D* ctx = d_->context.get();
    const auto* soft = ctx ? dynamic_cast<const SoftRenderDevice*>(ctx->device()) : nullptr;
    if (!soft)
        return QRegion(rect());
    // Named areas are clipped to the presented box: with a box of 100 by 100 at the origin, a
    // named 20 by 20 area at (90, 90) leaves 10 by 10 to show.
    const IRect p = soft->presentedRect();
    const QRect box(p.left, p.top, p.width(), p.height());
    if (box.isEmpty() || !d_->changedNamed)
        return QRegion(box);
    return unite(d_->changed.data(), d_->changed.size()).intersected(box);
}

void GPUWidget::showPresented()
{
    QRegion r = presentedRegion();
    d_->changed.clear();
    if (d_->inPaint)
        d_->presentedInPaint += r;
    else if (!r.isEmpty()) {
        // Set only when there is something to paint. An empty region would bring no paint event,
        // and the flag left behind would make a later expose skip its frame.
        d_->awaitingPaint = true;
        update(r);
    }
}

// ---------------------------------------------------------------- events

void GPUWidget::completeFormat()
{
    // One negative field is enough to take the size and all colour depths from the screen. A
    // windowed format then has its size replaced by the widget's: on a 1920 by 1080 screen, a 640
    // by 480 widget gets 640 by 480 with the screen's colour depths.
    if (format_.width < 0 || format_.height < 0 || format_.colorDepth < 0) {
        const GPUFormat s = ScreenFormat(GPUCaps::screenNumberOf(this));
        format_.width = s.width;
        format_.height = s.height;
        format_.colorDepth = s.colorDepth;
        format_.redBits = s.redBits;
        format_.greenBits = s.greenBits;
        format_.blueBits = s.blueBits;
        format_.alphaBits = s.alphaBits;
    }
    if (format_.windowed) {
        format_.width = width();
        format_.height = height();
    }
}

// Swaps the context for one built from the present format_, which must be complete by now. If
// creation fails the widget is left without a context, and paintEvent falls back to the error
// text.
void GPUWidget::replaceContext()
{
    std::unique_ptr<D3D> old = std::move(d_->context);
    bool wasOnTop = false;
    if (old) {
        wasOnTop = ::Orvex::GPU::currentContext() == old.get();
        // Listeners release their objects in CleanupGPU, so the old context has to be on top of
        // the stack while they run, even if nobody had made it current.
        if (!wasOnTop)
            pushContext(old.get());
        old->ReleaseResources(false);
        emit CleanupGPU(false);
        forgetContext(old.get());
        d_->pushes = 0;
    }
    d_->context = std::make_unique<D3D>(format_, this);
    if (d_->context->Create()) {
        old.reset();
        // A caller that had the old context current finds the new one in its place, with one push
        // counted for its DoneCurrent to undo.
        if (wasOnTop) {
            pushContext(d_->context.get());
            d_->pushes = 1;
        }
    } else {
        forgetContext(d_->context.get());
        d_->context.reset();
        old.reset();
    }
    current_ = ::Orvex::GPU::currentContext();
}

bool GPUWidget::event(QEvent* e)
{
    if (e->type() == kFrameRequest) {
        // A paint event may have run the frame already and cleared the flag; the posted event then
        // has nothing left to do.
        if (d_->framePending) {
            d_->framePending = false;
            if (IsGPUValid())
                RenderFrame();
            else
                update();
        }
        return true;
    }
    switch (e->type()) {
    case QEvent::ScreenChangeInternal:
        emit ScreenChanged();
        break;
    case QEvent::Show:
        // A context left from an earlier Show is kept. VisibleChanged(true) is sent even when the
        // card check or the creation fails, whereas Hide sends its signal only if a context
        // existed.
        if (!d_->context) {
            if (GPUCaps::CheckVideoCard(this)) {
                completeFormat();
                replaceContext();
            }
            emit VisibleChanged(true);
        }
        break;
    case QEvent::Hide:
        if (d_->context) {
            if (MakeCurrent()) {
                d_->context->ReleaseResources(false);
                emit CleanupGPU(false);
            }
            DoneCurrent();
            forgetContext(d_->context.get());
            d_->pushes = 0;
            d_->context.reset();
            // The paint that was awaited may not come once the widget is hidden; a flag left set
            // would make the first paint after the next Show skip its frame.
            d_->awaitingPaint = false;
            current_ = ::Orvex::GPU::currentContext();
            emit VisibleChanged(false);
        }
        break;
    case QEvent::ParentChange:
    // The context was created for this widget in its old window, so it is rebuilt both before and
    // after the move to another parent.
    case QEvent::ParentAboutToChange:
        if (d_->context) {
            completeFormat();
            replaceContext();
        }
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void GPUWidget::applyDefaultDeviceState()
{
    D3D* ctx = d_->context.get();
    // A flags value of 1 passes false to ApplyDefaultState and any other value passes true. The
    // flags are then zeroed so that the next frame does not repeat this, and a full repaint is
    // forced.
    const uint32_t flags = ctx->resetFlags();
    ctx->ApplyDefaultState(flags != 1);
    ctx->setResetFlags(0);
    forceRepaint_ = true;
}

void GPUWidget::RenderFrame()
{
    D3D* ctx = d_->context.get();
    if (testAttribute(Qt::WA_UpdatesDisabled) || !ctx || !ctx->device() || !usableResult(ctx->lastResult()) ||
        !nativeWindowExposed())
        return;
    if (format_.windowed && (width() != format_.width || height() != format_.height)) {
        format_.width = width();
        format_.height = height();
        ctx->ChangeBackBufferSize(format_);
        forceRepaint_ = true;
    }
    if (!MakeCurrent()) {
        // A lost device passes the check at the top but fails MakeCurrent. Another paint is tried
        // after 16 ms, and the timer is tied to this widget, so it does not fire once the widget
        // is destroyed.
        if (ctx->lastResult() == D3DERR_DEVICELOST && nativeWindowExposed())
            QTimer::singleShot(16, this, [this] { update(); });
        DoneCurrent();
        return;
    }
    if (ctx->resetFlags() != 0)
        applyDefaultDeviceState();
    if (!ctx->BeginScene()) {
        DoneCurrent();
        return;
    }
    int paints = 0, present = 0;
    d_->changed.clear();
    d_->changedNamed = false;
    // Listeners answer through pointers to local variables, so they must be connected directly; a
    // queued slot would write after this frame has returned. Painting and presenting are separate
    // answers, and forceRepaint_ stays set until some frame really paints.
    emit TestPaintGPU(forceRepaint_, &paints, &present);
    if (paints != 0) {
        emit PaintGPU();
        forceRepaint_ = false;
    }
    ctx->EndScene(present != 0);
    DoneCurrent();
    if (present != 0)
        showPresented();
}

void GPUWidget::paintEvent(QPaintEvent* e)
{
    if (IsGPUValid()) {
        // Unless the front buffer holds a frame just drawn for it, a paint (an expose, a grab, a
        // repaint) runs the frame first; what it changed outside this event's region is painted
        // next.
        if (d_->framePending || !d_->awaitingPaint) {
            // Takes over the waiting request, whose posted event will find the flag cleared.
            d_->framePending = false;
            d_->presentedInPaint = QRegion();
            d_->inPaint = true;
            RenderFrame();
            d_->inPaint = false;
            // If the event covers x from 0 to 99 and the frame presented 0 to 149, the strip from
            // 100 to 149 is left over and gets a paint of its own.
            const QRegion later = d_->presentedInPaint - e->region();
            d_->presentedInPaint = QRegion();
            if (!later.isEmpty())
                update(later);
        }
        d_->awaitingPaint = false;
        D3D* ctx = d_->context.get();
        QPainter p(this);
        QRegion rest = e->region();
        if (auto* soft = ctx ? dynamic_cast<SoftRenderDevice*>(ctx->device()) : nullptr) {
            // Copies the frame's pixels as they are instead of blending them with what lies
            // beneath.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const QRegion shown = rest.intersected(QRect(QPoint(0, 0), soft->frontBuffer().size()));
            for (const QRect& r : shown)
                p.drawImage(r.topLeft(), soft->frontBuffer(), r);
            rest -= shown;
        }
        // The front buffer can be smaller than the widget: with a buffer 100 wide and a region 120
        // wide, the last 20 columns are filled here. Qt does not clear them, because the widget is
        // declared opaque.
        for (const QRect& r : rest)
            p.fillRect(r, palette().brush(backgroundRole()));
        return;
    }
    QPainter p(this);
    p.fillRect(e->rect(), palette().brush(backgroundRole()));
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    GPUCaps::ptr_t caps = GPUCaps::ForWidget(this);
    p.drawText(QRect(1, 1, width(), height()), Qt::AlignLeft | Qt::TextWordWrap, caps->LastError());
}

void GPUWidget::resizeEvent(QResizeEvent*)
{
    bool changed = false;
    if (format_.windowed && (width() != format_.width || height() != format_.height)) {
        format_.width = width();
        format_.height = height();
        forceRepaint_ = true;
        changed = true;
    }
    // Listeners learn the new size before the buffers change and before the frame that follows, so
    // that frame can already use their new layout.
    emit ResizeGPU(width(), height());
    if (changed && d_->context) {
        d_->context->ChangeBackBufferSize(format_);
        RenderFrame();
    }
}

// ---------------------------------------------------------------- cursors

void GPUWidget::PushCursor()
{
    // WA_SetCursor tells a cursor set on this widget from one inherited from its parent. cursor()
    // would return the inherited one too, and restoring that would stop the widget following its
    // parent.
    const bool had = testAttribute(Qt::WA_SetCursor);
    cursors_.push_back(CursorEntry{had, had ? cursor() : QCursor()});
}

void GPUWidget::PopCursor()
{
    if (cursors_.empty())
        return;
    RestoreCursor();
    cursors_.pop_back();
}

// Leaves the entry on the stack, so a tool can change the cursor and return to the saved one
// repeatedly before PopCursor drops it.
void GPUWidget::RestoreCursor()
{
    if (cursors_.empty())
        return;
    const CursorEntry& e = cursors_.back();
    if (e.hadCursor)
        setCursor(e.cursor);
    else
        unsetCursor();
}

void GPUWidget::SetViewCursor(const QCursor& c)
{
    if (c.shape() != Qt::BlankCursor) {
        setCursor(c);
        return;
    }
    // A blank cursor is replaced by a 32 by 32 pixmap whose every pixel is masked out, built once
    // and reused. Without a usable device the arrow is shown instead, so the pointer stays visible
    // over the error text.
    if (IsGPUValid()) {
        if (!transparentCursor_) {
            QPixmap pixmap(32, 32);
            pixmap.fill(Qt::white);
            pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
            transparentCursor_ = std::make_unique<QCursor>(pixmap, 0, 0);
        }
        setCursor(*transparentCursor_);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void GPUWidget::SetBlankCursor() { SetViewCursor(QCursor(Qt::BlankCursor)); }

}  // namespace Orvex::GPU
