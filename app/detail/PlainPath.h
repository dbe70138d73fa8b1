#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace Orvex::MainWindowDetail {

// The full path of a file without "./", "//" or "sub/..", so that one file has one spelling;
// kept as given where dropping a "sub/.." would reach another file (a link named sub).
// QFileInfo's absolute path is cleaned already, so the full path is put together by hand.
inline QString plainFullPath(const QString& path)
{
    const QString full = QFileInfo(path).isRelative() ? QDir::currentPath() + QLatin1Char('/') + path : path;
    const QString clean = QDir::cleanPath(full);
    if (clean == full || QFileInfo(clean).canonicalFilePath() != QFileInfo(full).canonicalFilePath())
        return full;
    return clean;
}

} // namespace Orvex::MainWindowDetail
