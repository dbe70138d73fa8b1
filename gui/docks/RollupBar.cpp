/*
 * Moves one widget between two homes, the bar's own layout and the layout of a pop-up window,
 * depending on whether the bar is expanded. Clicks on the roll-up button or on external buttons go
 * to setExpanded, which brings the widget back into the bar or hides it, swaps the buttons and
 * reports the state. While collapsed, enter and leave events of the bar and the pop-up start and
 * stop two single-shot timers that call showPopup and hidePopup. The widget stays in the pop-up
 * after that closes, until the bar is expanded again.
 */
#include "gui/docks/RollupBar.h"

#include "gui/styles/StyleIcons.h"
#include "gui/styles/UiScale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QToolButton>

namespace Orvex::GUI {

namespace {
// Shared by the bars of the whole process. Collapsing a bar sets it to 1, and the next pointer
// entry that would start a show timer uses it up, so that the widget just rolled up does not pop
// straight back.
int g_suppressHoverCount = 0;
}

RollupBar::RollupBar(QWidget* parent, int area, QWidget* widget) : QWidget(parent)
{
    popup_ = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    rollupButton_ = new QToolButton(this);
    rollupButton_->setObjectName(QStringLiteral("rollupBtn"));
    rollupButton_->setCheckable(false);
    rollupButton_->setAutoRaise(true);
    rollupButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    rollupButton_->setIconSize(QSize(16, 16));
    rollupButton_->setVisible(buttonVisible_ && !(hasExternalButtons_ && expanded_));
    rollupButton_->setProperty("orvexShape", QByteArray("None"));
    rollupButton_->setFocusPolicy(Qt::NoFocus);
    connect(rollupButton_, &QToolButton::clicked, this, &RollupBar::my_rollupBtn_clicked);
    // Both states start with the button's own brush, so the background looks the same in both
    // until setBrushes is called.
    expandedBrush_ = collapsedBrush_ = rollupButton_->palette().brush(QPalette::Window);
    Style::setIgnoreScale(this, true, false);
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Ties the bar's minimum and maximum size to its visible contents: when the widget is hidden,
    // the bar shrinks to the button.
    layout_->setSizeConstraint(QLayout::SetMinAndMaxSize);
    layout_->addWidget(rollupButton_);
    auto* popupLayout = new QHBoxLayout(popup_);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    popupLayout->setSpacing(0);
    // The pop-up is a window of its own, so its enter and leave events reach the bar through this
    // filter.
    popup_->installEventFilter(this);
    if (area != 0)
        setArea(area);
    setWidget(widget);
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(250);
    connect(&showTimer_, &QTimer::timeout, this, &RollupBar::showPopup);
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(350);
    connect(&hideTimer_, &QTimer::timeout, this, &RollupBar::hidePopup);
    updateIcons();
}

// The external buttons live elsewhere and may outlive the bar, or be gone already, in which case
// their QPointers are null. The pop-up is a child that the base class destroys after this body, so
// its filter is removed while the bar is still whole.
RollupBar::~RollupBar()
{
    showTimer_.stop();
    hideTimer_.stop();
    disconnect(&showTimer_, nullptr, this, nullptr);
    disconnect(&hideTimer_, nullptr, this, nullptr);
    if (collapseButton_)
        disconnect(collapseButton_, nullptr, this, nullptr);
    if (expandButton_)
        disconnect(expandButton_, nullptr, this, nullptr);
    popup_->removeEventFilter(this);
    qWarning("~RollupBar() exec\n");
}

// The button comes first in the layout, so the direction keeps it at the window's outer edge with
// the widget towards the centre. Area 1 takes the default branch, left to right.
void RollupBar::setArea(int area)
{
    if (area == area_)
        return;
    area_ = area;
    switch (area) {
    case 2: layout_->setDirection(QBoxLayout::RightToLeft); break;
    case 4: layout_->setDirection(QBoxLayout::TopToBottom); break;
    case 8: layout_->setDirection(QBoxLayout::BottomToTop); break;
    default: layout_->setDirection(QBoxLayout::LeftToRight); break;
    }
    // Bars at the left and right have a fixed width and stretch in height; the others do the
    // reverse.
    const bool side = area == 1 || area == 2;
    const QSizePolicy policy = side ? QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding)
                                    : QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rollupButton_->setSizePolicy(policy);
    setSizePolicy(policy);
    updateIcons();
}

// The bar takes ownership: the previous widget is deleted once control returns to the event loop,
// so callers must not keep using it. Null empties the bar.
void RollupBar::setWidget(QWidget* widget)
{
    if (widget == widget_)
        return;
    if (widget_) {
        if (expanded_)
            widget_->hide();
        layout_->removeWidget(widget_);
        widget_->deleteLater();
    }
    widget_ = widget;
    if (widget_) {
        widget_->setParent(this);
        layout_->addWidget(widget_);
        widget_->setVisible(expanded_);
    }
}

void RollupBar::setButtonVisible(bool visible)
{
    buttonVisible_ = visible;
    if (!hasExternalButtons_) {
        rollupButton_->setVisible(visible);
    } else {
        // With external buttons the bar's own button serves the collapsed state alone. A single
        // external button stays visible in both states, while two take turns.
        rollupButton_->setVisible(visible && !expanded_);
        if (collapseButton_ == expandButton_) {
            if (collapseButton_)
                collapseButton_->setVisible(visible);
        } else {
            if (collapseButton_)
                collapseButton_->setVisible(visible && expanded_);
            if (expandButton_)
                expandButton_->setVisible(visible && !expanded_);
        }
    }
    if (!visible && !expanded_)
        setExpanded(true); // the widget must not get lost behind a hidden button
}

// Emits expandChanged on every call, even when the state stays the same. Collapsing leaves the
// widget hidden where it is; the move to the pop-up waits for showPopup.
void RollupBar::setExpanded(bool e)
{
    if (widget_) {
        const bool two = collapseButton_ != expandButton_;
        if (e) {
            // The widget was last shown in the pop-up. It is taken back before the pop-up is
            // hidden below, so it does not disappear with it.
            if (widget_->parentWidget() != this) {
                popup_->layout()->removeWidget(widget_);
                widget_->setParent(this);
                layout_->addWidget(widget_);
            }
            if (hasExternalButtons_ && buttonVisible_) {
                rollupButton_->hide();
                if (two) {
                    if (collapseButton_)
                        collapseButton_->show();
                    if (expandButton_)
                        expandButton_->hide();
                }
            }
            widget_->show();
        } else {
            widget_->hide();
            if (hasExternalButtons_ && buttonVisible_) {
                rollupButton_->show();
                if (two) {
                    if (collapseButton_)
                        collapseButton_->hide();
                    if (expandButton_)
                        expandButton_->show();
                }
            } else if (!hasExternalButtons_) {
                g_suppressHoverCount = 1;
            }
        }
    }
    // also when the widget was deleted while popped up: no empty pop-up stays open
    if (popup_->isVisible())
        popup_->hide();
    // Must be set before the next two calls, which choose the icon and brush from it.
    expanded_ = e;
    updateIcons();
    updateButtonBackground();
    emit expandChanged(e);
}

// One button given serves both directions; two nulls return the bar to its own button. Which
// buttons are visible changes at the next setExpanded or setButtonVisible.
void RollupBar::setExternalButtons(QAbstractButton* collapse, QAbstractButton* expand)
{
    if (collapseButton_)
        disconnect(collapseButton_, &QAbstractButton::clicked, this, &RollupBar::my_rollupBtn_clicked);
    if (expandButton_)
        disconnect(expandButton_, &QAbstractButton::clicked, this, &RollupBar::my_rollupBtn_clicked);
    collapseButton_ = collapse ? collapse : expand;
    hasExternalButtons_ = collapseButton_ != nullptr;
    expandButton_ = expand ? expand : collapseButton_.data();
    for (QAbstractButton* b : {collapseButton_.data(), expandButton_.data()}) {
        if (!b)
            continue;
        // When one button fills both roles, the loop meets it twice. A second connection would
        // toggle the bar twice per click and leave it as it was.
        connect(b, &QAbstractButton::clicked, this, &RollupBar::my_rollupBtn_clicked, Qt::UniqueConnection);
        b->setProperty("orvexShape", QByteArray("None"));
    }
    updateIcons();
}

void RollupBar::setBrushes(const QBrush& expanded, const QBrush& collapsed)
{
    expandedBrush_ = expanded;
    collapsedBrush_ = collapsed;
    updateButtonBackground();
}

// True gives the arrow towards the bar's own side, false the one away from it: area 4 yields
// "png/expand_to_top" and "png/expand_to_bottom".
QString RollupBar::iconName(bool s) const
{
    QString name = QStringLiteral("png/expand_to_");
    switch (area_) {
    case 1: name += QLatin1String(s ? "left" : "right"); break;
    case 2: name += QLatin1String(s ? "right" : "left"); break;
    case 4: name += QLatin1String(s ? "top" : "bottom"); break;
    case 8: name += QLatin1String(s ? "bottom" : "top"); break;
    default: break;
    }
    return name;
}

void RollupBar::updateIcons()
{
    // A bar not yet placed at a side has no arrow to show: no name to look up.
    const auto icon = [this](bool s) {
        return area_ == 1 || area_ == 2 || area_ == 4 || area_ == 8 ? Style::styleIcon(iconName(s), QSize(-1, -1))
                                                                    : QIcon();
    };
    rollupButton_->setIcon(icon(expanded_));
    // Two external buttons keep one fixed direction each; a shared one copies the arrow of the
    // current state.
    if (collapseButton_ && expandButton_ && collapseButton_ != expandButton_) {
        collapseButton_->setIcon(icon(true));
        expandButton_->setIcon(icon(false));
    } else if (collapseButton_) {
        collapseButton_->setIcon(rollupButton_->icon());
    }
}

void RollupBar::updateButtonBackground()
{
    QPalette palette = rollupButton_->palette();
    palette.setBrush(QPalette::All, QPalette::Window, expanded_ ? expandedBrush_ : collapsedBrush_);
    rollupButton_->setPalette(palette);
    // Without this the Window brush set above would not be filled in behind the button.
    rollupButton_->setAutoFillBackground(true);
}

void RollupBar::my_rollupBtn_clicked() { setExpanded(!expanded_); }

// Compares in global coordinates: the bar's rectangle is mapped, and the pop-up, being a window,
// already has a global geometry. Crossing from one to the other therefore does not count as
// leaving.
bool RollupBar::pointerOutside() const
{
    const QPoint g = QCursor::pos();
    return !QRect(mapToGlobal(QPoint(0, 0)), size()).contains(g) && !popup_->geometry().contains(g);
}

void RollupBar::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    if (expanded_)
        return;
    // The pointer came back in time, so a pending close is cancelled.
    hideTimer_.stop();
    if (!popup_->isVisible() && window()->isActiveWindow()) {
        if (g_suppressHoverCount > 0) {
            --g_suppressHoverCount;
            return;
        }
        showTimer_.start();
    }
}

void RollupBar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (expanded_)
        return;
    showTimer_.stop();
    // While a menu or combo box list opened from the widget is the active pop-up, leaving the bar
    // does not start the close timer.
    if (popup_->isVisible() && QApplication::activePopupWidget() == popup_ && pointerOutside())
        hideTimer_.start();
}

bool RollupBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == popup_) {
        switch (event->type()) {
        case QEvent::Enter:
            hideTimer_.stop();
            break;
        case QEvent::Leave:
            if (popup_->isVisible() && QApplication::activePopupWidget() == popup_ && pointerOutside())
                hideTimer_.start();
            break;
        // These events do not propagate past a window, so they are handed to the bar's parent by
        // hand, first marked unaccepted so that its answer counts.
        case QEvent::ContextMenu:
        case QEvent::StatusTip:
            if (QWidget* p = parentWidget()) {
                event->setAccepted(false);
                QApplication::sendEvent(p, event);
            }
            break;
        default:
            break;
        }
    }
    return false;
}

void RollupBar::showPopup()
{
    if (expanded_ || popup_->isVisible() || !widget_)
        return;
    // True the first time after the bar was expanded or given a new widget; later pop-ups find the
    // widget already in place.
    if (widget_->parentWidget() == this) {
        layout_->removeWidget(widget_);
        widget_->setParent(popup_);
        popup_->layout()->addWidget(widget_);
    }
    widget_->show();
    // Done before the size hint is read, since the pop-up's size is computed from it.
    Style::refreshWidgetLayouts(popup_);
    const QSize s = popup_->sizeHint();
    const int W = width(), H = height();
    QPoint p;
    QSize size;
    // The pop-up sits beside the bar. With a bar of 20 by 600 and a hint 240 wide, area 1 starts
    // at x = 19, overlapping one pixel, and area 2 at x = -240.
    if (!hasExternalButtons_) {
        switch (area_) {
        case 1: p = QPoint(W - 1, 0); size = QSize(s.width(), H); break;
        case 2: p = QPoint(-s.width(), 0); size = QSize(s.width(), H); break;
        case 4: p = QPoint(0, H - 1); size = QSize(W, s.height()); break;
        case 8: p = QPoint(0, -s.height()); size = QSize(W, s.height()); break;
        default: p = QPoint(0, 0); size = s; break;
        }
    } else {
        // With external buttons the pop-up lies over the bar itself and grows inwards: the same
        // sizes give x = 0 for area 1 and 20 - 1 - 240 = -221 for area 2.
        switch (area_) {
        case 1: p = QPoint(0, 0); size = QSize(s.width(), H); break;
        case 2: p = QPoint(W - 1 - s.width(), 0); size = QSize(s.width(), H); break;
        case 4: p = QPoint(0, 0); size = QSize(W, s.height()); break;
        case 8: p = QPoint(0, H - 1 - s.height()); size = QSize(W, s.height()); break;
        default: p = QPoint(0, 0); size = s; break;
        }
    }
    popup_->resize(size);
    popup_->move(mapToGlobal(p));
    popup_->show();
}

void RollupBar::hidePopup() { popup_->hide(); }

} // namespace Orvex::GUI
