/*
 * Filters the events of a pop-up and reports its closing through accept, with false for Escape and
 * true otherwise. The done flag links the cases, so that a hide after an earlier report sends no
 * second signal.
 */
#include "filters/retouch/ContextUiCloser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace Orvex::Document::Filters {

bool ContextUiCloser::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = key->modifiers() == Qt::NoModifier;
        const bool keypadEnter = key->key() == Qt::Key_Enter && key->modifiers() == Qt::KeypadModifier;
        // The keypad's Enter arrives with KeypadModifier set and would fail the plain test. Other
        // modifiers let the key through to the widget.
        if ((plain || keypadEnter) &&
            (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Set before the signal, because a slot that hides the pop-up brings the Hide case in
            // at once.
            done = true;
            emit accept(key->key() != Qt::Key_Escape);
            return true;
        }
        break;
    }
    case QEvent::Paint:
        if (widget) {
            // The painter ends with this block, before the widget's own paint event, which then
            // draws over the frame.
            QPainter painter(widget);
            QStyleOption option;
            option.initFrom(widget);
            widget->style()->drawPrimitive(QStyle::PE_FrameMenu, &option, &painter, widget);
        }
        break;
    case QEvent::Hide:
        if (!done) {
            done = true;
            emit accept(true);
        }
        break;
    case QEvent::WindowDeactivate:
        if (widget && widget->isVisible() && QApplication::activePopupWidget() != widget) {
            done = true;
            emit accept(true);
        }
        break;
    case QEvent::StatusTip:
        if (auto* target = qobject_cast<QWidget*>(parent()))
            QApplication::sendEvent(target, event);
        return true;
    default:
        break;
    }
    return false;
}

} // namespace Orvex::Document::Filters
