// The window's keys while a retouch run goes on: a key whose control is off with the top bar or
// the tool palette does nothing, as a click on the control does; Open and Save, window commands
// that wait for the run or ask about it, still act on their keys.

#include "main_window_fixture.h"

#include "app/PentimoreActionSet.h"
#include "app/ShortcutList.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace Orvex;

namespace {

class KeysDuringARun : public OrvexTest::WindowKeysTest
{
protected:
    // A run over most of the picture. Nothing ends it while no events are handled: the controls
    // stay off until the test lets the event loop turn.
    void startRun()
    {
        markForRun(IRect(200, 150, 1000, 750));
        window->actions()->runAction()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->serviceTopPanel->isEnabled(); }, 30000));
        ASSERT_TRUE(running());
    }
};

// What a key stands for: the object whose signal means its command ran.
struct sKeyCase
{
    const char* what;
    int key;
    std::function<QObject*(PluginUI&)> source;
    const char* signal;
};

QObject* tool(PluginUI& w, int id)
{
    Document::Filters::ToolEntry* e = w.retouchFilter().toolEntryById(id);
    return e ? e->action : nullptr;
}

const sKeyCase kOffKeys[] = {
    {"Levels", Qt::CTRL | Qt::Key_L, [](PluginUI& w) { return w.findChild<QAction*>(QStringLiteral("actionLevels")); },
     SIGNAL(triggered(bool))},
    {"Curves", Qt::CTRL | Qt::Key_M, [](PluginUI& w) { return w.findChild<QAction*>(QStringLiteral("actionCurves")); },
     SIGNAL(triggered(bool))},
    {"Layer Effects", Qt::CTRL | Qt::SHIFT | Qt::Key_E,
     [](PluginUI&) -> QObject* { return shortcutList().find("Layer Effects")->action; }, SIGNAL(triggered(bool))},
    {"Undo", Qt::CTRL | Qt::Key_Z, [](PluginUI& w) -> QObject* { return w.btnUndo; }, SIGNAL(clicked(bool))},
    {"Redo", Qt::CTRL | Qt::Key_Y, [](PluginUI& w) -> QObject* { return w.btnRedo; }, SIGNAL(clicked(bool))},
    {"Selection", Qt::Key_B, [](PluginUI& w) { return tool(w, 1); }, SIGNAL(triggered(bool))},
    {"Eraser", Qt::Key_E, [](PluginUI& w) { return tool(w, 3); }, SIGNAL(triggered(bool))},
    {"LocalRun", Qt::Key_L, [](PluginUI& w) { return tool(w, 7); }, SIGNAL(triggered(bool))},
    {"CloneStamp", Qt::Key_S, [](PluginUI& w) { return tool(w, 11); }, SIGNAL(triggered(bool))},
    {"Morvane", Qt::Key_H, [](PluginUI& w) { return tool(w, 12); }, SIGNAL(triggered(bool))},
    {"Zoom", Qt::Key_Z, [](PluginUI& w) { return tool(w, 14); }, SIGNAL(triggered(bool))},
    {"SpotRemove", Qt::Key_O, [](PluginUI& w) { return tool(w, 9); }, SIGNAL(triggered(bool))},
};

} // namespace

TEST_F(KeysDuringARun, KeysOfControlsThatAreOffDoNothing)
{
    window->btnAdvanced->click(); // every tool of the table on the palette
    QCoreApplication::processEvents();
    Document::Filters::Pentimore& f = window->retouchFilter();
    ASSERT_NE(f.currentToolEntry(), nullptr);
    const int current = f.currentToolEntry()->id;
    startRun();
    ASSERT_FALSE(window->toolPalette()->isEnabled());
    for (const sKeyCase& c : kOffKeys) {
        SCOPED_TRACE(c.what);
        QObject* source = c.source(*window);
        ASSERT_NE(source, nullptr);
        QSignalSpy ran(source, c.signal);
        if (!running()) // a key that acted may have waited the run out: a new one for the next
            startRun();
        press(c.key);
        EXPECT_EQ(ran.count(), 0);
    }
    EXPECT_EQ(f.currentToolEntry()->id, current);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
}

// The same keys work again once the run is over: the controls took their keys back with them.
TEST_F(KeysDuringARun, KeysComeBackWhenTheRunEnds)
{
    window->btnAdvanced->click();
    QCoreApplication::processEvents();
    startRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running() && window->workSpace().GetBusyState() == 0; }, 60000));
    ASSERT_TRUE(window->serviceTopPanel->isEnabled());
    ASSERT_TRUE(window->toolPalette()->isEnabled());
    Document::Filters::Pentimore& f = window->retouchFilter();
    for (const sKeyCase& c : kOffKeys) {
        SCOPED_TRACE(c.what);
        QObject* source = c.source(*window);
        ASSERT_NE(source, nullptr);
        if (qobject_cast<QToolButton*>(source))
            continue; // the undo and redo buttons follow the history instead
        if (auto* a = qobject_cast<QAction*>(source); a && a->isCheckable())
            f.toolEntryById(a == tool(*window, 1) ? 3 : 1)->action->trigger(); // from another tool
        QSignalSpy ran(source, c.signal);
        press(c.key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran.count() == 1; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));
    }
    EXPECT_EQ(f.currentToolEntry()->id, 9); // the last letter's tool
}

// Open asks whether to keep the run's result, Save waits for the run and shows its dialog: their
// keys act although their buttons are off with the top bar.
TEST_F(KeysDuringARun, OpenAndSaveStillAct)
{
    const struct
    {
        const char* what;
        QKeySequence::StandardKey key;
        std::function<QAction*(PluginUI&)> action;
    } cases[] = {{"Open", QKeySequence::Open, [](PluginUI& w) { return w.actions()->openAction(); }},
                 {"Save", QKeySequence::Save, [](PluginUI& w) { return w.actions()->saveAction(); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startRun();
        ASSERT_FALSE(window->btnFileLoad->isEnabled());
        QSignalSpy triggered(c.action(*window), &QAction::triggered);
        opened.clear();
        QApplication::setActiveWindow(window.get());
        QTest::keySequence(window.get(), QKeySequence(c.key));
        EXPECT_EQ(triggered.count(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !running() && window->workSpace().GetBusyState() == 0; }, 60000));
        waitFiles();
    }
}
