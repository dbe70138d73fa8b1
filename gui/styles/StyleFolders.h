#pragma once

#include <QString>
#include <QStringList>

// The style folders overlay one another: a picture a style's folder does not hold is read from the
// first related style's folder that does, so pictures two styles draw alike are kept once. The
// order per style is fixed here; resources/make_artwork.py leaves out exactly the copies this
// order makes redundant. GUI thread only.

namespace Orvex::Style {

// The folders read after ":/Styles/<name>/" (or after a folder of another name), nearest first.
QStringList relatedStyleFolders(const QString& styleName);
// The first of folder and its related folders that holds rel; folder + rel when none does.
QString styleFile(const QString& folder, const QString& rel);
// A path inside ":/Styles/<name>/" resolved as styleFile; any other path unchanged.
QString resolveStyleFile(const QString& path);

} // namespace Orvex::Style
