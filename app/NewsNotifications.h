#pragma once
// Notifications: downloads the maker's news feed every four hours, at start once the network is
// ready and after every change of the interface language, and merges it into the NewsContainer;
// stateChanged tells the news button whether unread items exist. The feed's address is
// newsFeedAddress(); the root setting "NewsSite" (an http or https scheme, host and port)
// replaces its site, and "NoInternet" stops every request. Certificates are checked as Qt checks
// them. A reply longer than 4 MiB, or a download not ended two minutes after it began, is dropped
// as a failed one; the body is asked for uncompressed and never inflated. Redirections are
// followed to http and https addresses only, never from https to http, and at most ten times in
// one download. GUI thread only.

#include "app/NewsContainer.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QWidget;

namespace Orvex::GUI {

class NewsWidgetsContainer;

class Notifications : public QObject
{
    Q_OBJECT

public:
    explicit Notifications(QObject* parent = nullptr);
    ~Notifications() override;

    // The list widget of the pop-up, created on the first call.
    NewsWidgetsContainer* listWidget(QWidget* parent);
    static QUrl feedAddressNow();

    QUrl feedAddress;
    QTimer timer;
    QSharedPointer<NewsContainer> container;
    // A download that receives nothing for this long fails, so a stalled server does not hold a
    // connection until the next download.
    int transferTimeoutMs = 60000;
    // A download that has not ended this long after it began is dropped: Qt reads the header of an
    // answer without a limit, so a server sending one without end grew the editor for hours.
    int downloadDeadlineMs = 120000;
    NewsContainer::eState state() const { return container->state; }

signals:
    void stateChanged(Orvex::GUI::NewsContainer::eState state);

public slots:
    void onError(QNetworkReply::NetworkError code);
    void onFinished();
    void onMetaDataChanged();
    void onNewsChanged();
    void onReadyRead();
    void onTimer();
    void onLanguageChanged();

private:
    void download(const QUrl& url);
    void dropReply();

    QPointer<QNetworkReply> reply_;
    qint64 received_ = 0;  // body bytes of the current reply, whatever its status
    int redirects_ = 0;    // redirections followed since the download began
    QPointer<NewsWidgetsContainer> listWidget_;
    QTimer deadline_;
};

} // namespace Orvex::GUI
