/*
 * Runs an application-modal floating window that paints its own title strip over a panel held in
 * its line layout. Presses arrive directly or through eventFilter and lead to one of two states:
 * moving_, in which the window follows the pointer from the positions stored at the press, or
 * resizeEdges_, in which pointer steps go to FloatingFrame::resizeBy. Releasing the left button
 * clears both. titleRect_ decides which presses count as the title; painting and resizing refresh
 * it, so the strip tracks width and scale.
 */
#include "gui/docks/FloatingLUT.h"

#include "gui/docks/CornerHolder.h"
#include "gui/docks/DockList.h"
#include "gui/docks/FloatingFrame.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"
#include "gui/styles/WindowTranslucency.h"
#include "gui/widgets/RoundedWidget.h"

#include "foundation/SettingsArray.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Orvex::GUI {

namespace {

// Left, right and both top corners: the areas a floating window's contents may dock to.
constexpr int kLayoutArea = 0x33;

QWidget* withShadow(QWidget* parent)
{
    // Without translucent windows the owner becomes the direct parent and shadow() is null.
    return Style::translucentWindowsShown() ? new RoundedWidget(parent) : parent;
}

} // namespace

FloatingLUT::FloatingLUT(QWidget* parent)
    : LineDock(kLayoutArea, withShadow(parent), Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    if (RoundedWidget* s = shadow())
        s->dock = this;
    setObjectName(QStringLiteral("FloatingLUT"));
    // Set before the first show: Qt does not apply a modality change while a window is visible.
    setWindowModality(Qt::ApplicationModal);
    setWindowOpacity(1.0);
    setProperty("LUT", true);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    setStyleMargins();
    dockLayout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
    connect(dockLayout(), &LineDockLayout::FloatingDockAdjustSize, this, &FloatingLUT::adjustSize,
            Qt::QueuedConnection);
    connect(this, &FloatingLUT::showDockZone, DockList::instance(), &DockList::updateDockZone);
    connect(this, &FloatingLUT::takeMe, DockList::instance(), &DockList::comeToMe);
}

// The shadow would delete this window with itself: it is left behind, and deleted later.
FloatingLUT::~FloatingLUT()
{
    FloatingFrame::releaseShadow(*this);
    cornerHolder_.reset();
}

RoundedWidget* FloatingLUT::shadow() const { return qobject_cast<RoundedWidget*>(parentWidget()); }

// Truncated: a scale of 1.1 gives 30, not 31.
int FloatingLUT::titleHeight() const { return int(Style::uiScale() * 28); }

void FloatingLUT::setStyleMargins()
{
    setContentsMargins(style()->pixelMetric(Style::PM_FloatingDockMarginLeft, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginTop, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginRight, nullptr, this),
                       style()->pixelMetric(Style::PM_FloatingDockMarginBottom, nullptr, this));
}

// The panel lies under the title strip; its own margin keeps its contents below the strip, and
// presses on the strip fall through to the window.
void FloatingLUT::keepTitleClear()
{
    if (!panel_)
        return;
    QMargins m = panel_->contentsMargins();
    // With a strip of 28 and a window margin of 5 the panel gets 23; a window margin larger than
    // the strip gives 0, not a negative margin.
    m.setTop(std::max(0, titleHeight() - contentsMargins().top()));
    panel_->setContentsMargins(m);
}

void FloatingLUT::addPanel(QWidget* panel)
{
    // Qt::Widget makes the panel an ordinary child even if it was a window. Its margins are set
    // before addWidget so that the layout measures it with the strip already kept free. Only the
    // panel added last is remembered for later margin updates.
    panel->setParent(this, Qt::Widget);
    panel_ = panel;
    keepTitleClear();
    addWidget(panel);
}

void FloatingLUT::setTitle(const QString& title)
{
    title_ = title;
    // The title is drawn by paintEvent, so a change shows only after a repaint.
    update();
}

bool FloatingLUT::isAreaAllowed(fDockArea areas) const
{
    return (areas & (cornerHolder_ ? cornerHolder_->corner() : kLayoutArea)) != 0;
}

int FloatingLUT::hitEdges(const QPoint& p) const
{
    if (moving_)
        return 0;
    const int e = int(Style::uiScale() * 3.0);
    const QMargins m = contentsMargins();
    // The right zone is fixed at 1, which covers the last two pixel columns; the others grow with
    // margin and scale: at scale 2 and a margin of 5, 5 + 6 = 11.
    return FloatingFrame::edgesAt(*this, p, {m.left() + e, m.top() + e, 1, m.bottom() + e});
}

void FloatingLUT::hoverEnterEvent(QHoverEvent* event) { hoverMoveEvent(event); }

void FloatingLUT::hoverMoveEvent(QHoverEvent* event)
{
    if (!FloatingFrame::hoverEdges(*this, cursorEdges_, hitEdges(event->pos()), event))
        LineDock::hoverMoveEvent(event);
}

void FloatingLUT::hoverLeaveEvent(QHoverEvent* event)
{
    FloatingFrame::clearEdgeCursor(*this, cursorEdges_);
    event->ignore();
}

void FloatingLUT::leaveEvent(QEvent* event)
{
    // While moving or resizing, the cursor must survive the pointer leaving the window.
    FloatingFrame::leaveEdges(*this, cursorEdges_, moving_ || resizeEdges_ != 0);
    LineDock::leaveEvent(event);
}

void FloatingLUT::startPress(const QPoint& globalPos)
{
    // The press pair stays fixed for moves, while lastGlobalPos advances with the pointer for
    // resize steps. The frame's corner is stored because move() positions the frame.
    lastGlobalPos = pressGlobalPos = globalPos;
    pressWindowPos = frameGeometry().topLeft();
}

// An edge zone wins over the title strip it overlaps: the cursor shown there promises a resize.
void FloatingLUT::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
    const QPoint p = event->localPos().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    const int edges = left ? hitEdges(p) : 0;
    if (edges == 0 && titleRect_.contains(p)) {
        moving_ = true;
        if (left) {
            setWindowOpacity(1.0);
            startPress(event->screenPos().toPoint());
            resizeEdges_ = 0;
        }
        return;
    }
    if (!left)
        return;
    // mouseMoveEvent tests moving_ first, so it must be down for a resize to take effect.
    moving_ = false;
    startPress(event->screenPos().toPoint());
    resizeEdges_ = edges;
    if (edges != 0) {
        activateWindow();
        event->accept();
    }
}

void FloatingLUT::mouseMoveEvent(QMouseEvent* event)
{
    QPoint g = event->screenPos().toPoint();
    if (moving_) {
        // Measured from the press, not the last step, so no error builds up: window at (100, 100),
        // press at (150, 110), pointer at (180, 130) gives (130, 120).
        move(pressWindowPos + (g - pressGlobalPos));
    } else if (resizeEdges_ != 0) {
        // g may come back corrected at a size limit, and is stored below as the base of the next
        // step.
        FloatingFrame::resizeBy(*this, resizeEdges_, g, g - lastGlobalPos);
    }
    lastGlobalPos = g;
}

void FloatingLUT::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    resizeEdges_ = 0;
    if (moving_) {
        setWindowOpacity(1.0);
        moving_ = false;
    }
}

bool FloatingLUT::eventFilter(QObject* watched, QEvent* event)
{
    // A claimed press is kept from the watched item; other events go to the base filter.
    if (event->type() == QEvent::MouseButtonPress && filterPanelPress(watched, static_cast<QMouseEvent*>(event)))
        return true;
    return LineDock::eventFilter(watched, event);
}

// A press on a panel group's edge resizes, on its title (or a palette's handle) moves the window,
// translucent until the release; the window then holds the press.
bool FloatingLUT::filterPanelPress(QObject* watched, QMouseEvent* press)
{
    if (press->button() != Qt::LeftButton)
        return false;
    const QPoint g = press->globalPos();
    const FloatingFrame::PanelPress what =
        FloatingFrame::panelPress(watched, g, [this](const QPoint& at) { return hitEdges(mapFromGlobal(at)); });
    if (what.edges == 0 && !what.move)
        return false;
    // Written only after the press is claimed, so a rejected one leaves the current state alone.
    resizeEdges_ = what.edges;
    if (what.move) {
        moving_ = true;
        setWindowOpacity(0.75);
    }
    startPress(g);
    takeOverMousePress(this);
    return true;
}

void FloatingLUT::adjustSize() { FloatingFrame::fitToLayout(*this, *dockLayout()); }

// Any state without the minimised bit shows the window, whether or not the layout holds anything.
void FloatingLUT::onParentStateChanged(Qt::WindowStates state) { setVisible(!(state & Qt::WindowMinimized)); }

void FloatingLUT::saveSettings(SettingsGroupRW& group)
{
    // The array name is the one FloatingDock writes too, with the same keys, so a change here
    // affects both.
    SettingsArrayRW array(group, QStringLiteral("FloatingDock"), -1);
    const QSize hint = sizeHint();
    array.setValue(QStringLiteral("SavedWidth"), hint.width());
    array.setValue(QStringLiteral("SavedHeight"), hint.height());
    array.setValue(QStringLiteral("Geometry"), saveGeometry());
    array.setValue(QStringLiteral("Area"), cornerHolder_ ? cornerHolder_->corner() : 0);
    saveItems(array);
}

void FloatingLUT::paintEvent(QPaintEvent*)
{
    const double u = Style::uiScale();
    // Refreshed here too, as a new scale changes the strip's height without a resize.
    titleRect_ = QRect(0, 0, width(), titleHeight());
    Style::FloatingDockStyleOption option;
    option.initFrom(this);
    option.margins = contentsMargins();
    QPainter painter(this);
    style()->drawComplexControl(Style::CC_FloatingDockFrame, &option, &painter, this);
    QFont bold = font();
    bold.setWeight(75);
    painter.setFont(bold);
    painter.setPen(palette().color(QPalette::WindowText));
    // The y given to drawText is the baseline: at scale 1.5 the text starts 16 in and stands on
    // 25. Drawn last, it lies over the frame.
    painter.drawText(option.rect.left() + int(u * 11), option.rect.top() + int(u * 17), title_);
}

void FloatingLUT::updateStyleMetrics()
{
    setStyleMargins();
    clearMask();
    FloatingFrame::applyStyleMask(*this, QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
    // Must follow setStyleMargins, since the panel's margin is the strip less the window's new top
    // margin.
    keepTitleClear();
}

void FloatingLUT::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        updateStyleMetrics();
    BaseDock::changeEvent(event);
}

void FloatingLUT::moveEvent(QMoveEvent* event)
{
    FloatingFrame::placeShadow(*this);
    LineDock::moveEvent(event);
}

void FloatingLUT::resizeEvent(QResizeEvent* event)
{
    // Set at once, so that a press before the next paint already meets the right strip.
    titleRect_ = QRect(0, 0, event->size().width(), titleHeight());
    FloatingFrame::applyStyleMask(*this, QRect(QPoint(0, 0), QPoint(event->size().width() - 1, event->size().height() - 1)));
    FloatingFrame::placeShadow(*this);
    LineDock::resizeEvent(event);
}

void FloatingLUT::showEvent(QShowEvent* event)
{
    // The shadow is a separate window, so it has to be shown and hidden along with this one.
    FloatingFrame::showShadow(*this, true);
    LineDock::showEvent(event);
}

void FloatingLUT::hideEvent(QHideEvent* event)
{
    FloatingFrame::showShadow(*this, false);
    LineDock::hideEvent(event);
}

bool FloatingLUT::event(QEvent* e)
{
    // An event the owner refused returns false here and goes no further; only an empty result
    // reaches the base.
    if (const std::optional<bool> accepted = FloatingFrame::passToOwner(*this, e))
        return *accepted;
    return LineDock::event(e);
}

} // namespace Orvex::GUI
