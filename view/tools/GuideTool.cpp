/*
 * Drags a new guide out of a ruler and adds it to the window's snapping context on release. The
 * press fixes the starting guide in initial_, dragTo derives working_ from it for each pointer
 * position, and the release rounds the result and stores it unless it is already there. Wheel, Alt
 * key and auto-scroll timer feed the current pointer position back into the same path, so the
 * guide stays under the pointer when the view or the snapping changes. line_ is the preview,
 * connected to the viewport from attach to detach and shown only during a drag.
 */
#include "view/tools/GuideTool.h"

#include "foundation/LengthUnits.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindow.h"
#include "view/MouseInfoPanel.h"

#include <QCursor>
#include <QLabel>
#include <QTimerEvent>

#include <cmath>

namespace Orvex::DataView {

namespace {
// Compares pivot and angle only. The clipped ends are left out because they depend on the visible
// area.
bool sameGuide(const GuideRec& a, const GuideRec& b)
{
    return std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6 && std::fabs(a.angle - b.angle) <= 1e-6f;
}
bool endsCoincide(const GuideRec& g) { return std::fabs(g.x1 - g.x2) <= 1e-6 && std::fabs(g.y1 - g.y2) <= 1e-6; }
} // namespace

GuideTool::GuideTool(bool rulerMode) : rulerMode_(rulerMode)
{
    // The preview is a single line, which attach and dragTo address as shape 1.
    line_.Reset(2, 1.0f, false, 4);
    line_.AddLine(0, 0, 0, 0, true, 1);
    line_.Refresh();
}

GuideTool::~GuideTool()
{
    // The viewport refers to line_, a member of this tool, so it must be disconnected before the
    // tool is gone.
    autoScroll.setRunning(false, this);
    if (viewport_ && viewport_->IsConnected(&line_))
        viewport_->disconnectDecoration(&line_);
}

bool GuideTool::canEditGuides() { return true; }

void GuideTool::snappingFlags(int& flags) const
{
    // During a drag one bit is added to 215 according to the guide's direction: 215 + 512 = 727
    // for horizontal, 215 + 1024 = 1239 for vertical.
    flags = 215;
    if (dragging_)
        flags = working_.isHorizontal() ? 727 : working_.isVertical() ? 1239 : 215;
}

void GuideTool::attach(ImageWindow* window)
{
    AbstractTool::attach(window);
    if (!window)
        return;
    // Remembered so that detach and the destructor disconnect the preview from this same viewport,
    // even if another one has become active.
    viewport_ = activeViewport();
    if (SnapContext* c = window->snapContext()) {
        line_.BeginUpdate();
        line_.SetShapeColor(1, c->guideStyle().color);
        line_.SetShapeStipple(1, c->guideStyle().stipple);
        line_.EndUpdate();
    }
    if (viewport_ && !viewport_->IsConnected(&line_))
        viewport_->connectDecoration(&line_);
}

void GuideTool::detach()
{
    // An unfinished drag ends as if by Escape and stores nothing. This has to happen while
    // viewport_ is set, as endOperation does nothing without it. dragging_ is already false when
    // endOperation takes the tool off the window, so a detach called from there does not enter
    // this branch again.
    if (dragging_) {
        bool handled = false;
        keyPressEvent(Qt::Key_Escape, Qt::NoModifier, false, &handled, 0);
    }
    if (window_ && window_->snapContext())
        if (MouseInfoPanel* panel = window_->snapContext()->infoPanel(false))
            panel->setWidget(nullptr);
    if (viewport_) {
        autoScroll.setRunning(false, this);
        if (viewport_->IsConnected(&line_))
            viewport_->disconnectDecoration(&line_);
        viewport_ = nullptr;
    }
    hovered_ = -1;
    AbstractTool::detach();
}

void GuideTool::UpdateCursor(int state)
{
    if (viewport_ && state == 2 && viewport_->widget())
        viewport_->widget()->RestoreCursor();
}

void GuideTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                                bool* handled, int, const TabletState*)
{
    if (button != Qt::LeftButton || !viewport_ || !window_)
        return;
    SnapContext* c = window_->snapContext();
    // With locked guides the press is used up but no drag starts, so the later moves and the
    // release are ignored here.
    if (!c->checkGuidesUnlocked(window_)) {
        *handled = true;
        return;
    }
    const DPoint P = viewport_->viewportToImage(DPoint(pos.x(), pos.y()));
    const ISize s = viewport_->imageSize();
    initial_ = GuideRec();
    // The pivot sits in the middle of the image along the guide and at the pointer across it,
    // rounded to a whole pixel. In an 800 by 600 image a pointer at y = 120.4 gives a horizontal
    // guide with pivot (400, 120).
    if (c->rulerDragVertical == 0) {
        initial_.angle = 0;
        initial_.x = s.width * 0.5;
        initial_.y = GPU::roundHalfAway(P.y);
    } else {
        initial_.angle = 90;
        initial_.x = GPU::roundHalfAway(P.x);
        initial_.y = s.height * 0.5;
    }
    *handled = true;
    dragging_ = true;
    // This is the pivot's place on screen, cut to whole pixels, and not the pointer's.
    const DPoint ref = viewport_->imageToViewport(DPoint(initial_.x, initial_.y));
    pressRef_ = QPoint(int(ref.x), int(ref.y));
    autoScroll.armed = false;
    active_ = false;
    working_ = initial_;
    resetOffsets();
}

// Gives the first guide in list order within reach, not the nearest, or -1 if there is none or the
// guides are hidden.
int GuideTool::guideAt(const QPoint& pos) const
{
    SnapContext* c = window_ ? window_->snapContext() : nullptr;
    if (!viewport_ || !c || !c->guidesVisible())
        return -1;
    const std::vector<GuideRec>& list = c->guides();
    const DPoint p(pos.x(), pos.y());
    for (size_t i = 0; i < list.size(); ++i) {
        const GuideRec& g = list[i];
        if (g.angle == GuideRec::Excluded)
            continue;
        // Measured on screen, so a turned or zoomed view keeps the same reach.
        const double a = double(g.angle) * M_PI / 180.0;
        const DPoint s = viewport_->imageToViewport(DPoint(g.x, g.y));
        // A second point 100 image pixels along the guide gives its direction on screen, whatever
        // the view's zoom or rotation.
        const DPoint e = viewport_->imageToViewport(DPoint(g.x + 100.0 * std::cos(a), g.y + 100.0 * std::sin(a)));
        const double dx = e.x - s.x, dy = e.y - s.y, len = std::hypot(dx, dy);
        if (len <= 1e-9)
            continue;
        // The cross product divided by the length is the distance from the endless line, so the
        // whole guide can be hit. For a line from (0, 50) to (100, 50) and the pointer at (30, 54)
        // it is 400 / 100 = 4, within the reach of 5.
        if (std::fabs((p.x - s.x) * dy - (p.y - s.y) * dx) / len <= 5.0)
            return int(i);
    }
    return -1;
}

void GuideTool::mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                               bool* handled, int, const TabletState*)
{
    if (!dragging_ && viewport_)
        hovered_ = guideAt(pos);
    // The left button must be the only one held. Callers without a real move event therefore pass
    // Qt::LeftButton themselves.
    if (!dragging_ || buttons != Qt::LeftButton || !viewport_)
        return;
    *handled = true;
    active_ = true;
    dragTo(pos, modifiers);
    // Auto-scroll is armed only once the pointer has been inside the viewport. A drag coming from
    // the ruler starts outside and would otherwise scroll at once.
    if (!autoScroll.armed && pos.x() >= 0 && pos.y() >= 0 && pos.x() < viewport_->viewportWidth() &&
        pos.y() < viewport_->viewportHeight())
        autoScroll.armed = true;
    autoScroll.check(this, window_, pos);
}

void GuideTool::dragTo(const QPoint& pos, Qt::KeyboardModifiers modifiers)
{
    if (!viewport_ || pos == pressRef_)
        return;
    DPoint P(pos.x(), pos.y());
    const bool alt = modifiers & Qt::AltModifier;
    // Shift with Alt leaves the pointer position untouched, Ctrl takes a grid of 10 image pixels,
    // Alt alone turns snapping off, and no such key means snapping if it is enabled.
    if (!(alt && (modifiers & Qt::ShiftModifier))) {
        DPoint I = viewport_->viewportToImage(P);
        if (modifiers & Qt::ControlModifier) {
            // The cast cuts towards zero: 57.8 becomes int(5.78) * 10 = 50.
            I = DPoint(int(I.x / 10) * 10, int(I.y / 10) * 10);
            P = viewport_->imageToViewport(I);
        } else if (!alt && snap()) {
            const DPoint c = snapPoint(I);
            // snapPoint returns an offset, not a position. P is computed again so that guide and
            // read-out both use the snapped point.
            I = DPoint(I.x + c.x, I.y + c.y);
            P = viewport_->imageToViewport(I);
        }
    }
    const DPoint C = viewport_->viewportToImage(P);
    // Measured from the guide's own pivot: the whole-pixel press reference is a screen pixel off, which
    // is many image pixels when zoomed out. The pivot is an image point, so auto-scroll leaves it valid.
    const DPoint d(C.x - initial_.x, C.y - initial_.y);
    const GPU::DRectT V =
        viewport_->viewportRectToImage(GPU::DRectT(0, 0, viewport_->viewportWidth(), viewport_->viewportHeight()));
    // Only the coordinate across the guide moves; the pivot stays in the middle of the image along
    // it.
    if (working_.isHorizontal())
        working_.y = initial_.y + d.y;
    else
        working_.x = initial_.x + d.x;
    DPoint a, b;
    // The ends are cut to the visible part of the image, which is worked out anew each time
    // because scrolling and zooming change it.
    SnapContext::clipGuide(working_, V.left, V.top, V.right, V.bottom, a, b);
    working_.x1 = a.x;
    working_.y1 = a.y;
    working_.x2 = b.x;
    working_.y2 = b.y;
    // The preview is drawn in viewport coordinates, while working_ stays in image coordinates.
    const DPoint va = viewport_->imageToViewport(a), vb = viewport_->imageToViewport(b);
    line_.BeginUpdate();
    line_.UpdateLine(1, va.x, va.y, vb.x, vb.y);
    line_.EndUpdate();
    line_.SetVisible(true);
    if (!window_)
        return;
    SnapContext* ctx = window_->snapContext();
    MouseInfoPanel* panel = ctx->infoPanel(true);
    // The clamp keeps a unit number outside the table from indexing past it.
    const int u = std::clamp(ctx->rulerStyle().units, 0, kLengthUnitCount - 1);
    const LengthUnit& unit = lengthUnits[u];
    const ISize s = viewport_->imageSize();
    double x = C.x, y = C.y;
    // Positions are already in unit 0, so only other units need converting, each axis with its own
    // resolution and image size.
    if (u != 0) {
        x = convertUnits(x, lengthUnits[0], unit, ctx->resolution().x, s.width);
        y = convertUnits(y, lengthUnits[0], unit, ctx->resolution().y, s.height);
    }
    const bool vertical = working_.isVertical();
    const QString text = QString("%1: %2%3")
                             .arg(vertical ? "X" : "Y", formatLength(vertical ? x : y, unit, 0),
                                  unitShortName(unit.shortName));
    // The cast gives null for no widget as well as for one of another kind. The label made here is
    // used again by later moves.
    auto* label = qobject_cast<QLabel*>(panel->widget());
    if (!label) {
        label = new QLabel;
        label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        panel->setWidget(label);
    }
    label->setText(text);
    panel->moveNear(QPoint(GPU::roundHalfAway(P.x), GPU::roundHalfAway(P.y)), -10);
}

void GuideTool::mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers,
                                  Qt::MouseButton button, bool* handled, int time, const TabletState*)
{
    if (button != Qt::LeftButton || !dragging_)
        return;
    // Applies the release position. Qt no longer lists the released button, so it is passed
    // explicitly, and dragging_ must still be true for the move to count.
    if (pos != pressRef_ || active_) {
        bool moved = false;
        mouseMoveEvent(pos, Qt::LeftButton, modifiers, &moved, time, nullptr);
    }
    SnapContext* ctx = window_ ? window_->snapContext() : nullptr;
    if (ctx)
        if (MouseInfoPanel* panel = ctx->infoPanel(false))
            panel->hidePanel();
    dragging_ = false;
    *handled = true;
    autoScroll.setRunning(false, this);
    // The preview moves in fractions of a pixel; only the stored guide is rounded. Doing so before
    // the search lets a guide at 119.7 match one stored at 120.
    working_.x = GPU::roundHalfAwayD(working_.x);
    working_.y = GPU::roundHalfAwayD(working_.y);
    if (ctx && !sameGuide(working_, initial_) && !endsCoincide(working_)) {
        std::vector<GuideRec>& list = ctx->guides();
        const bool known = std::any_of(list.begin(), list.end(), [&](const GuideRec& g) { return sameGuide(g, working_); });
        if (!known) {
            list.push_back(working_);
            // If guides are hidden they are switched on, as the new one would otherwise disappear
            // together with the preview.
            if (!ctx->guidesVisible()) {
                ctx->setGuidesVisible(true);
                emit window_->InternalAssistantChanged();
            }
            ctx->guidesChanged(true);
            // Follows the change of the list, so the step committed already contains the new
            // guide.
            commitGuides(QStringLiteral("New Guidelines"));
        }
    }
    active_ = false;
    hideSnapMarker();
    endOperation();
}

void GuideTool::endOperation()
{
    if (!viewport_)
        return;
    if (active_)
        UpdateCursor(2);
    line_.SetVisible(false);
    // Taking the tool off the window may detach it and clear viewport_, so this stays the last
    // step.
    if (window_)
        window_->setSecondaryTool(nullptr);
}

void GuideTool::wheelEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int delta,
                           int, bool* handled, int time)
{
    if (!dragging_ || !snap())
        return;
    // Zooming puts another image point under the resting pointer, so a move at the same position
    // recomputes the guide.
    wheelZoomStep(delta);
    mouseMoveEvent(pos, buttons, modifiers, handled, time, nullptr);
    *handled = true;
}

QPoint GuideTool::pointerInViewport() const
{
    // For key and timer events, which bring no pointer position of their own.
    return viewport_ ? viewport_->mapToViewport(QCursor::pos()) : QPoint();
}

void GuideTool::keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool, bool* handled, int time)
{
    if (!dragging_)
        return;
    *handled = true;
    if (key == Qt::Key_Escape) {
        if (window_ && window_->snapContext())
            if (MouseInfoPanel* panel = window_->snapContext()->infoPanel(false))
                panel->hidePanel();
        // Clearing dragging_ without touching the list is what cancels: a later release finds no
        // drag and stores nothing.
        dragging_ = false;
        autoScroll.setRunning(false, this);
        hideSnapMarker();
        endOperation();
        return;
    }
    if (key == Qt::Key_Alt) {
        hideSnapMarker();
        bool h = false;
        // Alt is added by hand because a key event's modifiers need not include the key itself;
        // the release handler removes it likewise. The guide thus changes at once, without waiting
        // for the pointer to move.
        mouseMoveEvent(pointerInViewport(), Qt::LeftButton, modifiers | Qt::AltModifier, &h, time, nullptr);
    }
}

void GuideTool::keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool, bool* handled, int time)
{
    if (!dragging_)
        return;
    *handled = true;
    if (key == Qt::Key_Alt) {
        resetOffsets();
        bool h = false;
        mouseMoveEvent(pointerInViewport(), Qt::LeftButton, modifiers & ~Qt::AltModifier, &h, time, nullptr);
    }
}

void GuideTool::timerEvent(QTimerEvent* event)
{
    // Timers other than the auto-scroll one go on to the base class.
    if (event->timerId() != autoScroll.timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // With nothing left to scroll the timer stops instead of firing without effect.
    if (std::fabs(autoScroll.stepX) <= 1e-6 && std::fabs(autoScroll.stepY) <= 1e-6) {
        autoScroll.timer.stop();
        return;
    }
    // pressRef_ is a screen position, so it shifts against the scroll: a step of 8 to the right
    // lowers its x by 8.
    pressRef_ -= QPoint(GPU::roundHalfAway(autoScroll.stepX), GPU::roundHalfAway(autoScroll.stepY));
    autoScroll.step(window_);
    // The view has moved under a resting pointer, so the guide is computed again. Timer events
    // carry no modifiers, hence the keyboard query.
    dragTo(pointerInViewport(), queryKeyboardModifiers());
}

} // namespace Orvex::DataView
