#pragma once
// Gives the keyboard back when a modal dialog closes. Without a window manager that does it (a
// bare X server, some kiosk and remote sessions) the input focus falls to the root window when a
// dialog's window goes, Qt then has no focus window, and every key and shortcut is dropped until
// the user clicks. After a modal window hides, the modal dialog still open, or else the window
// it was opened from (a dialog that holds the input without being modal, as the adjustment
// dialog does), or else the main window, is activated again. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Orvex {

class ModalFocusReturn : public QObject
{
    Q_OBJECT
public:
    // Watches every widget of the application; `mainWindow` gets the focus back.
    explicit ModalFocusReturn(QWidget* mainWindow);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void giveBack();

    QPointer<QWidget> main_;
    QPointer<QWidget> below_;  // the window the hidden dialog was opened from
    bool queued_ = false;
};

} // namespace Orvex
