/*
 * Turns input and calls on the dock widget into operations on its LineDockLayout, which holds the
 * items and does the geometry. Hover and press both ask the layout's handleAt(), which also
 * remembers the handle it hit; a press on one switches the drag on, moves go to dragHandle() and
 * the release of the left button switches it off. A dragged dock is first offered a place by
 * dockOptionsAt(), and that answer comes back to takeDock() as the position to insert at.
 * removeWidget() and takeWidget() end in emptied(), which withdraws a dock that has nothing left.
 */
#include "gui/docks/LineDock.h"

#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/FloatingDock.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/docks/LineDockScrollBar.h"
#include "gui/docks/MainDockLayout.h"
#include "gui/docks/OrvexMainWindow.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleOptions.h"

#include "foundation/SettingsArray.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace Orvex::GUI {

LineDock::LineDock(fDockArea area, QWidget* parent, Qt::WindowFlags flags) : BaseDock(parent, flags)
{
    setAutoFillBackground(false);
    // Makes Qt send hover events, which drive the splitter cursor while no button is pressed.
    setAttribute(Qt::WA_Hover);
    setContentsMargins(0, 0, 0, 0);
    // With the dock as its parent the layout is installed on the widget and deleted by Qt. Its
    // constructor already reads the dock's style.
    layout_ = new LineDockLayout(area, this);
}

LineDock::~LineDock() = default;

bool LineDock::isAreaAllowed(fDockArea areas) const { return (areas & layout_->area()) != 0; }
fDockType LineDock::dockType() const { return layout_->dockType(); }
int LineDock::itemCount() const { return layout_->count(); }
Qt::Orientation LineDock::orientation() const { return layout_->orientation(); }

void LineDock::setSideData(const PDockSideData& data) { layout_->setSideData(data); }

PDockOptions LineDock::dockOptionsAt(const QPoint& globalPos, fDockArea, QWidget*)
{
    const QPoint p = mapFromGlobal(globalPos);
    if (!QRect(0, 0, width(), height()).contains(p))
        return {};
    const bool horizontal = layout_->isHorizontal();
    // Each visible item offers the 12 pixels at its leading edge, joined with the strip around the
    // end of the visible item before it. With items at x 0..99 and 103..202, the place between
    // them is 90..101 united with 103..114, so 90..114.
    QRect previousTrailing;
    QRect zone;
    // -2 means that no place was found, as -1 already stands for appending.
    int index = -2;
    for (int i = 0; i < layout_->count(); ++i) {
        QLayoutItem* item = layout_->itemAt(i);
        QWidget* w = item->widget();
        if (!w || !w->isVisible())
            continue;
        QRect R = item->geometry();
        R.moveTopLeft(mapFrom(w->parentWidget(), R.topLeft()));
        const QRect leading = horizontal ? QRect(QPoint(R.left(), R.top()), QPoint(R.left() + 11, R.bottom()))
                                         : QRect(QPoint(R.left(), R.top()), QPoint(R.right(), R.top() + 11));
        const QRect candidate = leading.united(previousTrailing);
        // The search goes on after a hit: where two places overlap on a short item, the later one
        // wins.
        if (candidate.contains(p)) {
            index = i;
            zone = candidate;
        }
        previousTrailing = horizontal ? QRect(QPoint(R.right() - 9, R.top()), QPoint(R.right() + 2, R.bottom()))
                                      : QRect(QPoint(R.left(), R.bottom() - 9), QPoint(R.right(), R.bottom() + 2));
    }
    if (!previousTrailing.isNull() && previousTrailing.contains(p)) {
        index = -1;
        zone = previousTrailing;
    }
    if (index == -2)
        return {};
    return std::make_shared<Options>(zone, layout_->area(), index);
}

// Moves the contents of a floating dock in here in their order. Another kind of source, or options
// of another type, are ignored. Taking out the last item makes the source's layout schedule the
// deletion of the source.
void LineDock::takeDock(QWidget* source, PDockOptions options)
{
    auto* floating = qobject_cast<FloatingDock*>(source);
    auto* opts = dynamic_cast<Options*>(options.get());
    if (!floating || !opts)
        return;
    LineDockLayout* from = floating->dockLayout();
    int index = opts->insertIndex;
    // Read once, since takeAt() shortens the list; the next item is then at 0 again.
    const int n = from->count();
    for (int k = 0; k < n; ++k) {
        QLayoutItem* item = from->takeAt(0);
        if (!item)
            break;
        QWidget* w = item->widget();
        delete item;
        if (!w)
            continue;
        // A floating dock filters the events of its first visible item. Left installed, the filter
        // would let the source go on seeing the presses on a widget that now belongs here.
        w->removeEventFilter(floating);
        const int at = insertWidget(index, w, true, true);
        // From index 2, three widgets land at 2, 3 and 4; with -1 each is appended. The order
        // holds either way.
        index = index < 0 ? -1 : at + 1;
    }
}

void LineDock::saveSettings(SettingsGroupRW& group)
{
    SettingsArrayRW array(group, QStringLiteral("LineDock"), -1);
    const QSize hint = sizeHint();
    array.setValue(QStringLiteral("SavedWidth"), hint.width());
    array.setValue(QStringLiteral("SavedHeight"), hint.height());
    saveItems(array);
}

void LineDock::saveItems(SettingsArrayRW& array)
{
    // element numbers follow the item positions; only groups and palettes write anything
    for (int i = 0; i < layout_->count(); ++i) {
        QWidget* w = layout_->itemAt(i)->widget();
        if (auto* group = qobject_cast<DockPanelGroup*>(w)) {
            array.setIndex(i);
            group->saveSettings(array);
        } else if (auto* palette = qobject_cast<ToolPalette*>(w)) {
            array.setIndex(i);
            palette->saveSettings(array);
        }
    }
}

// isHidden() is also true for a widget that was never shown, so the explicit flag tells the two
// apart: a new widget gets shown, one hidden on purpose stays hidden.
void LineDock::addWidget(QWidget* w) { layout_->insertWidget(-1, w, !w->isHidden() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide), false); }

int LineDock::insertWidget(int index, QWidget* w, bool show, bool scrollTo)
{
    layout_->insertWidget(index, w, show, scrollTo);
    return layout_->indexOf(w);
}

// Hidden items count as contents too. The main window's layout has to let go of the dock before
// the deletion scheduled by takeAt() runs.
void LineDock::emptied()
{
    if (layout_->count() != 0)
        return;
    if (auto* main = qobject_cast<OrvexMainWindow*>(parentWidget()))
        main->dockLayout()->removeDock(this);
    hide();
}

// Deletes the layout item only: the widget lives on without a parent and is the caller's to keep
// or delete. A widget that is not in the dock is ignored.
void LineDock::removeWidget(QWidget* w)
{
    const int i = layout_->indexOf(w);
    if (i < 0)
        return;
    delete layout_->takeAt(i);
    emptied();
}

// Null for an index out of range; otherwise the caller takes over the widget, which has no parent
// any more.
QWidget* LineDock::takeWidget(int index)
{
    QLayoutItem* item = layout_->takeAt(index);
    if (!item)
        return nullptr;
    QWidget* w = item->widget();
    delete item;
    emptied();
    return w;
}

QSize LineDock::minimumSizeFor(Qt::Orientation o) const
{
    QSize size;
    if (o == orientation()) {
        size = layout_->cachedMinimumSize();
        const bool horizontal = layout_->isHorizontal();
        if (!layout_->scrollBar()->isHidden() && dockType() != DockKind::ToolPalettes) {
            const QSize sb = layout_->scrollBar()->sizeHint();
            if (horizontal)
                size.rheight() += sb.height();
            else
                size.rwidth() += sb.width();
        }
        // The side's minimum replaces the computed thickness instead of raising it: contents that
        // need 260 with a scaled setting of 200 give 200.
        const int mn = scaledMinThickness(layout_->sideData());
        if (dockType() == DockKind::PanelGroups && mn != 0) {
            if (horizontal)
                size.setHeight(mn);
            else
                size.setWidth(mn);
        }
    } else {
        size = layout_->transposedMinimumSize();
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

bool LineDock::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove: {
        auto* hover = static_cast<QHoverEvent*>(e);
        // Cleared first, so that the state afterwards is the handler's own answer. In this class
        // only the move that puts the splitter cursor up is accepted; other hover events go on to
        // the base class.
        hover->setAccepted(false);
        if (e->type() == QEvent::HoverEnter)
            hoverEnterEvent(hover);
        else if (e->type() == QEvent::HoverLeave)
            hoverLeaveEvent(hover);
        else
            hoverMoveEvent(hover);
        if (hover->isAccepted())
            return true;
        return BaseDock::event(e);
    }
    default:
        return BaseDock::event(e);
    }
}

void LineDock::hoverEnterEvent(QHoverEvent* event) { hoverMoveEvent(event); }

void LineDock::hoverMoveEvent(QHoverEvent* event)
{
    const bool onHandle = layout_->handleAt(mapToGlobal(event->pos()));
    QWidget* target = layout_->parentWidget();
    // cursorShown limits the work to entering and leaving a handle, so the cursor is not loaded
    // again on every move.
    if (layout_->cursorShown && !onHandle) {
        target->unsetCursor();
        layout_->cursorShown = false;
    } else if (!layout_->cursorShown && onHandle) {
        layout_->cursorShown = true;
        target->setCursor(Style::loadCursor(layout_->isHorizontal() ? "split_hor_cursor.svg" : "split_ver_cursor.svg",
                                            -1, -1, QSize(-1, -1)));
        event->accept();
    }
}

void LineDock::hoverLeaveEvent(QHoverEvent*)
{
    if (layout_->cursorShown) {
        layout_->parentWidget()->unsetCursor();
        layout_->cursorShown = false;
    }
}

void LineDock::mousePressEvent(QMouseEvent* event)
{
    // Ignored unless a handle is hit, so that Qt offers the press to the parent widget.
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    layout_->lastPos = event->globalPos();
    // handleAt() has set handleIndex when the drag starts; dragHandle() relies on it and on
    // lastPos.
    if (layout_->handleAt(event->globalPos())) {
        layout_->handleDragActive = true;
        activateWindow();
        event->accept();
    }
}

void LineDock::mouseMoveEvent(QMouseEvent* event) { event->setAccepted(layout_->dragHandle(event->globalPos())); }

void LineDock::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
    if (event->button() == Qt::LeftButton && layout_->handleDragActive) {
        // Cleared before the layout works again, so that the items up to the handle can grow and
        // shrink as usual.
        layout_->handleDragActive = false;
        layout_->handleIndex = -1;
        layout_->invalidate();
        layout_->setGeometry(layout_->geometry());
    }
}

// Reads the same metrics as the layout's constructor, for a style that is set later.
void LineDock::updateStyleMetrics()
{
    layout_->setSpacing(style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, this));
    Style::LineDockStyleOption option;
    option.orientation = orientation();
    layout_->setContentsMargins(style()->pixelMetric(Style::PM_LineDockMarginLeft, &option, this),
                                style()->pixelMetric(Style::PM_LineDockMarginTop, &option, this),
                                style()->pixelMetric(Style::PM_LineDockMarginRight, &option, this),
                                style()->pixelMetric(Style::PM_LineDockMarginBottom, &option, this));
}

void LineDock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        updateStyleMetrics();
    BaseDock::changeEvent(event);
}

void LineDock::paintEvent(QPaintEvent*)
{
    Style::LineDockStyleOption option;
    option.initFrom(this);
    option.margins = contentsMargins();
    option.orientation = orientation();
    // Recorded when the items were last placed; null where no pinned run borders on scrolling
    // items.
    option.leadingSeparator = layout_->leadingSeparator();
    option.trailingSeparator = layout_->trailingSeparator();
    if (auto* main = qobject_cast<OrvexMainWindow*>(parentWidget()))
        option.sides = main->dockLayout()->dockArea(this);
    QPainter painter(this);
    style()->drawComplexControl(Style::CC_LineDockFrame, &option, &painter, this);
}

void LineDock::resizeEvent(QResizeEvent* event)
{
    // A new size drops the layout's cache, so that the next pass reads the items' size hints
    // afresh.
    if (event->size() != event->oldSize())
        layout_->invalidate();
    BaseDock::resizeEvent(event);
}

} // namespace Orvex::GUI
