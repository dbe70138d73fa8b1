// The image window's input router: the window filters the events of the whole application and
// hands those of its GPU widget to one receiving tool (the engaged secondary tool, else the
// current tool), switches to the hand tool while space is held, keeps the current tool's view of
// held buttons and modifiers consistent across such switches, and supplies the default wheel
// behaviour (zoom about the pointer with Alt, scroll otherwise).
#include "foundation/ZoomScale.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindow.h"
#include "view/ImageWindowLayout.h"
#include "view/MultiViewport.h"
#include "view/Navigator.h"
#include "view/SnapContext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWheelEvent>

namespace Orvex::DataView {

namespace {
// Nonzero while eventFilter is placing the progress widget. setGeometry on that widget sends Move
// and Resize events back through the same filter, and this guard keeps them from starting another
// placement.
int progressRefreshDepth = 0;
// The last widget whose cursor was re-applied while a popup or tool window was open, so that it
// happens once per widget and not on each move. The QPointer goes null by itself if the widget is
// destroyed.
QPointer<QWidget> cursorWidget;

// Returns NoModifier for ordinary keys, so callers must test the result before comparing it with a
// held or suppressed mask.
Qt::KeyboardModifiers modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Meta: return Qt::MetaModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    case Qt::Key_NumLock: return Qt::KeypadModifier;
    default: return Qt::NoModifier;
    }
}

bool isPopupOrTool(QObject* o)
{
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return false;
    // Qt's window types share bits: Qt::Tool contains the bits of Qt::Popup, and so does
    // Qt::ToolTip. Comparing the whole type for equality keeps tooltips out of the popup count.
    const Qt::WindowType t = w->windowType();
    return t == Qt::Popup || t == Qt::Tool;
}

// Looks for the property on the widget and then on each parent, so marking a container protects
// the focus of everything inside it. A null widget counts as unprotected, which lets the image
// take focus when nothing has it.
bool focusProtected(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->property("_ProtectFocus_").toInt() != 0)
            return true;
    return false;
}
} // namespace

TabletState TabletState::fromEvent(const QTabletEvent& e)
{
    TabletState s;
    s.z = e.z();
    s.pressure = float(e.pressure());
    s.tangentialPressure = float(e.tangentialPressure());
    s.xTilt = e.xTilt();
    s.yTilt = e.yTilt();
    s.rotation = float(e.rotation());
    s.device = int(e.deviceType());
    s.pointerType = int(e.pointerType());
    return s;
}

// Rounds to whole pixels before mapping. Without an active viewport the result is in the window's
// own coordinates, not a viewport's.
QPoint ImageWindow::toViewport(const QPointF& screenPos) const
{
    const QPoint g(qRound(screenPos.x()), qRound(screenPos.y()));
    if (GPU::FastViewport* v = activeViewport())
        return v->mapToViewport(g);
    return mapFromGlobal(g);
}

// The button state as the current tool should believe it. heldButtons_ adds buttons whose press it
// saw but whose release went to the secondary tool; suppressedButtons_ removes those whose press
// it never saw. Both masks are worked out in endSecondary and cleared bit by bit as the matching
// events arrive.
Qt::MouseButtons ImageWindow::adjustedButtons(Qt::MouseButtons b) const
{
    return (b | heldButtons_) & ~suppressedButtons_;
}

Qt::KeyboardModifiers ImageWindow::adjustedModifiers(Qt::KeyboardModifiers m) const
{
    return (m | heldModifiers_) & ~suppressedModifiers_;
}

// Handles, in this order, tablet proximity, the progress widget, the navigator, the GPU widget and
// everything else. The first three come before the visibility test, so they are tracked even while
// the window is hidden. Returning true stops the event from reaching its own receiver.
bool ImageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!multiViewport_)
        return false;
    // Read once, so that the tablet record and the tool call for one event use the same time.
    const int now = toolClockMs();
    const QEvent::Type type = event->type();
    if (type == QEvent::TabletEnterProximity) {
        // Qt sends proximity events to the application object, not to a widget, so they are picked
        // up before the watched object is considered. Device 0 then means that no tablet is in
        // range, which pickTablet relies on.
        auto* t = static_cast<QTabletEvent*>(event);
        defaultTablet_.device = int(t->deviceType());
        defaultTablet_.pointerType = int(t->pointerType());
    } else if (type == QEvent::TabletLeaveProximity) {
        defaultTablet_.device = 0;
        defaultTablet_.pointerType = 0;
    }
    QWidget* progress = layout_->progressWidget();
    if (progressRefreshDepth == 0 && progress) {
        if (type == QEvent::Move) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && !w->parentWidget() && w->isAncestorOf(progress)) {
                progressRefreshDepth = 1;
                layout_->refreshProgressGeometry();
                progressRefreshDepth = 0;
            }
        } else if (watched == progress) {
            // Events of the progress widget end in this branch, so this tool window's own Show and
            // Hide do not change openPopups_.
            if (type != QEvent::Resize && type != QEvent::Show && type != QEvent::LayoutRequest)
                return false;
            if (progress->isVisible() && progress->layout()) {
                // showProgressWidget sets this mark and refreshProgressGeometry clears it, so a
                // Show or Resize places the widget just once after it is shown, while a
                // LayoutRequest places it each time. The property name must be spelled the same in
                // both files.
                const bool flagged = progress->property("RefreshGeomety").isValid();
                if (type == QEvent::LayoutRequest || flagged) {
                    progressRefreshDepth = 1;
                    layout_->refreshProgressGeometry();
                    progressRefreshDepth = 0;
                }
            }
            return false;
        }
    }
    if (navigator_ && watched == navigator_) {
        if (type == QEvent::Show) {
            // The navigator becomes a target only for a filter or tool that has none yet; an
            // existing target is left in place. Hiding the navigator clears the target of both.
            if (filter_ && !filter_->target())
                filter_->setTarget(navigator_);
            if (tool_ && !tool_->target())
                tool_->setTarget(navigator_);
        } else if (type == QEvent::Hide) {
            if (tool_ && tool_->target())
                tool_->clearTarget();
            if (filter_ && filter_->target())
                filter_->clearTarget();
        }
        return false;
    }
    if (!isVisible())
        return false;
    if (watched == gpu_)
        return dispatchGpuEvent(event, now);
    return dispatchOtherEvent(watched, event, now);
}

bool ImageWindow::dispatchOtherEvent(QObject* watched, QEvent* event, int now)
{
    switch (event->type()) {
    case QEvent::Show:
        if (isPopupOrTool(watched)) {
            ++openPopups_;
            // The open popup may change which widget lies under the pointer, so the next move has
            // to apply the cursor afresh.
            cursorWidget = nullptr;
        }
        return false;
    case QEvent::Hide:
        if (isPopupOrTool(watched)) {
            if (--openPopups_ <= 0) {
                // A popup that was shown without being counted still arrives here when it hides.
                // Clamping keeps the count from going negative and cancelling out a later popup.
                openPopups_ = 0;
                cursorWidget = nullptr;
            }
        }
        return false;
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        // Releasing Alt can move keyboard focus to the menu bar, and the GPU widget then gets no
        // key release. The release is passed to the receiving tool from here, and focus returns to
        // the image if the tool used it.
        if (k->key() == Qt::Key_Alt && toolAccepts() && watched == QApplication::focusWidget() &&
            qobject_cast<QMenuBar*>(watched)) {
            bool handled = false;
            AbstractTool* r = secondaryEngaged_ ? secondary_ : tool_;
            r->keyReleaseEvent(Qt::Key_Alt, k->modifiers(), k->isAutoRepeat(), &handled, now);
            if (handled)
                gpu_->setFocus(Qt::MouseFocusReason);
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        // While a popup or tool window is open, moves over the image may be delivered to that
        // window. They are turned into hover moves for the tool, except during a left drag, which
        // belongs to the window itself.
        if (openPopups_ <= 0 || !isPopupOrTool(watched) || (m->buttons() & Qt::LeftButton))
            return false;
        const QPoint g = m->globalPos();
        GPU::FastViewport* v = multiViewport_->viewportAtPoint(g, false);
        if (!v && !hovered_) {
            QWidget* w = QApplication::widgetAt(g);
            if (!w)
                w = QApplication::activePopupWidget();
            if (!w)
                return false;
            if (w != cursorWidget) {
                cursorWidget = w;
                const bool own = w->testAttribute(Qt::WA_SetCursor);
                const QCursor c = w->cursor();
                // Switching to a different shape and back makes the cursor change take effect even
                // if the widget already had that shape. The interim shape must differ from the
                // real one, hence the test for BlankCursor.
                w->setCursor(c.shape() == Qt::BlankCursor ? Qt::IBeamCursor : Qt::BlankCursor);
                w->setCursor(c);
                // A widget that had no cursor of its own goes back to inheriting its parent's.
                if (!own)
                    w->unsetCursor();
            }
            return false;
        }
        cursorWidget = nullptr;
        // Also reached with no viewport under the pointer while one is still marked as hovered.
        // The call then sends the leave and returns false, so no move follows.
        if (setHoveredViewport(v, g) && toolAccepts()) {
            bool handled = false;
            const QPoint pos = toViewport(m->screenPos());
            const TabletState* t = pickTablet(m, now, false);
            if (secondaryEngaged_)
                secondary_->mouseMoveEvent(pos, m->buttons(), m->modifiers(), &handled, now, t);
            else if (tool_)
                tool_->mouseMoveEvent(pos, adjustedButtons(m->buttons()), adjustedModifiers(m->modifiers()), &handled,
                                      now, t);
        }
        return false;
    }
    default:
        return false;
    }
}

bool ImageWindow::dispatchGpuEvent(QEvent* event, int now)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        // Done before the position is mapped, because setHoveredViewport may make another viewport
        // current.
        if (m->button() == Qt::LeftButton)
            setHoveredViewport(multiViewport_->viewportAtPoint(m->globalPos(), false), m->globalPos());
        bool handled = false;
        if (toolAccepts()) {
            const QPoint pos = toViewport(m->screenPos());
            const TabletState* t = pickTablet(m, now, true);
            if (secondaryEngaged_) {
                // The secondary tool gets raw buttons and modifiers. The masks describe only what
                // the current tool missed.
                secondary_->mousePressEvent(pos, m->buttons(), m->modifiers(), m->button(), &handled, now, t);
            } else if (heldButtons_ & m->button()) {
                // The current tool already believes this button is down, so the press is dropped
                // and the bit cleared. Example: left was down when the hand tool engaged and was
                // released under it; the next left press is swallowed here, and its release then
                // ends the tool's drag normally.
                heldButtons_ &= ~m->button();
                return false;
            } else if (tool_) {
                tool_->mousePressEvent(pos, adjustedButtons(m->buttons()), adjustedModifiers(m->modifiers()),
                                       m->button(), &handled, now, t);
            }
        }
        return handled;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        bool handled = false;
        if (toolAccepts()) {
            const QPoint pos = toViewport(m->screenPos());
            const TabletState* t = pickTablet(m, now, true);
            if (secondaryEngaged_) {
                secondary_->mouseReleaseEvent(pos, m->buttons(), m->modifiers(), m->button(), &handled, now, t);
            } else if (suppressedButtons_ & m->button()) {
                // The press of this button went to the secondary tool, so the current tool must
                // not see a release without a press.
                suppressedButtons_ &= ~m->button();
                return false;
            } else if (tool_) {
                tool_->mouseReleaseEvent(pos, adjustedButtons(m->buttons()), adjustedModifiers(m->modifiers()),
                                         m->button(), &handled, now, t);
            }
        }
        // Moves with the left button down do not change the hovered viewport, so it is brought up
        // to date here, after the tool has finished its drag.
        if (m->button() == Qt::LeftButton)
            setHoveredViewport(multiViewport_->viewportAtPoint(m->globalPos(), false), m->globalPos());
        return handled;
    }
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(event);
        bool handled = false;
        AbstractTool* r = secondaryEngaged_ ? secondary_ : tool_;
        if (toolAccepts() && r)
            r->mouseDoubleClickEvent(toViewport(m->screenPos()), m->buttons(), m->modifiers(), m->button(), &handled,
                                     now, pickTablet(m, now, false));
        return handled;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        QWidget* f = QApplication::focusWidget();
        if (f != gpu_ && !focusProtected(f)) {
            const QPoint p = m->pos();
            const int w = gpu_->width(), h = gpu_->height();
            // Focus follows the pointer only in the inner part of the widget, so brushing an edge
            // on the way elsewhere does not take it. For a width of 1000, x must lie from 100 to
            // 899.
            if (p.x() >= w / 10 && p.x() < w - w / 10 && p.y() >= h / 10 && p.y() < h - h / 10) {
                QWidget* active = QApplication::activeWindow();
                // Keyboard input goes to the active window, so setting focus alone would not be
                // enough while a floating dock is active.
                if (active && QString(active->metaObject()->className()) == "Orvex::GUI::FloatingDock")
                    gpu_->activateWindow();
                gpu_->setFocus(Qt::MouseFocusReason);
            }
        }
        snapContext_->setPointerPosition(m->globalPos());
        if (!(m->buttons() & Qt::LeftButton))
            setHoveredViewport(multiViewport_->viewportAtPoint(m->globalPos(), false), m->globalPos());
        if (!toolAccepts())
            return false;
        bool handled = false;
        const QPoint pos = toViewport(m->screenPos());
        const TabletState* t = pickTablet(m, now, false);
        if (secondaryEngaged_)
            secondary_->mouseMoveEvent(pos, m->buttons(), m->modifiers(), &handled, now, t);
        else if (tool_)
            tool_->mouseMoveEvent(pos, adjustedButtons(m->buttons()), adjustedModifiers(m->modifiers()), &handled, now,
                                  t);
        else
            return false;
        return handled;
    }
    case QEvent::KeyPress:
        return keyPress(static_cast<QKeyEvent*>(event), now);
    case QEvent::KeyRelease:
        return keyRelease(static_cast<QKeyEvent*>(event), now);
    case QEvent::Enter: {
        const QPoint g = static_cast<QEnterEvent*>(event)->globalPos();
        GPU::FastViewport* v = multiViewport_->viewportAtPoint(g, false);
        // Over a spot that belongs to no viewport, the active one is used, so entering the widget
        // still starts a hover where there is one.
        setHoveredViewport(v ? v : activeViewport(), g);
        return false;
    }
    case QEvent::Leave:
        snapContext_->setPointerPosition(QPoint(0, 0));
        leaveHoveredViewport();
        return false;
    case QEvent::Wheel:
        return wheel(static_cast<QWheelEvent*>(event), now);
    case QEvent::TabletMove:
    case QEvent::TabletPress:
    case QEvent::TabletRelease: {
        if (!secondaryEngaged_ && tool_ && toolAccepts()) {
            // Records are indexed 0 for move, 1 for press and 2 for release, and pickTablet uses
            // the same order. The tablet event is only stored. Returning false lets Qt follow an
            // unaccepted tablet event with a mouse event, which pickTablet pairs with the record.
            // State 1 means not yet used.
            const int k = event->type() == QEvent::TabletMove ? 0 : event->type() == QEvent::TabletPress ? 1 : 2;
            tablet_[k].time = now;
            tablet_[k].state = 1;
            tablet_[k].tablet = TabletState::fromEvent(*static_cast<QTabletEvent*>(event));
        }
        return false;
    }
    default:
        return false;
    }
}

bool ImageWindow::keyPress(QKeyEvent* k, int now)
{
    bool handled = false;
    const int key = k->key();
    if (key == Qt::Key_Space) {
        // Repeats of the held key are swallowed once the hand tool is in place.
        if (secondaryEngaged_ && secondary_ == &handTool_)
            return true;
        if (secondaryEngaged_)
            return false;
        // A drag in progress is not interrupted unless the current tool declares that it handles
        // the space key.
        if (tool_ && !tool_->handlesSpaceKey() && (queryMouseButtons() & Qt::LeftButton))
            return false;
        if (!toolHasCurrentBit(&handTool_))
            return false;
        // A repeat means space was already down before this press sequence reached the image, so
        // it is consumed without engaging the tool.
        if (k->isAutoRepeat())
            return true;
        engageHandTool(1);
        // The left button was pressed before the hand tool came in, so the tool is given the press
        // it missed, at the position where it was engaged, and can start dragging at once.
        if (heldButtons_ & Qt::LeftButton)
            handTool_.mousePressEvent(engagePos_, heldButtons_, heldModifiers_, Qt::LeftButton, &handled, now, nullptr);
        return true;
    }
    if (secondaryEngaged_) {
        if (toolAccepts())
            secondary_->keyPressEvent(key, k->modifiers(), k->isAutoRepeat(), &handled, now);
        return handled;
    }
    if (ignoreKeys_)
        return false;
    const Qt::KeyboardModifiers flag = modifierOfKey(key);
    if (flag && (heldModifiers_ & flag)) {
        // The current tool still counts this modifier as down from before the secondary tool
        // engaged, so the new press is dropped. The next release reaches the tool as usual.
        heldModifiers_ &= ~flag;
        return false;
    }
    const Qt::KeyboardModifiers mods = adjustedModifiers(k->modifiers());
    if (tool_ && toolAccepts()) {
        tool_->keyPressEvent(key, mods, k->isAutoRepeat(), &handled, now);
        if (handled)
            return true;
    }
    if (!filter_)
        return false;
    // The filter is offered the key only if the current tool did not handle it.
    filter_->keyPressEvent(key, mods, k->isAutoRepeat(), &handled, now);
    return handled;
}

bool ImageWindow::keyRelease(QKeyEvent* k, int now)
{
    bool handled = false;
    const int key = k->key();
    if (key == Qt::Key_Space) {
        if (!(secondaryEngaged_ && secondary_ == &handTool_))
            return false;
        // Auto-repeat can produce releases while space is still held; only the real one ends the
        // hand tool. Mode -1 makes endSecondary reconcile the buttons and modifiers.
        if (!k->isAutoRepeat())
            engageHandTool(-1);
        return !ignoreKeys_;
    }
    if (secondaryEngaged_) {
        if (toolAccepts())
            secondary_->keyReleaseEvent(key, k->modifiers(), k->isAutoRepeat(), &handled, now);
        return handled;
    }
    if (ignoreKeys_)
        return false;
    const Qt::KeyboardModifiers flag = modifierOfKey(key);
    if (flag && (suppressedModifiers_ & flag)) {
        // The modifier was pressed under the secondary tool, so the current tool never learned of
        // it and its release is dropped.
        suppressedModifiers_ &= ~flag;
        return false;
    }
    const Qt::KeyboardModifiers mods = adjustedModifiers(k->modifiers());
    if (tool_ && toolAccepts()) {
        tool_->keyReleaseEvent(key, mods, k->isAutoRepeat(), &handled, now);
        if (handled)
            return true;
    }
    if (!filter_)
        return false;
    filter_->keyReleaseEvent(key, mods, k->isAutoRepeat(), &handled, now);
    return handled;
}

bool ImageWindow::wheel(QWheelEvent* w, int now)
{
    GPU::FastViewport* v = activeViewport();
    if (!v)
        return false;
    const QPoint pos = toViewport(w->globalPosition());
    const QPoint angle = w->angleDelta();
    // Qt may report a wheel turned with Alt on the x axis. Taking x whenever y is zero keeps a
    // usable delta for the Alt zoom below.
    const bool vertical = angle.y() != 0 || angle.x() == 0;
    const int delta = vertical ? angle.y() : angle.x();
    const int orientation = vertical ? Qt::Vertical : Qt::Horizontal;
    bool handled = false;
    Qt::KeyboardModifiers mods = w->modifiers();
    if (toolAccepts()) {
        if (secondaryEngaged_) {
            secondary_->wheelEvent(pos, w->buttons(), w->modifiers(), delta, orientation, &handled, now);
        } else if (tool_) {
            // The default zoom or scroll then uses the same modifiers as the tool was given,
            // including one it still believes to be held.
            mods = adjustedModifiers(w->modifiers());
            tool_->wheelEvent(pos, adjustedButtons(w->buttons()), mods, delta, orientation, &handled, now);
        }
        if (handled)
            return true;
    }
    const ISize size = v->imageSize();
    if (size.width < 1 || size.height < 1)
        return true;
    if (mods & Qt::AltModifier) {
        const double z = imageZoom();
        const double n = zoomStepToward(z, delta < 0);
        // The step did not change the zoom, so there is nothing to move.
        if (n == z)
            return false;
        const DPoint a = multiViewport_->viewportToImage(DPoint(pos.x(), pos.y()));
        const DPoint p = imagePivot();
        // Moves the pivot so that image point a stays under the pointer: its distance from the
        // pivot shrinks by the factor by which the zoom grows. With a.x 100, p.x 300 and zoom 1 to
        // 2, the new pivot is 100 + 200 * 1 / 2 = 200; the offset on screen is 200 pixels both
        // before and after.
        multiViewport_->SetImagePivotZoom(DPoint(a.x + (p.x - a.x) * z / n, a.y + (p.y - a.y) * z / n), n, true);
        startDeferred(30);
        return false;
    }
    // Each event scrolls 20 screen pixels whatever the size of the delta; just its sign counts.
    // Dividing by the scale turns that into image units, so at scale 2 the pivot moves by 10.
    // Control makes the scroll horizontal.
    const double d = delta < 0 ? 20 : -20;
    const double dx = (mods & Qt::ControlModifier) ? d : 0, dy = (mods & Qt::ControlModifier) ? 0 : d;
    const DPoint s = imageScale(), p = imagePivot();
    SetImagePivot(DPoint(p.x + dx / s.x, p.y + dy / s.y), true);
    return false;
}

// ---- Tablet records

const TabletState* ImageWindow::pickTablet(QMouseEvent* e, int now, bool updatePointerType)
{
    TabletRecord* chosen = nullptr;
    if (e->type() == QEvent::MouseButtonDblClick) {
        // A double click reuses a press record that has already been paired, provided it is under
        // 60 ms old.
        if (tablet_[1].state == 2 && now - tablet_[1].time < 60)
            chosen = &tablet_[1];
    } else {
        const int k = e->type() == QEvent::MouseButtonPress ? 1 : e->type() == QEvent::MouseButtonRelease ? 2 : 0;
        TabletRecord& r = tablet_[k];
        // A record pairs with one mouse event and only while fresh. A tablet press at 1000 matches
        // a mouse press at 1040, but not one at 1200.
        if (r.state == 1 && now - r.time < 150) {
            r.state = 2;
            if (k == 1)
                tabletButtons_ = int(e->buttons());
            else if (k == 2)
                tabletButtons_ &= ~int(e->button());
            chosen = &r;
        } else if (k == 2 && (tabletButtons_ & int(e->button()))) {
            // The button went down by tablet but no fresh release record exists. The newer of the
            // move and press records is used, so the release still carries tablet data.
            tabletButtons_ &= ~int(e->button());
            chosen = tablet_[1].time > tablet_[0].time ? &tablet_[1] : &tablet_[0];
        }
    }
    if (updatePointerType)
        defaultTablet_.pointerType = chosen ? chosen->tablet.pointerType : 1;
    if (chosen)
        return &chosen->tablet;
    return defaultTablet_.device != 0 ? &defaultTablet_ : nullptr;
}

// ---- Secondary tool

void ImageWindow::engageHandTool(int mode)
{
    if (mode == 1) {
        if (!secondaryEngaged_)
            engage(&handTool_);
    } else if (secondaryEngaged_) {
        endSecondary(mode);
    }
}

void ImageWindow::engage(AbstractTool* tool)
{
    // endSecondary adds this count back, so the two calls must stay paired. The current tool or
    // filter has its cursor updated before it is set aside.
    if (--activityB_ == 0 && activityA_ > 0) {
        if (tool_ && toolHasCurrentBit(tool_))
            tool_->UpdateCursor(2);
        else if (tool_)
            gpu_->RestoreCursor();
        else if (filter_)
            filter_->UpdateCursor(2);
        else
            gpu_->RestoreCursor();
    }
    secondaryEngaged_ = true;
    enterBalance_ = 0;
    secondary_ = tool;
    // Snapshot of the input state as the current tool last knew it. endSecondary compares it with
    // the state at the end, so it has to be taken before the new tool is attached.
    engagePos_ = cursorPos();
    heldModifiers_ = queryKeyboardModifiers();
    heldButtons_ = queryMouseButtons();
    secondary_->attach(this);
}

// Hands input back to the current tool. Mode 0 forgets the state from before, including the
// hovered viewport; mode -1 works out what the tool missed, so that it sees a consistent sequence
// of presses and releases.
void ImageWindow::endSecondary(int mode)
{
    if (mode == 0) {
        suppressedButtons_ = heldButtons_ = Qt::NoButton;
        suppressedModifiers_ = heldModifiers_ = Qt::NoModifier;
        enterBalance_ = 0;
        hovered_ = nullptr;
    }
    secondary_->detach();
    secondaryEngaged_ = false;
    secondary_ = nullptr;
    if (!(tool_ && toolHasCurrentBit(tool_)) && !filter_) {
        if (++activityB_ == 1 && activityA_ > 0)
            gpu_->RestoreCursor();
        return;
    }
    const Qt::KeyboardModifiers m = queryKeyboardModifiers();
    const Qt::MouseButtons b = queryMouseButtons();
    if (mode == -1) {
        // Pressed since the engagement and still down: suppressed. Down at the engagement and now
        // up: still held. Example: Control was down, then Shift was pressed and Control released;
        // Shift is suppressed, Control stays held, and the tool sees Control alone. The suppressed
        // masks must come first, since the lines below remove from the held masks the very bits
        // they depend on.
        suppressedModifiers_ = m & ~heldModifiers_;
        suppressedButtons_ = b & ~heldButtons_;
        heldModifiers_ &= ~m;
        heldButtons_ &= ~b;
    }
    const QPoint p = cursorPos();
    GPU::FastViewport* v = activeViewport();
    if (tool_ && v && p.x() >= 0 && p.y() >= 0 && p.x() < v->viewportWidth() && p.y() < v->viewportHeight()) {
        // Set directly along with the notification, so that the next move over the same viewport
        // does not announce it again.
        hovered_ = v;
        tool_->onOffsetChanged(p);
    }
    if (++activityB_ == 1 && activityA_ > 0) {
        if (tool_ && toolHasCurrentBit(tool_))
            tool_->UpdateCursor(1);
        else if (!tool_ && filter_)
            filter_->UpdateCursor(1);
        else
            gpu_->RestoreCursor();
    }
    // The pointer moved while the tool was set aside, so one move brings it up to the present
    // position.
    if (p != engagePos_ && tool_) {
        bool handled = false;
        tool_->mouseMoveEvent(p, (b | heldButtons_) & ~suppressedButtons_, (m | heldModifiers_) & ~suppressedModifiers_,
                              &handled, toolClockMs(), nullptr);
    }
    // Negative means more leaves than enters under the secondary tool: the pointer was inside at
    // the engagement and has gone out. The current tool is then sent the leave it missed. Going
    // out and back in gives 0, and nothing is sent.
    if (enterBalance_ < 0) {
        enterBalance_ = 0;
        if (tool_)
            tool_->onLeave(p);
    }
}

// ---- Hovered viewport

bool ImageWindow::setHoveredViewport(GPU::FastViewport* v, const QPoint& globalPos)
{
    if (!v) {
        if (hovered_)
            leaveHoveredViewport();
        return false;
    }
    if (v == hovered_)
        return true;
    if (hovered_)
        leaveHoveredViewport();
    const int index = multiViewport_->indexOf(v);
    if (index != multiViewport_->currentIndex())
        multiViewport_->setCurrentIndex(index);
    const QPoint p = v->mapToViewport(globalPos);
    if (secondaryEngaged_) {
        // Counted even when the tool accepts no input, so that endSecondary can tell whether the
        // pointer left on balance.
        ++enterBalance_;
        if (toolAccepts())
            secondary_->onOffsetChanged(p);
    } else if (tool_ && toolAccepts()) {
        tool_->onOffsetChanged(p);
    }
    hovered_ = v;
    return true;
}

void ImageWindow::leaveHoveredViewport()
{
    AbstractTool* r = tool_;
    if (secondaryEngaged_) {
        --enterBalance_;
        r = secondary_;
    }
    if (r && toolAccepts())
        r->onLeave(QPoint(0, 0));
    hovered_ = nullptr;
}

} // namespace Orvex::DataView
