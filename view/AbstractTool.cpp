/*
 * Supplies the shared behaviour of tools and filters: snapping corrections, cursor handling, empty
 * default handlers and scrolling during drags. A snap request runs through snapWith, which asks
 * the window's context, stores the axes it locked and subtracts the wheel nudge that wheelZoomStep
 * has built up. For scrolling, AutoScroll::check turns the pointer's distance outside the viewport
 * into steps and starts the timer; step then moves the view once per tick until an image edge is
 * reached.
 */
#include "view/AbstractTool.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindow.h"
#include "view/Navigator.h"
#include "view/SnapContext.h"

#include <algorithm>
#include <cmath>

namespace Orvex::DataView {

// ---- SnappingBase

SnappingBase::~SnappingBase() = default;

bool SnappingBase::snap() const
{
    if (!snapWindow_ || !snapWindow_->snapContext())
        return false;
    return snapWindow_->snapContext()->hasTargets(snappingFlags(), snapWindow_->mainViewport());
}

// Tools change their kinds by overriding this overload, which the int overload calls. Such an
// override hides the int overload by name in the derived class.
void SnappingBase::snappingFlags(int& flags) const { flags = SnapKind::Image | SnapKind::Grid | SnapKind::Selection | SnapKind::Guides; }

int SnappingBase::snappingFlags() const
{
    int f = 0;
    snappingFlags(f);
    return f;
}

void SnappingBase::resetOffsets()
{
    lockedX = lockedY = 0;
    nudgeX = nudgeY = 0.0;
}

// An axis with lock 0 loses its nudge here, while a lock of 1 keeps it for the next request. The
// nudge is subtracted: with lockedX 1, nudgeX 2 and a correction of 5, the x correction becomes 3.
DPoint SnappingBase::applyNudge(const DPoint& c)
{
    nudgeX = lockedX * nudgeX;
    nudgeY = lockedY * nudgeY;
    return DPoint(c.x - nudgeX, c.y - nudgeY);
}

namespace {
int requestKinds(SnapContext& context, int toolFlags)
{
    // The centre-line, NoX and NoY bits are added first, so the tool's flags alone decide about
    // them; other kinds must be on in both. Context kinds 0x3 with tool flags 0x8F give 0x83.
    return (context.snapKinds() | SnapKind::CentreLines | SnapKind::NoX | SnapKind::NoY) & toolFlags;
}
} // namespace

DPoint SnappingBase::snapWith(const std::function<DPoint(SnapContext&, int*, int)>& ask)
{
    SnapContext* c = snapWindow_ ? snapWindow_->snapContext() : nullptr;
    if (!c)
        return DPoint(0, 0);
    int locked[2] = {0, 0};
    const DPoint r = ask(*c, locked, requestKinds(*c, snappingFlags()));
    lockedX = locked[0];
    lockedY = locked[1];
    return applyNudge(r);
}

DPoint SnappingBase::snapPoint(const DPoint& p)
{
    return snapWith([&](SnapContext& c, int* locked, int kinds) { return c.snapPoint(p, locked, kinds); });
}

DPoint SnappingBase::snapRect(double x1, double y1, double x2, double y2)
{
    return snapWith(
        [&](SnapContext& c, int* locked, int kinds) { return c.snapRect(x1, y1, x2, y2, locked, kinds); });
}

DPoint SnappingBase::snapPoints(const std::vector<DPoint>& points)
{
    return snapWith([&](SnapContext& c, int* locked, int kinds) { return c.snapPoints(points, locked, kinds); });
}

void SnappingBase::hideSnapMarker()
{
    if (snapWindow_ && snapWindow_->snapContext())
        snapWindow_->snapContext()->hideSnapMarker();
}

void SnappingBase::setSnapPoints(const std::vector<DPoint>& points)
{
    if (snapWindow_ && snapWindow_->snapContext())
        snapWindow_->snapContext()->setSnapPoints(points);
}

// ---- AbstractTool

AbstractTool::AbstractTool() = default;

AbstractTool::~AbstractTool() { autoScroll.timer.stop(); }

void AbstractTool::attach(ImageWindow* window)
{
    window_ = window;
    snapWindow_ = window;
    // The pop in detach must match this push, so modeFlags has to give the same answer both times,
    // and a tool must be detached before it is attached to another window.
    if (window && window->gpuWidget() && (modeFlags() & 3))
        window->gpuWidget()->PushCursor();
}

void AbstractTool::detach()
{
    if (window_ && window_->gpuWidget() && (modeFlags() & 3))
        window_->gpuWidget()->PopCursor();
    window_ = nullptr;
    snapWindow_ = nullptr;
}

// The navigator is held as a plain pointer that targetViewport dereferences, so clearTarget has to
// run before the navigator is destroyed.
void AbstractTool::setTarget(Navigator* navigator) { target_ = navigator; }
GPU::FastViewport* AbstractTool::targetViewport() const { return target_ ? target_->viewport() : nullptr; }
void AbstractTool::clearTarget() { target_ = nullptr; }
void AbstractTool::modeFlags(int& flags) const { flags = 1; }

int AbstractTool::modeFlags() const
{
    int f = 0;
    modeFlags(f);
    return f;
}

bool AbstractTool::handlesSpaceKey() const { return false; }
void AbstractTool::reserved() {}

void AbstractTool::onModifiers(int index)
{
    const int flags = modeFlags();
    if (flags == 3)
        return;
    // With flags 1, index 0 gives state 1 and index 1 gives state 2. Flags 3 cover both viewports,
    // so the cursor was left alone above.
    UpdateCursor((flags >> index) & 1 ? 1 : 2);
}

void AbstractTool::onDeferredUpdate() {}
void AbstractTool::onImageZoomed(double) {}
void AbstractTool::onViewportMoved(const DPoint&) {}
void AbstractTool::onViewportSized(const ISize&) {}
void AbstractTool::onNavigatorSized(const ISize&) {}
void AbstractTool::onOffsetChanged(const QPoint&) { UpdateCursor(0); }
void AbstractTool::onLeave(const QPoint&) { UpdateCursor(2); }
void AbstractTool::mousePressEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton, bool*, int,
                                   const TabletState*)
{
}
void AbstractTool::mouseReleaseEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton, bool*,
                                     int, const TabletState*)
{
}
void AbstractTool::mouseDoubleClickEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton,
                                         bool*, int, const TabletState*)
{
}
void AbstractTool::mouseMoveEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers, bool*, int,
                                  const TabletState*)
{
}
void AbstractTool::wheelEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers, int, int, bool*, int) {}
void AbstractTool::keyPressEvent(int, Qt::KeyboardModifiers, bool, bool*, int) {}
void AbstractTool::keyReleaseEvent(int, Qt::KeyboardModifiers, bool, bool*, int) {}

void AbstractTool::wheelZoomStep(int delta)
{
    // A delta of 60 adds 0.5, and a full notch from 4.5 stops at 5. The change shows once the next
    // snap request applies it.
    const double d = delta / 120.0;
    if (lockedX && !lockedY)
        nudgeX = std::clamp(nudgeX + d, -5.0, 5.0);
    else if (lockedY && !lockedX)
        nudgeY = std::clamp(nudgeY + d, -5.0, 5.0);
}

// The names cross over: this gives the window's main viewport, while currentViewport gives the
// window's active one.
GPU::FastViewport* AbstractTool::activeViewport() const { return window_ ? window_->mainViewport() : nullptr; }
GPU::FastViewport* AbstractTool::currentViewport() const { return window_ ? window_->activeViewport() : nullptr; }
bool AbstractTool::isActive() const { return window_ && window_->isToolActive(this); }

GPU::GPUWidget* AbstractTool::cursorTarget(int state) const
{
    if ((state == 0 && !isActive()) || !window_ || !window_->gpuWidget())
        return nullptr;
    if (state == 2) {
        window_->gpuWidget()->RestoreCursor();
        return nullptr;
    }
    return window_->gpuWidget();
}

// ---- AutoScroll

void AutoScroll::setRunning(bool on, QObject* receiver)
{
    if (on && !timer.isActive() && receiver)
        timer.start(interval, receiver);
    else if (!on && timer.isActive())
        timer.stop();
}

namespace {
// The image rectangle of the current viewport in viewport pixels, widened by 2.
IRect widenedImage(ImageWindow* window, int& W, int& H)
{
    GPU::FastViewport* v = window->activeViewport();
    if (!v) {
        W = H = 0;
        return IRect(0, 0, 0, 0);
    }
    W = v->viewportWidth();
    H = v->viewportHeight();
    const ISize s = v->imageSize();
    const IRect r = v->imageRectToViewportI(IRect(0, 0, s.width, s.height));
    // The 2 extra pixels let scrolling go on, as far as the view allows, until the image edge is 2
    // pixels inside the viewport: r.left 1 gives -1, still below 0, and 2 gives 0.
    return IRect(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
}

// Largest step per tick in viewport pixels, by the pointer's distance outside: 9 gives 2, 10 gives
// 6 and 50 gives 18.
double maxStep(double distance) { return distance < 10 ? 2 : distance < 50 ? 6 : 18; }
} // namespace

bool AutoScroll::check(QObject* receiver, ImageWindow* window, const QPoint& pointer)
{
    if (!armed || !window || !window->canScroll())
        return false;
    int W = 0, H = 0;
    const IRect e = widenedImage(window, W, H);
    const bool inside = pointer.x() >= 0 && pointer.x() < W && pointer.y() >= 0 && pointer.y() < H;
    if (!inside) {
        // ex and ey are the pointer's distances outside, dx and dy the signed lengths of image
        // still hidden on that side. Pointer x -20 with e.left -100 gives stepX -6; with e.left -3
        // it gives -3, so the last step does not overshoot.
        double dx = 0, dy = 0, ex = 0, ey = 0;
        if (pointer.x() < 0 && e.left < 0) {
            ex = -pointer.x();
            dx = e.left;
        }
        if (pointer.y() < 0 && e.top < 0) {
            ey = -pointer.y();
            dy = e.top;
        }
        if (pointer.x() > W && e.right > W) {
            ex = pointer.x() - W;
            dx = e.right - W;
        }
        if (pointer.y() > H && e.bottom > H) {
            ey = pointer.y() - H;
            dy = e.bottom - H;
        }
        if (std::fabs(dx) >= 1 || std::fabs(dy) >= 1) {
            const double mx = maxStep(ex), my = maxStep(ey);
            stepX = std::clamp(dx, -mx, mx);
            stepY = std::clamp(dy, -my, my);
            if (!timer.isActive() && receiver)
                timer.start(interval, receiver);
            return true;
        }
    }
    stepX = stepY = 0;
    if (timer.isActive())
        timer.stop();
    return false;
}

void AutoScroll::step(ImageWindow* window, const std::function<void()>& callback)
{
    const double tiny = double(1e-6f);
    if ((std::fabs(stepX) <= tiny && std::fabs(stepY) <= tiny) || !window) {
        if (timer.isActive())
            timer.stop();
        return;
    }
    const double z = window->imageZoom();
    const DPoint p = window->imagePivot();
    // Steps are in viewport pixels and the pivot in image units, so dividing by the zoom keeps the
    // on-screen speed constant: a step of 6 at zoom 2 moves the pivot by 3.
    window->SetImagePivot(DPoint(p.x + stepX / z, p.y + stepY / z), true);
    // The view stops at the image edge: once it no longer moves there is nothing left to scroll.
    const bool moved = window->imagePivot() != p;
    // The callback sees the view already moved, and it also runs on the tick that ends the
    // scrolling.
    if (callback)
        callback();
    int W = 0, H = 0;
    // Measured again after the move and the callback. One axis reaching its edge clears both
    // steps; a later check can set the other one again.
    const IRect e = widenedImage(window, W, H);
    if (!moved || (stepX < 0 && e.left >= 0) || (stepY < 0 && e.top >= 0) || (stepX > 0 && W >= e.right) ||
        (stepY > 0 && H >= e.bottom)) {
        stepX = stepY = 0;
        timer.stop();
    }
}

// ---- AbstractFilter

AbstractFilter::~AbstractFilter() = default;

void AbstractFilter::attach(ImageWindow* window)
{
    window_ = window;
    // A filter has no mode flags, so its push and pop depend only on the window and its GPU
    // widget.
    if (window && window->gpuWidget())
        window->gpuWidget()->PushCursor();
}

void AbstractFilter::detach()
{
    if (window_ && window_->gpuWidget())
        window_->gpuWidget()->PopCursor();
    window_ = nullptr;
}

void AbstractFilter::setTarget(Navigator* navigator) { target_ = navigator; }
void AbstractFilter::clearTarget() { target_ = nullptr; }
void AbstractFilter::UpdateCursor(int) {}
void AbstractFilter::reserved() {}
void AbstractFilter::onViewIndexChanged(int) {}
void AbstractFilter::onDeferredUpdate() {}
void AbstractFilter::onImageZoomed(double) {}
void AbstractFilter::onViewportMoved(const DPoint&) {}
void AbstractFilter::onViewportSized(const ISize&) {}
void AbstractFilter::onNavigatorSized(const ISize&) {}
void AbstractFilter::keyPressEvent(int, Qt::KeyboardModifiers, bool, bool*, int) {}
void AbstractFilter::keyReleaseEvent(int, Qt::KeyboardModifiers, bool, bool*, int) {}

GPU::FastViewport* AbstractFilter::mainViewport() const { return window_ ? window_->mainViewport() : nullptr; }

} // namespace Orvex::DataView
