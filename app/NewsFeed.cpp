// The parsing of the news feed, apart from the container's settings, so that it builds with Qt
// Core alone (the fuzz target of the feed links only this file).
#include "app/NewsContainer.h"

#include <QLocale>
#include <QXmlStreamReader>

namespace Orvex::GUI {

namespace {

// Far more than a feed carries; a list of thousands froze the window for as long as its widgets
// took to make (5,000 items: 10 s; a 4 MiB feed holds 50,000).
constexpr std::size_t kMostItems = 200;

QDateTime parseDate(const QString& text)
{
    const QString cut = text.left(25).simplified();
    QDateTime date = QLocale(QLocale::English).toDateTime(cut, QStringLiteral("ddd, d MMM yyyy HH:mm:ss"));
    date.setTimeSpec(Qt::LocalTime);
    return date;
}

} // namespace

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
                if (key != 0) {
                    result[key] = item;
                    if (result.size() > kMostItems)
                        result.erase(result.begin());
                }
                item.reset();
            }
            element.clear();
        }
    }
    return result;
}

} // namespace Orvex::GUI
