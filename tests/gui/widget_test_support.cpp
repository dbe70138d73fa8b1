/*
 * Keeps the widgets' application settings in a map in memory for the whole test run and feeds
 * widgets synthetic input. A global googletest environment installs the map before the first test
 * and detaches it after the last. The map is shared by all tests in the binary, so a test that
 * needs empty settings has to call resetSettings itself.
 */
#include "widget_test_support.h"

#include "gui/widgets/ApplicationServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

namespace WidgetTest {

namespace {

class WidgetEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Orvex::GUI::setApplicationSettingsStore(&appSettings()); }
    void TearDown() override { Orvex::GUI::setApplicationSettingsStore(nullptr); }
};

// Runs during static initialisation, since an environment has to be registered before
// RUN_ALL_TESTS. googletest takes ownership of the object.
const bool registered = (::testing::AddGlobalTestEnvironment(new WidgetEnvironment), true);

} // namespace

Orvex::SettingsMap& appSettings()
{
    // Created on first use, so it does not depend on the order in which static objects are
    // initialised.
    static Orvex::SettingsMap map;
    return map;
}

void resetSettings() { appSettings().clear(); }

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        // The predicate gets a last try, because the wait just before may have made it true.
        if (clock.elapsed() > timeoutMs)
            return predicate();
        QTest::qWait(5);
    }
    return true;
}

void flushEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletes alone, and its handlers may have called deleteLater,
    // hence a second pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void showActive(QWidget* window, QWidget* focus)
{
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window);
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
    }
    QCoreApplication::processEvents();
}

void wheel(QWidget* widget, QPoint pos, int notches, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void moveWithButtons(QWidget* widget, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, buttons,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

// event() is protected in QWidget but public in QObject; the call is virtual, so the widget's own
// override still runs.
void deliverDirect(QWidget* widget, QEvent* event) { static_cast<QObject*>(widget)->event(event); }

void lostReleaseMove(QWidget* widget, QPoint pos)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    deliverDirect(widget, &event);
}

} // namespace WidgetTest
