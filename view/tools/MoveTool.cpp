/*
 * Turns left-button input into pivot and zoom changes on the window, with zoomMode_ choosing the
 * kind: 0 pans, 1 zooms in, -1 zooms out. Keys set the mode between drags, and the press records
 * the start state from which later moves or timer ticks work out the view. A zoom press arms
 * holdTimer_, which hands over to zoomTimer_ for the glide; the release checks whether zoomTimer_
 * is running to tell a held press from a click. The cursor follows the mode, the drag and the zoom
 * limits.
 */
#include "view/tools/MoveTool.h"

#include "foundation/ZoomScale.h"
#include "gpu/widget/GPUWidget.h"
#include "storage/QtImage.h"
#include "view/ImageWindow.h"
#include "view/ViewResources.h"

namespace Orvex::DataView {

// Truncation goes toward zero: 12.1 and 12.9 both give 12, and -0.5 gives 0. Two results can
// therefore be equal although the view moved by part of a pixel.
IRect truncatedVisibleRect(const ImageWindow* w)
{
    const GPU::DRectT r = w->visibleImageRect(true);
    return IRect(int(r.left), int(r.top), int(r.right), int(r.bottom));
}

MoveTool::MoveTool()
{
    zoomTimer_.setInterval(40);
    zoomTimer_.setTimerType(Qt::PreciseTimer);
    zoomTimer_.setSingleShot(false);
    QObject::connect(&zoomTimer_, &QTimer::timeout, this, [this] { zoomStep(); });
    holdTimer_.setInterval(500);
    holdTimer_.setSingleShot(true);
    // The state is tested again at the timeout because Escape and a modifier release end a zoom
    // press without stopping this timer.
    QObject::connect(&holdTimer_, &QTimer::timeout, this, [this] {
        if (dragging_ && zoomMode_ != 0)
            zoomTimer_.start();
    });
    ensureViewResources();
    handOpen_ = DataStorage::loadCursorResource("HandOpen.png", -1, -1);
    handClose_ = DataStorage::loadCursorResource("HandClose.png", -1, -1);
    zoomNone_ = DataStorage::loadCursorResource("ZoomNone.png", 6, 6);
    zoomIn_ = DataStorage::loadCursorResource("ZoomIn.png", 6, 6);
    zoomOut_ = DataStorage::loadCursorResource("ZoomOut.png", 6, 6);
}

MoveTool::~MoveTool()
{
    zoomTimer_.stop();
    holdTimer_.stop();
}

void MoveTool::attach(ImageWindow* window)
{
    AbstractTool::attach(window);
    UpdateCursor(0);
}

// The flags are cleared and both timers stopped before the base class detaches, so no pending tick
// carries the zoom on afterwards.
void MoveTool::detach()
{
    dragging_ = false;
    zoomMode_ = 0;
    zoomTimer_.stop();
    holdTimer_.stop();
    AbstractTool::detach();
}

// Stores the pointer, not a copy of the text, so the name must stay valid as long as cursorName()
// may be read; the callers here pass string literals.
void MoveTool::setCursorPicture(const char* name, const QCursor& cursor)
{
    cursorName_ = name;
    window_->gpuWidget()->SetViewCursor(cursor);
}

void MoveTool::UpdateCursor(int state)
{
    if (!cursorTarget(state))
        return;
    const double z = window_->imageZoom();
    if (zoomMode_ == 0) {
        if (dragging_)
            setCursorPicture("HandClose.png", handClose_);
        else
            setCursorPicture("HandOpen.png", handOpen_);
    } else if (zoomMode_ < 0) {
        if (z > MinImageZoom)
            setCursorPicture("ZoomOut.png", zoomOut_);
        else
            setCursorPicture("ZoomNone.png", zoomNone_);
    } else {
        if (z < MaxImageZoom)
            setCursorPicture("ZoomIn.png", zoomIn_);
        else
            setCursorPicture("ZoomNone.png", zoomNone_);
    }
}

// A zoom can reach or leave a limit while the pointer rests, so the zoom pictures are chosen anew.
// The hand pictures do not depend on the zoom.
void MoveTool::onImageZoomed(double)
{
    if (zoomMode_ != 0)
        UpdateCursor(0);
}

void MoveTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                               bool* handled, int, const TabletState*)
{
    if (button != Qt::LeftButton || !window_ || !window_->hasViewport())
        return;
    dragging_ = true;
    *handled = true;
    last_ = pos;
    if (zoomMode_ != 0) {
        zoomPress_ = DPoint(pos.x(), pos.y());
        zoomAtPress_ = window_->imageZoom();
        zoomPivot_ = window_->imagePivot();
        anchor_ = window_->viewportToImage(zoomPress_);
        holdTimer_.start();  // timed from this press, not an earlier one
        return;
    }
    pressPos_ = pos;
    pressPivot_ = window_->imagePivot();
    // The release compares against this to learn whether the pan changed the visible area.
    pressVisible_ = truncatedVisibleRect(window_);
    UpdateCursor(0);
}

void MoveTool::mouseDoubleClickEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                     Qt::MouseButton button, bool* handled, int time, const TabletState* tablet)
{
    // Qt delivers the second press of a quick pair as a double click, so without this two fast
    // clicks would step the zoom once instead of twice.
    mousePressEvent(pos, buttons, modifiers, button, handled, time, tablet);
}

void MoveTool::mouseMoveEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, bool* handled, int,
                              const TabletState*)
{
    if (!dragging_ || !window_ || zoomMode_ != 0 || pos == last_)
        return;
    *handled = true;
    const DPoint s = window_->imageScale();
    // Works from the press state, not the previous move, so rounding does not add up over a long
    // drag. At scale 2, dragging 10 pixels to the right puts the pivot 5 image pixels left of
    // where it was at the press.
    window_->SetImagePivot(DPoint(pressPivot_.x + (pressPos_.x() - pos.x()) / s.x,
                                  pressPivot_.y + (pressPos_.y() - pos.y()) / s.y),
                           true);
    last_ = pos;
}

void MoveTool::mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                 Qt::MouseButton button, bool* handled, int time, const TabletState* tablet)
{
    if (button != Qt::LeftButton || !dragging_ || !window_)
        return;
    // The release may carry a position no move reported. The pan catches up while dragging_ is
    // still set, since mouseMoveEvent ignores the call without it.
    if (zoomMode_ == 0 && pos != last_)
        mouseMoveEvent(pos, buttons, modifiers, handled, time, tablet);
    dragging_ = false;
    *handled = true;
    holdTimer_.stop();
    if (zoomMode_ == 0) {
        zoomTimer_.stop();
        if (truncatedVisibleRect(window_) != pressVisible_) {
            window_->restartDeferredUpdate(false);
            pressVisible_ = IRect(0, 0, 0, 0);
        }
    } else if (zoomTimer_.isActive()) {
        zoomTimer_.stop();
    } else {
        // The glide has not begun, so this was a click: one table step, or nothing when the step
        // returns the same zoom.
        const double d = window_->imageZoom();
        const double z = zoomStepToward(d, zoomMode_ < 0);
        if (z != d) {
            const DPoint a = window_->viewportToImage(DPoint(pos.x(), pos.y()));
            const DPoint p = window_->imagePivot();
            // Keeps image point a at the same place on screen. With a.x 100, pivot 140 and the
            // zoom going from 1 to 2, the new pivot is 100 + 40 * 1 / 2 = 120; the distance of 20
            // image pixels at zoom 2 still spans 40 on screen.
            window_->SetImagePivotZoom(DPoint(a.x + (p.x - a.x) * d / z, a.y + (p.y - a.y) * d / z), z, true);
            window_->restartDeferredUpdate(false);
            UpdateCursor(0);
        }
    }
    UpdateCursor(0);
}

void MoveTool::zoomStep()
{
    if (!dragging_ || zoomMode_ == 0 || !window_)
        return;
    const double c = window_->imageZoom();
    const double z = zoomGlideToward(c, zoomMode_ < 0);
    // With no further zoom to reach, the view stays as it is, while the timer keeps ticking until
    // the press ends.
    if (z == c)
        return;
    // Uses the pivot and zoom saved at the press, so the anchor does not drift from tick to tick.
    const DPoint p(anchor_.x + (zoomPivot_.x - anchor_.x) * zoomAtPress_ / z,
                   anchor_.y + (zoomPivot_.y - anchor_.y) * zoomAtPress_ / z);
    window_->SetImagePivotZoom(p, z, true);
}

void MoveTool::wheelEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers, int, int, bool* handled, int)
{
    // A wheel turn is claimed during a drag, because a zoom change would upset the pivot computed
    // from the press state.
    if (dragging_)
        *handled = true;
}

void MoveTool::keyPressEvent(int key, Qt::KeyboardModifiers, bool autoRepeat, bool* handled, int)
{
    if (autoRepeat)
        return;
    if (key == Qt::Key_Escape) {
        *handled = true;
        zoomMode_ = 0;
        zoomTimer_.stop();
        dragging_ = false;
        UpdateCursor(0);
    } else if ((key == Qt::Key_Control || key == Qt::Key_Alt) && zoomMode_ == 0 && !dragging_) {
        *handled = true;
        // Reached with the button up, so a pan already under way stays a pan when a modifier goes
        // down.
        zoomMode_ = key == Qt::Key_Alt ? -1 : 1;
        UpdateCursor(0);
    }
}

void MoveTool::keyReleaseEvent(int key, Qt::KeyboardModifiers, bool autoRepeat, bool* handled, int)
{
    if (autoRepeat)
        return;
    if (key == Qt::Key_Escape) {
        *handled = true;
    } else if ((key == Qt::Key_Control || key == Qt::Key_Alt) && zoomMode_ != 0) {
        *handled = true;
        zoomMode_ = 0;
        zoomTimer_.stop();
        // Back to the open hand: a zoom press stored no pan start, so its moves must not pan.
        dragging_ = false;
        UpdateCursor(0);
    }
}

} // namespace Orvex::DataView
