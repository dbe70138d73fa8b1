#pragma once

#include "foundation/Settings.h"

#include <QMap>

// A settings store held in memory only.
//
// Entries are kept in QString order (UTF-16 units compared one by one, case-sensitive), so all
// keys below "A/" form one contiguous run; the XML writer relies on that. contains() is true for
// a key that holds a value and for a group (a key some entry lies below). remove() takes the key
// and its whole group; the empty key removes everything. Never writes anywhere: sync does
// nothing, status is 0, fileName is empty.

namespace Orvex {

class SettingsMap : public ISettings
{
public:
    SettingsMap() = default;
    ~SettingsMap() override;

    void clear() override;
    void sync() override;
    int status() const override;
    bool isWritable() const override;
    QString fileName() const override;
    bool hasKeys() const override;
    QStringList allKeys() const override;
    void setValue(const QString& key, const QVariant& value) override;
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;

    bool isChanged() const { return changed_; }

protected:
    using Entries = QMap<QString, QVariant>;
    const Entries& entries() const { return entries_; }

    bool changed_ = false;

private:
    Entries entries_;
};

} // namespace Orvex
