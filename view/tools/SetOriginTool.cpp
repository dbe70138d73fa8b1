/*
 * Tracks a drag with a cross-hair and a coordinate readout, then stores the final image point as
 * the origin in the snapping context. Moves and the release share targetImagePoint, so both apply
 * the modifiers in the same way. Wheel and key events during the drag feed back into
 * mouseMoveEvent, which refreshes the cross and the text. The cross is one decoration connected to
 * the viewport whose index is in markerViewport_, where 2 stands for none. The release ends the
 * tool's turn by clearing the window's secondary tool.
 */
#include "view/tools/SetOriginTool.h"

#include "foundation/LengthUnits.h"
#include "gpu/viewport/FastViewport.h"
#include "view/ImageWindow.h"
#include "view/MouseInfoPanel.h"
#include "view/MultiViewport.h"
#include "view/SnapContext.h"

#include <QLabel>

#include <cmath>

namespace Orvex::DataView {

SetOriginTool::SetOriginTool()
{
    cross_.Reset(9, 1.0f, true, 4);
    // The last argument is the line's id for UpdateLine: 1 is the vertical line, 2 the horizontal
    // one. Both have no length until a move places them.
    cross_.AddLine(0, 0, 0, 0, true, 1);
    cross_.AddLine(0, 0, 0, 0, true, 2);
}

// The viewport is connected to the address of cross_, a member, so the link must be cut before the
// member is destroyed.
SetOriginTool::~SetOriginTool()
{
    if (window_ && markerViewport_ != 2)
        if (GPU::FastViewport* v = window_->viewport(markerViewport_))
            if (v->IsConnected(&cross_))
                v->disconnectDecoration(&cross_);
}

void SetOriginTool::attach(ImageWindow* window)
{
    AbstractTool::attach(window);
    attachMarker();
}

void SetOriginTool::detach()
{
    if (context_)
        if (MouseInfoPanel* panel = context_->infoPanel(false))
            panel->setWidget(nullptr);
    // The viewport is looked up through window_, so this has to come before the base class
    // detaches.
    if (window_ && markerViewport_ != 2)
        if (GPU::FastViewport* v = window_->viewport(markerViewport_))
            if (v->IsConnected(&cross_))
                v->disconnectDecoration(&cross_);
    markerViewport_ = 2;
    if (dragging_)
        hideSnapMarker();  // a drag cut short leaves no snap mark behind
    dragging_ = false;
    AbstractTool::detach();
}

// Makes the cross follow the window's current viewport. Calling it on each event is cheap, as it
// returns at once while the index is unchanged.
void SetOriginTool::attachMarker()
{
    if (!window_)
        return;
    const int i = window_->currentIndex();
    if (i == markerViewport_)
        return;
    if (markerViewport_ != 2)
        if (GPU::FastViewport* old = window_->viewport(markerViewport_))
            if (old->IsConnected(&cross_))
                old->disconnectDecoration(&cross_);
    if (GPU::FastViewport* v = window_->viewport(i)) {
        v->connectDecoration(&cross_);
        markerViewport_ = i;
    }
}

DPoint SetOriginTool::targetImagePoint(const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    GPU::FastViewport* v = currentViewport();
    DPoint i = v ? v->viewportToImage(DPoint(p.x(), p.y())) : DPoint(p.x(), p.y());
    if (modifiers & Qt::ControlModifier) {
        // Cuts toward zero and does not round to the nearest ten: 37.8 gives 30 and -37.8 gives
        // -30. Ctrl is tested first, so it wins when Alt is held too.
        i = DPoint(std::trunc(i.x / 10) * 10, std::trunc(i.y / 10) * 10);
    } else if (!(modifiers & Qt::AltModifier) && snap()) {
        // snapPoint returns an offset to add to the point, not the snapped position itself.
        const DPoint c = snapPoint(i);
        i = DPoint(i.x + c.x, i.y + c.y);
    }
    return i;
}

void SetOriginTool::mousePressEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                                    bool* handled, int, const TabletState*)
{
    if (!window_ || button != Qt::LeftButton)
        return;
    dragging_ = true;
    *handled = true;
    attachMarker();
    cross_.BeginUpdate();
    // Collapses both lines so that showing the cross does not flash the place of an earlier drag;
    // the first move gives them their length.
    cross_.UpdateLine(1, 0, 0, 0, 0);
    cross_.UpdateLine(2, 0, 0, 0, 0);
    cross_.SetVisible(true);
    cross_.EndUpdate();
    resetOffsets();
}

void SetOriginTool::mouseMoveEvent(const QPoint& p, Qt::MouseButtons, Qt::KeyboardModifiers modifiers, bool* handled,
                                   int, const TabletState*)
{
    if (!window_)
        return;
    *handled = true;
    // Key events carry no position, so their handlers replay this one.
    last_ = p;
    GPU::FastViewport* v = currentViewport();
    if (!v)
        return;
    const DPoint image = targetImagePoint(p, modifiers);
    // The adjusted image point is converted back, so the cross marks the position that would be
    // stored, which can lie beside the pointer.
    const DPoint c = v->imageToViewport(image);
    attachMarker();
    cross_.BeginUpdate();
    cross_.UpdateLine(1, c.x, 0, c.x, v->viewportHeight());
    cross_.UpdateLine(2, 0, c.y, v->viewportWidth(), c.y);
    cross_.EndUpdate();
    SnapContext* ctx = context_ ? context_ : window_->snapContext();
    MouseInfoPanel* panel = ctx ? ctx->infoPanel(true) : nullptr;
    if (!panel)
        return;
    const int u = ctx->rulerStyle().units;
    // The clamp keeps an out-of-range unit setting from reading past the table.
    const LengthUnit& unit = lengthUnits[std::clamp(u, 0, kLengthUnitCount - 1)];
    const QString label = unitShortName(unit.shortName);
    double x = image.x, y = image.y;
    // Image coordinates are already in unit 0, so that one needs no conversion.
    if (u != 0) {
        const ISize s = v->imageSize();
        x = convertUnits(x, lengthUnits[0], unit, ctx->resolution().x, s.width);
        y = convertUnits(y, lengthUnits[0], unit, ctx->resolution().y, s.height);
    }
    // The label is reused from move to move. The cast gives null when the panel holds no widget or
    // one of another kind, and then a new label is made.
    auto* text = qobject_cast<QLabel*>(panel->widget());
    if (!text) {
        text = new QLabel;
        text->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        text->setScaledContents(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        panel->setWidget(text);
    }
    // The four-string arg call fills all places in one pass, so a percent sign within a value is
    // not taken for a place marker.
    text->setText(QString("<html><body><table><tr><td align=right>X: </td><td align=right>%1%2</td></tr><tr><td "
                          "align=right>Y: </td><td align=right>%3%4</td></tr></table></body></html>")
                      .arg(formatLength(x, unit, 0), label, formatLength(y, unit, 0), label));
    panel->moveNear(p, -10);
}

void SetOriginTool::mouseReleaseEvent(const QPoint& p, Qt::MouseButtons, Qt::KeyboardModifiers modifiers,
                                      Qt::MouseButton button, bool* handled, int, const TabletState*)
{
    if (!window_ || button != Qt::LeftButton || !dragging_)
        return;
    SnapContext* ctx = context_ ? context_ : window_->snapContext();
    if (ctx)
        if (MouseInfoPanel* panel = ctx->infoPanel(false))
            panel->setWidget(nullptr);
    dragging_ = false;
    *handled = true;
    if (GPU::FastViewport* v = currentViewport()) {
        // Computed afresh from the release position and its modifiers, not taken from the last
        // move.
        const DPoint i = targetImagePoint(p, modifiers);
        const DPoint vp = v->imageToViewport(i);
        // The adjusted point is tested, not the pointer, and the far edges are excluded: in a
        // viewport 800 wide, 799.5 passes and 800 does not. Outside, the old origin stays.
        if (vp.x >= 0 && vp.x < v->viewportWidth() && vp.y >= 0 && vp.y < v->viewportHeight() && ctx)
            ctx->setOrigin(IPoint(GPU::roundHalfAway(i.x), GPU::roundHalfAway(i.y)));
    }
    attachMarker();
    cross_.BeginUpdate();
    cross_.UpdateLine(1, 0, 0, 0, 0);
    cross_.UpdateLine(2, 0, 0, 0, 0);
    cross_.EndUpdate();
    hideSnapMarker();
    // Kept last: nothing of the tool's state is used after it gives up its place in the window.
    window_->setSecondaryTool(nullptr);
}

void SetOriginTool::wheelEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int delta,
                               int, bool* handled, int time)
{
    if (!dragging_)
        return;
    wheelZoomStep(delta);
    // The zoom has changed the image point under a resting pointer, so the cross and readout are
    // worked out again.
    mouseMoveEvent(pos, buttons, modifiers, handled, time, nullptr);
    *handled = true;
}

void SetOriginTool::keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool, bool* handled, int time)
{
    if (!dragging_)
        return;
    if (key == Qt::Key_Shift)
        hideSnapMarker();
    // Replaying the move with the new modifiers makes Ctrl or Alt take effect without the pointer
    // moving.
    mouseMoveEvent(last_, Qt::LeftButton, modifiers, handled, time, nullptr);
    *handled = true;
}

void SetOriginTool::keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool, bool* handled, int time)
{
    if (!dragging_)
        return;
    if (key == Qt::Key_Shift)
        resetOffsets();
    mouseMoveEvent(last_, Qt::LeftButton, modifiers, handled, time, nullptr);
    *handled = true;
}

} // namespace Orvex::DataView
