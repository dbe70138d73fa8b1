#include "gui/docks/FloatingDock.h"

#include "gui/docks/CornerHolder.h"
#include "gui/docks/DockList.h"
#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/DockPanelGroupLayout.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/widgets/ShadowWidget.h"
#include "gui/styles/WindowTranslucency.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include "foundation/SettingsArray.h"

#include <QApplication>
#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHintReturnMask>
#include <QTimer>

#include <algorithm>

namespace Orvex::GUI {

namespace {
constexpr int kMaxSize = 16777215;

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
    connect(dockLayout(), &LineDockLayout::FloatingDockAdjustSize, this, &FloatingDock::adjustSize,
            Qt::QueuedConnection);
    connect(this, &FloatingDock::showDockZone, DockList::instance(), &DockList::updateDockZone);
    connect(this, &FloatingDock::takeMe, DockList::instance(), &DockList::comeToMe);
}

FloatingDock::~FloatingDock()
{
    if (auto* shadow = qobject_cast<ShadowWidget*>(parentWidget())) {
        shadow->dock = nullptr;
        setParent(shadow->parentWidget(), windowFlags());
        shadow->setParent(nullptr);
        shadow->deleteLater();
    }
    cornerHolder_.reset();
}

ShadowWidget* FloatingDock::shadow() const { return qobject_cast<ShadowWidget*>(parentWidget()); }

std::shared_ptr<CornerHolder> FloatingDock::holdCorner(int corner)
{
    if (corner != DockArea::TopLeftCorner && corner != DockArea::TopRightCorner)
        return {};
    cornerHolder_ = std::make_shared<CornerHolder>(this, corner);
    return cornerHolder_;
}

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
    if (cornerHolder_)
        return (areas & cornerHolder_->corner()) != 0;
    return (areas & allowedAreas()) != 0;
}

int FloatingDock::resizeEdgesAt(const QPoint& p) const
{
    if (dragging_ || (dockType() & DockKind::ToolPalettes) || !QRect(0, 0, width(), height()).contains(p))
        return 0;
    const bool resizableW = width() < maximumWidth() || width() > minimumWidth();
    const bool resizableH = height() < maximumHeight() || height() > minimumHeight();
    const int x = p.x(), y = p.y(), r = width() - 1 - x, b = height() - 1 - y;
    if (resizableW && resizableH) {
        if (x + y <= 10)
            return 3;
        if (y + r <= 10)
            return 6;
        if (x + b <= 10)
            return 9;
        if (r + b <= 10)
            return 12;
    }
    const int s = int(3 * Style::uiScale());
    const QMargins m = contentsMargins();
    int edges = 0;
    if (resizableW) {
        if (x <= m.left() + s)
            edges |= 1;
        if (r <= m.right() + s)
            edges |= 4;
    }
    if (resizableH) {
        if (y <= m.top() + s)
            edges |= 2;
        if (b <= m.bottom() + s)
            edges |= 8;
    }
    return edges;
}

bool FloatingDock::setResizeCursor(int edges)
{
    if (edges == cursorEdges_)
        return false;
    if (edges == 0) {
        unsetCursor();
        cursorEdges_ = 0;
        return false;
    }
    cursorEdges_ = edges;
    Qt::CursorShape shape = Qt::SizeHorCursor;
    if (edges == 3 || edges == 12)
        shape = Qt::SizeFDiagCursor;
    else if (edges == 6 || edges == 9)
        shape = Qt::SizeBDiagCursor;
    else if (edges == 2 || edges == 8)
        shape = Qt::SizeVerCursor;
    setCursor(shape);
    return true;
}

void FloatingDock::hoverEnterEvent(QHoverEvent* event) { hoverMoveEvent(event); }

void FloatingDock::hoverMoveEvent(QHoverEvent* event)
{
    if (setResizeCursor(resizeEdgesAt(event->pos()))) {
        event->accept();
        return;
    }
    if (cursorEdges_ == 0)
        LineDock::hoverMoveEvent(event);
}

void FloatingDock::hoverLeaveEvent(QHoverEvent* event)
{
    if (cursorEdges_ != 0) {
        unsetCursor();
        cursorEdges_ = 0;
    }
    event->ignore();
}

void FloatingDock::leaveEvent(QEvent* event)
{
    if (!dragging_ && resizeEdges_ == 0) {
        unsetCursor();
        cursorEdges_ = 0;
    }
    LineDock::leaveEvent(event);
}

void FloatingDock::beginDrag(const QPoint& globalPos)
{
    dragging_ = true;
    lastPos_ = globalPos;
    setWindowOpacity(0.75);
}

bool FloatingDock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton)
        return false;
    lastPos_ = press->globalPos();
    bool start = false;
    if (auto* group = qobject_cast<DockPanelGroup*>(watched)) {
        group->On_BlickColorFinished();
        resizeEdges_ = resizeEdgesAt(mapFromGlobal(press->globalPos()));
        if (resizeEdges_ != 0) {
            takeOverMousePress(this);
            return true;
        }
        start = group->isHeaderAt(press->globalPos());
    } else if (auto* palette = qobject_cast<ToolPalette*>(watched)) {
        start = handleContains(palette, press->globalPos());
    }
    if (!start)
        return false;
    dragging_ = true;
    setWindowOpacity(0.75);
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
        if (layout->count() == 1 && (type & DockKind::PanelGroups))
            type += 1;
        move(t + d);
        emit showDockZone(p, type, allowedAreas());
    } else if (resizeEdges_ != 0) {
        layout->resizeFromTop = false;
        const int w = width(), h = height();
        int nw = w, nh = h, nx = t.x(), ny = t.y(), cx = 0, cy = 0;
        if (resizeEdges_ & 1) {
            nw = std::max(minimumWidth(), std::min(maximumWidth(), w - d.x()));
            nx = t.x() + w - nw;
            cx = w - nw - d.x();
        } else if (resizeEdges_ & 4) {
            nw = qBound(minimumWidth(), w + d.x(), maximumWidth());
            cx = nw - w - d.x();
        }
        if (resizeEdges_ & 2) {
            layout->resizeFromTop = true;
            nh = std::max(minimumHeight(), std::min(maximumHeight(), h - d.y()));
            ny = t.y() + h - nh;
            cy = h - nh - d.y();
        } else if (resizeEdges_ & 8) {
            nh = qBound(minimumHeight(), h + d.y(), maximumHeight());
            cy = nh - h - d.y();
        }
        if (cx != 0 || cy != 0) {
            p += QPoint(cx, cy);
            QCursor::setPos(p);
        }
        const int flags = (nw != w ? 1 : 0) | (nh != h ? 2 : 0);
        layout->addResizeFlags(flags);
        setGeometry(nx, ny, nw, nh);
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
        emit takeMe();
    }
    LineDockLayout* layout = dockLayout();
    if (layout->handleDragActive) {
        layout->handleDragActive = false;
        layout->handleIndex = -1;
        layout->invalidate();
        layout->setGeometry(layout->geometry());
    }
}

void FloatingDock::adjustSize()
{
    if (isHidden())
        return;
    LineDockLayout* layout = dockLayout();
    const QMargins m = contentsMargins();
    const QSize lmin = layout->minimumSize(), lmax = layout->maximumSize(), lhint = layout->sizeHint();
    const QSize minimum(std::min(m.left() + m.right() + lmin.width(), kMaxSize),
                        std::min(m.top() + m.bottom() + lmin.height(), kMaxSize));
    const QSize maximum(std::min(std::max(int(std::min<qint64>(kMaxSize, qint64(m.left()) + m.right() + lmax.width())),
                                          minimum.width()),
                                 kMaxSize),
                        std::min(std::max(int(std::min<qint64>(kMaxSize, qint64(m.top()) + m.bottom() + lmax.height())),
                                          minimum.height()),
                                 kMaxSize));
    setMinimumSize(minimum);
    setMaximumSize(maximum);
    QScreen* screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int H = screen ? (9 * screen->availableGeometry().height() + 9) / 10 : kMaxSize;
    QSize target(std::max(width(), minimum.width()),
                 std::max(std::min(H, m.top() + m.bottom() + lhint.height()), minimum.height()));
    target = target.boundedTo(maximum);
    if (target.width() >= 0 && target.height() >= 0)
        resize(target);
}

void FloatingDock::onParentStateChanged(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized) {
        hide();
        return;
    }
    bool any = false;
    for (int i = 0; i < dockLayout()->count(); ++i)
        any = any || !dockLayout()->itemAt(i)->isEmpty();
    setVisible(any);
}

void FloatingDock::applyWindowMask(const QRect& rect)
{
    QStyleOptionComplex option(1);
    option.rect = rect;
    QStyleHintReturnMask mask;
    if (style()->styleHint(QStyle::SH_WindowFrame_Mask, &option, this, &mask) && !mask.region.isEmpty())
        setMask(mask.region);
    else
        clearMask();
}

void FloatingDock::updateStyleMetrics()
{
    setContentsMargins(style()->pixelMetric(Style::PM_FloatingDockMarginLeft, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginTop, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginRight, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginBottom, nullptr, this));
    clearMask();
    applyWindowMask(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
}

void FloatingDock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        updateStyleMetrics();
    BaseDock::changeEvent(event);
}

void FloatingDock::placeShadow()
{
    ShadowWidget* s = shadow();
    if (!s)
        return;
    const QMargins m = s->contentsMargins();
    const QRect g = geometry();
    s->setGeometry(QRect(QPoint(g.left() - m.left(), g.top() - m.top()),
                         QPoint(g.right() + m.right(), g.bottom() + m.bottom())));
}

void FloatingDock::showEvent(QShowEvent* event)
{
    QTimer::singleShot(0, this, [this] { updateStyleMetrics(); });
    placeShadow();
    if (ShadowWidget* s = shadow())
        s->show();
    LineDock::showEvent(event);
}

void FloatingDock::hideEvent(QHideEvent* event)
{
    if (ShadowWidget* s = shadow())
        s->hide();
    LineDock::hideEvent(event);
}

void FloatingDock::resizeEvent(QResizeEvent* event)
{
    applyWindowMask(QRect(QPoint(0, 0), QPoint(event->size().width() - 1, event->size().height() - 1)));
    placeShadow();
    LineDock::resizeEvent(event);
}

void FloatingDock::moveEvent(QMoveEvent* event)
{
    placeShadow();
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
    if (e->type() == QEvent::ContextMenu || e->type() == QEvent::StatusTip) {
        QWidget* target = parentWidget();
        if (auto* s = qobject_cast<ShadowWidget*>(target))
            target = s->parentWidget();
        if (!target)
            return false;
        e->setAccepted(false);
        QApplication::sendEvent(target, e);
        return e->isAccepted();
    }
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
