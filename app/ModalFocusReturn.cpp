/*
 * Reactivates a window after a modal dialog hides. An application-wide event filter notices the
 * hide and queues giveBack, which picks the active modal dialog, else the hidden dialog's parent
 * window if visible, else the main window.
 */
#include "app/ModalFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace Orvex {

ModalFocusReturn::ModalFocusReturn(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow)
{
    qApp->installEventFilter(this);
}

bool ModalFocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    // While a return is queued further hides are ignored, so the first dialog's parent stays the
    // candidate.
    if (event->type() == QEvent::Hide && watched->isWidgetType() && !queued_) {
        const auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->isModal()) {
            // After the hide is handled: the dialog's exec may open the next one at once.
            queued_ = true;
            below_ = w->parentWidget() ? w->parentWidget()->window() : nullptr;
            QTimer::singleShot(0, this, &ModalFocusReturn::giveBack);
        }
    }
    // The filter only watches; true would withhold the event from its receiver.
    return false;
}

void ModalFocusReturn::giveBack()
{
    queued_ = false;
    QWidget* target = QApplication::activeModalWidget();
    if (!target && below_ && below_->isVisible())
        target = below_;
    if (!target)
        target = main_;
    if (target && target->isVisible() && !target->isMinimized() && QApplication::activeWindow() != target)
        target->activateWindow();
}

} // namespace Orvex
