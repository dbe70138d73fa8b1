#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

// Lets an action's keys through only while one of its controls is enabled. An action added to the
// window answers its keys anywhere in the window, also while its button is disabled with the top
// bar (a run, a load or a save going on): a key of a disabled control must do nothing, as a click
// on it does. Triggering the action from code is not touched. GUI thread.

namespace Orvex {

class ShortcutGate : public QObject
{
    Q_OBJECT
public:
    // Gates `action` on the widgets it is shown in, other than `window`; when `control` is
    // given, on that widget instead (an action of a menu that a button pops up). Once is enough:
    // a second install on the same action does nothing.
    static void install(QAction* action, QWidget* window, QWidget* control = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ShortcutGate(QAction* action, QWidget* window, QWidget* control);
    bool open(const QAction* action) const;

    QWidget* window_;
    QPointer<QWidget> control_;
    bool controlGiven_;
};

} // namespace Orvex
