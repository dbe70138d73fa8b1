/*
 * Maps style names to style objects and fills the combo boxes that offer styles and scales. Names
 * pass through familyStyleName, which reduces them to the three "Shadow" styles, before the
 * startup path creates a style or the style list picks its current entry. The startup path and the
 * scale list both read the "UIScale" setting, and the queries at the end look at the style the
 * application is running.
 */
#include "gui/styles/StyleRegistry.h"

#include "gui/styles/OldStyle.h"
#include "gui/styles/ShadowStyles.h"
#include "gui/styles/SkinnedStyles.h"
#include "gui/styles/StyleSettings.h"
#include "gui/styles/UiScale.h"

#include <QApplication>
#include <QComboBox>

namespace Orvex::Style {

QStringList styleNames()
{
    return {QStringLiteral("OrvexStyle"),       QStringLiteral("MidStyle"),         QStringLiteral("DarkStyle"),
            QStringLiteral("ModernStyle"),      QStringLiteral("ModernGray"),       QStringLiteral("ModernDarkShadow"),
            QStringLiteral("ModernLightShadow"), QStringLiteral("ModernMidShadow")};
}

// Unlike styleNames, this also accepts "OrvexOldStyle"; an unknown or empty name gives an
// OrvexStyle, so the result is never null. The caller receives a new object on each call.
QStyle* createStyle(const QString& name)
{
    if (name == QLatin1String("OrvexStyle"))
        return new OrvexStyle;
    if (name == QLatin1String("MidStyle"))
        return new MidStyle;
    if (name == QLatin1String("DarkStyle"))
        return new DarkStyle;
    if (name == QLatin1String("OrvexOldStyle"))
        return new OrvexOldStyle;
    if (name == QLatin1String("ModernStyle"))
        return new ModernStyle;
    if (name == QLatin1String("ModernGray"))
        return new ModernGray;
    if (name == QLatin1String("ModernDarkShadow"))
        return new ModernDarkShadow;
    if (name == QLatin1String("ModernLightShadow"))
        return new ModernLightShadow;
    if (name == QLatin1String("ModernMidShadow"))
        return new ModernMidShadow;
    return new OrvexStyle;
}

QString defaultStyleName() { return QStringLiteral("ModernDarkShadow"); }

bool isCurrentFamilyStyle(const QString& name)
{
    return !name.isEmpty() && styleNames().contains(name) && name.endsWith(QLatin1String("Shadow"));
}

// Names match case-sensitively and the order of tests decides: "ModernGray" and "DarkStyle" give
// the dark style, "MidStyle" the mid one, "OrvexStyle" and "ModernStyle" the light one.
// "OrvexOldStyle" is not listed, so it gets the default.
QString familyStyleName(const QString& name)
{
    if (name.isEmpty() || !styleNames().contains(name))
        return defaultStyleName();
    if (isCurrentFamilyStyle(name))
        return name;
    if (name.contains(QLatin1String("Gray")) || name.contains(QLatin1String("Dark")))
        return QStringLiteral("ModernDarkShadow");
    if (name.contains(QLatin1String("Mid")))
        return QStringLiteral("ModernMidShadow");
    return QStringLiteral("ModernLightShadow");
}

void fillStyleList(QComboBox* box)
{
    if (!box)
        return;
    box->clear();
    box->setIconSize(QSize(0, 0));
    QString current = QApplication::style() ? QApplication::style()->objectName() : QString();
    if (!isCurrentFamilyStyle(current))
        current = familyStyleName(current);
    // The text is translated but the item data keeps the plain name, which the lookup below relies
    // on.
    for (const char* name : {"ModernDarkShadow", "ModernLightShadow", "ModernMidShadow"})
        box->addItem(QCoreApplication::translate("StyleName", name), QString::fromLatin1(name));
    int index = box->findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index);
    if (box->currentIndex() < 0)
        box->setCurrentIndex(0);
}

void fillScaleList(QComboBox* box)
{
    if (!box)
        return;
    box->clear();
    box->setIconSize(QSize(0, 0));
    const double stored = styleSettingsGroup().value(QStringLiteral("UIScale"), 0.0).toDouble();
    box->addItem(QCoreApplication::translate("QApplication", "Auto"), 0.0);
    box->insertSeparator(1);
    const double m = maxScale();
    // With a maximum of 2.5 the loops add 100, 125, 150, 175, then 200 and 250%. These steps are
    // exact in binary, so the exact lookup of a stored value works.
    double x = 1.0;
    const auto add = [box](double v) { box->addItem(QString::number(int(v * 100)) + QLatin1Char('%'), v); };
    for (int i = 0; i < 4 && x <= m; ++i, x += 0.25)
        add(x);
    for (int i = 0; i < 3 && x <= m; ++i, x += 0.5)
        add(x);
    const int index = box->findData(stored, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored scale that is not in the list, such as 1.1, shows as Auto.
    box->setCurrentIndex(index >= 0 ? index : 0);
}

QStyle* installStyleFromSettings()
{
    const SettingsGroupRW root = styleSettingsGroup();
    const QString stored = root.value(QStringLiteral("Style"), QString()).toString();
    QStyle* style = createStyle(familyStyleName(stored));
    // The screen's scale stands in only when the key is absent; a stored 0, the Auto entry's
    // value, is passed on as it is.
    const double scale = root.value(QStringLiteral("UIScale"), screenScale()).toDouble();
    setUiScale(style, scale);
    return style;
}

bool isModernStyle()
{
    const auto* base = dynamic_cast<const BaseStyle*>(QApplication::style());
    return base && base->styleKind() == 1;
}

bool isShadowStyle()
{
    // A style not derived from BaseStyle casts to null and answers false.
    const auto* base = dynamic_cast<const BaseStyle*>(QApplication::style());
    return base && dynamic_cast<const ModernDarkShadow*>(base) && isNewLook();
}

bool isNewLook() { return true; }

} // namespace Orvex::Style
