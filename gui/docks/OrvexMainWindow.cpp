/*
 * Runs the main window's frame around a MainDockLayout: it finds where a dragged dock may land,
 * takes it in, moves the splitter bars and saves the docks. A drag first asks dockOptionsAt for an
 * Options object, which takeDock then turns into a corner hold or a new LineDock. Splitter input
 * arrives by two routes, the window's own mouse events and an application-wide event filter, and
 * both end in pressAt, moveTo and releaseAt. The drag state they share lives in the layout, and
 * the hover handlers decide when the filter is active.
 */
#include "gui/docks/OrvexMainWindow.h"

#include "gui/docks/CornerHolder.h"
#include "gui/docks/FloatingDock.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/docks/MainDockLayout.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include "foundation/SettingsArray.h"

#include <QApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>

#include <climits>

namespace Orvex::GUI {

OrvexMainWindow::OrvexMainWindow(QWidget* parent, Qt::WindowFlags flags) : BaseDock(parent, flags | Qt::Window)
{
    // The layout must exist before the filter is installed, since eventFilter reads it for every
    // event of the application.
    layout_ = new MainDockLayout(this);
    // Without this attribute Qt sends no hover events, and the splitter cursor would not appear.
    setAttribute(Qt::WA_Hover);
    qApp->installEventFilter(this);
}

OrvexMainWindow::~OrvexMainWindow()
{
    qApp->removeEventFilter(this);
    topLeftHolder_.reset();
    topRightHolder_.reset();
}

void OrvexMainWindow::addDockWidget(int area, QWidget* w, int ringIndex, int position)
{
    layout_->addDockWidget(area, w, ringIndex, position);
}

void OrvexMainWindow::setCentralWidget(QWidget* w) { layout_->setCentralWidget(w); }

// One shared bit is enough, so a mask mixing supported and unsupported areas passes.
bool OrvexMainWindow::isAreaAllowed(fDockArea a) const { return (a & DockArea::All) != 0; }
fDockType OrvexMainWindow::dockType() const { return DockKind::PanelGroups | DockKind::ToolPalettes; }

void OrvexMainWindow::releaseCorner(std::weak_ptr<CornerHolder>& holder, QWidget* dragged)
{
    if (auto h = holder.lock(); h && h->dock() == dragged) {
        // The holder may live on through its owners, so it is cut off from the layout's corner
        // signals explicitly. Resetting the weak pointer then makes expired() true at once, and
        // the corner can be offered again.
        disconnect(layout_, nullptr, h.get(), nullptr);
        holder.reset();
    }
}

// Tries the layout's drop zones first, then the two top corners of the central area, then strips
// along its edges; the first match wins and an empty pointer means no drop here. Zones are in
// window coordinates. The query has a side effect: a corner held by the dragged dock is given up.
PDockOptions OrvexMainWindow::dockOptionsAt(const QPoint& globalPos, fDockArea areas, QWidget* dragged)
{
    const QPoint p = mapFromGlobal(globalPos);
    // This comes before the corner tests, or a dock dragged within its own corner would find it
    // taken by itself.
    releaseCorner(topLeftHolder_, dragged);
    releaseCorner(topRightHolder_, dragged);
    const struct { int area; bool (MainDockLayout::*search)(const QPoint&, QRect*, int*) const; } sides[] = {
        {DockArea::Left, &MainDockLayout::leftDropZone},
        {DockArea::Right, &MainDockLayout::rightDropZone},
        {DockArea::Top, &MainDockLayout::topDropZone},
        {DockArea::Bottom, &MainDockLayout::bottomDropZone},
    };
    for (const auto& side : sides) {
        QRect zone;
        int index = 0;
        if ((areas & side.area) && (layout_->*side.search)(p, &zone, &index))
            return std::make_shared<Options>(zone, side.area, index);
    }
    const QRect c = layout_->centralRect();
    if (!c.contains(p))
        return {};
    // At scale 1 this is 128, so the left corner accepts frame offsets of 0 to 127 pixels right of
    // and below it, and the right corner -127 to 0 horizontally. The dock's frame is measured, in
    // global coordinates, while the mouse only has to be inside the central area.
    const int d = int(Style::uiScale() * 128);
    const QRect f = dragged ? dragged->frameGeometry() : QRect();
    if ((areas & DockArea::TopLeftCorner) && topLeftHolder_.expired() && dragged) {
        const QPoint q = mapToGlobal(c.topLeft());
        const int dx = f.left() - q.x(), dy = f.top() - q.y();
        if (dx >= 0 && dx < d && dy >= 0 && dy < d)
            return std::make_shared<Options>(QRect(c.topLeft(), QSize(d, d)), DockArea::TopLeftCorner, -1);
    }
    if ((areas & DockArea::TopRightCorner) && topRightHolder_.expired() && dragged) {
        const QPoint q = mapToGlobal(QPoint(c.right(), c.top()));
        const int dx = f.right() - q.x(), dy = f.top() - q.y();
        if (dx > -d && dx <= 0 && dy >= 0 && dy < d)
            return std::make_shared<Options>(QRect(QPoint(c.right() - d, c.top()), QSize(d, d)),
                                             DockArea::TopRightCorner, -1);
    }
    // A side that is not allowed gets INT_MAX and so cannot be nearest. With the centre spanning x
    // 200 to 999 and y 100 to 699, the point (230, 400) gives 30, 300, 769 and 299, so only the
    // left strip, x 200 to 249, is tried.
    const int dl = (areas & DockArea::Left) ? p.x() - c.left() : INT_MAX;
    const int dt = (areas & DockArea::Top) ? p.y() - c.top() : INT_MAX;
    const int dr = (areas & DockArea::Right) ? c.right() - p.x() : INT_MAX;
    const int db = (areas & DockArea::Bottom) ? c.bottom() - p.y() : INT_MAX;
    const int m = std::min({dl, dt, dr, db});
    if (m == INT_MAX)
        return {};
    QSize cm = layout_->centralMinimumSize();
    auto* dock = qobject_cast<LineDock*>(dragged);
    // Minimum sizes add up across the ring and the larger one counts along it. A 400x300 centre
    // and a 200x500 vertical dock need 600x500, which fits into 800x600. Anything dragged that is
    // not a LineDock counts as 0x0.
    auto fits = [&](bool vertical) {
        const QSize ds = dock ? dock->minimumSizeFor(vertical ? Qt::Vertical : Qt::Horizontal) : QSize(0, 0);
        if (vertical)
            return cm.width() + ds.width() <= c.width() && std::max(cm.height(), ds.height()) <= c.height();
        return cm.height() + ds.height() <= c.height() && std::max(cm.width(), ds.width()) <= c.width();
    };
    // On a tie the sides are tried in this order, so a point equally near left and top can still
    // go to the top when the left does not fit.
    if (dl == m) {
        const QRect strip(QPoint(c.left(), c.top()), QPoint(c.left() + 49, c.bottom()));
        if (strip.contains(p) && fits(true))
            return std::make_shared<Options>(strip, DockArea::Left, -1);
    }
    if (dr == m) {
        const QRect strip(QPoint(c.right() - 50, c.top()), QPoint(c.right() - 1, c.bottom()));
        if (strip.contains(p) && fits(true))
            return std::make_shared<Options>(strip, DockArea::Right, -1);
    }
    if (dt == m) {
        const QRect strip(QPoint(c.left(), c.top()), QPoint(c.right(), c.top() + 49));
        if (strip.contains(p) && fits(false))
            return std::make_shared<Options>(strip, DockArea::Top, -1);
    }
    if (db == m) {
        const QRect strip(QPoint(c.left(), c.bottom() - 50), QPoint(c.right(), c.bottom() - 1));
        if (strip.contains(p) && fits(false))
            return std::make_shared<Options>(strip, DockArea::Bottom, -1);
    }
    return {};
}

// Does nothing unless the options are this window's own kind and the dragged widget is a
// FloatingDock.
void OrvexMainWindow::takeDock(QWidget* dragged, PDockOptions options)
{
    auto* opts = dynamic_cast<Options*>(options.get());
    auto* floating = qobject_cast<FloatingDock*>(dragged);
    if (!opts || !floating)
        return;
    if (opts->area == DockArea::TopLeftCorner || opts->area == DockArea::TopRightCorner) {
        const bool left = opts->area == DockArea::TopLeftCorner;
        std::weak_ptr<CornerHolder>& slot = left ? topLeftHolder_ : topRightHolder_;
        // The previous holder of this corner stops following it before the new one takes the slot.
        if (auto old = slot.lock())
            disconnect(layout_, nullptr, old.get(), nullptr);
        slot.reset();
        std::shared_ptr<CornerHolder> holder = floating->holdCorner(opts->area);
        // Only a weak reference is stored, so the holder's lifetime is left to its other owners.
        slot = holder;
        if (left)
            connect(layout_, &MainDockLayout::newTopLeft, holder.get(), &CornerHolder::onNewTopLeft);
        else
            connect(layout_, &MainDockLayout::newTopRight, holder.get(), &CornerHolder::onNewTopRight);
        // Must follow the connect: it gives the new holder the current corner without waiting for
        // a layout pass.
        layout_->emitCorners();
        return;
    }
    auto* dock = new LineDock(opts->area, this);
    // Read once before the loop, because the widgets are taken from the front one by one.
    const int n = floating->itemCount();
    for (int i = 0; i < n; ++i) {
        QWidget* w = floating->takeWidget(0);
        if (!w)
            break;
        // The floating dock must no longer see events of widgets that now belong to the line dock.
        w->removeEventFilter(floating);
        dock->addWidget(w);
        // Qt hides a widget when its parent changes, so it is shown again.
        w->show();
    }
    layout_->insertLineDock(opts->insertIndex, opts->area, dock);
    dock->show();
}

void OrvexMainWindow::saveSettings(SettingsGroupRW& group)
{
    SettingsArrayRW array(group, QStringLiteral("OrvexMainWindow"), -1);
    array.setValue(QStringLiteral("TopLeftOffsetX"), layout_->topLeftOffset.x());
    array.setValue(QStringLiteral("TopLeftOffsetY"), layout_->topLeftOffset.y());
    array.setValue(QStringLiteral("TopRightOffsetX"), layout_->topRightOffset.x());
    array.setValue(QStringLiteral("TopRightOffsetY"), layout_->topRightOffset.y());
    int j = 0;
    for (int i = 0; i < layout_->count(); ++i) {
        QLayoutItem* item = layout_->itemAt(i);
        auto* dock = item ? qobject_cast<BaseDock*>(item->widget()) : nullptr;
        if (!dock)
            continue;
        // The index advances only for docks, so skipped items leave no gaps: dock, plain widget,
        // dock are stored as 0 and 1.
        array.setIndex(j++);
        array.setValue(QStringLiteral("Area"), layout_->dockArea(dock));
        dock->saveSettings(array);
    }
}

bool OrvexMainWindow::event(QEvent* e)
{
    // Cleared first so that the returned isAccepted() reflects what the handlers below did, not
    // the event's initial state.
    e->setAccepted(false);
    switch (e->type()) {
    case QEvent::WindowStateChange:
        emit myStateChanged(windowState());
        return e->isAccepted();
    case QEvent::ToolBarChange:
        updateGeometry();
        return e->isAccepted();
    case QEvent::HoverEnter:
        hoverEnterEvent(static_cast<QHoverEvent*>(e));
        return e->isAccepted();
    case QEvent::HoverLeave:
        hoverLeaveEvent(static_cast<QHoverEvent*>(e));
        return e->isAccepted();
    case QEvent::HoverMove:
        hoverMoveEvent(static_cast<QHoverEvent*>(e));
        return e->isAccepted();
    default:
        return BaseDock::event(e);
    }
}

void OrvexMainWindow::hoverEnterEvent(QHoverEvent* event) { hoverMoveEvent(event); }

void OrvexMainWindow::hoverMoveEvent(QHoverEvent* event)
{
    const int side = layout_->splitterAt(mapToGlobal(event->pos()));
    if (!layout_->splitterCursorShown) {
        if (side == 1 || side == 2) {
            layout_->splitterCursorShown = true;
            setCursor(Qt::SplitHCursor);
            event->accept();
        } else if (side == 4 || side == 8) {
            layout_->splitterCursorShown = true;
            setCursor(Qt::SplitVCursor);
            // While dragging, the pointer may run ahead of the bar, so the cursor stays. Clearing
            // the flag here would also switch off eventFilter in mid-drag.
            event->accept();
        }
    } else if (side == 0 && !layout_->splitterDragging) {
        unsetCursor();
        layout_->splitterCursorShown = false;
    }
}

void OrvexMainWindow::hoverLeaveEvent(QHoverEvent*)
{
    if (layout_->splitterCursorShown) {
        unsetCursor();
        layout_->splitterCursorShown = false;
    }
}

// Starts a drag if a splitter bar lies under the point; splitterAt also records which ring it
// belongs to.
bool OrvexMainWindow::pressAt(const QPoint& globalPos)
{
    layout_->lastMousePos = globalPos;
    layout_->splitterArea = layout_->splitterAt(globalPos);
    if (layout_->splitterArea == 0)
        return false;
    layout_->splitterDragging = true;
    activateWindow();
    return true;
}

bool OrvexMainWindow::moveTo(const QPoint& globalPos)
{
    if (!layout_->splitterDragging)
        return false;
    const QPoint d = globalPos - layout_->lastMousePos;
    if (!layout_->dragSplitter(d.x(), d.y(), int(Style::uiScale() * 3)))
        return false;
    // The reference point advances only after an accepted drag, so moves refused as too small add
    // up until they pass the threshold, 3 pixels at scale 1.
    layout_->lastMousePos = globalPos;
    layout_->invalidate();
    return true;
}

void OrvexMainWindow::releaseAt(const QPoint& globalPos)
{
    if (!layout_->splitterDragging)
        return;
    const QPoint d = globalPos - layout_->lastMousePos;
    // Threshold 0 applies whatever remainder moveTo had held back.
    layout_->dragSplitter(d.x(), d.y(), 0);
    layout_->splitterDragging = false;
    layout_->invalidate();
}

void OrvexMainWindow::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
    if (event->button() == Qt::LeftButton && pressAt(event->globalPos()))
        event->accept();
}

void OrvexMainWindow::mouseMoveEvent(QMouseEvent* event) { event->setAccepted(moveTo(event->globalPos())); }

void OrvexMainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
    if (event->button() == Qt::LeftButton)
        releaseAt(event->globalPos());
}

// Lets a splitter be grabbed even where a child widget would receive the mouse. It acts only while
// the splitter cursor is shown; otherwise events pass untouched.
bool OrvexMainWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (!layout_->splitterCursorShown)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // A press on a bar is swallowed, so the widget below does not react to it.
        return pressAt(static_cast<QMouseEvent*>(e)->globalPos());
    case QEvent::MouseMove:
        return layout_->splitterDragging && moveTo(static_cast<QMouseEvent*>(e)->globalPos());
    case QEvent::MouseButtonRelease:
        if (layout_->splitterDragging)
            releaseAt(static_cast<QMouseEvent*>(e)->globalPos());
        // The release still travels on to its target. If it reaches mouseReleaseEvent, releaseAt
        // finds the drag ended and returns.
        return false;
    default:
        break;
    }
    return BaseDock::eventFilter(watched, e);
}

void OrvexMainWindow::paintEvent(QPaintEvent*)
{
    Style::MainWindowStyleOption option;
    option.initFrom(this);
    option.leftDocks = layout_->leftDocks;
    option.rightDocks = layout_->rightDocks;
    option.topDocks = layout_->topDocks;
    option.bottomDocks = layout_->bottomDocks;
    QPainter painter(this);
    style()->drawComplexControl(Style::CC_MainWindowFrame, &option, &painter, this);
}

void OrvexMainWindow::moveEvent(QMoveEvent* event)
{
    // Moving the window shifts its corners on screen without a layout pass, so they are reported
    // here for the held docks to follow.
    layout_->emitCorners();
    BaseDock::moveEvent(event);
}

} // namespace Orvex::GUI
