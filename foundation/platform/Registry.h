#pragma once

#include <QString>
#include <QStringList>

// Registry reads over Qt's INI settings files.
//
// HKLM (either view) is the system scope, pointed at the first $XDG_CONFIG_DIRS entry; HKCU is
// the user scope, pointed at $XDG_CONFIG_HOME. "SOFTWARE\<maker>\<app>[\<sub>...]" becomes
// QSettings(scope, maker, app) with the sub-keys as groups; the maker "Orvex" matches in any
// letter case, so application settings and registry reads share one store: Orvex/Pentimore.conf,
// Orvex/AI.conf, and Orvex.conf for "SOFTWARE\Orvex". Keys outside "SOFTWARE" (such as
// "Control Panel\Desktop") and any "Wow6432Node" key are never found.
//
// Value types: a text is REG_SZ, a text list REG_MULTI_SZ, the text "dword:XXXXXXXX" (eight hex
// digits) REG_DWORD, anything else (byte arrays, variants, a malformed dword) another type.
// Reads never fail loudly: a missing key or value reads as Missing. Any thread.

namespace Orvex {
namespace Platform {

enum class RegRoot
{
    LocalMachine,    // 64-bit view
    LocalMachine32,  // 32-bit view; the same store on Linux
    CurrentUser,
};

struct sRegValue
{
    enum Type
    {
        Missing,
        String,
        MultiString,
        Dword,
        Other,
    };
    Type type = Missing;
    QString text;      // String
    QStringList list;  // MultiString
    quint32 dword = 0; // Dword
};

namespace Registry {

// Whether the key "opens": its settings file exists and, for sub-keys, holds entries below them.
bool keyExists(RegRoot root, const QString& key);
sRegValue read(RegRoot root, const QString& key, const QString& valueName);

} // namespace Registry

// Points Qt's system and user settings scopes at the XDG folders (both INI and native format).
// Reads the environment each call; later QSettings objects use the new folders.
void initSettingsPaths();
// initSettingsPaths once per process; the registry reads and the logger call it.
void ensureSettingsPaths();

} // namespace Platform
} // namespace Orvex
