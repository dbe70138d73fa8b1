/*
 * Keeps settings in a sorted map, where a group is no entry of its own but the run of keys that
 * begin with its name and "/". clear(), setValue() and remove() set changed_ even when the
 * contents stay the same; SettingsXML::sync() returns early unless it is set.
 */
#include "foundation/SettingsMap.h"

namespace Orvex {

SettingsMap::~SettingsMap() = default;

void SettingsMap::clear()
{
    entries_.clear();
    changed_ = true;
}

void SettingsMap::sync() {}

int SettingsMap::status() const
{
    return 0;
}

bool SettingsMap::isWritable() const
{
    return true;
}

QString SettingsMap::fileName() const
{
    return QString();
}

bool SettingsMap::hasKeys() const
{
    return !entries_.isEmpty();
}

QStringList SettingsMap::allKeys() const
{
    return entries_.keys();
}

void SettingsMap::setValue(const QString& key, const QVariant& value)
{
    changed_ = true;
    auto it = entries_.lowerBound(key);
    if (it == entries_.end() || it.key() != key)
        it = entries_.insert(it, key, QVariant());
    it.value() = value;
}

QVariant SettingsMap::value(const QString& key, const QVariant& defaultValue) const
{
    const auto it = entries_.constFind(key);
    return it == entries_.constEnd() ? defaultValue : it.value();
}

void SettingsMap::remove(const QString& key)
{
    changed_ = true;
    if (key.isEmpty()) {
        entries_.clear();
        return;
    }
    entries_.remove(key);
    // Starting at "A/" rather than "A" leaves "A-B" alone, which sorts between them.
    const QString group = key + QLatin1Char('/');
    auto it = entries_.lowerBound(group);
    while (it != entries_.end() && it.key().startsWith(group))
        it = entries_.erase(it);
}

bool SettingsMap::contains(const QString& key) const
{
    const int n = key.size();
    const bool keyIsGroup = key.endsWith(QLatin1Char('/'));
    // One lookup is not enough: for "A", the key "A-B" sorts before "A/x" and has to be passed
    // over, while "AB" alone does not make "A" a group.
    for (auto it = entries_.lowerBound(key); it != entries_.end() && it.key().startsWith(key); ++it) {
        const QString& k = it.key();
        if (k.size() == n || keyIsGroup || k.at(n) == QLatin1Char('/'))
            return true;
    }
    return false;
}

} // namespace Orvex
