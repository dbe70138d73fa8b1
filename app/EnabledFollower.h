#pragma once
// Keeps actions enabled exactly while a control is: a window's key of a tool, a menu entry or a
// command acts anywhere in the window, also while the control that stands for it is off (the top
// bar or the tool palette during a run, a load, a save or the crop editor). With the action off
// as well, its key does what a click on the control does: nothing. The control counts as off
// when it or any of its parents is. GUI thread only.

#include <QObject>

#include <functional>

class QAction;
class QActionGroup;
class QWidget;

namespace Orvex {

class EnabledFollower : public QObject
{
    Q_OBJECT
public:
    // The action follows the control from now on; it goes with the action.
    static void follow(QWidget* control, QAction* action);
    // The whole group follows the control (a group's actions that their owner disabled stay off
    // when the control comes back, as with any group).
    static void follow(QWidget* control, QActionGroup* group);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EnabledFollower(QObject* owner, QWidget* control, std::function<void(bool)> apply);

    std::function<void(bool)> apply_;
};

} // namespace Orvex
