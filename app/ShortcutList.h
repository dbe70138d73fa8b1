#pragma once

#include <QKeySequence>
#include <QList>
#include <QStringList>

#include <list>

class QAction;
class QObject;
class QWidget;

// The named keyboard shortcuts of the main window, in one ordered list.
//
// An entry ties a fixed name to key sequences and to what they trigger: an action, a tool
// button (clicked through an action the list creates) or a receiver's slot. applyShortcuts puts
// the keys on the window, updateShortcutTips appends each entry's first key to its tool tip
// (again after a language switch, without doubling it), enableShortcuts switches the keys of all
// entries but the named ones off and on (the print dialog keeps Help, About and the zoom keys).
// Entries keep their default keys. The process-wide list is filled once by the main window and
// lives until the program ends. GUI thread only.

namespace Orvex {

struct ShortcutEntry
{
    QAction* action = nullptr;
    QObject* target = nullptr;    // a QToolButton, a QAction or null
    const char* name = nullptr;   // fixed text that outlives the entry
    QList<QKeySequence> keys;
    QList<QKeySequence> defaultKeys;
    QObject* receiver = nullptr;  // with slot: what a created action's triggered() calls
    const char* slot = nullptr;   // Qt's slot text (SLOT(...))

    // An entry of an action: its current shortcuts as keys and default keys.
    static ShortcutEntry fromAction(QAction* action, QObject* target, const char* name);
};

class ShortcutList
{
public:
    void append(const ShortcutEntry& entry);
    // Forgets every entry (the window that made them is going; its actions go with it).
    void clear() { entries_.clear(); }
    void applyShortcuts(QWidget* window);
    void updateShortcutTips();
    void enableShortcuts(bool enable, const QStringList& keep = QStringList());

    std::list<ShortcutEntry>& entries() { return entries_; }
    // The entry of a name, or null.
    ShortcutEntry* find(const char* name);

private:
    std::list<ShortcutEntry> entries_;
};

// The main window's list.
ShortcutList& shortcutList();

} // namespace Orvex
