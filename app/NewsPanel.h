#pragma once
// The main window's news: the Notifications object, the top-bar NewsButton that blinks while
// unread items exist, and the pop-up with the list, opened by the button at the window's top
// right below the top bar. GUI thread only.

#include <QObject>

class QWidget;

namespace Orvex::GUI {

class NewsButton;
class Notifications;
class PopupDialog;

class NewsPanel : public QObject
{
    Q_OBJECT

public:
    // The button is made as a child of `window`; the caller puts it into its top bar.
    NewsPanel(QWidget* window, QWidget* topBar);
    ~NewsPanel() override;

    Notifications* notifications = nullptr;
    NewsButton* button = nullptr;
    PopupDialog* popup = nullptr;

public slots:
    void onNotificationsPressed();

private:
    QWidget* window_;
    QWidget* topBar_;
};

} // namespace Orvex::GUI
