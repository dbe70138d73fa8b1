/*
 * Turns what a tool receives into text lines in a log, so that a test can check afterwards what
 * arrived, in which order and with which values. Mouse and wheel events go through record(), which
 * also keeps the newest position, buttons and modifiers; the other handlers add only their line.
 * The answer in *handled is fixed beforehand by consume_ or consumeWheel, so a test chooses
 * whether an event goes on past the tool. The log grows until a test clears it.
 */
#pragma once
// A tool that records what the window hands it, for the routing and interface tests.

#include "view/AbstractTool.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace ViewTest {

class RecordingTool : public QObject, public Orvex::DataView::AbstractTool
{
public:
    explicit RecordingTool(int flags = 1, bool consume = true) : flags_(flags), consume_(consume) {}
    void modeFlags(int& f) const override { f = flags_; }
    using AbstractTool::modeFlags;
    bool handlesSpaceKey() const override { return space; }
    void UpdateCursor(int state) override { log << QString("cursor %1").arg(state); }
    void onDeferredUpdate() override { log << "deferred"; }
    void onOffsetChanged(const QPoint& p) override { log << QString("offset %1,%2").arg(p.x()).arg(p.y()); }
    void onLeave(const QPoint&) override { log << "leave"; }
    void mousePressEvent(const QPoint& p, Qt::MouseButtons b, Qt::KeyboardModifiers m, Qt::MouseButton,
                         bool* handled, int, const Orvex::DataView::TabletState* t) override
    {
        record("press", p, b, m);
        // A copy, readable after the event is over. Without a state it falls back to defaults, so
        // only hadTablet tells the two cases apart.
        lastTablet = t ? *t : Orvex::DataView::TabletState();
        hadTablet = t != nullptr;
        *handled = consume_;
    }
    void mouseReleaseEvent(const QPoint& p, Qt::MouseButtons b, Qt::KeyboardModifiers m, Qt::MouseButton,
                           bool* handled, int, const Orvex::DataView::TabletState*) override
    {
        record("release", p, b, m);
        *handled = consume_;
    }
    void mouseMoveEvent(const QPoint& p, Qt::MouseButtons b, Qt::KeyboardModifiers m, bool* handled, int,
                        const Orvex::DataView::TabletState*) override
    {
        record("move", p, b, m);
        *handled = consume_;
    }
    void wheelEvent(const QPoint& p, Qt::MouseButtons b, Qt::KeyboardModifiers m, int delta, int, bool* handled,
                    int) override
    {
        // The wheel answers with its own flag; consume_ has no effect here.
        record(QString("wheel %1").arg(delta), p, b, m);
        *handled = consumeWheel;
    }
    void keyPressEvent(int key, Qt::KeyboardModifiers m, bool, bool* handled, int) override
    {
        log << QString("key %1 mods %2").arg(key, 0, 16).arg(int(m), 0, 16);
        *handled = consume_;
    }
    void keyReleaseEvent(int key, Qt::KeyboardModifiers m, bool, bool* handled, int) override
    {
        log << QString("keyup %1 mods %2").arg(key, 0, 16).arg(int(m), 0, 16);
        *handled = consume_;
    }
    void record(const QString& what, const QPoint& p, Qt::MouseButtons b, Qt::KeyboardModifiers m)
    {
        // Buttons are decimal and modifiers hex: a left press at 37,41 with Shift gives "press
        // 37,41 b1 m2000000".
        log << QString("%1 %2,%3 b%4 m%5").arg(what).arg(p.x()).arg(p.y()).arg(int(b)).arg(int(m), 0, 16);
        lastPos = p;
        lastButtons = b;
        lastModifiers = m;
    }
    // Entries that start with the prefix.
    int count(const QString& prefix) const
    {
        // Matches by prefix, so "key" counts the "keyup" lines too.
        int n = 0;
        for (const QString& s : log)
            n += s.startsWith(prefix);
        return n;
    }

    QStringList log;
    QPoint lastPos;
    Qt::MouseButtons lastButtons;
    Qt::KeyboardModifiers lastModifiers;
    Orvex::DataView::TabletState lastTablet;
    bool hadTablet = false;
    bool space = false;
    bool consumeWheel = false;

private:
    int flags_;
    bool consume_;
};

} // namespace ViewTest
