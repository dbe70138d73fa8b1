/*
 * Runs a floating dock from press to release. A press on an item arrives through eventFilter, one
 * on the dock's own surface through mousePressEvent; they set dragging_, resizeEdges_ or the
 * layout's handle flag, and mouseMoveEvent acts on them in that order, measuring from lastPos_.
 * mouseReleaseEvent ends the state and, after a drag, emits takeMe to the dock list. Hit zones,
 * cursors, mask and shadow are left to FloatingFrame, which the show, move, resize and style
 * handlers call to keep the frame in step.
 */
#include "gui/docks/FloatingDock.h"

#include "gui/docks/CornerHolder.h"
#include "gui/docks/DockList.h"
#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/DockPanelGroupLayout.h"
#include "gui/docks/FloatingFrame.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/widgets/ShadowWidget.h"
#include "gui/styles/WindowTranslucency.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include "foundation/SettingsArray.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace Orvex::GUI {

namespace {
// Without a compositor a translucent shadow window shows as a black frame: none then.
QWidget* makeShadow(QWidget* parent)
{
    return Style::translucentWindowsShown() ? new ShadowWidget(parent) : parent;
}
} // namespace

FloatingDock::FloatingDock(QWidget* parent)
    : LineDock(DockArea::Left | DockArea::Right | DockArea::TopLeftCorner | DockArea::TopRightCorner,
               makeShadow(parent), Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    if (ShadowWidget* s = shadow())
        s->dock = this;
    setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    setContentsMargins(style()->pixelMetric(Style::PM_FloatingDockMarginLeft, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginTop, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginRight, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginBottom, nullptr, this));
    dockLayout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // Queued so that the window is resized after the layout code that asked for it has returned,
    // not from inside it.
    connect(dockLayout(), &LineDockLayout::FloatingDockAdjustSize, this, &FloatingDock::adjustSize,
            Qt::QueuedConnection);
    connect(this, &FloatingDock::showDockZone, DockList::instance(), &DockList::updateDockZone);
    connect(this, &FloatingDock::takeMe, DockList::instance(), &DockList::comeToMe);
}

FloatingDock::~FloatingDock()
{
    // Qt deletes children with their parent, and the shadow is the parent: the dock must leave it
    // before it is deleted.
    FloatingFrame::releaseShadow(*this);
    cornerHolder_.reset();
}

ShadowWidget* FloatingDock::shadow() const { return qobject_cast<ShadowWidget*>(parentWidget()); }

// A new holder replaces the one kept before; for any other area the current holder stays and the
// result is empty. The dock keeps a share, so the holder outlives the caller's pointer.
std::shared_ptr<CornerHolder> FloatingDock::holdCorner(int corner)
{
    if (corner != DockArea::TopLeftCorner && corner != DockArea::TopRightCorner)
        return {};
    cornerHolder_ = std::make_shared<CornerHolder>(this, corner);
    return cornerHolder_;
}

// Starts from 63 and intersects the masks of the items that are not empty: a group allowing 3 and
// a palette allowing 61 leave 63 & 3 & 61 = 1, left only. A dock with nothing to show allows 63.
fDockArea FloatingDock::allowedAreas() const
{
    fDockArea areas = DockArea::All;
    for (int i = 0; i < dockLayout()->count(); ++i) {
        QLayoutItem* item = dockLayout()->itemAt(i);
        if (item->isEmpty())
            continue;
        if (auto* group = qobject_cast<DockPanelGroup*>(item->widget()))
            areas &= group->allowedAreas();
        else if (auto* palette = qobject_cast<ToolPalette*>(item->widget()))
            areas &= palette->allowedAreas();
    }
    return areas;
}

bool FloatingDock::isAreaAllowed(fDockArea areas) const
{
    // While a corner is held only that corner counts, whatever the contents allow.
    if (cornerHolder_)
        return (areas & cornerHolder_->corner()) != 0;
    return (areas & allowedAreas()) != 0;
}

int FloatingDock::resizeEdgesAt(const QPoint& p) const
{
    if (dragging_ || (dockType() & DockKind::ToolPalettes))
        return 0;
    // edgesAt compares inclusively: with a margin of 5 and a scale of 1.5 the zone value is 5 +
    // int(4.5) = 9 and covers the 10 outermost pixels.
    const int s = int(3 * Style::uiScale());
    const QMargins m = contentsMargins();
    return FloatingFrame::edgesAt(*this, p, {m.left() + s, m.top() + s, m.right() + s, m.bottom() + s});
}

void FloatingDock::hoverEnterEvent(QHoverEvent* event) { hoverMoveEvent(event); }

void FloatingDock::hoverMoveEvent(QHoverEvent* event)
{
    if (!FloatingFrame::hoverEdges(*this, cursorEdges_, resizeEdgesAt(event->pos()), event))
        LineDock::hoverMoveEvent(event);
}

void FloatingDock::hoverLeaveEvent(QHoverEvent* event)
{
    FloatingFrame::clearEdgeCursor(*this, cursorEdges_);
    event->ignore();
}

void FloatingDock::leaveEvent(QEvent* event)
{
    // A fast drag can take the pointer outside the dock; the resize cursor must outlast that.
    FloatingFrame::leaveEdges(*this, cursorEdges_, dragging_ || resizeEdges_ != 0);
    LineDock::leaveEvent(event);
}

// Sets the state only; the caller must see to it that mouse moves reach this dock.
// mouseReleaseEvent restores the opacity.
void FloatingDock::beginDrag(const QPoint& globalPos)
{
    dragging_ = true;
    lastPos_ = globalPos;
    setWindowOpacity(0.75);
}

// Sees presses on the watched items before they do. Returning true keeps a claimed press from the
// item; an unclaimed left press goes on to it, though lastPos_ and resizeEdges_ have been
// rewritten by then.
bool FloatingDock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton)
        return false;
    lastPos_ = press->globalPos();
    const FloatingFrame::PanelPress what = FloatingFrame::panelPress(
        watched, press->globalPos(), [this](const QPoint& g) { return resizeEdgesAt(mapFromGlobal(g)); });
    resizeEdges_ = what.edges;
    if (what.edges == 0 && !what.move)
        return false;
    if (what.move) {
        dragging_ = true;
        setWindowOpacity(0.75);
    }
    takeOverMousePress(this);
    return true;
}

void FloatingDock::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
    if (event->button() != Qt::LeftButton)
        return;
    LineDockLayout* layout = dockLayout();
    layout->lastPos = event->globalPos();
    // A layout handle wins over an edge zone under the same point.
    if (layout->handleAt(event->globalPos())) {
        layout->handleDragActive = true;
        activateWindow();
        event->accept();
        return;
    }
    lastPos_ = event->globalPos();
    resizeEdges_ = resizeEdgesAt(event->pos());
    if (resizeEdges_ != 0) {
        activateWindow();
        event->accept();
    }
}

void FloatingDock::mouseMoveEvent(QMouseEvent* event)
{
    QPoint p = event->globalPos();
    const QPoint t = pos();
    const QPoint d = p - lastPos_;
    LineDockLayout* layout = dockLayout();
    if (dragging_) {
        fDockType type = dockType();
        // Adds the single-group bit: a dock with one item that reports 2 is announced as 3, panel
        // groups and single group alike.
        if (layout->count() == 1 && (type & DockKind::PanelGroups))
            type += 1;
        move(t + d);
        emit showDockZone(p, type, allowedAreas());
    } else if (resizeEdges_ != 0) {
        // resizeBy may move p back to an edge stopped by a size limit; lastPos_ below must take
        // the corrected point, or the next delta would count the correction as movement.
        FloatingFrame::resizeBy(*this, resizeEdges_, p, d);
    } else {
        layout->dragHandle(p);
    }
    lastPos_ = p;
}

void FloatingDock::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    resizeEdges_ = 0;
    if (dragging_) {
        setWindowOpacity(1.0);
        dragging_ = false;
        // Emitted once the dock is opaque and isDragging() is false, so directly called slots find
        // it at rest.
        emit takeMe();
    }
    LineDockLayout* layout = dockLayout();
    if (layout->handleDragActive) {
        layout->handleDragActive = false;
        layout->handleIndex = -1;
        // The rectangle is unchanged, but it has to be laid out afresh now that the handle flag is
        // down.
        layout->invalidate();
        layout->setGeometry(layout->geometry());
    }
}

void FloatingDock::adjustSize() { FloatingFrame::fitToLayout(*this, *dockLayout()); }

void FloatingDock::onParentStateChanged(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized) {
        hide();
        return;
    }
    // Coming back from minimised shows the dock only if some item has something to show; an
    // emptied one stays hidden.
    bool any = false;
    for (int i = 0; i < dockLayout()->count(); ++i)
        any = any || !dockLayout()->itemAt(i)->isEmpty();
    setVisible(any);
}

void FloatingDock::updateStyleMetrics()
{
    setContentsMargins(style()->pixelMetric(Style::PM_FloatingDockMarginLeft, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginTop, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginRight, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginBottom, nullptr, this));
    clearMask();
    // QRect's corner points are inclusive: a width of 200 spans 0 to 199.
    FloatingFrame::applyStyleMask(*this, QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
}

void FloatingDock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        updateStyleMetrics();
    BaseDock::changeEvent(event);
}

void FloatingDock::showEvent(QShowEvent* event)
{
    // Deferred to the event loop, after the show has finished; with the dock as context the call
    // is dropped if the dock is gone by then.
    QTimer::singleShot(0, this, [this] { updateStyleMetrics(); });
    FloatingFrame::showShadow(*this, true);
    LineDock::showEvent(event);
}

void FloatingDock::hideEvent(QHideEvent* event)
{
    FloatingFrame::showShadow(*this, false);
    LineDock::hideEvent(event);
}

void FloatingDock::resizeEvent(QResizeEvent* event)
{
    FloatingFrame::applyStyleMask(*this, QRect(QPoint(0, 0), QPoint(event->size().width() - 1, event->size().height() - 1)));
    FloatingFrame::placeShadow(*this);
    LineDock::resizeEvent(event);
}

void FloatingDock::moveEvent(QMoveEvent* event)
{
    FloatingFrame::placeShadow(*this);
    LineDock::moveEvent(event);
}

void FloatingDock::paintEvent(QPaintEvent*)
{
    Style::FloatingDockStyleOption option;
    option.initFrom(this);
    option.margins = contentsMargins();
    QPainter painter(this);
    style()->drawComplexControl(Style::CC_FloatingDockFrame, &option, &painter, this);
}

bool FloatingDock::event(QEvent* e)
{
    // The test is whether a value came back, not whether it is true: an event the owner refused
    // still ends here, with false.
    if (const std::optional<bool> accepted = FloatingFrame::passToOwner(*this, e))
        return *accepted;
    return LineDock::event(e);
}

void FloatingDock::saveSettings(SettingsGroupRW& group)
{
    SettingsArrayRW array(group, QStringLiteral("FloatingDock"), -1);
    const QSize hint = sizeHint();
    array.setValue(QStringLiteral("SavedWidth"), hint.width());
    array.setValue(QStringLiteral("SavedHeight"), hint.height());
    array.setValue(QStringLiteral("Geometry"), saveGeometry());
    array.setValue(QStringLiteral("Area"), cornerHolder_ ? cornerHolder_->corner() : 0);
    saveItems(array);
}

} // namespace Orvex::GUI
