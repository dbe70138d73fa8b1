// The standalone editor's start-up, run in child processes of this test binary: each child
// runs main's body with a main window of the test's own and reports what it saw on stdout; the
// parent checks that and the log file.
#include "app_test_support.h"

#include "app/Console.h"
#include "app/MainWindowFactory.h"
#include "app/NewsNotifications.h"
#include "app/OrvexApplication.h"
#include "app/StandaloneMain.h"
#include "foundation/OrvexException.h"
#include "foundation/platform/Paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QFileOpenEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Reports the files it is asked to open and closes itself after the second one. With
// boxFirst, the box main shows about the command line is reported and closed first: main posts
// it just as this posts its own step, after the files, so it stands when the step runs.
class RecordingWindow : public QWidget
{
public:
    explicit RecordingWindow(bool boxFirst = false) : boxFirst_(boxFirst) {}

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::FileOpen) {
            report(QStringLiteral("OPEN:") + static_cast<QFileOpenEvent*>(e)->file());
            if (++opened_ == 2 && !boxFirst_)
                QTimer::singleShot(0, this, &QWidget::close);
            if (opened_ == 2 && boxFirst_)
                QTimer::singleShot(0, this, [this] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                        report(QStringLiteral("BOX:") + box->text().replace(QLatin1Char('\n'), "\\n"));
                        box->close();
                    }
                    close();
                });
            return true;
        }
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        OrvexApplication* app = OrvexApplication::instance();
        report(QStringLiteral("STYLE:") + QApplication::style()->objectName());
        report(QStringLiteral("LANG:") + app->currentInterfaceLanguage());
        report(QStringLiteral("LIST:") + app->languageList());
        QComboBox combo;
        app->fillLanguageCombo(&combo);
        report(QStringLiteral("COMBO:%1,%2").arg(combo.count()).arg(combo.isEnabled() ? "enabled" : "disabled"));
        QList<int> sizes;
        for (const QSize& s : app->applicationIcon().availableSizes())
            sizes << s.width();
        std::sort(sizes.begin(), sizes.end());
        QStringList texts;
        for (int s : sizes)
            texts << QString::number(s);
        report(QStringLiteral("ICON:") + texts.join(QLatin1Char(',')));
        QWidget::closeEvent(e);
    }

private:
    bool boxFirst_;
    int opened_ = 0;
};

// Makes the news objects as the main window does, reports whether the network became ready and
// how many requests a download and a change of language started, and closes.
class NewsWindow : public QWidget
{
public:
    NewsWindow()
    {
        QTimer::singleShot(0, this, [this] {
            OrvexApplication* app = OrvexApplication::instance();
            Orvex::GUI::Notifications news;
            auto requests = [app] { return app->networkManager()->findChildren<QNetworkReply*>().size(); };
            report(QStringLiteral("NOINTERNET:%1").arg(app->noInternet() ? 1 : 0));
            news.onTimer();  // as the four-hour timer does
            report(QStringLiteral("TIMER:%1").arg(requests()));
            app->switchLanguage(QStringLiteral("de"));
            QCoreApplication::processEvents();
            report(QStringLiteral("LANGUAGE:%1").arg(requests()));
            close();
        });
    }
};

// Closes the modal box that main shows and reports its title and text.
void closeModalBoxWhenShown()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        QString text;
        if (auto* message = qobject_cast<QMessageBox*>(box))
            text = message->text();
        report(QStringLiteral("BOX:") + box->windowTitle() + QLatin1Char('|') + text.replace(QLatin1Char('\n'), "\\n"));
        box->close();
        timer->stop();
    });
    timer->start(10);
}

// The child's own command line after its test filter, as the editor's argv: Qt then takes its
// options from it as from the real program's.
struct sChildArgv
{
    std::vector<QByteArray> bytes;
    std::vector<char*> pointers;
    int argc = 0;

    sChildArgv()
    {
        QList<QByteArray> native;
        Platform::nativeArgumentBytes(native);
        bytes.push_back("pentimore");
        for (const QByteArray& a : native.mid(1))
            if (!a.startsWith("--gtest_"))
                bytes.push_back(a);
        for (QByteArray& b : bytes)
            pointers.push_back(b.data());
        argc = int(bytes.size());
        pointers.push_back(nullptr);
    }
};

} // namespace

// Runs only as the child of the tests below.
TEST(StartupChild, Run)
{
    const QByteArray mode = qgetenv("ORVEX_STARTUP_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "runs as the child of the start-up tests";
    setMainWindowFactory([mode]() -> std::unique_ptr<QWidget> {
        OrvexApplication* app = OrvexApplication::instance();
        QObject::connect(app, &OrvexApplication::quitting, [] { report(QStringLiteral("QUITTING:1")); });
        if (mode == "news")
            return std::make_unique<NewsWindow>();
        if (mode == "throw-orvex" || mode == "throw-other") {
            closeModalBoxWhenShown();
            if (mode == "throw-orvex")
                throw OrvexException(7, "broken");
            throw std::runtime_error("broken");
        }
        // a request before the window exists waits in the application object
        QFileOpenEvent early(QString::fromLocal8Bit(qgetenv("ORVEX_EARLY_FILE")));
        QCoreApplication::sendEvent(app, &early);
        QFileOpenEvent missing(QStringLiteral("/no/such/early/file"));
        QCoreApplication::sendEvent(app, &missing);
        return std::make_unique<RecordingWindow>(mode == "argv");
    });
    if (mode == "argv") {
        sChildArgv args;
        report(QStringLiteral("RESULT:%1").arg(runStandaloneEditor(args.argc, args.pointers.data())));
        return;
    }
    static char name[] = "pentimore";
    char* argv[] = {name, nullptr};
    int argc = 1;
    report(QStringLiteral("RESULT:%1").arg(runStandaloneEditor(argc, argv)));
}

namespace {

class Startup : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QProcessEnvironment env = childEnvironment();
    QString earlyFile, argumentFile;

    void SetUp() override
    {
        setXdgFolders(env, dir.path());
        env.insert("ORVEX_LOG_RULES", "lib.kernel=debug;default=debug");
        earlyFile = dir.filePath("early.png");
        argumentFile = dir.filePath("argument.png");
        for (const QString& f : {earlyFile, argumentFile}) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        env.insert("ORVEX_EARLY_FILE", earlyFile);
    }

    sChildResult runChild(const char* mode)
    {
        env.insert("ORVEX_STARTUP_CHILD", mode);
        return OrvexTest::runChild(Platform::modulePath(),
                                   {"--gtest_filter=StartupChild.Run", argumentFile, "/no/such/file"}, env);
    }

    // A child whose argv is its command line after the test filter.
    sChildResult runWithArguments(const QStringList& arguments)
    {
        std::vector<QByteArray> bytes;
        for (const QString& a : arguments)
            bytes.push_back(QFile::encodeName(a));
        return runWithArgumentBytes(bytes);
    }
    sChildResult runWithArgumentBytes(std::vector<QByteArray> arguments)
    {
        env.insert("ORVEX_STARTUP_CHILD", "argv");
        arguments.insert(arguments.begin(), "--gtest_filter=StartupChild.Run");
        return OrvexTest::runChildWithBytes(Platform::modulePath(), arguments, env);
    }

    QSettings userSettings() { return QSettings(dir.filePath("config/Orvex/Pentimore.conf"), QSettings::IniFormat); }
    QSettings machineSettings() { return QSettings(dir.filePath("etc/Orvex/Pentimore.conf"), QSettings::IniFormat); }

    // The messages of the log, without their prefixes.
    QStringList logMessages()
    {
        QStringList out;
        static const QRegularExpression form("^\\[\\d+\\] \\[[^]]*\\] \\[[^]]*\\] \\[[^]]*\\] \\[[^]]*\\] (.*)$");
        for (const QByteArray& line : readFile(dir.filePath("state/ORVEX/Orvex.log")).split('\n')) {
            const QRegularExpressionMatch match = form.match(QString::fromUtf8(line));
            if (match.hasMatch())
                out << match.captured(1);
        }
        return out;
    }
};

QStringList reported(const sChildResult& r, const QString& key)
{
    QStringList out;
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char(':')))
            out << line.mid(key.size() + 1);
    return out;
}

} // namespace

TEST_F(Startup, FixedOrderFileRequestsAndShutdown)
{
    env.insert("LANG", "fr_FR.UTF-8");
    const sChildResult r = runChild("normal");
    ASSERT_TRUE(r.exited) << r.err.toStdString();
    EXPECT_EQ(reported(r, "RESULT"), QStringList{"0"}) << r.err.toStdString();
    // the waiting request first, then the command line's existing file; missing files never
    EXPECT_EQ(reported(r, "OPEN"), (QStringList{earlyFile, argumentFile}));
    EXPECT_EQ(reported(r, "QUITTING").size(), 1);
    EXPECT_EQ(reported(r, "STYLE"), QStringList{"ModernDarkShadow"});
    EXPECT_EQ(reported(r, "LANG"), QStringList{"fr"});
    EXPECT_EQ(reported(r, "COMBO"), QStringList{"9,enabled"});
    EXPECT_EQ(reported(r, "ICON"), QStringList{"16,24,32,48,64,96,128,256"});
    EXPECT_EQ(userSettings().value("LangNo").toString(), QStringLiteral("fr"));

    const QStringList expected = {
        "OrvexApplication ctor: logger done",
        "OrvexApplication ctor: init qrc",
        "OrvexApplication ctor: qrc done",
        "OrvexApplication ctor: init translations",
        "OrvexApplication ctor: translations done",
        "OrvexApplication ctor: set lang",
        "OrvexApplication ctor: lang done",
        "OrvexApplication ctor: icon done",
        "OrvexApplication ctor: params done",
        "OrvexApplication ctor: async ssl",
        "OrvexApplication ctor: done",
        "UI3",
        "UI4",
        "postEventsOpenFileFromParams(): skipped  \"--gtest_filter=StartupChild.Run\"",
        "postEventsOpenFileFromParams(): skipped  \"/no/such/file\"",
        "OrvexApplication dtor.0",
        "OrvexApplication dtor.+",
    };
    const QStringList messages = logMessages();
    int at = 0;
    for (const QString& message : messages)
        if (at < expected.size() && message == expected[at])
            ++at;
    EXPECT_EQ(at, expected.size()) << "missing from the log in this order: " << expected.value(at).toStdString()
                                   << "\n" << messages.join('\n').toStdString();
    // start-up writes each step once
    EXPECT_EQ(messages.count("UI3"), 1);
    const QByteArray log = readFile(dir.filePath("state/ORVEX/Orvex.log"));
    EXPECT_TRUE(log.endsWith("] *** Logger shutdown ***\n"));
}

// Qt's options and their values are Qt's, "--console" the editor's; what nobody takes is told.
TEST_F(Startup, UntakenArgumentsAreToldTheRestIsNot)
{
    // thirty missing files: ten named, the rest counted
    QStringList thirty;
    std::string thirtyBox = "File not found:";
    for (int i = 0; i < 30; ++i) {
        thirty << QStringLiteral("/no/such/file%1").arg(i);
        if (i < 10)
            thirtyBox += "\\n" + thirty.back().toStdString();
    }
    thirtyBox += "\\n... and 20 more";
    const struct
    {
        QStringList arguments;
        std::string box;
    } cases[] = {
        {{"-style", "fusion", "/no/such/file"}, "File not found:\\n/no/such/file"},
        {{"-platform", "offscreen", "/no/such/file"}, "File not found:\\n/no/such/file"},
        {{"--console", "/no/such/file"}, "File not found:\\n/no/such/file"},
        {{"--no-such-option"}, "Unknown option:\\n--no-such-option"},
        {{"-no-such.png", "/no/such/file"}, "File not found:\\n/no/such/file\\n\\nUnknown option:\\n-no-such.png"},
        {{"/no/such/file", "/no/such/file"}, "File not found:\\n/no/such/file\\n/no/such/file"},
        {{"--bogus", "--", "-no-such.png", "--"}, "File not found:\\n-no-such.png\\n--\\n\\nUnknown option:\\n--bogus"},
        {thirty, thirtyBox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const sChildResult r = runWithArguments(QStringList{earlyFile} + c.arguments);
        ASSERT_TRUE(r.exited) << r.err.toStdString();
        EXPECT_EQ(reported(r, "RESULT"), QStringList{"0"}) << r.err.toStdString();
        const QStringList boxes = reported(r, "BOX");
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.value(0).toStdString(), c.box);
        // the file asked for early and the one named are both opened
        EXPECT_EQ(reported(r, "OPEN"), (QStringList{earlyFile, earlyFile}));
    }
}

// A name of Latin-1 bytes under UTF-8 names a file that is there, which Qt's file functions
// cannot reach: the box says so instead of calling it missing.
TEST_F(Startup, AFileNamedInLatin1BytesIsToldAsSuch)
{
    const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xe9.png";
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // out of QTemporaryDir's reach as well
    struct Unlink
    {
        QByteArray name;
        ~Unlink() { ::unlink(name.constData()); }
    } unlinkLater{name};
    const sChildResult r = runWithArgumentBytes({QFile::encodeName(earlyFile), name});
    ASSERT_TRUE(r.exited) << r.err.toStdString();
    EXPECT_EQ(reported(r, "BOX"), QStringList{QStringLiteral("These files' names are not UTF-8 text, and they cannot "
                                                             "be opened:\\n") + QFile::decodeName(name)});
    EXPECT_EQ(reported(r, "OPEN"), (QStringList{earlyFile, earlyFile}));
}

TEST_F(Startup, LanguageChoice)
{
    struct Case
    {
        const char* langNo;    // the user's setting; null: none
        const char* forceLang; // the machine's; null: none
        const char* localeVariable;
        const char* localeValue;
        const char* language;
        const char* list;
        const char* combo;
    };
    const Case cases[] = {
        {"de", nullptr, "LANG", "fr_FR.UTF-8", "de", "en de fr es it pt jp ru cn", "9,enabled"},
        {"3", nullptr, nullptr, nullptr, "es", "en de fr es it pt jp ru cn", "9,enabled"},
        {nullptr, nullptr, "LANG", "C", "en", "en de fr es it pt jp ru cn", "9,enabled"},
        {nullptr, nullptr, "LANG", "fr", "en", "en de fr es it pt jp ru cn", "9,enabled"},
        {nullptr, nullptr, "LC_MESSAGES", "it_IT", "it", "en de fr es it pt jp ru cn", "9,enabled"},
        {"fr", "DE", nullptr, nullptr, "de", "de", "1,disabled"},
        {"fr", "JA", nullptr, nullptr, "jp", "jp", "1,disabled"},
        {"fr", " zh ", nullptr, nullptr, "cn", "cn", "1,disabled"},
        {"fr", "de\n", nullptr, nullptr, "de", "de", "1,disabled"},
        // the locale's ISO codes for Japanese and Chinese, a modifier, an unknown language
        {nullptr, nullptr, "LANG", "ja_JP.UTF-8", "jp", "en de fr es it pt jp ru cn", "9,enabled"},
        {nullptr, nullptr, "LC_ALL", "zh_CN.UTF-8", "cn", "en de fr es it pt jp ru cn", "9,enabled"},
        {nullptr, nullptr, "LANG", "de_DE@euro", "de", "en de fr es it pt jp ru cn", "9,enabled"},
        {nullptr, nullptr, "LANG", "zz_ZZ.UTF-8", "en", "en de fr es it pt jp ru cn", "9,enabled"},
        // the last code of the list, kept from the run before
        {"cn", nullptr, "LANG", "fr_FR.UTF-8", "cn", "en de fr es it pt jp ru cn", "9,enabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " from " + (c.langNo ? c.langNo : "-") + "/" +
                     (c.forceLang ? c.forceLang : "-") + "/" + (c.localeValue ? c.localeValue : "-"));
        userSettings().clear();
        machineSettings().clear();
        if (c.langNo)
            userSettings().setValue("LangNo", c.langNo);
        if (c.forceLang)
            machineSettings().setValue("ForceLang", c.forceLang);
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            env.remove(v);
        if (c.localeVariable)
            env.insert(c.localeVariable, c.localeValue);
        const sChildResult r = runChild("normal");
        EXPECT_EQ(reported(r, "LANG"), QStringList{c.language}) << r.err.toStdString();
        EXPECT_EQ(reported(r, "LIST"), QStringList{c.list});
        EXPECT_EQ(reported(r, "COMBO"), QStringList{c.combo});
        EXPECT_EQ(userSettings().value("LangNo").toString(), QLatin1String(c.language));
    }
}

// With "NoInternet" on, the TLS set-up does not run, the network never becomes ready, and
// neither the news timer nor a change of language starts a request; off, the same calls do.
TEST_F(Startup, NoInternetMakesNoRequest)
{
    const struct
    {
        const char* value;  // of "NoInternet"; null: unset
        bool off;           // the network is used
    } cases[] = {{"true", false}, {"1", false}, {"false", true}, {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        userSettings().clear();
        QFile::remove(dir.filePath("state/ORVEX/Orvex.log"));
        if (c.value)
            userSettings().setValue("NoInternet", c.value);
        // a port nobody listens on: a request fails, but it is made
        userSettings().setValue("NewsSite", "http://127.0.0.1:9");
        userSettings().setValue("LangNo", "en");
        const sChildResult r = runChild("news");
        EXPECT_EQ(reported(r, "RESULT"), QStringList{"0"}) << r.err.toStdString();
        EXPECT_EQ(reported(r, "NOINTERNET"), QStringList{c.off ? "0" : "1"});
        EXPECT_EQ(reported(r, "TIMER"), QStringList{c.off ? "1" : "0"});
        EXPECT_EQ(reported(r, "LANGUAGE").size(), 1);
        if (!c.off) {
            EXPECT_EQ(reported(r, "LANGUAGE"), QStringList{"0"});
            EXPECT_FALSE(logMessages().contains(QStringLiteral("OrvexApplication ctor: ssl init")));
        }
    }
}

TEST_F(Startup, StyleFromSettings)
{
    userSettings().setValue("Style", "ModernLightShadow");
    const sChildResult r = runChild("normal");
    EXPECT_EQ(reported(r, "STYLE"), QStringList{"ModernLightShadow"});
}

TEST_F(Startup, ExceptionsFromTheWindowEndWithABoxAndCode1)
{
    const struct
    {
        const char* mode;
        const char* trace;
        const char* text;
    } cases[] = {
        {"throw-orvex", "UI6", "Internal program error.\\nPlease reinstall application"},
        {"throw-other", "UI7", "Internal program error.\\nUnhandled Exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QFile::remove(dir.filePath("state/ORVEX/Orvex.log"));
        const sChildResult r = runChild(c.mode);
        ASSERT_TRUE(r.exited) << r.err.toStdString();
        EXPECT_EQ(reported(r, "RESULT"), QStringList{"1"});
        EXPECT_EQ(reported(r, "BOX"), QStringList{QStringLiteral("Pentimore AI|") + QLatin1String(c.text)});
        const QStringList messages = logMessages();
        const int trace = messages.indexOf(QLatin1String(c.trace));
        EXPECT_GE(trace, 0);
        // the application object is still destroyed
        EXPECT_GT(messages.indexOf("OrvexApplication dtor.+"), trace);
        EXPECT_TRUE(readFile(dir.filePath("state/ORVEX/Orvex.log")).endsWith("] *** Logger shutdown ***\n"));
    }
}
