// The main window's action set and the shortcut list.
#include "app_test_support.h"
#include "modal_answer.h"

#include "app/OrvexApplication.h"
#include "app/PentimoreActionSet.h"
#include "app/ProductTexts.h"
#include "app/ShortcutList.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Takes the addresses the program hands to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this slot by the name "open", so the name, the QUrl parameter and the
    // slot declaration belong together.
    void open(const QUrl& url) { urls << url; }
};

// Lies in the folder that SetUpTestSuite writes as "Folder", so files put here are the ones the
// help action finds.
QString helpFolder()
{
    return testRoot() + QStringLiteral("/install/Help");
}

// Triggers actions of a fresh set and looks at the addresses that reach the recorder, so no
// browser starts while the handlers are in place.
class Actions : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // the installation folder, read once, holds the help folder
        QDir().mkpath(helpFolder());
        // Must be on disk before testApplication() runs, because a value written after the single
        // read would have no effect.
        QSettings machine(testRoot() + QStringLiteral("/etc/Orvex/Pentimore.conf"), QSettings::IniFormat);
        machine.setValue("Folder", testRoot() + QStringLiteral("/install"));
        machine.sync();
        testApplication();
    }

    void SetUp() override
    {
        // Help can end in a local file or an online page, so both schemes are caught.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    }
    // URL handlers and the language belong to the process, not to the fixture; without this they
    // would carry over into the next test.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        testApplication().switchLanguage("en");
    }

    // Opening for writing is enough to create an empty file, and the tests compare only its
    // address. A failed ASSERT leaves this helper, not the calling test. The files outlive the
    // fixture, so each test removes its own.
    static void writeHelp(const char* name)
    {
        QFile file(helpFolder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    UrlRecorder recorder;
    // Declared before set, so that it is destroyed after it: set holds a pointer to this object.
    QObject owner;
    TPentimoreActionSet set{&owner};
};

} // namespace

TEST_F(Actions, TextsKeysAndKinds)
{
    // Standard keys are given by role because their sequences differ between platforms; an empty
    // QKeySequence means the action has no key.
    const struct
    {
        QAction* action;
        const char* text;
        QKeySequence key;
    } cases[] = {
        {set.saveAction(), "&Save...", QKeySequence(QKeySequence::Save)},
        {set.printAction(), "&Print...", QKeySequence(QKeySequence::Print)},
        {set.openAction(), "&Open...", QKeySequence(QKeySequence::Open)},
        {set.helpAction(), "Orvex Pentimore AI &help...", QKeySequence(QKeySequence::HelpContents)},
        {set.visitSiteAction(), "Orvex web-site", QKeySequence()},
        {set.aboutAction(), "About Orvex Pentimore AI...", QKeySequence()},
        {set.optionsAction(), "Preferences...", QKeySequence()},
        {set.stopAction(), "Cancel", QKeySequence()},
        {set.runAction(), "&Run", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {set.productPageAction(), "Orvex Pentimore AI home page...", QKeySequence()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.action->text(), QLatin1String(c.text));
        EXPECT_EQ(c.action->shortcut(), c.key) << c.text;
        EXPECT_FALSE(c.action->isIconVisibleInMenu());
        EXPECT_EQ(c.action->parent(), &set);
        EXPECT_TRUE(qobject_cast<TActionWrapper*>(c.action));
        // The right side is true for the run action alone, so this also checks that the other
        // actions are not checkable.
        EXPECT_EQ(c.action->isCheckable(), c.action == set.runAction()) << c.text;
    }
    EXPECT_EQ(set.aboutAction()->menuRole(), QAction::AboutRole);
    EXPECT_EQ(set.runAction()->shortcut().toString(), QStringLiteral("Ctrl+R"));
    // On a platform without a standard Save key the table would compare empty with empty and pass;
    // this line rules that out.
    EXPECT_FALSE(set.saveAction()->shortcut().isEmpty());
}

TEST_F(Actions, HelpFileOfTheLanguageThenTheGeneralOneThenOnline)
{
    testApplication().switchLanguage("de");
    writeHelp("index_de.html");
    writeHelp("index.html");
    // Three triggers with one file fewer each time: both files present gives index_de.html, then
    // index.html remains, then neither, which leads online.
    set.helpAction()->trigger();
    QFile::remove(helpFolder() + "/index_de.html");
    set.helpAction()->trigger();
    QFile::remove(helpFolder() + "/index.html");
    set.helpAction()->trigger();
    // An ASSERT, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(recorder.urls.size(), 3);
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(helpFolder() + "/index_de.html"));
    EXPECT_EQ(recorder.urls[1], QUrl::fromLocalFile(helpFolder() + "/index.html"));
    EXPECT_EQ(recorder.urls[2].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(recorder.urls[2].path().startsWith("/de/pentimore/")) << recorder.urls[2].toString().toStdString();
}

TEST_F(Actions, WebSiteAndProductPage)
{
    testApplication().switchLanguage("fr");
    set.visitSiteAction()->trigger();
    set.productPageAction()->trigger();
    ASSERT_EQ(recorder.urls.size(), 2);
    EXPECT_EQ(recorder.urls[0].query(), QStringLiteral("utm_source=app"));
    // The language code is the first part of the path: "fr" gives /fr/, as "de" gives /de/ in the
    // help test.
    EXPECT_EQ(recorder.urls[1].path(), QStringLiteral("/fr/pentimore/index.php"));
    EXPECT_EQ(recorder.urls[1].query(), QStringLiteral("utm_source=btn"));
}

TEST_F(Actions, AnAddressNothingCanOpenIsToldWithTheAddress)
{
    // No handler of ours, and no program the desktop could hand the address to.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // An empty directory as PATH hides the launchers that Qt would look up there, so opening has
    // to fail. It must outlive the triggers below.
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER"), preferred = qgetenv("DEFAULT_BROWSER");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    testApplication().switchLanguage("de");
    // There is no index_de.html, so with German set the help action falls back to this file, and
    // the first message must name it.
    writeHelp("index.html");

    ModalLog log;
    for (QAction* action : {set.helpAction(), set.productPageAction()}) {
        // Armed before the trigger, because a modal box would keep trigger() from returning.
        closeNextMessageBox(log);
        action->trigger();
    }
    // Environment and help folder are put back before the ASSERT below: a failure there leaves the
    // test at once, and later tests would inherit the empty PATH.
    qputenv("PATH", path);
    // qgetenv also returns an empty array for an unset variable; skipping it keeps the variable
    // unset instead of defining it as empty.
    if (!browser.isEmpty())
        qputenv("BROWSER", browser);
    if (!preferred.isEmpty())
        qputenv("DEFAULT_BROWSER", preferred);
    QFile::remove(helpFolder() + "/index.html");

    ASSERT_EQ(log.texts.size(), 2);
    EXPECT_TRUE(log.texts[0].contains(helpFolder() + "/index.html")) << log.texts[0].toStdString();
    EXPECT_TRUE(log.texts[1].contains("https://")) << log.texts[1].toStdString();
    EXPECT_TRUE(log.texts[1].contains("/de/pentimore/index.php?utm_source=btn")) << log.texts[1].toStdString();
    EXPECT_EQ(log.titles[0], Orvex::productTitle());
}

namespace {

// One window with the kinds of entry a list can hold: Open has an action and a button, Help is
// itself an action, Undo is a button for which the list must create an action, and Quiet is a
// button without keys.
class Shortcuts : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testApplication(); }

    void SetUp() override
    {
        window.resize(300, 200);
        undo = new QToolButton(&window);
        undo->setToolTip("Undo");
        undo->setStatusTip("BTN_UNDO_HINT");
        open = new QToolButton(&window);
        open->setToolTip("Load image from file");
        openAction = new QAction("&Open...", &window);
        openAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
        help = new QAction("Help", &window);
        help->setShortcut(QKeySequence(Qt::Key_F1));
        quiet = new QToolButton(&window);

        ShortcutEntry undoEntry;
        undoEntry.target = undo;
        undoEntry.name = "Undo";
        undoEntry.keys = {QKeySequence(Qt::CTRL | Qt::Key_Z)};
        undoEntry.defaultKeys = undoEntry.keys;
        list.append(ShortcutEntry::fromAction(openAction, open, "Open Image"));
        list.append(ShortcutEntry::fromAction(nullptr, help, "Help"));
        // No action was passed for Help, so its keys are filled in here, before applyShortcuts
        // reads the list.
        list.find("Help")->keys = help->shortcuts();
        list.append(undoEntry);
        ShortcutEntry none;
        none.target = quiet;
        none.name = "Quiet";
        list.append(none);
        list.applyShortcuts(&window);

        window.show();
        // Window shortcuts fire only in the active window; without this the key clicks could go
        // unanswered.
        QApplication::setActiveWindow(&window);
    }

    // Parent of the buttons and actions below, which are therefore not deleted by hand. The list
    // comes last and so is destroyed before the widgets its entries point to.
    QWidget window;
    QToolButton* undo;
    QToolButton* open;
    QToolButton* quiet;
    QAction* openAction;
    QAction* help;
    ShortcutList list;
};

} // namespace

TEST_F(Shortcuts, EntriesKeepTheirDefaults)
{
    const ShortcutEntry* entry = list.find("Open Image");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->keys, (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_O)}));
    EXPECT_EQ(entry->defaultKeys, entry->keys);
    EXPECT_EQ(list.find("None"), nullptr);
    // Repeated calls must return the same shared list; the fixture works on its own list and
    // leaves that one alone.
    EXPECT_EQ(&shortcutList(), &shortcutList());
}

TEST_F(Shortcuts, ButtonKeysClickOnlyEnabledButtons)
{
    QSignalSpy clicked(undo, &QToolButton::clicked);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(clicked.size(), 1);
    // The key sits on a separate action, which stays apart from the button's state, so the click
    // has to be refused explicitly: the count remains 1.
    undo->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(clicked.size(), 1);
    // only the created action carries the key, the button none
    EXPECT_TRUE(undo->shortcut().isEmpty());
    // If button and action both held Ctrl+Z, Qt would treat the key as ambiguous and click
    // nothing.
    ASSERT_TRUE(list.find("Undo")->action);
    EXPECT_TRUE(window.actions().contains(list.find("Undo")->action));
}

TEST_F(Shortcuts, EmptyKeysMakeNoAction)
{
    EXPECT_EQ(list.find("Quiet")->action, nullptr);
    // open and help by their own actions, undo by a created one
    EXPECT_EQ(window.actions().size(), 3);
}

TEST_F(Shortcuts, TipsCarryTheFirstKeyOnce)
{
    // The second call must start again from the plain text; appending to the current tip would
    // give "Undo (Ctrl+Z) (Ctrl+Z)".
    list.updateShortcutTips();
    list.updateShortcutTips(); // as after a second language switch
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo (Ctrl+Z)"));
    EXPECT_EQ(open->toolTip(), QStringLiteral("Load image from file (Ctrl+O)"));
    // The action takes over its button's tip, not its own text "&Open...".
    EXPECT_EQ(openAction->toolTip(), QStringLiteral("Load image from file (Ctrl+O)"));
    EXPECT_EQ(list.find("Undo")->action->statusTip(), QStringLiteral("BTN_UNDO_HINT"));
    // No tip was set on this action, so QAction supplies its text "Help" and the key is added to
    // that.
    EXPECT_EQ(help->toolTip(), QStringLiteral("Help (F1)"));
    EXPECT_TRUE(quiet->toolTip().isEmpty());
}

TEST_F(Shortcuts, SwitchingOffKeepsTheNamedOnes)
{
    QSignalSpy opened(openAction, &QAction::triggered);
    QSignalSpy helped(help, &QAction::triggered);
    // "About" has no entry in this list; a name without a match must do no harm.
    list.enableShortcuts(false, {"Help", "About"});
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(opened.size(), 0);
    EXPECT_EQ(helped.size(), 1);
    // Switching off takes the keys from the action itself, so switching on has to restore them
    // from the entry, which the checks below confirm with Ctrl+O and Ctrl+Z.
    EXPECT_TRUE(list.find("Undo")->action->shortcuts().isEmpty());

    list.enableShortcuts(true);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(list.find("Undo")->action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
}

#include "test_actions.moc"
