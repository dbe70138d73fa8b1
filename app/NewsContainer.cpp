#include "app/NewsContainer.h"

#include "app/OrvexApplication.h"

#include <QCoreApplication>
#include <QLocale>
#include <QXmlStreamReader>

namespace Orvex::GUI {

namespace {

SettingsGroupRW marksGroup(const QString& language)
{
    auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance());
    return app ? app->settingsGroup(QStringLiteral("Components/Notifications/") + language)
               : SettingsGroupRW(nullptr, QString());
}

QDateTime parseDate(const QString& text)
{
    const QString cut = text.left(25).simplified();
    QDateTime date = QLocale(QLocale::English).toDateTime(cut, QStringLiteral("ddd, d MMM yyyy HH:mm:ss"));
    date.setTimeSpec(Qt::LocalTime);
    return date;
}

} // namespace

NewsContainer::NewsContainer(QObject* parent) : QObject(parent) {}

NewsContainer::~NewsContainer()
{
    Save(language);
}

NewsContainer::Items NewsContainer::parse(const QByteArray& feed)
{
    Items result;
    QXmlStreamReader xml(feed);
    QSharedPointer<Notification> item;
    QString element;
    QString dateText;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("item")) {
                item = QSharedPointer<Notification>::create();
                dateText.clear();
                element.clear();
            } else if (item) {
                element = name.toString();
            }
        } else if (token == QXmlStreamReader::Characters && item && !xml.isWhitespace()) {
            const QString text = xml.text().toString();
            if (element == QLatin1String("title"))
                item->title = text;
            else if (element == QLatin1String("description"))
                item->description = text;
            else if (element == QLatin1String("link"))
                item->link = text;
            else if (element == QLatin1String("pubDate"))
                dateText = text;
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("item") && item) {
                item->date = parseDate(dateText);
                const qint64 key = item->date.isValid() ? item->date.toMSecsSinceEpoch() : 0;
                if (key != 0)
                    result[key] = item;
                item.reset();
            }
            element.clear();
        }
    }
    return result;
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
            item->read = true;
            found->second = item;
            changed = true;
        }
    }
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
