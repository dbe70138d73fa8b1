/*
 * Finds the style folder that really holds a picture. resolveStyleFile splits a full path into
 * folder and relative name; styleFile then tries that folder and those relatedStyleFolders lists
 * for it. The lists are flat: relations of related folders are not followed, so a list must name
 * every folder to be searched.
 */
#include "gui/styles/StyleFolders.h"

#include <QFile>

namespace Orvex::Style {

namespace {

// ":/Styles/DarkStyle/" -> "DarkStyle", ":/OldStyle/" -> "OldStyle".
QString folderName(const QString& folder)
{
    const int end = folder.endsWith(QLatin1Char('/')) ? folder.size() - 1 : folder.size();
    const int start = folder.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return folder.mid(start, end - start);
}

} // namespace

QStringList relatedStyleFolders(const QString& styleName)
{
    if (styleName == QLatin1String("ModernDarkShadow") || styleName == QLatin1String("ModernMidShadow"))
        return {QStringLiteral(":/Styles/ModernGray/"), QStringLiteral(":/Styles/DarkStyle/"),
                QStringLiteral(":/Styles/MidStyle/"), QStringLiteral(":/Styles/OrvexStyle/")};
    if (styleName == QLatin1String("ModernLightShadow"))
        return {QStringLiteral(":/Styles/ModernStyle/"), QStringLiteral(":/Styles/OrvexStyle/")};
    if (styleName == QLatin1String("ModernGray"))
        return {QStringLiteral(":/Styles/DarkStyle/"), QStringLiteral(":/Styles/MidStyle/"),
                QStringLiteral(":/Styles/OrvexStyle/")};
    if (styleName == QLatin1String("MidStyle"))
        return {QStringLiteral(":/Styles/DarkStyle/"), QStringLiteral(":/Styles/OrvexStyle/")};
    if (styleName == QLatin1String("OrvexStyle"))
        return {};
    // DarkStyle, ModernStyle and unknown names end up here.
    return {QStringLiteral(":/Styles/OrvexStyle/")};
}

QString styleFile(const QString& folder, const QString& rel)
{
    const QString own = folder + rel;
    if (QFile::exists(own))
        return own;
    const QStringList related = relatedStyleFolders(folderName(folder));
    for (const QString& other : related) {
        const QString path = other + rel;
        if (QFile::exists(path))
            return path;
    }
    // With no match the caller gets the style's own path, so its load fails under the expected
    // name.
    return own;
}

QString resolveStyleFile(const QString& path)
{
    static const QLatin1String root(":/Styles/");
    if (!path.startsWith(root))
        return path;
    // The search starts behind the root's own slash: ":/Styles/DarkStyle/a/b.png" splits into
    // ":/Styles/DarkStyle/" and "a/b.png".
    const int slash = path.indexOf(QLatin1Char('/'), root.size());
    if (slash < 0)
        return path;
    return styleFile(path.left(slash + 1), path.mid(slash + 1));
}

} // namespace Orvex::Style
