// The news feed: parsing an RSS document, merging downloads with the seen-marks kept per
// language, downloads from a local server over HTTP and HTTPS (a certificate made here and
// trusted explicitly; an untrusted one fails), redirects and error answers, a body without end, and the button's
// blinking and the list marking everything read when shown. No test leaves the loopback.

#include "app_test_support.h"

#include "app/NewsContainer.h"
#include "app/NewsNotifications.h"
#include "app/NewsPanel.h"
#include "app/NewsWidgets.h"
#include "gui/widgets/IntAnimation.h"
#include "gui/widgets/PopupDialog.h"
#include "app/OrvexApplication.h"
#include "app/ProductTexts.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

using namespace Orvex;
using namespace Orvex::GUI;

namespace {

QByteArray item(const char* date, const char* title, const char* extra = "")
{
    QByteArray x = "<item><title>";
    x += title;
    x += "</title><link>https://example.org/";
    x += title;
    x += "</link><description>About ";
    x += title;
    x += "</description>";
    if (date) {
        x += "<pubDate>";
        x += date;
        x += "</pubDate>";
    }
    x += extra;
    x += "</item>";
    return x;
}

QByteArray feed(const QList<QByteArray>& items)
{
    QByteArray x = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title>";
    for (const QByteArray& i : items)
        x += i;
    return x + "</channel></rss>";
}

qint64 keyOf(const char* date)
{
    QDateTime d = QLocale(QLocale::English).toDateTime(QString::fromLatin1(date).left(25).simplified(),
                                                         QStringLiteral("ddd, d MMM yyyy HH:mm:ss"));
    d.setTimeSpec(Qt::LocalTime);
    return d.toMSecsSinceEpoch();
}

// A gzip stream of `head` followed by `blanks` blanks, made a megabyte at a time.
QByteArray gzipped(const QByteArray& head, qint64 blanks)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray piece(1 << 16, '\0');
    const QByteArray megabyte(1 << 20, ' ');
    auto feedIn = [&](const QByteArray& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(piece.data());
            z.avail_out = uInt(piece.size());
            deflate(&z, flush);
            out.append(piece.constData(), piece.size() - int(z.avail_out));
        } while (z.avail_out == 0);
    };
    feedIn(head, Z_NO_FLUSH);
    for (qint64 left = blanks; left > 0; left -= megabyte.size())
        feedIn(megabyte.left(int(std::min<qint64>(left, megabyte.size()))), Z_NO_FLUSH);
    feedIn(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

long peakResidentKilobytes()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

constexpr const char* kMon = "Mon, 2 Mar 2026 10:00:00 +0100";
constexpr const char* kTue = "Tue, 3 Mar 2026 09:30:00 GMT";
constexpr const char* kWed = "Wed, 4 Mar 2026 18:05:59";

SettingsGroupRW marks(const char* language)
{
    return OrvexTest::testApplication().settingsGroup(QStringLiteral("Components/Notifications/") +
                                                      QString::fromLatin1(language));
}

// A one-shot HTTP server on 127.0.0.1: each request gets the answer of its path.
class FeedServer : public QTcpServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray location;
        // Above 0: no length, the body and then blanks without end (stopped at this many bytes).
        qint64 endlessUpTo = 0;
        // Sent as "Content-Encoding", whatever the request asked for.
        QByteArray encoding = QByteArray();
        // Takes the request and never answers.
        bool stall = false;
        // Above 0: a status line and then one header line without end (stopped at this many bytes).
        qint64 endlessHeaderUpTo = 0;
    };
    QMap<QByteArray, Answer> answers;
    QList<QByteArray> paths;
    QList<QByteArray> requests;  // each request's head
    int closed = 0;              // connections the client closed or the server ended
    qint64 endlessSent = 0;
    qint64 pausedAfterMs = std::numeric_limits<qint64>::max();  // of a paced answer
    bool endlessCut = false;  // the client closed an endless answer before its end
    // With a certificate and key the connection is TLS.
    QSslCertificate certificate;
    QSslKey key;

    FeedServer() { listen(QHostAddress::LocalHost, 0); }
    QString site() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(certificate.isNull() ? "http" : "https").arg(serverPort());
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket;
        if (certificate.isNull()) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(certificate);
            ssl->setPrivateKey(key);
            ssl->startServerEncryption();
            socket = ssl;
        }
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
            QByteArray path = words.value(1);
            path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
            paths << path;
            requests << buffer->left(end);
            const Answer a = answers.value(path, Answer{404, "missing", {}});
            if (a.stall)
                return;
            if (a.endlessHeaderUpTo > 0) {
                sendPaced(socket, "HTTP/1.1 200 X\r\nX-Pad: x", a.endlessHeaderUpTo);
                return;
            }
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/rss+xml\r\n";
            if (!a.location.isEmpty())
                reply += "Location: " + a.location + "\r\n";
            if (!a.encoding.isEmpty())
                reply += "Content-Encoding: " + a.encoding + "\r\n";
            if (a.endlessUpTo > 0) {
                sendEndless(socket, reply + "Connection: close\r\n\r\n" + a.body, a.endlessUpTo);
                return;
            }
            reply += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }

private:
    // As a server far away sends: 16 KiB every 5 ms, blanks after the head, for pausedAfterMs;
    // then it holds the connection open and sends nothing more. On a loaded machine Qt's network
    // thread reads a header a byte at a time slower than this sends, and it only takes the
    // client's abort once it has caught up.
    void sendPaced(QTcpSocket* socket, const QByteArray& head, qint64 upTo)
    {
        endlessSent = 0;
        endlessCut = false;
        socket->disconnect(this);
        auto* pace = new QTimer(socket);
        auto sending = std::make_shared<QElapsedTimer>();
        sending->start();
        connect(pace, &QTimer::timeout, socket, [this, socket, upTo, sending] {
            if (sending->elapsed() < pausedAfterMs && socket->bytesToWrite() < 1024 * 1024 && endlessSent < upTo) {
                socket->write(QByteArray(16 * 1024, ' '));
                endlessSent += 16 * 1024;
            }
        });
        // the server as context: its sockets close as it is destroyed, after it stopped being one
        connect(socket, &QTcpSocket::disconnected, this, [this, pace, upTo] {
            pace->stop();
            endlessCut = endlessSent < upTo;
        });
        socket->write(head);
        endlessSent = head.size();
        pace->start(5);
    }

    void sendEndless(QTcpSocket* socket, const QByteArray& head, qint64 upTo)
    {
        endlessSent = 0;
        endlessCut = false;
        socket->disconnect(this);
        const QByteArray blanks(256 * 1024, ' ');
        auto more = [this, socket, blanks, upTo] {
            while (socket->bytesToWrite() < 1024 * 1024 && endlessSent < upTo) {
                socket->write(blanks);
                endlessSent += blanks.size();
            }
            if (endlessSent >= upTo)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        connect(socket, &QTcpSocket::disconnected, socket, [this, upTo] { endlessCut = endlessSent < upTo; });
        socket->write(head);
        endlessSent = head.size();
        more();
    }
};

// A self-signed certificate and its key, made with OpenSSL: valid from `from` to `to` seconds from
// now, for the subject alternative name `altName`.
bool makeCertificate(QSslCertificate& certificate, QSslKey& key, long from = -3600, long to = 86400,
                     const char* altName = "IP:127.0.0.1")
{
    EVP_PKEY* pkey = EVP_RSA_gen(2048);
    X509* x = X509_new();
    if (!pkey || !x)
        return false;
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    X509_gmtime_adj(X509_getm_notBefore(x), from);
    X509_gmtime_adj(X509_getm_notAfter(x), to);
    X509_set_pubkey(x, pkey);
    X509_NAME* name = X509_get_subject_name(x);
    // the common name is the alternative name's value: Qt matches the host against either
    const char* commonName = std::strchr(altName, ':') + 1;
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair<int, const char*>{NID_basic_constraints, "critical,CA:TRUE"},
                              {NID_subject_alt_name, altName}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(x, pkey, EVP_sha256());
    BIO* cb = BIO_new(BIO_s_mem());
    BIO* kb = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(cb, x);
    PEM_write_bio_PrivateKey(kb, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long cn = BIO_get_mem_data(cb, &data);
    certificate = QSslCertificate(QByteArray(data, int(cn)), QSsl::Pem);
    const long kn = BIO_get_mem_data(kb, &data);
    key = QSslKey(QByteArray(data, int(kn)), QSsl::Rsa, QSsl::Pem);
    BIO_free(cb);
    BIO_free(kb);
    X509_free(x);
    EVP_PKEY_free(pkey);
    return !certificate.isNull() && !key.isNull();
}

void setSite(const QString& site)
{
    OrvexTest::testApplication().settingsGroup(QString()).setValue(QStringLiteral("NewsSite"), site);
}

} // namespace

TEST(News, ParsingKeepsDatedItemsTheLaterOfATimeAndWhatPrecedesAnError)
{
    const QByteArray xml = feed({item(kMon, "first"), item(nullptr, "undated"), item("not a date", "bad"),
                                 item(kTue, "early"), item(kTue, "late"),
                                 "<group>" + item(kWed, "nested") + "</group>"});
    NewsContainer::Items items = NewsContainer::parse(xml);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items.at(keyOf(kMon))->title, QStringLiteral("first"));
    EXPECT_EQ(items.at(keyOf(kMon))->link, QStringLiteral("https://example.org/first"));
    EXPECT_EQ(items.at(keyOf(kTue))->title, QStringLiteral("late"));
    EXPECT_EQ(items.at(keyOf(kWed))->description, QStringLiteral("About nested"));
    // The time-zone part is cut away: the date reads as local time.
    EXPECT_EQ(items.at(keyOf(kMon))->date, QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::LocalTime));

    const QByteArray broken = feed({item(kMon, "kept")}).replace("</channel></rss>", "<item><title>x</ti");
    items = NewsContainer::parse(broken + item(kTue, "after"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.begin()->second->title, QStringLiteral("kept"));
    EXPECT_TRUE(NewsContainer::parse("garbage").empty());
}

// A feed of thousands of items keeps the newest 200, whatever their order in the feed: a list of
// 5,000 took the window 10 s to show, and 4 MiB hold 50,000.
TEST(News, ParsingKeepsTheNewestTwoHundredItems)
{
    const QDateTime first(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
    auto dateOf = [&](int i) {
        return QLocale(QLocale::English).toString(first.addSecs(i * 3600), QStringLiteral("ddd, d MMM yyyy HH:mm:ss"));
    };
    struct Case
    {
        int count;
        bool newestFirst;
        std::size_t kept;
    } const cases[] = {{150, false, 150}, {200, true, 200}, {201, false, 200}, {3000, false, 200}, {3000, true, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.newestFirst ? " newest first" : " oldest first"));
        QList<QByteArray> items;
        for (int n = 0; n < c.count; ++n) {
            const int i = c.newestFirst ? c.count - 1 - n : n;
            items << item(dateOf(i).toLatin1().constData(), QByteArray::number(i).constData());
        }
        const NewsContainer::Items parsed = NewsContainer::parse(feed(items));
        ASSERT_EQ(parsed.size(), c.kept);
        EXPECT_EQ(parsed.begin()->second->title, QString::number(c.count - int(c.kept)));
        EXPECT_EQ(parsed.rbegin()->second->title, QString::number(c.count - 1));
        EXPECT_EQ(parsed.rbegin()->first, first.addSecs((c.count - 1) * 3600).toMSecsSinceEpoch());
    }
}

TEST(News, SeenMarksTurnIntoReadItemsAndReadItemsLeavingTheFeedAreDropped)
{
    marks("de").remove(QString());
    marks("de").setValue(QStringLiteral("1"), keyOf(kMon));
    NewsContainer c;
    c.Load(QStringLiteral("de"));
    ASSERT_EQ(c.items.size(), 1u);
    EXPECT_FALSE(c.items.begin()->second);

    QSignalSpy changed(&c, &NewsContainer::newsChanged);
    c.buffer = feed({item(kMon, "seen before"), item(kTue, "new")});
    c.Merge();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(c.items.at(keyOf(kMon))->read);
    EXPECT_FALSE(c.items.at(keyOf(kTue))->read);
    EXPECT_EQ(c.unreadCount(), 1);
    EXPECT_TRUE(c.modified);

    // Reading everything, then a feed without either item: the read one goes, and the marks
    // written are those of the read items.
    c.markAllRead(true);
    c.buffer = feed({item(kWed, "newest")});
    c.Merge();
    EXPECT_EQ(c.items.size(), 1u);
    EXPECT_EQ(c.unreadCount(), 1);
    c.Save(QStringLiteral("de"));
    EXPECT_TRUE(marks("de").childKeys().isEmpty()); // nothing read is left

    // An unread item that left the feed stays until read; reading it is remembered even when
    // the next download changes nothing.
    c.buffer = feed({item(kWed, "newest")});
    c.markAllRead(true);
    c.Merge();
    c.Save(QStringLiteral("de"));
    EXPECT_EQ(marks("de").value(QStringLiteral("1")).toLongLong(), keyOf(kWed));
    c.buffer.clear();
    changed.clear();
    c.Merge(); // an empty download changes nothing
    EXPECT_EQ(changed.count(), 0);
    // Loading a language empties the list.
    c.Load(QStringLiteral("fr"));
    EXPECT_TRUE(c.items.empty());
}

// The root setting "NewsSite" moves the feed to another web site; a site of another scheme is not
// taken, so the feed is never read from a file, an ftp server or a scheme without a host.
TEST(News, TheFeedSiteSettingTakesWebSitesOnly)
{
    OrvexTest::testApplication();
    const QUrl built(newsFeedAddress());
    struct Case
    {
        const char* site;
        const char* scheme;  // of the address used; null: the built one
        const char* host;
        int port;
    } const cases[] = {
        {"http://127.0.0.1:8080", "http", "127.0.0.1", 8080},
        {"HTTPS://news.example.net", "https", "news.example.net", -1},
        {"file://localhost/etc", nullptr, nullptr, 0},
        {"ftp://127.0.0.1", nullptr, nullptr, 0},
        {"qrc://host/x", nullptr, nullptr, 0},
        {"data:text/plain,x", nullptr, nullptr, 0},
        {"not a site", nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        setSite(QString::fromLatin1(c.site));
        const QUrl url = Notifications::feedAddressNow();
        EXPECT_EQ(url.scheme(), c.scheme ? QLatin1String(c.scheme) : built.scheme());
        EXPECT_EQ(url.host(), c.host ? QLatin1String(c.host) : built.host());
        EXPECT_EQ(url.port(), c.scheme ? c.port : built.port());
        EXPECT_EQ(url.path(), QStringLiteral("/rss.php"));
        EXPECT_EQ(url.query(), built.query());
    }
    setSite(QString());
}

// Qt's warnings about network replies, gathered while a download test runs: a reply handled twice
// (say, aborted after it failed) only shows there.
static QStringList g_replyWarnings;
static QtMessageHandler g_previousHandler = nullptr;

static void gatherReplyWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("QNetworkReply")))
        g_replyWarnings << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

class NewsDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OrvexTest::testApplication();
        marks("en").remove(QString());
        g_replyWarnings.clear();
        g_previousHandler = qInstallMessageHandler(gatherReplyWarnings);
    }
    void TearDown() override
    {
        setSite(QString());
        qInstallMessageHandler(g_previousHandler);
        EXPECT_TRUE(g_replyWarnings.isEmpty()) << g_replyWarnings.join(QLatin1Char('\n')).toStdString();
    }

    // Runs one download and waits until its replies ended, redirections and failures included:
    // the list takes an answer as its reply finishes, so what it holds then is the outcome.
    static void fetch(Notifications& n)
    {
        n.feedAddress = Notifications::feedAddressNow();
        n.onTimer();
        ASSERT_TRUE(QTest::qWaitFor(repliesEnded, 30000)) << "a reply of the download never ended";
    }
    static bool repliesEnded()
    {
        const auto replies = OrvexTest::testApplication().networkManager()->findChildren<QNetworkReply*>();
        return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); });
    }

    // The server's socket needs the application's event dispatcher: the application comes first.
    const bool applicationMade_ = (OrvexTest::testApplication(), true);
    FeedServer server;
};

TEST_F(NewsDownload, TheFeedArrivesOverHttpFollowsRedirectsAndIgnoresErrors)
{
    ASSERT_TRUE(server.isListening());
    server.answers["/rss.php"] = {302, {}, "/moved.xml"};
    server.answers["/moved.xml"] = {200, feed({item(kMon, "one"), item(kTue, "two")}), {}};
    setSite(server.site());
    Notifications n;
    QSignalSpy state(&n, &Notifications::stateChanged);
    EXPECT_EQ(Notifications::feedAddressNow().host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(Notifications::feedAddressNow().query().contains(QStringLiteral("lang=")));
    fetch(n);
    ASSERT_TRUE(QTest::qWaitFor([&] { return n.container->items.size() == 2; }, 5000));
    EXPECT_TRUE(server.paths.contains("/rss.php"));
    EXPECT_TRUE(server.paths.contains("/moved.xml"));
    ASSERT_EQ(state.count(), 1);
    EXPECT_EQ(state.at(0).at(0).value<NewsContainer::eState>(), NewsContainer::Unread);

    // A failing answer leaves the list as it was.
    server.answers["/rss.php"] = {500, feed({item(kWed, "three")}), {}};
    fetch(n);
    EXPECT_EQ(n.container->items.size(), 2u);
    EXPECT_EQ(n.state(), NewsContainer::Unread);
}

// A feed far longer than any real one is still read; a body without end is cut off early and
// handled as a failed download: the list stays as it was and the buffer stays bounded.
TEST_F(NewsDownload, AnEndlessBodyIsCutOffAndDroppedALargeFeedStillShows)
{
    ASSERT_TRUE(server.isListening());
    setSite(server.site());
    const QByteArray head = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>";
    const QByteArray large = head + item(kMon, "one") + item(kTue, "two") + QByteArray(3 << 20, ' ') + "</channel></rss>";
    const qint64 cap = 64ll * 1024 * 1024;
    struct Case
    {
        const char* name;
        bool endless;
        int items;
    } const cases[] = {{"three megabytes", false, 2}, {"endless", true, 2}};
    Notifications n;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // the endless answer's item would be listed if its body were taken
        server.answers["/rss.php"] = c.endless ? FeedServer::Answer{200, head + item(kWed, "three"), {}, cap}
                                               : FeedServer::Answer{200, large, {}};
        n.feedAddress = Notifications::feedAddressNow();
        n.onTimer();
        if (c.endless) {
            qint64 largest = 0;
            const QDeadlineTimer deadline(60000);
            while (!server.endlessCut && server.endlessSent < cap && !deadline.hasExpired()) {
                QTest::qWait(20);
                largest = std::max<qint64>(largest, n.container->buffer.size());
            }
            EXPECT_TRUE(server.endlessCut) << server.endlessSent;
            EXPECT_LE(largest, 4 << 20);
            // What the server got out beyond the 4 MB the client takes sits in the kernel's socket
            // buffers, which grow to several megabytes each way on a loaded machine (19 MB seen);
            // half the endless answer still tells a cut from a body read to its end.
            EXPECT_LT(server.endlessSent, cap / 2);
            EXPECT_TRUE(n.container->buffer.isEmpty());
        } else {
            const QDeadlineTimer deadline(60000);
            while (int(n.container->items.size()) != c.items && !deadline.hasExpired())
                QTest::qWait(20);
        }
        EXPECT_EQ(int(n.container->items.size()), c.items);
    }
}

// A compressed answer is not inflated: 512 MiB of blanks packed into half a megabyte of gzip was
// unpacked by Qt in one read (the process grew by the whole 512 MiB) before the size check saw
// a byte. The request asks for the plain body; the answer, compressed anyway, fails to parse and
// the list stays as it was. ctest runs each test in a process of its own, so the peak measures
// this download alone.
TEST_F(NewsDownload, ACompressedAnswerIsNeverInflated)
{
    ASSERT_TRUE(server.isListening());
    setSite(server.site());
    const QByteArray head = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>" + item(kWed, "packed");
    const qint64 blanks = 512ll << 20;
    for (const char* encoding : {"gzip", "deflate"}) {
        SCOPED_TRACE(encoding);
        FeedServer::Answer answer{200, gzipped(head, blanks), {}};
        answer.encoding = encoding;
        server.answers["/rss.php"] = answer;
        server.requests.clear();
        const long before = peakResidentKilobytes();
        Notifications n;
        fetch(n);
        EXPECT_TRUE(n.container->items.empty());
        EXPECT_LT(peakResidentKilobytes() - before, 128 * 1024) << "kB more at the peak";
        ASSERT_FALSE(server.requests.isEmpty());
        for (const QByteArray& request : server.requests)
            EXPECT_TRUE(request.toLower().contains("accept-encoding: identity")) << request.toStdString();
    }
}

// A server that takes the request and never answers: the download gives up after the transfer
// timeout (it waited for the next one, four hours later, with the connection open), and news
// destroyed meanwhile close the connection at once. Either way the list stays as it was.
TEST_F(NewsDownload, AStalledServerIsLeftAfterTheTimeoutOrWhenTheNewsGo)
{
    ASSERT_TRUE(server.isListening());
    setSite(server.site());
    FeedServer::Answer stalled{200, feed({item(kMon, "never")}), {}};
    stalled.stall = true;
    server.answers["/rss.php"] = stalled;
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "timed out");
        server.paths.clear();
        server.closed = 0;
        auto n = std::make_unique<Notifications>();
        n->transferTimeoutMs = destroyed ? 3600000 : 300;
        n->feedAddress = Notifications::feedAddressNow();
        n->onTimer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.paths.isEmpty(); }, 30000));
        if (destroyed)
            n.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.closed >= 1 && repliesEnded(); }, 30000));
        if (n) {
            EXPECT_TRUE(n->container->items.empty());
        }
    }
}

// An answer whose header never ends: Qt keeps reading it without a limit (the editor grew by half
// a megabyte a second and never finished the download), and data keeps coming, so no transfer
// timeout fires. The download is dropped when its deadline passes, and the list stays as it was.
TEST_F(NewsDownload, AHeaderWithoutEndIsDroppedAtTheDeadline)
{
    ASSERT_TRUE(server.isListening());
    setSite(server.site());
    FeedServer::Answer endless{200, {}, {}};
    endless.endlessHeaderUpTo = 1ll << 30;
    server.answers["/rss.php"] = endless;
    // data comes for well past the deadline; no transfer timeout can end the download instead
    server.pausedAfterMs = 5000;
    Notifications n;
    n.downloadDeadlineMs = 1000;
    n.transferTimeoutMs = 3600000;
    n.feedAddress = Notifications::feedAddressNow();
    n.onTimer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.endlessCut && repliesEnded(); }, 30000)) << server.endlessSent;
    EXPECT_TRUE(n.container->items.empty());
    EXPECT_TRUE(n.container->buffer.isEmpty());
}

TEST_F(NewsDownload, HttpsNeedsATrustedCertificate)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    ASSERT_TRUE(makeCertificate(server.certificate, server.key));
    server.answers["/rss.php"] = {200, feed({item(kMon, "secure")}), {}};
    setSite(server.site());
    {
        // Untrusted: the reply fails and nothing is listed.
        Notifications n;
        fetch(n);
        EXPECT_TRUE(n.container->items.empty());
    }
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(server.certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    OrvexTest::testApplication().networkManager()->clearConnectionCache();
    {
        Notifications n;
        fetch(n);
        ASSERT_TRUE(QTest::qWaitFor([&] { return n.container->items.size() == 1; }, 5000));
        EXPECT_EQ(n.container->items.begin()->second->title, QStringLiteral("secure"));
    }
    QSslConfiguration::setDefaultConfiguration(saved);
    OrvexTest::testApplication().networkManager()->clearConnectionCache();
}

// A certificate the machine trusts but that is expired, not yet valid or made out to another
// host is refused as well: the download fails and nothing is listed; the same feed behind a
// good certificate is listed.
TEST_F(NewsDownload, HttpsRefusesExpiredAndMisnamedCertificates)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    struct Case
    {
        const char* name;
        long from, to;
        const char* subject;
        bool listed;
    } const cases[] = {
        {"good", -3600, 86400, "IP:127.0.0.1", true},
        {"expired", -7200, -3600, "IP:127.0.0.1", false},
        {"not yet valid", 3600, 7200, "IP:127.0.0.1", false},
        {"another address", -3600, 86400, "IP:127.0.0.2", false},
        {"a host name", -3600, 86400, "DNS:news.example.org", false},
    };
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedServer secure;
        ASSERT_TRUE(makeCertificate(secure.certificate, secure.key, c.from, c.to, c.subject));
        secure.answers["/rss.php"] = {200, feed({item(kMon, "secure")}), {}};
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(secure.certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        OrvexTest::testApplication().networkManager()->clearConnectionCache();
        setSite(secure.site());
        Notifications n;
        fetch(n);
        if (c.listed)
            ASSERT_TRUE(QTest::qWaitFor([&] { return n.container->items.size() == 1; }, 5000));
        else
            EXPECT_TRUE(n.container->items.empty());
    }
    QSslConfiguration::setDefaultConfiguration(saved);
    OrvexTest::testApplication().networkManager()->clearConnectionCache();
}

// Redirections: ten in a row still reach the feed; a round of them ends after ten with the list
// as it was (it went on for ever, 737 requests in 30 s); an answer from https is not followed to a plain http address,
// which anyone on the way could have written.
TEST_F(NewsDownload, RedirectionsEndAndNeverLeaveHttps)
{
    ASSERT_TRUE(server.isListening());
    setSite(server.site());
    server.answers["/rss.php"] = {302, {}, "/r1"};
    for (int i = 1; i < 10; ++i)
        server.answers["/r" + QByteArray::number(i)] = {302, {}, "/r" + QByteArray::number(i + 1)};
    server.answers["/r10"] = {200, feed({item(kMon, "after ten")}), {}};
    {
        Notifications n;
        fetch(n);
        ASSERT_TRUE(QTest::qWaitFor([&] { return n.container->items.size() == 1; }, 5000));
        EXPECT_TRUE(server.paths.contains("/r10"));
    }
    server.paths.clear();
    server.answers["/r10"] = {302, {}, "/rss.php"};
    {
        Notifications n;
        fetch(n);
        EXPECT_TRUE(n.container->items.empty());
        // The download the constructor queues once the network is ready may run beside the test's
        // own: two rounds of at most eleven requests (without the limit: hundreds).
        EXPECT_LE(server.paths.size(), 22);
    }

    FeedServer secure;
    ASSERT_TRUE(makeCertificate(secure.certificate, secure.key));
    server.answers["/plain.xml"] = {200, feed({item(kTue, "unencrypted")}), {}};
    secure.answers["/rss.php"] = {302, {}, (server.site() + QStringLiteral("/plain.xml")).toLatin1()};
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(secure.certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    OrvexTest::testApplication().networkManager()->clearConnectionCache();
    setSite(secure.site());
    server.paths.clear();
    {
        Notifications n;
        fetch(n);
        EXPECT_TRUE(n.container->items.empty());
        EXPECT_FALSE(server.paths.contains("/plain.xml"));
        EXPECT_TRUE(secure.paths.contains("/rss.php"));
    }
    QSslConfiguration::setDefaultConfiguration(saved);
    OrvexTest::testApplication().networkManager()->clearConnectionCache();
}

TEST(NewsWidgets, ButtonBlinksWhileUnreadAndShowingTheListReadsEverything)
{
    OrvexTest::testApplication();
    NewsButton button;
    button.setState(NewsContainer::Unread);
    EXPECT_TRUE(button.isBlinking());
    EXPECT_EQ(button.animation()->state(), QAbstractAnimation::Running);
    button.onAnimation(60);
    EXPECT_TRUE(button.isHighlighted());
    button.onAnimation(50);
    EXPECT_FALSE(button.isHighlighted());
    button.setEnabled(false);
    button.onAnimation(80);
    EXPECT_FALSE(button.isBlinking());
    button.setEnabled(true);
    button.setState(NewsContainer::Unread);
    button.setState(NewsContainer::NoUnread);
    EXPECT_FALSE(button.isBlinking());
    EXPECT_EQ(button.animation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Notifications"));

    Notifications n;
    QObject::connect(&n, &Notifications::stateChanged, &button, &NewsButton::setState);
    n.container->buffer = feed({item(kMon, "a"), item(kTue, "b")});
    n.container->Merge();
    EXPECT_TRUE(button.isBlinking());
    NewsWidgetsContainer* list = n.listWidget(nullptr);
    EXPECT_EQ(n.listWidget(nullptr), list);
    list->show();
    QApplication::processEvents();
    EXPECT_EQ(n.container->unreadCount(), 0);
    EXPECT_FALSE(button.isBlinking());
    const QList<NewsItem*> widgets = list->itemWidgets();
    ASSERT_EQ(widgets.size(), 2);
    EXPECT_TRUE(widgets[0]->titleLabel->text().contains(QStringLiteral("href=\"https://example.org/a\"")));
    EXPECT_EQ(widgets[1]->descriptionLabel->text(), QStringLiteral("About b"));
    EXPECT_FALSE(widgets[0]->dateLabel->text().isEmpty());
    delete list;
}

// A press on the news button while the panel is open closes it: the window's activation that
// comes with the press does not close the panel before the press is seen.
TEST(NewsWidgets, PressingTheButtonOfAnOpenPanelClosesIt)
{
    OrvexTest::testApplication();
    QWidget window;
    window.resize(600, 400);
    NewsPanel panel(&window, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(panel.button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel.popup; }, 5000));
    // the press on the window's button: activation moves to the window, then the press
    QApplication::setActiveWindow(&window);
    QTest::mouseClick(panel.button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.popup->isDeactivationIdle(); }, 3000));
    EXPECT_FALSE(panel.popup->isVisible());
}
