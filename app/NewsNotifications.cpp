#include "app/NewsNotifications.h"

#include "app/NewsWidgets.h"
#include "app/OrvexApplication.h"
#include "app/ProductTexts.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace Orvex::GUI {

namespace {

OrvexApplication* application()
{
    return qobject_cast<OrvexApplication*>(QCoreApplication::instance());
}

QString currentLanguage()
{
    auto* app = application();
    return app ? app->currentInterfaceLanguage() : QString();
}

constexpr int kFourHours = 14400000;
// Far above any real feed: a reply that goes on past it is dropped as a failed download, so an
// endless body cannot fill the memory.
constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;
// A server's answer must not send the download round in circles, to a local file, or from an
// encrypted address to a plain one.
constexpr int kMostRedirects = 10;

bool mayRedirect(const QUrl& from, const QUrl& to)
{
    const QString scheme = to.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && from.scheme().toLower() != QLatin1String("https");
}

} // namespace

QUrl Notifications::feedAddressNow()
{
    QUrl url(newsFeedAddress());
    auto* app = application();
    const QString site = app ? app->settingsGroup(QString()).value(QStringLiteral("NewsSite")).toString() : QString();
    if (!site.isEmpty()) {
        const QUrl base(site);
        const QString scheme = base.scheme().toLower();
        // a site of another scheme would have the feed read from a file or an ftp server
        if (base.isValid() && !base.host().isEmpty() &&
            (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
            url.setScheme(base.scheme());
            url.setHost(base.host());
            url.setPort(base.port());
        }
    }
    return url;
}

Notifications::Notifications(QObject* parent) : QObject(parent), container(new NewsContainer())
{
    // For queued connections and spies of stateChanged.
    qRegisterMetaType<NewsContainer::eState>("Orvex::GUI::NewsContainer::eState");
    timer.setInterval(kFourHours);
    timer.start();
    connect(&timer, &QTimer::timeout, this, &Notifications::onTimer);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // as a failed download: the list stays as it was
        dropReply();
        container->buffer.clear();
    });
    container->Load(currentLanguage());
    if (auto* app = application())
        connect(app, &OrvexApplication::languageChanged, this, &Notifications::onLanguageChanged);
    connect(container.data(), &NewsContainer::newsChanged, this, &Notifications::onNewsChanged);
    feedAddress = feedAddressNow();
    auto* app = application();
    if (app && app->isNetworkReady())
        QTimer::singleShot(0, this, &Notifications::onTimer);
    else if (app)
        connect(app, &OrvexApplication::networkReady, this, &Notifications::onTimer);
}

Notifications::~Notifications()
{
    timer.stop();
    deadline_.stop();
    dropReply();
}

NewsWidgetsContainer* Notifications::listWidget(QWidget* parent)
{
    if (!listWidget_)
        listWidget_ = new NewsWidgetsContainer(container, parent);
    return listWidget_;
}

void Notifications::onTimer()
{
    auto* app = application();
    if (feedAddress.isValid() && app && !app->noInternet()) {
        redirects_ = 0;
        deadline_.start(downloadDeadlineMs);
        download(feedAddress);
    }
}

void Notifications::dropReply()
{
    if (!reply_)
        return;
    reply_->disconnect(this);
    // A reply that already failed has nothing left to cancel: aborting it reports its error twice.
    if (!reply_->isFinished() && reply_->error() == QNetworkReply::NoError)
        reply_->abort();
    reply_->deleteLater();
    reply_ = nullptr;
}

void Notifications::download(const QUrl& url)
{
    dropReply();
    container->buffer.clear();
    received_ = 0;
    auto* app = application();
    if (!app)
        return;
    QNetworkRequest request(url);
    // Redirections are followed here, one request at a time.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt inflates a compressed body a whole received piece at a time before the size check sees
    // it (2 MB of gzip became 2 GiB in one read); asked for the plain body, Qt hands over what
    // the server sent, and a compressed answer fails to parse.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(transferTimeoutMs);
    reply_ = app->networkManager()->get(request);
    reply_->setReadBufferSize(kMaxFeedBytes);
    connect(reply_, &QNetworkReply::readyRead, this, &Notifications::onReadyRead);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &Notifications::onMetaDataChanged);
    connect(reply_, &QNetworkReply::finished, this, &Notifications::onFinished);
    connect(reply_, &QNetworkReply::errorOccurred, this, &Notifications::onError);
}

void Notifications::onReadyRead()
{
    if (!reply_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body of another status is read too (and dropped): left in the reply it would pile up there.
    const QByteArray bytes = reply_->readAll();
    received_ += bytes.size();
    if (received_ > kMaxFeedBytes) {
        dropReply();
        container->buffer.clear();
        return;
    }
    if (status >= 200 && status <= 299)
        container->buffer += bytes;
}

void Notifications::onMetaDataChanged()
{
    if (!reply_)
        return;
    const QUrl target = reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isValid())
        return;
    const QUrl next = reply_->url().resolved(target);
    if (redirects_ >= kMostRedirects || !mayRedirect(reply_->url(), next)) {
        // As a failed download: the list stays as it was.
        dropReply();
        container->buffer.clear();
        return;
    }
    ++redirects_;
    download(next);
}

void Notifications::onError(QNetworkReply::NetworkError)
{
    deadline_.stop();
    dropReply();
}

void Notifications::onFinished()
{
    if (!reply_)
        return;
    const bool done = reply_->isFinished() && reply_->error() == QNetworkReply::NoError;
    deadline_.stop();
    reply_->disconnect(this);
    reply_->deleteLater();
    reply_ = nullptr;
    if (done)
        container->Merge();
}

void Notifications::onNewsChanged()
{
    const NewsContainer::eState now = container->unreadCount() > 0 ? NewsContainer::Unread : NewsContainer::NoUnread;
    if (now == container->state)
        return;
    container->state = now;
    emit stateChanged(now);
}

void Notifications::onLanguageChanged()
{
    feedAddress = feedAddressNow();
    container->Save(container->language);
    container->Load(currentLanguage());
    auto* app = application();
    if (app && app->isNetworkReady() && !app->noInternet())
        QTimer::singleShot(0, this, &Notifications::onTimer);
}

} // namespace Orvex::GUI
