/*
 * Turns mouse and key input on an image window into clicks that zoom, fitted rectangles, timed
 * glides and pans. A press records the starting point, zoom and pivot and starts the hold timer;
 * later moves, timeouts and keys settle which gesture it becomes. The mode flags, together with
 * whether zoomTimer_ is running, carry that choice from one handler to the next. Release tests for
 * glide, pan, rectangle and plain click in that order, and the first match ends the gesture.
 * Detach and Escape drop whatever is in progress.
 */
#include "view/tools/ZoomTool.h"

#include "foundation/ZoomScale.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "storage/QtImage.h"
#include "view/ImageWindow.h"
#include "view/ViewResources.h"
#include "view/tools/MoveTool.h"

#include <cmath>

namespace Orvex::DataView {

ZoomTool::ZoomTool()
{
    rect_.Reset(8, 1.0f, true, 4);
    rect_.SetColor(Qt::white);
    rect_.AddArea(0, 0, -1, -1, false, true, 1);
    rect_.SetVisible(false);
    zoomTimer_.setInterval(40);
    zoomTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&zoomTimer_, &QTimer::timeout, this, [this] { onZoomTimer(); });
    holdTimer_.setInterval(500);
    // One timeout per press is enough: it starts the repeating zoomTimer_, which then drives the
    // glide every 40 ms.
    holdTimer_.setSingleShot(true);
    QObject::connect(&holdTimer_, &QTimer::timeout, this, [this] { onHoldTimeout(); });
    ensureViewResources();
    zoomNone_ = DataStorage::loadCursorResource("ZoomNone.png", 6, 6);
    zoomIn_ = DataStorage::loadCursorResource("ZoomIn.png", 6, 6);
    zoomOutCursor_ = DataStorage::loadCursorResource("ZoomOut.png", 6, 6);
    handOpen_ = DataStorage::loadCursorResource("HandOpen.png", -1, -1);
    handClose_ = DataStorage::loadCursorResource("HandClose.png", -1, -1);
}

ZoomTool::~ZoomTool()
{
    zoomTimer_.stop();
    holdTimer_.stop();
    // rect_ is a member, so the viewport has to let go of it before it is destroyed.
    if (rectViewport_ && rectViewport_->IsConnected(&rect_))
        rectViewport_->disconnectDecoration(&rect_);
}

bool ZoomTool::rectangleShown() const { return rectShown_; }

void ZoomTool::attach(ImageWindow* window)
{
    AbstractTool::attach(window);
    if (window && window->activeViewport())
        UpdateCursor(0);
}

void ZoomTool::detach()
{
    // The press goes with the window: its release will not come here, and a rectangle kept
    // shown would be fitted by the first click after the tool comes back.
    if (pressed_)
        hideSnapMarker();
    // Clearing panArmed_ means a Ctrl key held across the detach must be pressed afresh, since key
    // repeats are ignored.
    pressed_ = panArmed_ = panning_ = zoomOut_ = false;
    zoomTimer_.stop();
    holdTimer_.stop();
    if (rectViewport_ && rectViewport_->IsConnected(&rect_))
        rectViewport_->disconnectDecoration(&rect_);
    rectViewport_ = nullptr;
    rect_.SetVisible(false);
    rectShown_ = false;
    AbstractTool::detach();
}

void ZoomTool::setCursorPicture(const char* name, const QCursor& cursor)
{
    // Only the pointer is kept, so the name must outlive its use here; the callers pass string
    // literals.
    cursorName_ = name;
    window_->gpuWidget()->SetViewCursor(cursor);
}

void ZoomTool::UpdateCursor(int state)
{
    if (!cursorTarget(state))
        return;
    const double z = window_->imageZoom();
    // Pan takes precedence over zooming out, and zooming out over zooming in. The ZoomNone picture
    // appears only at the limit of the current direction.
    if (panArmed_ || panning_)
        setCursorPicture(pressed_ ? "HandClose.png" : "HandOpen.png", pressed_ ? handClose_ : handOpen_);
    else if (zoomOut_)
        setCursorPicture(z <= MinImageZoom ? "ZoomNone.png" : "ZoomOut.png", z <= MinImageZoom ? zoomNone_ : zoomOutCursor_);
    else
        setCursorPicture(z >= MaxImageZoom ? "ZoomNone.png" : "ZoomIn.png", z >= MaxImageZoom ? zoomNone_ : zoomIn_);
}

void ZoomTool::onImageZoomed(double) { UpdateCursor(0); }

void ZoomTool::mousePressEvent(const QPoint& p, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                               bool* handled, int, const TabletState*)
{
    if (!window_ || !window_->hasViewport() || button != Qt::LeftButton)
        return;
    pressed_ = true;
    *handled = true;
    // Release clears panning_ but leaves panArmed_ set while Ctrl stays down, so a second drag
    // under the same Ctrl pans again.
    if (!panning_)
        panning_ = panArmed_;
    if (panning_) {
        last_ = p;
        panStart_ = truncatedVisibleRect(window_);
    } else if (!zoomOut_) {
        resetOffsets();
        if (snap())
            snapPoint(window_->viewportToImage(DPoint(p.x(), p.y())));
    }
    if (!panning_) {
        start_ = DPoint(p.x(), p.y());
        // Zoom, pivot and image point are frozen here because onZoomTimer computes every glide
        // step from them.
        pressZoom_ = window_->imageZoom();
        pressPivot_ = window_->imagePivot();
        pressImage_ = window_->viewportToImage(start_);
        holdTimer_.start();  // timed from this press, not an earlier one
    }
    UpdateCursor(0);
}

void ZoomTool::mouseDoubleClickEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                     Qt::MouseButton button, bool* handled, int time, const TabletState* tablet)
{
    // Qt delivers the second press of a quick pair as a double click, so without this forwarding
    // that click would leave pressed_ false and its release would be ignored.
    mousePressEvent(pos, buttons, modifiers, button, handled, time, tablet);
}

void ZoomTool::startPanUnderPointer()
{
    // Ctrl during a press: the pan goes on from where the pointer is, and the rectangle drawn so
    // far is dropped rather than left on the view for the next click to fit.
    last_ = window_ ? window_->cursorPos() : last_;
    if (window_)
        panStart_ = truncatedVisibleRect(window_);
    rect_.SetVisible(false);
    rectShown_ = false;
    hideSnapMarker();
}

void ZoomTool::onHoldTimeout()
{
    // The hold timer is not stopped when a drag or a Ctrl pan begins, so its timeout has to be
    // ignored here.
    if (pressed_ && !panning_ && !rectShown_)
        zoomTimer_.start();
}

void ZoomTool::mouseMoveEvent(const QPoint& p, Qt::MouseButtons buttons, Qt::KeyboardModifiers, bool* handled, int,
                              const TabletState*)
{
    if (!window_ || buttons != Qt::LeftButton || !pressed_)
        return;
    *handled = true;
    if (panning_) {
        if (p != last_) {
            const DPoint s = window_->imageScale(), c = window_->imagePivot();
            // Viewport pixels are divided by the scale to give image units. At scale 2, moving the
            // pointer right from 100 to 110 shifts the pivot by -5, so the image follows the
            // pointer.
            window_->SetImagePivot(DPoint(c.x + (last_.x() - p.x()) / s.x, c.y + (last_.y() - p.y()) / s.y), true);
            last_ = p;
        }
        return;
    }
    if (zoomTimer_.isActive() || zoomOut_)
        return;
    DPoint c(p.x(), p.y());
    if (snap()) {
        const DPoint i = window_->viewportToImage(c);
        // snapPoint yields an offset in image coordinates, hence the trip to image space and back.
        const DPoint d = snapPoint(i);
        c = window_->imageToViewport(DPoint(i.x + d.x, i.y + d.y));
    }
    const double w = std::fabs(start_.x - c.x), h = std::fabs(start_.y - c.y);
    // One side reaching 20 pixels is enough to start the rectangle: 19 by 19 is still a click.
    // Once shown, it may shrink below that.
    if (!rectShown_ && w < 20 && h < 20)
        return;
    const double x0 = std::min(start_.x, c.x), y0 = std::min(start_.y, c.y);
    GPU::FastViewport* v = window_->activeViewport();
    if (v != rectViewport_) {
        if (rectViewport_ && rectViewport_->IsConnected(&rect_))
            rectViewport_->disconnectDecoration(&rect_);
        rectViewport_ = v;
        if (v)
            v->connectDecoration(&rect_);
    }
    rect_.BeginUpdate();
    // Corners are inclusive: a drag from 100 to 150 has w = 50 and covers pixels 100 to 149.
    rect_.UpdateArea(1, x0, y0, x0 + w - 1, y0 + h - 1, false);
    rect_.SetVisible(true);
    rect_.EndUpdate();
    rectArea_ = IRect(int(x0), int(y0), int(x0 + w - 1), int(y0 + h - 1));
    rectShown_ = true;
}

void ZoomTool::mouseReleaseEvent(const QPoint& p, Qt::MouseButtons, Qt::KeyboardModifiers modifiers,
                                 Qt::MouseButton button, bool* handled, int time, const TabletState*)
{
    if (!window_ || button != Qt::LeftButton || !pressed_)
        return;
    bool moved = false;
    // Replays the release point as a last move so the gesture ends where the button went up. It
    // must run while pressed_ is still true, and the left button is passed explicitly because the
    // move handler requires it.
    mouseMoveEvent(p, Qt::LeftButton, modifiers, &moved, time, nullptr);
    pressed_ = false;
    *handled = true;
    holdTimer_.stop();
    // The glide has already zoomed, so the release must not add a click step.
    if (zoomTimer_.isActive()) {
        zoomTimer_.stop();
        return;
    }
    if (panning_) {
        panning_ = false;
        // A press and release that left the view where it was needs no deferred update.
        if (truncatedVisibleRect(window_) != panStart_) {
            window_->restartDeferredUpdate(false);
            panStart_ = IRect(0, 0, 0, 0);
        }
        UpdateCursor(0);
        hideSnapMarker();
        return;
    }
    if (rectShown_) {
        // The area's corners are inclusive: its bounds reach one pixel past the right and bottom.
        GPU::DRectT r(rectArea_.left, rectArea_.top, rectArea_.right + 1, rectArea_.bottom + 1);
        if (!r.isEmpty()) {
            const ISize s = window_->imageSize();
            const IRect image = window_->imageRectToViewport(GPU::DRectT(0, 0, s.width, s.height));
            // Clipped to the image; a rectangle drawn wholly beside it ends up empty and changes
            // no zoom.
            r.intersect(GPU::DRectT(image.left, image.top, image.right, image.bottom));
            if (!r.isEmpty()) {
                const IRect vr(int(std::floor(r.left)), int(std::floor(r.top)), int(std::ceil(r.right)),
                               int(std::ceil(r.bottom)));
                window_->FitRect2Viewport(window_->viewportRectToImage(vr), true);
                window_->restartDeferredUpdate(false);
            }
        }
        rect_.SetVisible(false);
        rectShown_ = false;
        hideSnapMarker();
        return;
    }
    const double z = window_->imageZoom();
    const double n = zoomStepToward(z, zoomOut_);
    if (n == z) {
        hideSnapMarker();
        return;
    }
    const DPoint q = window_->viewportToImage(DPoint(p.x(), p.y()));
    const DPoint c = window_->imagePivot();
    // Keeps the clicked image point q still on screen. With q.x = 100, c.x = 140 and zoom going
    // from 1 to 2, the new pivot is 100 + 40 * 1 / 2 = 120, which is still 40 pixels from q.
    window_->SetImagePivotZoom(DPoint(q.x + (c.x - q.x) * z / n, q.y + (c.y - q.y) * z / n), n, true);
    window_->restartDeferredUpdate(false);
    UpdateCursor(0);
    hideSnapMarker();
}

void ZoomTool::onZoomTimer()
{
    if (!pressed_ || panning_ || rectShown_ || !window_)
        return;
    const double z = window_->imageZoom();
    const double n = zoomGlideToward(z, zoomOut_);
    // The timer keeps running when no step is left, so pressing Alt can still turn the glide
    // round, and release still sees it as a glide.
    if (n == z)
        return;
    // Working from the values saved at the press, not the current pivot, keeps rounding errors
    // from building up over many ticks.
    window_->SetImagePivotZoom(DPoint(pressImage_.x + (pressPivot_.x - pressImage_.x) * pressZoom_ / n,
                                      pressImage_.y + (pressPivot_.y - pressImage_.y) * pressZoom_ / n),
                               n, true);
}

void ZoomTool::wheelEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int delta,
                          int, bool* handled, int time)
{
    if (!pressed_ || panning_ || !snap())
        return;
    wheelZoomStep(delta);
    // Repeats the move at the same position so the end point is snapped again after the wheel
    // step.
    mouseMoveEvent(pos, buttons, modifiers, handled, time, nullptr);
    *handled = true;
}

void ZoomTool::keyPressEvent(int key, Qt::KeyboardModifiers, bool autoRepeat, bool* handled, int)
{
    if (autoRepeat)
        return;
    if (key == Qt::Key_Escape && pressed_) {
        *handled = true;
        hideSnapMarker();
        rect_.SetVisible(false);
        rectShown_ = false;
        // With pressed_ cleared, the button's later release is ignored and neither zooms nor fits.
        pressed_ = zoomOut_ = panArmed_ = panning_ = false;
        zoomTimer_.stop();
        holdTimer_.stop();
        UpdateCursor(0);
    } else if (key == Qt::Key_Alt && !panning_ && !panArmed_) {
        *handled = true;
        // Alt is refused while panning and Ctrl while zooming out, so the two modes never overlap.
        // A rectangle already shown stops following the pointer, but release still fits it.
        zoomOut_ = true;
        UpdateCursor(0);
    } else if (key == Qt::Key_Control && !zoomOut_ && !zoomTimer_.isActive()) {
        *handled = true;
        if (pressed_ && !panning_)
            startPanUnderPointer();
        panArmed_ = panning_ = true;
        UpdateCursor(0);
    }
}

void ZoomTool::keyReleaseEvent(int key, Qt::KeyboardModifiers, bool autoRepeat, bool* handled, int)
{
    if (autoRepeat)
        return;
    if (key == Qt::Key_Alt && zoomOut_) {
        *handled = true;
        zoomOut_ = false;
        UpdateCursor(0);
    } else if (key == Qt::Key_Control && (panArmed_ || panning_)) {
        *handled = true;
        // Letting go of Ctrl in mid-drag does not end the pan; panning_ lasts until the button is
        // released.
        panArmed_ = false;
        if (!pressed_)
            panning_ = false;
        UpdateCursor(0);
    }
}

} // namespace Orvex::DataView
