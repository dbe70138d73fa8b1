#pragma once

// Shared by the widget tests: the application's settings go to an in-memory store for the whole
// binary, and small helpers for driving widgets with QTest input.

#include "foundation/SettingsMap.h"

#include <QPoint>
#include <QWidget>

#include <QRect>
#include <QString>
#include <QSize>

#include <functional>
#include <ostream>

// Readable geometry in test failures.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << "QSize(" << s.width() << "x" << s.height() << ")"; }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "QPoint(" << p.x() << ", " << p.y() << ")"; }

class QSignalSpy;

namespace WidgetTest {

// The store behind the widgets' application settings (cleared by resetSettings).
Orvex::SettingsMap& appSettings();
void resetSettings();

// Runs the event loop until the predicate holds or timeoutMs passes; returns the predicate.
// (For timers the widgets run themselves; nothing here measures time.)
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);
// Processes pending events, deferred deletes included.
void flushEvents();

// Shows the window, makes it the active window and gives focus to `focus` (when not null).
void showActive(QWidget* window, QWidget* focus = nullptr);

// A wheel step (angle delta 120 per notch, negative for down) delivered to the widget at pos.
void wheel(QWidget* widget, QPoint pos, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A mouse move with buttons held (QTest::mouseMove cannot carry buttons).
void moveWithButtons(QWidget* widget, QPoint pos, Qt::MouseButtons buttons,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Hands the event to the widget's own event() (past the application's filtering: Qt drops
// button-less moves to widgets without mouse tracking, which a lost release produces).
void deliverDirect(QWidget* widget, QEvent* event);
// A button-less move delivered straight to the widget.
void lostReleaseMove(QWidget* widget, QPoint pos);

} // namespace WidgetTest
