/*
 * Replaces QToolButton's menu handling with its own. A press opens the default action's menu at
 * once or starts a timer that opens it if the button is still held down; the menu then runs in a
 * nested event loop until it closes. The choice is reported through the menu's triggered signal,
 * connected when the default action is set, and not through the result of exec.
 */
#include "gui/docks/ToolPaletteButton.h"

#include "gui/docks/ToolPalette.h"
#include "gui/docks/ToolPaletteLayout.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimerEvent>

#include <algorithm>

namespace Orvex::GUI {

ToolPaletteButton::ToolPaletteButton(QWidget* parent) : QToolButton(parent)
{
    // QToolButton attaches its own popup handling to pressed(); the palette's replaces it.
    disconnect(this, SIGNAL(pressed()), nullptr, nullptr);
    connect(this, &QAbstractButton::pressed, this, &ToolPaletteButton::onButtonPressed);
}

ToolPaletteButton::~ToolPaletteButton() = default;

void ToolPaletteButton::setDefaultAction(QAction* action)
{
    // Without this, choices in the former action's menu would still be reported by this button.
    // The new menu is looked up during this call, so the action needs its menu beforehand.
    if (QAction* current = defaultAction(); current && current->menu())
        disconnect(current->menu(), &QMenu::triggered, this, &ToolPaletteButton::onMenuTriggered);
    QToolButton::setDefaultAction(action);
    if (action && action->menu())
        connect(action->menu(), &QMenu::triggered, this, &ToolPaletteButton::onMenuTriggered, Qt::UniqueConnection);
}

void ToolPaletteButton::onMenuTriggered(QAction* action)
{
    if (action)
        emit triggered(action);
}

void ToolPaletteButton::mousePressEvent(QMouseEvent* event)
{
    QAction* action = defaultAction();
    // In this mode a left press anywhere on the button goes to the menu and never reaches the base
    // class, so the button does not go down and pressed() is not emitted.
    if (event->button() == Qt::LeftButton && popupMode() == QToolButton::MenuButtonPopup) {
        if (action && action->menu())
            popUpMenu();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void ToolPaletteButton::onButtonPressed()
{
    QAction* action = defaultAction();
    if (!action || !action->menu() || popupMode() == QToolButton::MenuButtonPopup)
        return;
    const int d = style()->styleHint(QStyle::SH_ToolButton_PopupDelay, nullptr, this);
    // With a delay of 600 a delayed popup waits 600 ms; with 0 it opens now, as an instant popup
    // does at any delay. A press while the timer is running starts no second one.
    if (popupMode() == QToolButton::DelayedPopup && popupTimerId_ == 0 && d > 0)
        popupTimerId_ = startTimer(d, Qt::CoarseTimer);
    else if (d == 0 || popupMode() == QToolButton::InstantPopup)
        popUpMenu();
}

void ToolPaletteButton::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != popupTimerId_ || popupTimerId_ == 0) {
        QToolButton::timerEvent(event);
        return;
    }
    // Qt timers repeat, so this one is stopped after its first shot, and before popUpMenu, which
    // blocks until the menu closes. A button released early is no longer down, and the press stays
    // a plain click.
    killTimer(popupTimerId_);
    popupTimerId_ = 0;
    if (isDown())
        popUpMenu();
}

void ToolPaletteButton::showMenu()
{
    if (defaultAction() && defaultAction()->menu())
        popUpMenu();
}

void ToolPaletteButton::popUpMenu()
{
    QAction* action = defaultAction();
    QMenu* m = action ? action->menu() : nullptr;
    if (!m)
        return;
    const QRect r(QPoint(0, 0), QPoint(width() - 1, height() - 1));
    QScreen* screen = QGuiApplication::screenAt(mapToGlobal(r.center()));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect S = screen ? screen->availableGeometry() : QRect(0, 0, 4096, 4096);
    const QSize h = m->sizeHint();
    bool horizontal = true;
    if (auto* palette = qobject_cast<ToolPalette*>(parentWidget()))
        horizontal = palette->paletteLayout()->orientation() != Qt::Vertical;
    const bool ltr = layoutDirection() == Qt::LeftToRight;
    QPoint p;
    if (horizontal) {
        const bool below = mapToGlobal(QPoint(0, r.bottom())).y() + h.height() <= S.height();
        if (ltr)
            p = mapToGlobal(below ? QPoint(0, r.bottom()) : QPoint(0, -h.height()));
        else
            p = mapToGlobal(below ? QPoint(r.right(), r.bottom()) : QPoint(r.right(), -h.height())) - QPoint(h.width(), 0);
    } else if (ltr) {
        // In a column the menu opens beside the button. On a screen ending at x = 1919, a button
        // spanning 1772 to 1800 with a menu 200 wide would reach 2000, so the menu goes to the
        // left, at 1572.
        const bool right = mapToGlobal(QPoint(r.right(), 0)).x() + h.width() <= S.right();
        p = mapToGlobal(right ? QPoint(r.right(), 0) : QPoint(-h.width(), 0));
    } else {
        if (mapToGlobal(QPoint(0, 0)).x() - h.width() <= S.left())
            p = mapToGlobal(QPoint(r.right(), 0));
        else
            p = mapToGlobal(QPoint(0, 0)) - QPoint(h.width(), 0);
    }
    // Pulls the menu back from the right edge: 1800 becomes 1719 for the same screen and width.
    // The left edge is applied last and wins when the menu is wider than the screen.
    p.setX(std::max(S.left(), std::min(p.x(), S.right() - h.width())));
    p.ry() += 1;
    // Lasts for this one popup, because the menu belongs to the action and can also be opened from
    // elsewhere.
    const auto connection = connect(m, &QMenu::aboutToHide, this, &ToolPaletteButton::onUpdateButtonDown);
    m->exec(p);
    disconnect(connection);
}

void ToolPaletteButton::onUpdateButtonDown()
{
    // The menu takes the mouse while open, so the button is raised here; setDown emits no click.
    if (isDown())
        setDown(false);
}

} // namespace Orvex::GUI
