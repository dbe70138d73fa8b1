/*
 * Works out and applies the window mechanics of the frameless docks without state of its own: the
 * edges shown or dragged belong to the caller and are passed in. Edge bits from edgesAt drive the
 * cursor on hover and, after a press, go through resizeBy, which lets resizeStep compute the
 * geometry before applying it. The shadow functions rely on the shadow being the window's parent
 * and do nothing when it is not.
 */
#include "gui/docks/FloatingFrame.h"

#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/docks/ToolPalette.h"
#include "gui/widgets/ShadowWidget.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QStyleHintReturnMask>
#include <QStyleOptionComplex>
#include <QWidget>

#include <algorithm>

namespace Orvex::GUI::FloatingFrame {

namespace {
constexpr int kMaxSize = 16777215;

ShadowWidget* shadowOf(const QWidget& window) { return qobject_cast<ShadowWidget*>(window.parentWidget()); }

// Adds in 64 bits before capping, so a layout maximum near the int limit cannot wrap: 20 +
// 16777215 gives 16777215.
int cappedSum(int a, int b) { return int(std::min<qint64>(kMaxSize, qint64(a) + b)); }
} // namespace

int edgesAt(const QWidget& window, const QPoint& p, const EdgeZones& zones)
{
    const int w = window.width(), h = window.height();
    if (!QRect(0, 0, w, h).contains(p))
        return 0;
    const bool resizableW = w < window.maximumWidth() || w > window.minimumWidth();
    const bool resizableH = h < window.maximumHeight() || h > window.minimumHeight();
    const int x = p.x(), y = p.y(), r = w - 1 - x, b = h - 1 - y;
    if (resizableW && resizableH) {
        // The sum cuts the corner off diagonally: (4, 6) is in it, (6, 6) is not. r and b count
        // from the last pixel, so the rightmost column has r = 0.
        if (x + y <= 10)
            return 3;
        if (y + r <= 10)
            return 6;
        if (x + b <= 10)
            return 9;
        if (r + b <= 10)
            return 12;
    }
    int edges = 0;
    if (resizableW) {
        if (x <= zones.left)
            edges |= 1;
        if (r <= zones.right)
            edges |= 4;
    }
    if (resizableH) {
        if (y <= zones.top)
            edges |= 2;
        if (b <= zones.bottom)
            edges |= 8;
    }
    return edges;
}

// False both when nothing changed and when the cursor was unset; hoverEdges tells these apart by
// the value left in shown.
bool setEdgeCursor(QWidget& window, int& shown, int edges)
{
    if (edges == shown)
        return false;
    if (edges == 0) {
        window.unsetCursor();
        shown = 0;
        return false;
    }
    shown = edges;
    Qt::CursorShape shape = Qt::SizeHorCursor;
    // 3 and 12 lie on the diagonal from top left to bottom right, 6 and 9 on the other.
    if (edges == 3 || edges == 12)
        shape = Qt::SizeFDiagCursor;
    else if (edges == 6 || edges == 9)
        shape = Qt::SizeBDiagCursor;
    else if (edges & (2 | 8))
        shape = Qt::SizeVerCursor;
    window.setCursor(shape);
    return true;
}

void clearEdgeCursor(QWidget& window, int& shown)
{
    if (shown == 0)
        return;
    window.unsetCursor();
    shown = 0;
}

bool hoverEdges(QWidget& window, int& shown, int edges, QEvent* event)
{
    if (setEdgeCursor(window, shown, edges)) {
        event->accept();
        return true;
    }
    return shown != 0;
}

void leaveEdges(QWidget& window, int& shown, bool busy)
{
    if (busy)
        return;
    window.unsetCursor();
    shown = 0;
}

PanelPress panelPress(QObject* watched, const QPoint& globalPos, const std::function<int(const QPoint&)>& edgesAt)
{
    PanelPress press;
    if (auto* group = qobject_cast<DockPanelGroup*>(watched)) {
        group->On_BlickColorFinished();
        press.edges = edgesAt(globalPos);
        // Edges come first: a press where an edge zone overlaps the header resizes. A palette is
        // asked for its handle only.
        press.move = press.edges == 0 && group->isHeaderAt(globalPos);
    } else if (auto* palette = qobject_cast<ToolPalette*>(watched)) {
        press.move = handleContains(palette, globalPos);
    }
    return press;
}

// The edge opposite the dragged one stays put. With width 300, minimum 250 and the left edge
// pulled 80 to the right, 220 is raised to 250, x grows by 50 and the correction is 300 - 250 - 80
// = -30, taking the pointer back to the edge. The minimum is applied last and so wins over a
// smaller maximum.
ResizeStep resizeStep(const QWidget& window, int edges, const QPoint& d)
{
    const QRect g = window.geometry();
    const int w = g.width(), h = g.height();
    int nx = g.x(), ny = g.y(), nw = w, nh = h, cx = 0, cy = 0;
    if (edges & 1) {
        nw = std::max(window.minimumWidth(), std::min(window.maximumWidth(), w - d.x()));
        nx += w - nw;
        cx = w - nw - d.x();
    } else if (edges & 4) {
        nw = std::max(window.minimumWidth(), std::min(window.maximumWidth(), w + d.x()));
        cx = nw - w - d.x();
    }
    if (edges & 2) {
        nh = std::max(window.minimumHeight(), std::min(window.maximumHeight(), h - d.y()));
        ny += h - nh;
        cy = h - nh - d.y();
    } else if (edges & 8) {
        nh = std::max(window.minimumHeight(), std::min(window.maximumHeight(), h + d.y()));
        cy = nh - h - d.y();
    }
    return {QRect(nx, ny, nw, nh), QPoint(cx, cy)};
}

void resizeBy(LineDock& dock, int edges, QPoint& globalPos, const QPoint& delta)
{
    LineDockLayout* layout = dock.dockLayout();
    layout->resizeFromTop = (edges & 2) != 0;
    const ResizeStep step = resizeStep(dock, edges, delta);
    if (!step.correction.isNull()) {
        globalPos += step.correction;
        QCursor::setPos(globalPos);
    }
    // Direction and flags must be set before setGeometry, which makes the layout run; the flags
    // compare with the size the dock still has.
    layout->addResizeFlags((step.geometry.width() != dock.width() ? 1 : 0)
                           | (step.geometry.height() != dock.height() ? 2 : 0));
    dock.setGeometry(step.geometry);
}

void fitToLayout(QWidget& window, const QLayout& layout)
{
    if (window.isHidden())
        return;
    const QMargins m = window.contentsMargins();
    const QSize lmin = layout.minimumSize(), lmax = layout.maximumSize(), lhint = layout.sizeHint();
    const QSize minimum(cappedSum(m.left() + m.right(), lmin.width()), cappedSum(m.top() + m.bottom(), lmin.height()));
    // A maximum below the minimum is raised to it, so the two limits cannot contradict each other.
    const QSize maximum(std::max(cappedSum(m.left() + m.right(), lmax.width()), minimum.width()),
                        std::max(cappedSum(m.top() + m.bottom(), lmax.height()), minimum.height()));
    window.setMinimumSize(minimum);
    window.setMaximumSize(maximum);
    QScreen* screen = QGuiApplication::screenAt(window.pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Nine tenths rounded up: a height of 1081 gives 9738 / 10 = 973.
    const int H = screen ? (9 * screen->availableGeometry().height() + 9) / 10 : kMaxSize;
    // The current width stays unless it breaks a limit, while the height is taken afresh from the
    // hint; the minimum wins over the screen cap.
    QSize target(std::max(window.width(), minimum.width()),
                 std::max(std::min(H, m.top() + m.bottom() + lhint.height()), minimum.height()));
    target = target.boundedTo(maximum);
    if (target.width() >= 0 && target.height() >= 0)
        window.resize(target);
}

void applyStyleMask(QWidget& window, const QRect& rect)
{
    QStyleOptionComplex option(1);
    option.rect = rect;
    QStyleHintReturnMask mask;
    if (window.style()->styleHint(QStyle::SH_WindowFrame_Mask, &option, &window, &mask) && !mask.region.isEmpty())
        window.setMask(mask.region);
    else
        window.clearMask();
}

void placeShadow(const QWidget& window)
{
    ShadowWidget* s = shadowOf(window);
    if (!s)
        return;
    const QMargins m = s->contentsMargins();
    const QRect g = window.geometry();
    // right() is left plus width minus 1: a window at x 100, 200 wide, with shadow margins of 10
    // gives a shadow from 90 to 309, 220 wide.
    s->setGeometry(QRect(QPoint(g.left() - m.left(), g.top() - m.top()),
                         QPoint(g.right() + m.right(), g.bottom() + m.bottom())));
}

void showShadow(const QWidget& window, bool visible)
{
    if (ShadowWidget* s = shadowOf(window)) {
        if (visible)
            placeShadow(window);
        s->setVisible(visible);
    }
}

void releaseShadow(QWidget& window)
{
    ShadowWidget* s = shadowOf(window);
    if (!s)
        return;
    s->dock = nullptr;
    // The window must be out of the shadow before the shadow is deleted, as a parent deletes its
    // children. The flags are passed again because setParent without them would make the window an
    // ordinary child.
    window.setParent(s->parentWidget(), window.windowFlags());
    s->setParent(nullptr);
    s->deleteLater();
}

std::optional<bool> passToOwner(QWidget& window, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu && event->type() != QEvent::StatusTip)
        return std::nullopt;
    QWidget* target = window.parentWidget();
    if (ShadowWidget* s = shadowOf(window))
        target = s->parentWidget();
    // False, not empty: without an owner the event ends here unaccepted.
    if (!target)
        return false;
    // Cleared first so that the result reflects the owner's answer alone.
    event->setAccepted(false);
    QApplication::sendEvent(target, event);
    return event->isAccepted();
}

} // namespace Orvex::GUI::FloatingFrame
