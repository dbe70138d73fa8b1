/*
 * Gives two OrvexStyle variants their name and ResourcePath; StyleIcons.cpp puts that path
 * directly before icon names, hence the final slash.
 */
#include "gui/styles/SkinnedStyles.h"

#include <QVariant>

namespace Orvex::Style {

DarkStyle::DarkStyle()
{
    setObjectName(QStringLiteral("DarkStyle"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/DarkStyle/"));
}

DarkStyle::~DarkStyle() = default;

MidStyle::MidStyle()
{
    setObjectName(QStringLiteral("MidStyle"));
    setProperty("ResourcePath", QStringLiteral(":/Styles/MidStyle/"));
}

MidStyle::~MidStyle() = default;

} // namespace Orvex::Style
