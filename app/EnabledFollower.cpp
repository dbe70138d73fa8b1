#include "app/EnabledFollower.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QWidget>

namespace Orvex {

EnabledFollower::EnabledFollower(QObject* owner, QWidget* control, std::function<void(bool)> apply)
    : QObject(owner), apply_(std::move(apply))
{
    control->installEventFilter(this);
    apply_(control->isEnabled());
}

void EnabledFollower::follow(QWidget* control, QAction* action)
{
    if (control && action)
        new EnabledFollower(action, control, [action](bool on) { action->setEnabled(on); });
}

void EnabledFollower::follow(QWidget* control, QActionGroup* group)
{
    if (control && group)
        new EnabledFollower(group, control, [group](bool on) { group->setEnabled(on); });
}

// Qt sends the change to every widget whose own state changed, children of a parent that was
// switched included.
bool EnabledFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        if (auto* control = qobject_cast<QWidget*>(watched))
            apply_(control->isEnabled());
    return QObject::eventFilter(watched, event);
}

} // namespace Orvex
