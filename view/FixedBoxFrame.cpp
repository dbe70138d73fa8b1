/*
 * Draws a fixed rectangle of the image as an overlay that follows zooming and scrolling. The
 * decoration keeps the box's size with its corner at (0, 0), and its transform carries the
 * position and zoom. Attach shows it and connects the window's signals to
 * updateViewportDecoration, which rebuilds the transform; Detach undoes both.
 */
#include "view/FixedBoxFrame.h"

#include "view/ImageWindow.h"

namespace Orvex::Document {

namespace {
constexpr int kBoxShapeId = 1;
}

cFixedBoxFrame::cFixedBoxFrame(QObject* parent) : QObject(parent), decoration_(std::make_unique<GPU::Decoration>())
{
    decoration_->BeginUpdate();
    decoration_->AddArea(0, 0, 0, 0, false, true, kBoxShapeId);
    decoration_->SetVisible(false);
    decoration_->EndUpdate();
}

cFixedBoxFrame::~cFixedBoxFrame()
{
    // A viewport must never keep a decoration that is gone.
    if (viewport_ && viewport_->IsConnected(decoration_.get()))
        viewport_->disconnectDecoration(decoration_.get());
    decoration_.reset();
    window_ = nullptr;
}

// The decoration's own flag is the only record of the state. Attach does nothing while it is set,
// so a new box or window needs a Detach first.
bool cFixedBoxFrame::IsShown() const { return decoration_ && (decoration_->flags() & GPU::Decoration::Shown); }

void cFixedBoxFrame::Attach(DataView::ImageWindow* window, const IRect& box)
{
    if (!window || !decoration_ || IsShown())
        return;
    if (window_ && window_ != window)
        connectWindow(false);
    window_ = window;
    box_ = box;
    decoration_->BeginUpdate();
    decoration_->SetVisible(true);
    // The far corner is the last pixel of the box: a width of 100 gives 99.
    decoration_->UpdateArea(kBoxShapeId, 0, 0, box.width() - 1, box.height() - 1, false);
    decoration_->EndUpdate();
    // Needs window_ and box_ set above, and runs before the decoration is connected so that it
    // first appears in the right place.
    updateViewportDecoration();
    viewport_ = window->activeViewport();
    if (viewport_ && !viewport_->IsConnected(decoration_.get()))
        viewport_->connectDecoration(decoration_.get());
    connectWindow(true);
}

void cFixedBoxFrame::Detach()
{
    if (!window_ || !IsShown())
        return;
    decoration_->SetVisible(false);
    if (viewport_ && viewport_->IsConnected(decoration_.get()))
        viewport_->disconnectDecoration(decoration_.get());
    viewport_ = nullptr;
    connectWindow(false);
}

void cFixedBoxFrame::updateViewportDecoration()
{
    if (!window_ || !decoration_ || !window_->hasViewport())
        return;
    GPU::FastViewport* v = window_->activeViewport();
    if (!v)
        return;
    // Box corner to its image position, then the zoom, then to the viewport.
    const DPoint t = v->imageToViewport(DPoint(0, 0));
    const DPoint s = v->zoom();
    // The last row is the translation. With zoom 2, the image origin at viewport x 10 and
    // box_.left 5, it is 20 in x, so area x 4 lands at 28.
    decoration_->SetTransform(
        DAffineTransform(s.x, 0, 0, 0, s.y, 0, t.x + s.x * box_.left, t.y + s.y * box_.top, 1));
}

void cFixedBoxFrame::connectWindow(bool on)
{
    if (!window_)
        return;
    using DataView::ImageWindow;
    if (on) {
        // The unique connection type keeps a repeated call from running the update twice per
        // signal.
        connect(window_, &ImageWindow::ImageZoomed, this, &cFixedBoxFrame::updateViewportDecoration,
                Qt::UniqueConnection);
        connect(window_, &ImageWindow::ViewportMoved, this, &cFixedBoxFrame::updateViewportDecoration,
                Qt::UniqueConnection);
        connect(window_, &ImageWindow::ViewportSized, this, &cFixedBoxFrame::updateViewportDecoration,
                Qt::UniqueConnection);
    } else {
        disconnect(window_, &ImageWindow::ImageZoomed, this, &cFixedBoxFrame::updateViewportDecoration);
        disconnect(window_, &ImageWindow::ViewportMoved, this, &cFixedBoxFrame::updateViewportDecoration);
        disconnect(window_, &ImageWindow::ViewportSized, this, &cFixedBoxFrame::updateViewportDecoration);
    }
}

}  // namespace Orvex::Document
