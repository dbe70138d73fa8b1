/*
 * Finds the running executable through /proc and maps case-blind relative paths onto a
 * case-sensitive file system. The lookup goes down one path part at a time and lists a folder only
 * when the exact name is missing there.
 */
#include "foundation/platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace Orvex {
namespace Platform {

QString modulePath()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    // readlink adds no terminating zero, so the string is built from the returned length.
    if (n <= 0)
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(n)));
}

namespace {

QString joinPart(const QString& dir, const QString& part)
{
    if (dir.endsWith(QLatin1Char('/')))
        return dir + part;
    return dir + QLatin1Char('/') + part;
}

} // namespace

QString resolveNoCase(const QString& dir, const QString& relative)
{
    if (dir.isEmpty())
        return relative;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = dir;
    for (int i = 0; i < parts.size(); ++i) {
        const QString exact = joinPart(current, parts[i]);
        if (QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        // Sorting by name makes the choice repeatable when several entries differ only in case.
        const QStringList entries = QDir(current).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        auto match = std::find_if(entries.begin(), entries.end(), [&](const QString& entry) {
            return entry.compare(parts[i], Qt::CaseInsensitive) == 0;
        });
        if (match == entries.end()) {
            // nothing below exists: keep the rest as given
            for (int j = i; j < parts.size(); ++j)
                current = joinPart(current, parts[j]);
            break;
        }
        current = joinPart(current, *match);
    }
    // The split dropped a trailing "/", so it is put back: "Fonts/" that matches "fonts" below
    // "/a" gives "/a/fonts/".
    if (relative.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    return current;
}

} // namespace Platform
} // namespace Orvex
