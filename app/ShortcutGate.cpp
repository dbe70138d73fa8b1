#include "app/ShortcutGate.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

namespace Orvex {

ShortcutGate::ShortcutGate(QAction* action, QWidget* window, QWidget* control)
    : QObject(action), window_(window), control_(control), controlGiven_(control != nullptr)
{
}

void ShortcutGate::install(QAction* action, QWidget* window, QWidget* control)
{
    if (!action || action->findChild<ShortcutGate*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    action->installEventFilter(new ShortcutGate(action, window, control));
}

bool ShortcutGate::open(const QAction* action) const
{
    // a control that has gone takes its keys with it
    if (controlGiven_)
        return control_ && control_->isEnabled();
    bool shown = false;
    for (const QWidget* w : action->associatedWidgets()) {
        if (w == window_)
            continue;
        if (w->isEnabled())
            return true;
        shown = true;
    }
    // an action of the window alone has no control to follow
    return !shown;
}

bool ShortcutGate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Shortcut)
        if (auto* action = qobject_cast<QAction*>(watched))
            return !open(action);
    return QObject::eventFilter(watched, event);
}

} // namespace Orvex
