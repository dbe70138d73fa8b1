// The window's keys follow the controls they stand for: while the top bar and the tool palette
// are off (a run, a load or a save going on), Open, Save, Print, the adjustment keys and the tool
// letters do nothing, as a click on their disabled buttons does; once the controls are back, the
// same keys work again.

#include "main_window_fixture.h"

#include "app/PentimoreActionSet.h"
#include "app/ShortcutList.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Orvex;

namespace {

QImage smallPhoto()
{
    QImage img(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(40 + x, 60 + y, 90));
    return img;
}

// The addresses the help would open, kept instead of opened.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

class DisabledControlKeys : public OrvexTest::MainWindowTest
{
protected:
    QImage photo() const override { return smallPhoto(); }
    void SetUp() override
    {
        OrvexTest::MainWindowTest::SetUp();
        openForRetouch(photoPath);
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // whatever a key opens is closed again, so that a key that should do nothing fails the
        // test instead of holding it
        QObject::connect(&closer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                    opened << QString::fromLatin1(d->metaObject()->className());
                    d->reject();
                }
        });
        closer.start(20);
    }
    void TearDown() override
    {
        closer.stop();
        window->setControlsEnabled(true);
        OrvexTest::MainWindowTest::TearDown();
    }
    // a dialog that a key opened and that was closed leaves no window active offscreen
    void pressOnWindow(const QKeySequence& key)
    {
        QApplication::setActiveWindow(window.get());
        QTest::keySequence(window.get(), key);
    }

    QTimer closer;
    QStringList opened;
};

struct sKeyCase
{
    const char* what;
    // a standard key, or with UnknownKey the key with its modifiers (no key sequence is made
    // before the application)
    QKeySequence::StandardKey standard;
    int combination;
    std::function<QAction*(PluginUI&)> action; // the action the key stands for

    QKeySequence key() const
    {
        return standard != QKeySequence::UnknownKey ? QKeySequence(standard) : QKeySequence(combination);
    }
};

const sKeyCase kKeys[] = {
    {"Open", QKeySequence::Open, 0, [](PluginUI& w) { return w.actions()->openAction(); }},
    {"Save", QKeySequence::Save, 0, [](PluginUI& w) { return w.actions()->saveAction(); }},
    {"Levels", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_L,
     [](PluginUI& w) { return w.findChild<QAction*>(QStringLiteral("actionLevels")); }},
    {"Curves", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_M,
     [](PluginUI& w) { return w.findChild<QAction*>(QStringLiteral("actionCurves")); }},
    {"Eraser", QKeySequence::UnknownKey, Qt::Key_E,
     [](PluginUI& w) { return w.retouchFilter().toolEntryById(3)->action; }},
    {"Layer Effects", QKeySequence::UnknownKey, Qt::CTRL | Qt::SHIFT | Qt::Key_E,
     [](PluginUI&) { return shortcutList().find("Layer Effects")->action; }},
    {"Zoom", QKeySequence::UnknownKey, Qt::Key_Z,
     [](PluginUI& w) { return w.retouchFilter().toolEntryById(14)->action; }},
    // last: the print layout it opens takes most keys away
    {"Print", QKeySequence::Print, 0, [](PluginUI& w) { return w.actions()->printAction(); }},
};

} // namespace

TEST_F(DisabledControlKeys, KeysOfDisabledControlsDoNothing)
{
    window->setControlsEnabled(false);
    ASSERT_FALSE(window->btnFileLoad->isEnabled());
    for (const sKeyCase& c : kKeys) {
        SCOPED_TRACE(c.what);
        QAction* action = c.action(*window);
        ASSERT_NE(action, nullptr);
        QSignalSpy triggered(action, &QAction::triggered);
        opened.clear();
        pressOnWindow(c.key());
        QCoreApplication::processEvents();
        EXPECT_EQ(triggered.count(), 0);
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(DisabledControlKeys, TheSameKeysWorkOnceTheControlsAreBack)
{
    window->setControlsEnabled(false);
    window->setControlsEnabled(true);
    // all but Print, whose layout would stay (its keys have a test of their own)
    for (const sKeyCase& c : kKeys) {
        if (c.standard == QKeySequence::Print)
            continue;
        SCOPED_TRACE(c.what);
        QAction* action = c.action(*window);
        ASSERT_NE(action, nullptr);
        QSignalSpy triggered(action, &QAction::triggered);
        pressOnWindow(c.key());
        EXPECT_TRUE(QTest::qWaitFor([&] { return triggered.count() == 1; }, 10000));
        waitFiles();
    }
}

// The print layout turns the top bar off too, but keeps Help: its key still opens the help,
// while Open stays off.
TEST_F(DisabledControlKeys, HelpStaysWithThePrintLayout)
{
    UrlRecorder recorder;
    for (const char* scheme : {"file", "https", "http"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
    QMetaObject::invokeMethod(window.get(), "my_PrintDlg_called", Qt::DirectConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->printPanel() && window->printPanel()->isVisible(); }, 5000));
    ASSERT_FALSE(window->btnHelp->isEnabled());
    QSignalSpy help(window->actions()->helpAction(), &QAction::triggered);
    QSignalSpy open(window->actions()->openAction(), &QAction::triggered);
    pressOnWindow(QKeySequence(QKeySequence::HelpContents));
    pressOnWindow(QKeySequence(QKeySequence::Open));
    QCoreApplication::processEvents();
    EXPECT_EQ(help.count(), 1);
    EXPECT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(open.count(), 0);
    for (const char* scheme : {"file", "https", "http"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    QMetaObject::invokeMethod(window.get(), "my_PrintDlg_closed", Qt::DirectConnection);
}

#include "test_keys_of_disabled_controls.moc"
