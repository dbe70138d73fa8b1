// The application object's services, in process, and the product texts.
#include "app_test_support.h"

#include "app/Languages.h"
#include "app/MenuTexts.h"
#include "app/OrvexApplication.h"
#include "app/ProductTexts.h"
#include "app/ShellServices.h"
#include "foundation/platform/Registry.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileOpenEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// The fixture's tests work on one shared application object, so a language or style scale set by
// one test is still there for the next. That is why several tests end by switching back to "en" or
// to the scale they found.
class Application : public ::testing::Test
{
protected:
    // Makes the application before the suite's first test. The product-text tests above it are
    // defined earlier, and GoogleTest by default runs suites in the order of definition.
    static void SetUpTestSuite() { testApplication(); }
    OrvexApplication& app = testApplication();
};

// Records the file-open requests it receives.
class OpenTarget : public QObject
{
public:
    QStringList files;
    // Returns true for a file-open event so that the sender sees it as handled; other events keep
    // QObject's normal treatment.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::FileOpen) {
            files << static_cast<QFileOpenEvent*>(e)->file();
            return true;
        }
        return QObject::event(e);
    }
};

// Runs the GUI thread's event loop until `done` holds (checked whenever an event was handled).
template <class Pred> void spinUntil(Pred done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    // The poll runs each millisecond, so a condition that a worker changes through an atomic is
    // noticed even if no event is posted. There is no time limit: the condition has to come true
    // at some point.
    poll.start(1);
    // A condition that already holds returns at once, without handling any event.
    if (!done())
        loop.exec();
}

} // namespace

// The preferred registry value is asked first, then the environment: "de-DE" wins over
// LANG=fr_FR.UTF-8. A value that is too short, of an unsuitable type or absent passes the choice
// on, and "en" is the last resort.
TEST(Languages, SystemLanguageChain)
{
    using Platform::sRegValue;
    auto text = [](const char* v) {
        sRegValue r;
        r.type = sRegValue::String;
        r.text = QLatin1String(v);
        return r;
    };
    // For a list value the first entry decides: pt-BR before en-US gives "pt".
    sRegValue multi;
    multi.type = sRegValue::MultiString;
    multi.list = QStringList{"pt-BR", "en-US"};
    // A number names no language, so the row with this value must fall through to LANG.
    sRegValue dword;
    dword.type = sRegValue::Dword;
    struct Case
    {
        sRegValue preferred;
        std::map<std::string, QByteArray> env;
        const char* language;
    };
    // The environment rows fix both order and form. LANGUAGE comes before LANG, LC_ALL before
    // LC_MESSAGES, and an unknown LANGUAGE "xx" is skipped in favour of LC_MESSAGES. "fr" and
    // "fr_fr" give "en" while "fr_FR.UTF-8" gives "fr", so the capital country part is needed; an
    // encoding or "@euro" after it does no harm.
    const Case cases[] = {
        {text("de-DE"), {{"LANG", "fr_FR.UTF-8"}}, "de"},
        {text("DE-de"), {}, "de"},
        {multi, {}, "pt"},
        {text("de"), {{"LANG", "fr_FR.UTF-8"}}, "fr"}, // two characters are not enough
        {dword, {{"LANG", "fr_FR.UTF-8"}}, "fr"},
        {sRegValue(), {{"LANG", "fr_FR.UTF-8"}}, "fr"},
        {sRegValue(), {{"LANG", "C"}}, "en"},
        {sRegValue(), {{"LANG", "fr"}}, "en"},
        {sRegValue(), {{"LANG", "fr_fr"}}, "en"},
        {sRegValue(), {{"LANGUAGE", "it_IT:en"}, {"LANG", "fr_FR.UTF-8"}}, "it"},
        {sRegValue(), {{"LC_ALL", "es_ES"}, {"LC_MESSAGES", "ru_RU"}}, "es"},
        {sRegValue(), {{"LANGUAGE", "xx"}, {"LC_MESSAGES", "ru_RU"}}, "ru"},
        {sRegValue(), {}, "en"},
        // the system's ISO codes for Japanese and Chinese name this program's jp and cn
        {text("ja-JP"), {}, "jp"},
        {text("zh-Hans-CN"), {}, "cn"},
        {sRegValue(), {{"LANG", "ja_JP.UTF-8"}}, "jp"},
        {sRegValue(), {{"LC_ALL", "zh_CN.GB18030"}}, "cn"},
        {sRegValue(), {{"LANG", "de_DE@euro"}}, "de"},
        {sRegValue(), {{"LANG", "pt_BR"}}, "pt"},
    };
    for (const Case& c : cases) {
        // The environment is handed in as a lookup function, so the result does not depend on the
        // variables of the machine running the test. A variable missing from the row reads as an
        // empty array.
        const QString got = systemLanguage(c.preferred, [&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QByteArray() : it->second;
        });
        EXPECT_EQ(got, QLatin1String(c.language)) << c.preferred.text.toStdString();
    }
}

TEST(Languages, CodeResolution)
{
    // A numeric request is a zero-based position in this list: "3" is "es", "7" is "jp", and "9"
    // lies past the end and gives "en". Changing the order here changes what the numbers mean.
    const QString list = "en de fr es ru it pt jp";
    const struct
    {
        // "e" and "n d" do occur in the list's text but are not whole codes, so a plain substring
        // search would wrongly accept them. "sp" is accepted as another name for "es".
        const char* requested;
        // A forced code beats the request: "fr" with "de" forced gives "de".
        const char* forced;
        const char* code;
    } cases[] = {
        {"de", "", "de"}, {"3", "", "es"}, {"0", "", "en"}, {"9", "", "en"}, {"1", "", "de"},
        {"7", "", "jp"},  {"sp", "", "es"}, {"xx", "", "en"}, {"cn", "", "en"}, // not in the built-in list
        {"e", "", "en"},   {"n d", "", "en"}, {"", "", "en"}, {"fr", "de", "de"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveLanguageCode(c.requested, c.forced, list), QLatin1String(c.code)) << c.requested;
    // A forced code becomes the whole list, whatever the file holds. Without one the file's list
    // is used, and the built-in list only if that is empty too.
    EXPECT_EQ(languageListFor("de", "en fr"), QStringLiteral("de"));
    EXPECT_EQ(languageListFor("", "en fr"), QStringLiteral("en fr"));
    EXPECT_EQ(languageListFor("", ""), QStringLiteral("en de fr es ru it pt jp"));
}

// A list file as editors save it: a line break after the last code, CR LF, tabs. Every code in it
// is offered; one holding nothing but white space offers the built-in list.
TEST(Languages, ListFileWithLineBreaks)
{
    // The built-in list has no "cn", so the last row shows that a file with only a line break
    // really falls back to it: "jp" is found, "cn" becomes "en". The request "c" shows that the
    // beginning of a code does not match.
    const struct
    {
        const char* file;
        const char* requested;
        const char* code;
    } cases[] = {
        {"en de cn\n", "cn", "cn"},      {"en de cn\r\n", "cn", "cn"}, {"en\tde\tcn", "de", "de"},
        {"en de\ncn\n", "cn", "cn"},    {"en de cn\n", "c", "en"},     {"\n", "jp", "jp"},
        {" \r\n\t", "ru", "ru"},        {"\n", "cn", "en"},
    };
    for (const auto& c : cases) {
        const QString list = languageListFor(QString(), QByteArray(c.file));
        // The file text is percent-encoded in the message, because its line breaks and tabs would
        // be invisible in a failure report.
        EXPECT_EQ(resolveLanguageCode(c.requested, QString(), list), QLatin1String(c.code))
            << QByteArray(c.file).toPercentEncoding().constData() << " " << c.requested;
    }
    // The CR LF must neither stick to "cn" nor leave an empty fourth entry.
    EXPECT_EQ(languageCodes("en de cn\r\n"), QStringList({"en", "de", "cn"}));
}

TEST(ApplicationIcon, FileNames)
{
    // A size comes back only for the given name, compared without regard to case, followed by two
    // equal numbers. 32x16, another name, letters in place of numbers or a single number give 0,
    // which means no usable icon.
    const struct
    {
        const char* path;
        int size;
    } cases[] = {
        {":/appicon/Resources/Pentimore_32x32.png", 32},
        {":/appicon/Resources/pentimore_48x48.png", 48},
        {":/appicon/Resources/Pentimore_32x16.png", 0},
        {":/appicon/Resources/Other_32x32.png", 0},
        {":/appicon/Resources/Pentimore_axa.png", 0},
        {":/appicon/Resources/Pentimore_32.png", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvexApplication::iconSizeFromPath(c.path, "Pentimore"), c.size) << c.path;
}

// These functions have to answer without an application object, so they may not reach for its
// settings or current language; the language is then "en".
TEST(ProductTexts, BeforeTheApplicationExists)
{
    EXPECT_EQ(ProductName(), QStringLiteral("Pentimore AI"));
    EXPECT_EQ(applicationName(), QStringLiteral("Pentimore"));
    EXPECT_EQ(applicationNameLower(), QStringLiteral("pentimore"));
    EXPECT_EQ(ProductVersion(), QStringLiteral("13.0"));
    EXPECT_EQ(fullVersionText(), QStringLiteral("13.0.1525.31091 app (64bit)"));
    EXPECT_EQ(productTitle(), QStringLiteral("Orvex Pentimore AI v.13.0"));
    EXPECT_EQ(interfaceLanguage(), QStringLiteral("en"));
    EXPECT_TRUE(productPageAddress().endsWith("/en/pentimore/index.php?utm_source=btn"));
    EXPECT_EQ(productRegistryKey(), QStringLiteral("SOFTWARE\\Orvex\\Pentimore"));
}

// The query of an address as a web server reads it (form encoding: "+" is a blank).
QList<QPair<QString, QString>> serverQuery(const QUrl& url)
{
    QList<QPair<QString, QString>> items;
    // The query is split while still encoded. Decoding first would turn an escaped "&" inside a
    // value into a separator and make two items of one.
    for (const QString& pair : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        auto decode = [](QString part) {
            // "+" becomes a blank before the percent decoding. In the other order "a%2Bb" would
            // first become "a+b" and then, wrongly, "a b".
            return QUrl::fromPercentEncoding(part.replace(QLatin1Char('+'), QLatin1Char(' ')).toLatin1());
        };
        // Only the first "=" separates name and value. Without any, eq is -1 and both halves hold
        // the whole text, so such an item still shows up in the count.
        const int eq = pair.indexOf(QLatin1Char('='));
        items << qMakePair(decode(pair.left(eq)), decode(pair.mid(eq + 1)));
    }
    return items;
}

// The path segments of an address, each decoded.
QStringList pathSegments(const QUrl& url)
{
    // Splitting before decoding keeps an escaped slash within its segment: "a%2Fb" is one segment,
    // "a/b". The leading slash of a path yields an empty first segment, which callers have to
    // expect.
    QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (QString& s : segments)
        s = QUrl::fromPercentEncoding(s.toLatin1());
    return segments;
}

// A language code (a machine's forced code can be any text) stays one path segment and one query
// value of every address: it opens no query or fragment, adds no query item, and "+" or "%" in it
// reach the server as they are.
TEST(ProductTexts, AddressesCarryAnyLanguageCodeAsOneEscapedPart)
{
    // Each code would break an address in its own way if pasted in raw: "x?y=1#top" opens a query
    // and a fragment, "a&ver=0" adds an item, "100%41" is read as "100A", and "../../admin" climbs
    // out of its folder.
    const char* const codes[] = {"de", "x?y=1#top", "a&ver=0", "a+b", "100%41", "../../admin", "a b",
                                 "a/b", "\xc3\xbc"};
    const QUrl site(webSiteAddress());
    for (const char* c : codes) {
        const QString code = QString::fromUtf8(c);
        SCOPED_TRACE(c);
        for (const auto& [address, file] : {std::pair{productPageAddress(code), "index.php"},
                                            std::pair{tutorialAddress(code), "tutorial.php"}}) {
            // Strict parsing refuses a malformed address. The default tolerant mode would repair
            // some mistakes and hide missing escaping.
            const QUrl url(address, QUrl::StrictMode);
            ASSERT_TRUE(url.isValid()) << address.toStdString();
            EXPECT_EQ(url.host(), site.host());
            EXPECT_EQ(pathSegments(url), (QStringList{QString(), code, QStringLiteral("pentimore"),
                                                      QLatin1String(file)}));
            EXPECT_FALSE(url.hasFragment());
        }
        EXPECT_EQ(QUrl(productPageAddress(code)).query(), QStringLiteral("utm_source=btn"));
        EXPECT_FALSE(QUrl(tutorialAddress(code)).hasQuery());

        const QUrl feed(newsFeedAddress(code), QUrl::StrictMode);
        ASSERT_TRUE(feed.isValid());
        EXPECT_FALSE(feed.hasFragment());
        const auto items = serverQuery(feed);
        // Exactly five items prove that the code "a&ver=0" has not brought in a sixth, and that
        // the real "ver" is still the last one.
        ASSERT_EQ(items.size(), 5);
        EXPECT_EQ(items[0], qMakePair(QStringLiteral("lang"), code));
        EXPECT_EQ(items[3], qMakePair(QStringLiteral("os"), QSysInfo::prettyProductName()));
        EXPECT_EQ(items[4], qMakePair(QStringLiteral("ver"), QStringLiteral("13.0")));
    }
}

TEST_F(Application, SwitchLanguage)
{
    QSignalSpy changed(&app, &OrvexApplication::languageChanged);
    // "xx" and "9" both resolve to "en" and follow each other, yet each must give a signal. So the
    // shortcut tested below applies to a request that equals the current code, not to one that
    // merely resolves to it. "cn" is accepted here because the application's own list contains it.
    const struct
    {
        const char* requested;
        const char* code;
    } cases[] = {{"3", "es"}, {"0", "en"}, {"sp", "es"}, {"xx", "en"}, {"9", "en"}, {"cn", "cn"}, {"pt", "pt"}};
    for (const auto& c : cases) {
        // The spy is emptied for each row, so the count of one belongs to this switch alone.
        changed.clear();
        app.switchLanguage(c.requested);
        EXPECT_EQ(app.currentInterfaceLanguage(), QLatin1String(c.code)) << c.requested;
        ASSERT_EQ(changed.size(), 1) << c.requested;
        EXPECT_EQ(changed[0][0].toString(), QLatin1String(c.code));
        // The resolved code is stored, not the request: after "3" the setting reads "es".
        EXPECT_EQ(app.settingsGroup(QString()).value("LangNo").toString(), QLatin1String(c.code));
    }
    // the current code again: no reload, no write, no signal
    app.settingsGroup(QString()).setValue("LangNo", "marker");
    changed.clear();
    app.switchLanguage(app.currentInterfaceLanguage());
    EXPECT_TRUE(changed.isEmpty());
    // The marker would have been overwritten by any write, so its survival shows that the setting
    // was left alone.
    EXPECT_EQ(app.settingsGroup(QString()).value("LangNo").toString(), QStringLiteral("marker"));
    // Later tests share the application and expect English.
    app.switchLanguage("en");
}

// Only English ships catalogues: every other language shows the English words, never the ids
// the forms and hints carry.
TEST_F(Application, ALanguageWithoutItsCatalogueShowsTheEnglishWords)
{
    const struct
    {
        const char* context;
        const char* id;
        const char* words;  // as the English catalogue has them
    } texts[] = {{"PluginUIClass", "MAINVIEW_HINT", "Mark the objects to remove with the tools, then press Run"},
                 {"Adjustments", "ColorBalance", "Color Balance"}};
    // "en" comes last, which checks the catalogue itself and also leaves the shared application in
    // English.
    for (const char* code : {"de", "jp", "en"}) {
        app.switchLanguage(code);
        // Without this check a switch that had quietly fallen back to "en" would pass, since the
        // English words are expected for every code.
        ASSERT_EQ(app.currentInterfaceLanguage(), QLatin1String(code));
        for (const auto& t : texts)
            EXPECT_EQ(QCoreApplication::translate(t.context, t.id).toStdString(), t.words) << code << " " << t.id;
    }
}

// Qt names its catalogues qt_ja and qt_zh_CN; the test binary carries a qt_ja of one text. Japanese
// finds it although the program's code is jp; a language without Qt's catalogue keeps Qt's English.
TEST_F(Application, QtsOwnCatalogueIsFoundUnderQtsNameForTheLanguage)
{
    // The order matters: "de" after "jp" shows that the Japanese catalogue is taken out again, and
    // the second "jp" that it can be loaded once more after languages without one.
    const struct
    {
        const char* code;
        const char* cancel;
    } cases[] = {{"jp", "\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab"},
                 {"de", "Cancel"},
                 {"cn", "Cancel"},
                 {"jp", "\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab"},
                 {"en", "Cancel"}};
    // Checked first, so that a missing resource is reported as such and not as a wrong
    // translation.
    ASSERT_TRUE(QFile::exists(":/translate/Translations/qt_ja.qm"));
    for (const auto& c : cases) {
        app.switchLanguage(c.code);
        ASSERT_EQ(app.currentInterfaceLanguage(), QLatin1String(c.code));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel)) << c.code;
    }
}

TEST_F(Application, LanguageComboAndAddressesFollowTheLanguage)
{
    // The language is set before the combo is filled, because filling also selects the current
    // language; "de" is entry 1.
    app.switchLanguage("de");
    QComboBox combo;
    app.fillLanguageCombo(&combo);
    // the shipped list: all nine, in the table's order
    ASSERT_EQ(combo.count(), 9);
    const char* order[] = {"en", "de", "fr", "es", "it", "pt", "jp", "cn", "ru"};
    // The item data holds the code for the program, while the visible text is the language's own
    // name, such as "Deutsch".
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(combo.itemData(i).toString(), QLatin1String(order[i]));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Deutsch"));
    EXPECT_EQ(combo.itemText(3), QString::fromUtf8("Espa\xc3\xb1ol"));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_TRUE(combo.isEnabled());

    // Called without a code, the address functions use the application's current language.
    const QUrl page(productPageAddress());
    EXPECT_EQ(page.path(), QStringLiteral("/de/pentimore/index.php"));
    EXPECT_EQ(page.query(), QStringLiteral("utm_source=btn"));

    const QUrl feed(newsFeedAddress());
    EXPECT_EQ(feed.path(), QStringLiteral("/rss.php"));
    const auto items = QUrlQuery(feed).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 5);
    // The items are compared by position, so their order is part of what is tested.
    const QPair<QString, QString> expected[] = {{"lang", "de"},
                                                {"appid", "1"},
                                                {"platform", platformTag()},
                                                {"os", QSysInfo::prettyProductName()},
                                                {"ver", "13.0"}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[i], expected[i]) << i;
    app.switchLanguage("en");
}

TEST_F(Application, CommonHintsAndMenuTexts)
{
    QToolButton button;
    // The button starts with a text to show that setting the hints clears it.
    button.setText("old");
    // One button goes through all rows, so the empty entries also test clearing: 12 must remove
    // the status tip left by 11, and the unknown numbers 15 and -1 must remove both tips instead
    // of keeping the old ones.
    const struct
    {
        int hint;
        const char* toolTip;
        const char* statusTip;
    } cases[] = {
        {0, "", ""},
        // the status tips as the English catalogue words them
        {1, "Load image from file", "Open an image file"},
        {7, "Preferences", "Change the preferences"},
        {11, "Redo", "Redo the step undone last"},
        {12, "Pentimore AI home page...", ""},
        {14, "Share", "Share the result"},
        {15, "", ""},
        {-1, "", ""},
    };
    for (const auto& c : cases) {
        retranslateCommonHints(&button, c.hint);
        EXPECT_TRUE(button.text().isEmpty());
        EXPECT_EQ(button.toolTip(), QLatin1String(c.toolTip)) << c.hint;
        EXPECT_EQ(button.statusTip(), QLatin1String(c.statusTip)) << c.hint;
    }
    const struct
    {
        eMenuText which;
        const char* text;
    } menus[] = {
        {eMenuText::About, "About Orvex Pentimore AI..."},
        {eMenuText::Help, "Orvex Pentimore AI &help..."},
        {eMenuText::HomePage, "Orvex Pentimore AI home page..."},
        {eMenuText::WebSite, "Orvex web-site"},
        {eMenuText::Run, "&Run"},
        {eMenuText::Cancel, "Cancel"},
    };
    for (const auto& m : menus)
        EXPECT_EQ(menuText(m.which), QLatin1String(m.text));
}

TEST_F(Application, SettingsGroupsAndScale)
{
    // A group is a prefix in the one store: what "Topbar" writes as "LockPanel" is read back as
    // "Topbar/LockPanel". The empty group name stands for the top level.
    app.settingsGroup("Topbar").setValue("LockPanel", true);
    EXPECT_TRUE(app.settingsStore()->value("Topbar/LockPanel").toBool());
    EXPECT_TRUE(app.settingsGroup(QString()).contains("Topbar/LockPanel"));

    QSignalSpy scale(&app, &OrvexApplication::styleScaleChanged);
    // Setting the scale it already has must stay silent; only a real change sends the signal, with
    // the new value.
    app.setStyleScale(app.styleScale());
    EXPECT_TRUE(scale.isEmpty());
    const double before = app.styleScale();
    app.setStyleScale(before + 0.5);
    ASSERT_EQ(scale.size(), 1);
    EXPECT_DOUBLE_EQ(scale[0][0].toDouble(), before + 0.5);
    app.setStyleScale(before);
}

TEST_F(Application, FileOpenRequestsWaitForTheWindow)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.jpg"), b = dir.filePath("b.jpg");
    // The files are empty but must exist, since a request for a missing file is dropped.
    for (const QString& f : {a, b}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        // no target yet: existing files wait, missing ones are dropped
        QFileOpenEvent first(a), missing(dir.filePath("missing.jpg"));
        QCoreApplication::sendEvent(&app, &first);
        QCoreApplication::sendEvent(&app, &missing);
        EXPECT_EQ(app.pendingOpenFiles(), QStringList{a});
    }
    OpenTarget target;
    // Hands the waiting requests to the target and empties the list. From here on the application
    // passes new requests on to this target.
    app.postEventsOpenFileFromParams(&target);
    EXPECT_TRUE(app.pendingOpenFiles().isEmpty());
    QFileOpenEvent second(b);
    EXPECT_TRUE(QCoreApplication::sendEvent(&app, &second));
    // The target gets its events through the posted queue, so the queue has to be emptied before
    // the files are compared. The result keeps the order of arrival: the waiting a.jpg, then
    // b.jpg.
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.files, (QStringList{a, b}));
}

TEST_F(Application, DialogParentIsTheLargestVisibleWindow)
{
    // With no window visible there is no parent. This holds only as long as earlier tests leave no
    // window open.
    EXPECT_EQ(app.find_dialog_parent(), nullptr);
    // The hidden window is the largest of the three, so size alone must not decide. The small one
    // is shown last, so the latest window must not win either.
    QWidget small, large, hidden;
    small.resize(200, 100);
    large.resize(600, 400);
    hidden.resize(2000, 2000);
    large.show();
    small.show();
    EXPECT_EQ(app.find_dialog_parent(), &large);
}

TEST_F(Application, FunctionsFromWorkersRunOnTheGuiThreadOneAtATime)
{
    constexpr int workers = 6, callsEach = 20;
    // inside counts the functions running at this moment and most keeps its peak; two overlapping
    // functions would raise it to 2.
    std::atomic<int> inside{0}, most{0}, calls{0}, finished{0};
    std::atomic<bool> offThread{false};
    QThread* gui = app.thread();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (int i = 0; i < callsEach; ++i) {
                bool ran = false;
                // The function refers to locals of the worker's loop, such as ran. That works only
                // because the call does not return before the function has finished.
                app.do_in_gui_thread([&] {
                    const int now = ++inside;
                    most = std::max(most.load(), now);
                    offThread = offThread || QThread::currentThread() != gui;
                    ++calls;
                    ran = true;
                    --inside;
                });
                EXPECT_TRUE(ran); // returns only after its own function has run
            }
            ++finished;
        });
    }
    // The event loop must run before the joins: the workers wait for the GUI thread to execute
    // their functions, so joining first would leave both sides waiting for each other.
    spinUntil([&] { return finished == workers; });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(calls, workers * callsEach);
    EXPECT_EQ(most, 1);
    EXPECT_FALSE(offThread);

    bool direct = false;
    app.do_in_gui_thread([&] { direct = true; }); // on the GUI thread itself: at once
    EXPECT_TRUE(direct);
    // An empty function has to be accepted without being called.
    app.do_in_gui_thread(nullptr);
}

TEST_F(Application, MessageBoxFromAWorkerReturnsThePressedButton)
{
    std::atomic<bool> returned{false};
    int answer = -1;
    std::thread worker([&] {
        app.show_dialog("Title", "Keep it?", QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, &answer);
        returned = true;
    });
    QString seenTitle, seenText;
    bool returnedWhileOpen = false;
    QTimer press;
    // The box opens at a moment the test cannot know, so the timer looks for it repeatedly. It
    // fires inside the box's own modal loop, on the GUI thread.
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so that the handler cannot run again for the same box.
        press.stop();
        seenTitle = box->windowTitle();
        seenText = box->text();
        // Sampled before the click: the worker must still be waiting while the box is open.
        returnedWhileOpen = returned;
        box->button(QMessageBox::No)->click();
    });
    press.start(5);
    spinUntil([&] { return returned.load(); });
    // The join comes before answer is read, since answer is a plain int written on behalf of the
    // worker.
    worker.join();
    EXPECT_FALSE(returnedWhileOpen);
    EXPECT_EQ(seenTitle, QStringLiteral("Title"));
    EXPECT_EQ(seenText, QStringLiteral("Keep it?"));
    EXPECT_EQ(answer, int(QMessageBox::No));
}

TEST_F(Application, NetworkBecomesReadyAfterTheTlsSetUp)
{
    ASSERT_FALSE(app.noInternet());
    // Readiness may come only after events have been handled, so the test runs the loop instead of
    // asking once.
    spinUntil([&] { return app.isNetworkReady(); });
    EXPECT_TRUE(app.isNetworkReady());
}

// A write beyond the user's file-size limit (ulimit -f) fails with EFBIG like one to a full disk,
// so that the save reports it; it must not end the editor by SIGXFSZ and lose the document.
TEST_F(Application, AWriteBeyondTheFileSizeLimitFailsInsteadOfEndingTheProcess)
{
    QTemporaryDir dir;
    // The path is encoded before the fork, because allocating memory is not allowed in the child
    // of a threaded process.
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("limited")));
    // The limit is set in a child, so the test process keeps its own. The child inherits how the
    // application treats SIGXFSZ, which is what is tested here.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        struct rlimit limit {};
        // With 16 bytes allowed, the first write of 64 is cut short and returns 16. The second
        // starts at the limit, can write nothing and must fail with EFBIG.
        limit.rlim_cur = limit.rlim_max = 16;
        char bytes[64] = {};
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The exit codes tell the failures apart: 3 for the preparation, 4 for an unexpected first
        // write, 5 for a second write without EFBIG. _exit also skips destructors, so the child
        // does not delete the parent's temporary folder.
        if (fd < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        if (::write(fd, bytes, sizeof bytes) != 16)
            ::_exit(4);
        ::_exit(::write(fd, bytes, sizeof bytes) < 0 && errno == EFBIG ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by signal is checked first, because the exit status has a meaning only for a process
    // that ended normally.
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
