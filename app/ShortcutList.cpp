#include "app/ShortcutList.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolButton>
#include <QWidget>

#include <cstring>

namespace Orvex {

namespace {

QString tipWithKey(const QString& text, const QKeySequence& key)
{
    return QCoreApplication::translate("Shortcuts", "%1 (%2)").arg(text, key.toString(QKeySequence::PortableText));
}

} // namespace

ShortcutEntry ShortcutEntry::fromAction(QAction* action, QObject* target, const char* name)
{
    ShortcutEntry entry;
    entry.action = action;
    entry.target = target;
    entry.name = name;
    if (action)
        entry.keys = action->shortcuts();
    entry.defaultKeys = entry.keys;
    return entry;
}

void ShortcutList::append(const ShortcutEntry& entry)
{
    entries_.push_back(entry);
}

ShortcutEntry* ShortcutList::find(const char* name)
{
    for (ShortcutEntry& entry : entries_) {
        if (entry.name && name && std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

void ShortcutList::applyShortcuts(QWidget* window)
{
    for (ShortcutEntry& entry : entries_) {
        auto* button = qobject_cast<QToolButton*>(entry.target);
        auto* targetAction = qobject_cast<QAction*>(entry.target);
        if (entry.action) {
            // only the action reacts to the keys
            if (button)
                button->setShortcut(QKeySequence());
            else if (targetAction)
                targetAction->setShortcuts(QList<QKeySequence>());
            if (entry.action->shortcuts() != entry.keys)
                entry.action->setShortcuts(entry.keys);
            if (!entry.keys.isEmpty())
                window->addAction(entry.action);
            continue;
        }
        if (targetAction && !targetAction->shortcuts().isEmpty()) {
            if (targetAction->shortcuts() != entry.keys)
                targetAction->setShortcuts(entry.keys);
            window->addAction(targetAction);
            continue;
        }
        if (button) {
            button->setShortcut(QKeySequence());
            if (!entry.receiver && !entry.slot) {
                entry.receiver = button;
                entry.slot = SLOT(click());
            }
        }
        if (entry.keys.isEmpty())
            continue;
        entry.action = new QAction(window);
        if (entry.receiver && entry.slot)
            QObject::connect(entry.action, SIGNAL(triggered()), entry.receiver, entry.slot);
        window->addAction(entry.action);
        entry.action->setShortcuts(entry.keys);
    }
}

void ShortcutList::updateShortcutTips()
{
    for (ShortcutEntry& entry : entries_) {
        if (!entry.target || entry.keys.isEmpty())
            continue;
        if (auto* button = qobject_cast<QToolButton*>(entry.target)) {
            QString text = button->toolTip();
            const int cut = text.lastIndexOf(QStringLiteral(" ("));
            if (text.indexOf(QStringLiteral(" (")) > 0 && cut > 0)
                text.truncate(cut); // the key an earlier call added
            const QString tip = tipWithKey(text, entry.keys.front());
            button->setToolTip(tip);
            if (entry.action) {
                entry.action->setToolTip(tip);
                entry.action->setStatusTip(button->statusTip());
            }
        } else if (auto* action = qobject_cast<QAction*>(entry.target)) {
            action->setToolTip(tipWithKey(action->text(), entry.keys.front()));
        }
    }
}

void ShortcutList::enableShortcuts(bool enable, const QStringList& keep)
{
    for (ShortcutEntry& entry : entries_) {
        if (entry.name && keep.contains(QLatin1String(entry.name)))
            continue;
        const QList<QKeySequence> keys = enable ? entry.keys : QList<QKeySequence>();
        if (entry.action)
            entry.action->setShortcuts(keys);
        else if (auto* action = qobject_cast<QAction*>(entry.target))
            action->setShortcuts(keys);
    }
}

ShortcutList& shortcutList()
{
    static ShortcutList list;
    return list;
}

} // namespace Orvex
