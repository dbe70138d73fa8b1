#pragma once

#include "foundation/Settings.h"

class QColor;

// Group views on a settings store: names relative to a group compose the full keys.
//
// A view holds the store pointer (not owned; the store must outlive the view), the group's
// path and the array bookkeeping of SettingsArray.h. Views are plain values used on one thread
// at a time; nothing is cached, every read goes to the store. Leading and trailing "/" of
// paths and names are dropped. No operation throws: a missing key gives the caller's default.

namespace Orvex {

class SettingsGroupRO
{
public:
    SettingsGroupRO(ISettings* store, const QString& path);
    SettingsGroupRO(const SettingsGroupRO& parent, const QString& name);
    SettingsGroupRO(const SettingsGroupRO&) = default;
    SettingsGroupRO& operator=(const SettingsGroupRO&) = default;
    virtual ~SettingsGroupRO();
    virtual bool isWritable() const;

    QVariant value(const QString& name, const QVariant& defaultValue = QVariant()) const;
    bool contains(const QString& name) const;
    // Whether any entry lies below the group (or below the selected array element).
    bool exists() const;
    QStringList allKeys() const;     // relative to the group, letter case ignored in the prefix
    QStringList childKeys() const;   // those without "/"
    QStringList childGroups() const; // first parts of those with "/", once each

    QString key(const QString& name) const;
    QString elementPrefix() const;
    const QString& name() const { return name_; }
    ISettings* store() const { return store_; }

    static QString normalizeName(const QString& name);

protected:
    QStringList filterKeys(const QStringList& keys) const;

    ISettings* store_;
    QString name_;
    QString prefix_;
    int index_ = 0; // selected array element from 1; 0 = none
    int count_ = 0; // highest element number selected
    int size_ = 0;  // array element count
    bool isArray_ = false;
};

class SettingsGroupRW : public SettingsGroupRO
{
public:
    SettingsGroupRW(ISettings* store, const QString& path);
    SettingsGroupRW(const SettingsGroupRO& parent, const QString& name);
    bool isWritable() const override;

    void setValue(const QString& name, const QVariant& value);
    void remove(const QString& name); // the key and everything below it
};

// Colours as settings text: "RGB(r/g/b)" with fractions of five decimals; alpha is not kept.
QString colorToSettingsString(const QColor& color);
// "RGB(r/g/b)" (any letter case of "RGB"), or "#RRGGBB"; anything else gives opaque white.
QColor colorFromSettingsString(const QString& text);

} // namespace Orvex
