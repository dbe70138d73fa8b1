/*
 * Maps Windows folder ids to Linux folders taken from environment variables. Both XDG readers
 * accept only absolute paths and strip trailing slashes, so callers can append "/name" directly.
 * Nothing is cached: a changed variable shows up in the next call.
 */
#include "foundation/platform/ShellFolders.h"

#include <QDir>

namespace Orvex {
namespace Platform {

namespace {

QString withoutTrailingSlash(QString path)
{
    // The size check keeps the root folder "/" from becoming an empty string.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A relative or empty $HOME is passed over in favour of Qt's own idea of the home folder.
QString homeFolder()
{
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return withoutTrailingSlash(home);
    return withoutTrailingSlash(QDir::homePath());
}

QStringList dataDirs()
{
    return xdgDirs("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList configDirs()
{
    return xdgDirs("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

} // namespace

QString xdgHome(const char* variable, const char* homeRelativeDefault)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    // the XDG rules ignore relative values
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return withoutTrailingSlash(value);
    return homeFolder() + QLatin1Char('/') + QLatin1String(homeRelativeDefault);
}

// Order is kept, since callers take the first entry as the preferred one. "/a/:b:/c" gives "/a"
// and "/c": the relative "b" is dropped. The defaults replace the list only when no entry
// survives.
QStringList xdgDirs(const char* variable, const QStringList& defaults)
{
    QStringList result;
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    for (const QString& part : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(part))
            result << withoutTrailingSlash(part);
    }
    return result.isEmpty() ? defaults : result;
}

QString shellFolder(int csidl)
{
    switch (csidl) {
    case CsidlProgramFilesCommon:
        // The list falls back to its defaults, so there is a first entry to take.
        return dataDirs().value(0);
    case CsidlLocalAppData:
        return xdgHome("XDG_DATA_HOME", ".local/share");
    case CsidlAppData:
        return xdgHome("XDG_CONFIG_HOME", ".config");
    case CsidlCommonAppData:
        return configDirs().value(0);
    case CsidlCommonDocuments:
        return xdgHome("XDG_STATE_HOME", ".local/state");
    case CsidlProgramFiles: {
        // the variable Windows sets for 64-bit program files; the bridge tests stage there
        const QString staged = QString::fromLocal8Bit(qgetenv("ProgramW6432"));
        if (!staged.isEmpty() && QDir::isAbsolutePath(staged))
            return withoutTrailingSlash(staged);
        return QStringLiteral("/opt");
    }
    // CsidlSystem and CsidlProgramFilesX86 end here as well, so callers must expect an empty path
    // for known ids too.
    default:
        return QString();
    }
}

QStringList systemColorFolders()
{
    QStringList result;
    for (const QString& dir : dataDirs())
        result << dir + QStringLiteral("/color/icc");
    return result;
}

} // namespace Platform
} // namespace Orvex
