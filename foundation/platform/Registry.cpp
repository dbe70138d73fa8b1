/*
 * Answers registry-style reads from QSettings files. A key path is first split into organisation,
 * application and group, then opened as a QSettings object in the scope of its root, and the
 * stored QVariant is turned into a registry type. The settings folders must be set before the
 * first such object is created, which openKey takes care of.
 */
#include "foundation/platform/Registry.h"

#include "foundation/platform/ShellFolders.h"

#include <QFileInfo>
#include <QSettings>

#include <memory>
#include <mutex>

namespace Orvex {
namespace Platform {

void initSettingsPaths()
{
    // A default is passed in, so the list has at least one entry and value(0) is not empty.
    const QString system = xdgDirs("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")}).value(0);
    const QString user = xdgHome("XDG_CONFIG_HOME", ".config");
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::SystemScope, system);
        QSettings::setPath(format, QSettings::UserScope, user);
    }
}

void ensureSettingsPaths()
{
    static std::once_flag once;
    std::call_once(once, initSettingsPaths);
}

namespace {

struct KeyLocation
{
    QString organisation;
    QString application;
    QString group;
};

// "SOFTWARE\Orvex\Pentimore\A\B" gives organisation "Orvex", application "Pentimore" and group
// "A/B". A path with fewer than two parts names no settings file and is refused.
bool locateKey(const QString& key, KeyLocation& out)
{
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts[0].compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) != 0)
        return false;
    for (const QString& part : parts) {
        if (part.compare(QLatin1String("Wow6432Node"), Qt::CaseInsensitive) == 0)
            return false;
    }
    // File names are case-sensitive here, so "ORVEX" has to become the one spelling used on disk;
    // other makers keep theirs.
    out.organisation = parts[1].compare(QLatin1String("Orvex"), Qt::CaseInsensitive) == 0
                           ? QStringLiteral("Orvex")
                           : parts[1];
    // Empty when the key stops at the maker; QSettings then uses the organisation's own file.
    out.application = parts.value(2);
    out.group = parts.mid(3).join(QLatin1Char('/'));
    return true;
}

std::unique_ptr<QSettings> openKey(RegRoot root, const KeyLocation& where)
{
    // setPath does not affect QSettings objects that already exist, so this must come before the
    // constructor.
    ensureSettingsPaths();
    const QSettings::Scope scope =
        root == RegRoot::CurrentUser ? QSettings::UserScope : QSettings::SystemScope;
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, scope, where.organisation,
                                                where.application);
    // a registry key never sees another key's values
    settings->setFallbacksEnabled(false);
    if (!where.group.isEmpty())
        settings->beginGroup(where.group);
    return settings;
}

// The length must be exactly 14 characters, prefix included: "dword:0000001F" gives 31, while
// "dword:1F" is refused.
bool parseDword(const QString& text, quint32& out)
{
    static const QLatin1String prefix("dword:");
    if (!text.startsWith(prefix) || text.size() != prefix.size() + 8)
        return false;
    bool ok = false;
    const uint value = text.midRef(prefix.size()).toUInt(&ok, 16);
    if (!ok)
        return false;
    out = value;
    return true;
}

} // namespace

namespace Registry {

bool keyExists(RegRoot root, const QString& key)
{
    KeyLocation where;
    if (!locateKey(key, where))
        return false;
    const auto settings = openKey(root, where);
    // A QSettings object can be created without its file, so the file has to be looked for
    // separately.
    if (!QFileInfo::exists(settings->fileName()))
        return false;
    return where.group.isEmpty() || !settings->allKeys().isEmpty();
}

sRegValue read(RegRoot root, const QString& key, const QString& valueName)
{
    sRegValue result;
    KeyLocation where;
    if (!locateKey(key, where))
        return result;
    const auto settings = openKey(root, where);
    const QVariant value = settings->value(valueName);
    if (!value.isValid())
        return result;
    switch (value.userType()) {
    case QMetaType::QString:
        result.text = value.toString();
        // Text with this prefix is not reported as a String, even when its digits are malformed:
        // it becomes Other, and the text is cleared either way.
        if (result.text.startsWith(QLatin1String("dword:"))) {
            result.type = parseDword(result.text, result.dword) ? sRegValue::Dword : sRegValue::Other;
            result.text.clear();
        } else {
            result.type = sRegValue::String;
        }
        break;
    // Qt reads an unquoted comma-separated entry as a list, so such a value arrives here and not
    // as a QString.
    case QMetaType::QStringList:
        result.type = sRegValue::MultiString;
        result.list = value.toStringList();
        break;
    default:
        result.type = sRegValue::Other;
        break;
    }
    return result;
}

} // namespace Registry

} // namespace Platform
} // namespace Orvex
