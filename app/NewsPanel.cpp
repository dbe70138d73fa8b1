#include "app/NewsPanel.h"

#include "app/NewsNotifications.h"
#include "app/NewsWidgets.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/PopupDialog.h"

#include <QVBoxLayout>

namespace Orvex::GUI {

NewsPanel::NewsPanel(QWidget* window, QWidget* topBar)
    : QObject(window), notifications(new Notifications(this)), window_(window), topBar_(topBar)
{
    button = new NewsButton(window);
    popup = new PopupDialog(window);
    // the focus loss that a press on the button causes must not close the panel before the
    // press arrives, or the press would open it again
    popup->setDelayedDeactivation();
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 5, 5);
    layout->addWidget(notifications->listWidget(popup));
    connect(button, &NewsButton::pressed, this, &NewsPanel::onNotificationsPressed);
    connect(notifications, &Notifications::stateChanged, button, &NewsButton::setState);
}

NewsPanel::~NewsPanel() = default;

void NewsPanel::onNotificationsPressed()
{
    if (!popup->isDeactivationIdle())
        return;
    const int width = std::min(window_->width(), int(300 * Style::uiScale()));
    const int bottom = topBar_ ? topBar_->geometry().bottom() : 0;
    popup->setProperty("NewsWidgetsContainer", true);
    popup->resize(width, window_->height() - bottom);
    popup->move(window_->mapToGlobal(QPoint(window_->width() - width, bottom)));
    popup->show();
    popup->raise();
    popup->activateWindow();
}

} // namespace Orvex::GUI
