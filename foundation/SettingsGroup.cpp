/*
 * Turns names relative to a group into full store keys and passes reads and writes straight to the
 * store. value(), contains(), setValue() and remove() build the key through key(), which puts
 * elementPrefix() before the name, so a selected array element shifts them all. The listings work
 * the other way: allKeys() takes the store's full list, keeps the keys under the prefix and cuts
 * it off, and childKeys() and childGroups() filter that result. Two functions at the end convert
 * colours to and from settings text.
 */
#include "foundation/SettingsGroup.h"

#include <QColor>
#include <QSet>

namespace Orvex {

SettingsGroupRO::SettingsGroupRO(ISettings* store, const QString& path)
    : store_(store), name_(normalizeName(path))
{
    prefix_ = name_.isEmpty() ? QString() : name_ + QLatin1Char('/');
}

// The path comes from parent.key(), so a group opened while the parent has element 3 selected lies
// below that element, and stays there when the parent's index changes later.
SettingsGroupRO::SettingsGroupRO(const SettingsGroupRO& parent, const QString& name)
    : store_(parent.store_), name_(normalizeName(parent.key(name)))
{
    prefix_ = name_.isEmpty() ? QString() : name_ + QLatin1Char('/');
}

SettingsGroupRO::~SettingsGroupRO() = default;

bool SettingsGroupRO::isWritable() const
{
    return false;
}

// "//A/B/" gives "A/B"; a name of slashes alone gives an empty one.
QString SettingsGroupRO::normalizeName(const QString& name)
{
    int begin = 0, end = name.size();
    while (begin < end && name.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && name.at(end - 1) == QLatin1Char('/'))
        --end;
    return name.mid(begin, end - begin);
}

QString SettingsGroupRO::elementPrefix() const
{
    if (isArray_ && index_ > 0)
        return prefix_ + QString::number(index_) + QLatin1Char('/');
    return prefix_;
}

QString SettingsGroupRO::key(const QString& name) const
{
    return elementPrefix() + normalizeName(name);
}

QVariant SettingsGroupRO::value(const QString& name, const QVariant& defaultValue) const
{
    return store_->value(key(name), defaultValue);
}

bool SettingsGroupRO::contains(const QString& name) const
{
    return store_->contains(key(name));
}

bool SettingsGroupRO::exists() const
{
    return store_->contains(elementPrefix());
}

QStringList SettingsGroupRO::filterKeys(const QStringList& keys) const
{
    const QString prefix = elementPrefix();
    if (prefix.isEmpty())
        return keys;
    QStringList result;
    for (const QString& k : keys) {
        if (k.startsWith(prefix, Qt::CaseInsensitive))
            result << k.mid(prefix.size());
    }
    return result;
}

QStringList SettingsGroupRO::allKeys() const
{
    return filterKeys(store_->allKeys());
}

QStringList SettingsGroupRO::childKeys() const
{
    QStringList result;
    for (const QString& k : allKeys()) {
        if (!k.contains(QLatin1Char('/')))
            result << k;
    }
    return result;
}

QStringList SettingsGroupRO::childGroups() const
{
    // the groups met, beside the list that keeps their first order: a search of the list for
    // each key took time of the square of a file's thousands of groups
    QStringList result;
    QSet<QString> met;
    for (const QString& k : allKeys()) {
        // "Size" is a plain key and is skipped; "3/Size" and "3/Name" both give "3", listed once.
        if (k.indexOf(QLatin1Char('/'), 1) < 0)
            continue;
        const QString group = k.left(k.indexOf(QLatin1Char('/')));
        if (!met.contains(group)) {
            met.insert(group);
            result << group;
        }
    }
    return result;
}

SettingsGroupRW::SettingsGroupRW(ISettings* store, const QString& path) : SettingsGroupRO(store, path) {}

SettingsGroupRW::SettingsGroupRW(const SettingsGroupRO& parent, const QString& name)
    : SettingsGroupRO(parent, name)
{
}

bool SettingsGroupRW::isWritable() const
{
    return store_->isWritable();
}

void SettingsGroupRW::setValue(const QString& name, const QVariant& value)
{
    store_->setValue(key(name), value);
}

void SettingsGroupRW::remove(const QString& name)
{
    // An empty name means the group itself: its key must not end in "/", or the store matches
    // nothing and the group survives.
    QString k = key(name);
    while (k.endsWith(QLatin1Char('/')))
        k.chop(1);
    // Nothing is left of the key only when the root view is given an empty name, and that empties
    // the whole store; on element 3 of "Brushes" an empty name removes "Brushes/3".
    if (k.isEmpty())
        store_->clear();
    else
        store_->remove(k);
}

QString colorToSettingsString(const QColor& color)
{
    return QStringLiteral("RGB(%1/%2/%3)")
        .arg(color.redF(), 0, 'f', 5)
        .arg(color.greenF(), 0, 'f', 5)
        .arg(color.blueF(), 0, 'f', 5);
}

namespace {

int hexPair(const QString& text, int at)
{
    // mid() past the end gives an empty text, which fails to parse and counts as 0, so "#FF80"
    // becomes red 255, green 128, blue 0.
    bool ok = false;
    const int value = text.mid(at, 2).toInt(&ok, 16);
    return ok ? value : 0;
}

} // namespace

QColor colorFromSettingsString(const QString& text)
{
    QColor color(Qt::white);
    QString rest = text;
    if (rest.startsWith(QLatin1String("RGB"), Qt::CaseInsensitive))
        rest = rest.mid(3);
    if (rest.startsWith(QLatin1Char('(')) && rest.endsWith(QLatin1Char(')')) && rest.size() >= 2) {
        const QStringList parts = rest.mid(1, rest.size() - 2).split(QLatin1Char('/'));
        if (parts.size() == 3) {
            // Parts out of range are clamped and words read as 0: "(1.5/x/0.2)" gives 1, 0 and
            // 0.2.
            auto fraction = [](const QString& part) { return qBound(0.0, part.toDouble(), 1.0); };
            color.setRgbF(fraction(parts[0]), fraction(parts[1]), fraction(parts[2]), 1.0);
        }
    } else if (text.startsWith(QLatin1Char('#'))) {
        color = QColor(hexPair(text, 1), hexPair(text, 3), hexPair(text, 5), 255);
    }
    return color;
}

} // namespace Orvex
