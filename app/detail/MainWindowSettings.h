#pragma once

#include "app/OrvexApplication.h"

#include <QCoreApplication>
#include <QVariant>

// The main window's access to the root group of the user's settings and its trace lines. Without
// an OrvexApplication the settings read as missing and writes are dropped. GUI thread.

namespace Orvex::MainWindowDetail {

inline SettingsGroupRW rootSettings()
{
    auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance());
    return app ? app->settingsGroup(QString()) : SettingsGroupRW(nullptr, QString());
}

inline QVariant setting(const QString& key, const QVariant& fallback = QVariant())
{
    auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance());
    return app ? app->settingsGroup(QString()).value(key, fallback) : fallback;
}

inline void storeSetting(const QString& key, const QVariant& value)
{
    if (auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance()))
        app->settingsGroup(QString()).setValue(key, value);
}

// A short line on the default category at the warning level.
inline void trace(const char* text)
{
    qWarning("%s\n", text);
}

} // namespace Orvex::MainWindowDetail
