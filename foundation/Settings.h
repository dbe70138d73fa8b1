#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The abstract settings store every named setting goes through.
//
// A key is a "/"-separated path of names; a value is a QVariant. Implementations: SettingsMap
// (memory), SettingsXML (an XML document), TSettings<QSettings> (the application's QSettings).
// Code seldom calls a store directly; it opens the group views of SettingsGroup.h on it.
//
// Contract: operations never throw; a missing key gives the caller's default. A store and the
// views on it are used by one thread at a time; stores are not copied.

namespace Orvex {

class ISettings
{
public:
    virtual ~ISettings() = default;

    virtual void clear() = 0;
    virtual void sync() = 0;
    virtual int status() const = 0;           // 0 = no error
    virtual bool isWritable() const = 0;
    virtual QString fileName() const = 0;
    virtual bool hasKeys() const = 0;
    virtual QStringList allKeys() const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const = 0;
    virtual void remove(const QString& key) = 0; // the key and everything below it
    virtual bool contains(const QString& key) const = 0;

protected:
    ISettings() = default;
    ISettings(const ISettings&) = delete;
    ISettings& operator=(const ISettings&) = delete;
};

} // namespace Orvex
