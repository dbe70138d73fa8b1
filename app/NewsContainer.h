#pragma once
// The maker's news: the items of its RSS feed keyed by publication time, and which of them the
// user has seen. Seen-marks live in the settings group "Components/Notifications/<language>"
// under "1", "2", ... as the items' keys; a mark whose item has not been downloaded yet is kept as
// an empty entry. GUI thread only.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <map>

namespace Orvex::GUI {

struct Notification
{
    QDateTime date;
    QString title;
    QString description;
    QString link;
    bool read = false;
};

class NewsContainer : public QObject
{
    Q_OBJECT

public:
    enum eState { NoUnread = 0, Unread = 1 };
    Q_ENUM(eState)
    using Items = std::map<qint64, QSharedPointer<Notification>>;

    explicit NewsContainer(QObject* parent = nullptr);
    ~NewsContainer() override;

    // The items of an RSS document (an item needs a readable "pubDate"; the later of two with one
    // time wins; an XML error keeps what was read before it), the newest 200 of them.
    static Items parse(const QByteArray& feed);

    // The seen-marks of a language replace the list (nothing for an empty language).
    void Load(const QString& language);
    // When modified: the read items become the language's marks.
    void Save(const QString& language);
    // Merges the downloaded buffer into the list.
    void Merge();
    void markAllRead(bool read);
    int unreadCount() const;

    Items items;
    QByteArray buffer;
    QString language;
    bool modified = false;
    eState state = NoUnread;

signals:
    void newsChanged();
};

} // namespace Orvex::GUI
