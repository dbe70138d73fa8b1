#pragma once

#include "foundation/Settings.h"

#include <QSettings>

// ISettings over a Qt settings object: the application's persistent store.
//
// The settings object is not owned and must outlive the adapter. The changed flag is set by
// clear, setValue and remove and cleared by sync. Same threading as the wrapped object.

namespace Orvex {

template <class S>
class TSettings : public ISettings
{
public:
    explicit TSettings(S* settings) : settings_(settings) {}

    void clear() override
    {
        changed_ = true;
        settings_->clear();
    }
    void sync() override
    {
        settings_->sync();
        changed_ = false;
    }
    int status() const override { return int(settings_->status()); }
    bool isWritable() const override { return settings_->isWritable(); }
    QString fileName() const override { return settings_->fileName(); }
    bool hasKeys() const override { return !settings_->allKeys().isEmpty(); }
    QStringList allKeys() const override { return settings_->allKeys(); }
    void setValue(const QString& key, const QVariant& value) override
    {
        changed_ = true;
        settings_->setValue(key, value);
    }
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const override
    {
        return settings_->value(key, defaultValue);
    }
    void remove(const QString& key) override
    {
        changed_ = true;
        settings_->remove(key);
    }
    bool contains(const QString& key) const override { return settings_->contains(key); }

    bool isChanged() const { return changed_; }
    S* settings() const { return settings_; }

private:
    bool changed_ = false;
    S* settings_;
};

} // namespace Orvex
