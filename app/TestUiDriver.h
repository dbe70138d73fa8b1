#pragma once
// A user for tests of the editor's window: ORVEX_TEST_UI_ACTIONS lists what to do ("run", "undo",
// "apply", "title", "cancel", "close", "run-and-cancel", comma-separated). Once the workspace is
// idle the driver sends Ctrl+R for run, Ctrl+Z for undo and Ctrl+S for apply as key events, so the
// shortcuts are tested too; title logs the window's title; cancel and close close the window,
// run-and-cancel right after Ctrl+R. A run is over when the document changed, or when the editor
// is idle again after a box (a refused or failed run tells the user). A modal message box is
// accepted with its default button, during cancel with "Don't apply"; the log names its text, the
// button, its title and its class.
// Compiled only with ORVEX_TEST_HOOKS; GUI thread.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace Orvex {
namespace Platform {

class TestUiDriver : public QObject
{
    Q_OBJECT
public:
    struct sProbes
    {
        std::function<bool()> idle;     // no transaction, job or busy state
        std::function<bool()> modified; // the document changed since it was read
    };
    // Starts a driver on the window when the variable is set and the hooks are compiled in.
    static void attachIfAsked(QWidget* window, const sProbes& probes);

    TestUiDriver(QWidget* window, const QStringList& actions, const sProbes& probes);

private slots:
    void tick();

private:
    bool answerModalBox();
    void sendShortcut(int key);

    QPointer<QWidget> window_;
    QStringList actions_;
    sProbes probes_;
    QTimer timer_;
    bool waitingForRun_ = false;
    bool runTold_ = false;     // a box came while waiting for the run
    bool cancelling_ = false;
};

}  // namespace Platform
}  // namespace Orvex
