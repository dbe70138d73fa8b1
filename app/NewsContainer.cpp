/*
 * Keeps the news list in step with the stored read marks and with each downloaded feed. Load fills
 * the list with marks that have no item yet, Merge compares them with the parsed buffer, and Save
 * writes the marks only while `modified` is set. Merge and markAllRead announce changes through
 * newsChanged, on which the list widget and the unread state depend.
 */
#include "app/NewsContainer.h"

#include "app/OrvexApplication.h"

#include <QCoreApplication>

namespace Orvex::GUI {

namespace {

SettingsGroupRW marksGroup(const QString& language)
{
    auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance());
    return app ? app->settingsGroup(QStringLiteral("Components/Notifications/") + language)
               : SettingsGroupRW(nullptr, QString());
}

} // namespace

NewsContainer::NewsContainer(QObject* parent) : QObject(parent) {}

NewsContainer::~NewsContainer()
{
    Save(language);
}

void NewsContainer::Load(const QString& lang)
{
    if (lang.isEmpty())
        return;
    language = lang;
    items.clear();
    const SettingsGroupRW group = marksGroup(lang);
    if (!group.store())
        return;
    for (const QString& key : group.childKeys()) {
        bool ok = false;
        const qint64 mark = group.value(key).toLongLong(&ok);
        // toLongLong gives 0 for text that is no number; without this test such a mark would enter
        // the list under key 0.
        if (ok)
            items[mark] = QSharedPointer<Notification>();
    }
}

void NewsContainer::Save(const QString& lang)
{
    if (!modified)
        return;
    modified = false;
    if (lang.isEmpty())
        return;
    SettingsGroupRW group = marksGroup(lang);
    if (!group.store())
        return;
    // Marks are numbered from 1 again, so old ones go first: three written over five would leave
    // "4" and "5" behind.
    for (const QString& key : group.childKeys())
        group.remove(key);
    int n = 0;
    for (const auto& [key, item] : items)
        if (item && item->read)
            group.setValue(QString::number(++n), key);
}

void NewsContainer::Merge()
{
    if (buffer.isEmpty())
        return;
    const Items fresh = parse(buffer);
    bool changed = false;
    for (auto it = items.begin(); it != items.end();) {
        // An unread item outlives its removal from the feed until it is read.
        if (!fresh.count(it->first) && (!it->second || it->second->read)) {
            it = items.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (const auto& [key, item] : fresh) {
        auto found = items.find(key);
        if (found == items.end()) {
            item->read = false;
            items[key] = item;
            changed = true;
        } else if (!found->second) {
            // With mark 1000 loaded and a feed holding 1000 and 2000, 1000 arrives read and 2000
            // unread.
            item->read = true;
            found->second = item;
            changed = true;
        }
    }
    // A feed without items does not set `modified`, so that merge alone never makes Save erase the
    // stored marks.
    if (changed && !fresh.empty()) {
        modified = true;
        emit newsChanged();
    } else {
        // Marks set by reading since the last change stay to be written.
        if (changed || state == Unread)
            emit newsChanged();
    }
}

void NewsContainer::markAllRead(bool read)
{
    bool changed = false;
    for (auto& [key, item] : items)
        if (item && item->read != read) {
            item->read = read;
            changed = true;
        }
    if (changed) {
        // Read marks are kept even when no later download changes the list.
        modified = true;
        emit newsChanged();
    }
}

int NewsContainer::unreadCount() const
{
    int n = 0;
    for (const auto& [key, item] : items)
        n += item && !item->read;
    return n;
}

} // namespace Orvex::GUI
