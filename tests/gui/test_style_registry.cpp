// The style registry: names, creation, the mapping onto the shadow family, the options-dialog
// lists and the family tests.
#include "gui_test_support.h"

#include "gui/styles/OldStyle.h"
#include "gui/styles/ShadowStyles.h"
#include "gui/styles/SkinnedStyles.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <memory>

using namespace Orvex::Style;

// The tests pin down two separate name lookups: createStyle builds the style a name stands for,
// while familyStyleName turns a stored name into one of the three shadow styles. The list and
// start-up tests show the second one at work through the combo box and the settings. Installed
// style and settings are shared by the whole process, so tests that depend on them set them first,
// and the settings keys are removed again afterwards.
TEST(StyleRegistry, NamesAndCreation)
{
    EXPECT_EQ(styleNames(), (QStringList{"OrvexStyle", "MidStyle", "DarkStyle", "ModernStyle", "ModernGray",
                                         "ModernDarkShadow", "ModernLightShadow", "ModernMidShadow"}));
    // The last two rows fix the fallback: an empty name and a name in the wrong case both create
    // OrvexStyle, so matching is case-sensitive. Kind is 0 for the first three styles and 1 for
    // the five whose names start with Modern.
    const struct { const char* name; const char* className; const char* objectName; const char* path; int kind; } rows[] = {
        {"OrvexStyle", "Orvex::Style::OrvexStyle", "OrvexStyle", ":/Styles/OrvexStyle/", 0},
        {"MidStyle", "Orvex::Style::MidStyle", "MidStyle", ":/Styles/MidStyle/", 0},
        {"DarkStyle", "Orvex::Style::DarkStyle", "DarkStyle", ":/Styles/DarkStyle/", 0},
        {"ModernStyle", "Orvex::Style::ModernStyle", "ModernStyle", ":/Styles/ModernStyle/", 1},
        {"ModernGray", "Orvex::Style::ModernGray", "ModernGray", ":/Styles/ModernGray/", 1},
        {"ModernDarkShadow", "Orvex::Style::ModernDarkShadow", "ModernDarkShadow", ":/Styles/ModernDarkShadow/", 1},
        {"ModernLightShadow", "Orvex::Style::ModernLightShadow", "ModernLightShadow", ":/Styles/ModernLightShadow/", 1},
        {"ModernMidShadow", "Orvex::Style::ModernMidShadow", "ModernMidShadow", ":/Styles/ModernMidShadow/", 1},
        {"", "Orvex::Style::OrvexStyle", "OrvexStyle", ":/Styles/OrvexStyle/", 0},
        {"modernlightshadow", "Orvex::Style::OrvexStyle", "OrvexStyle", ":/Styles/OrvexStyle/", 0},
    };
    for (const auto& row : rows) {
        // The style is not installed, so the application does not take ownership and the test must
        // delete it.
        std::unique_ptr<QStyle> style(createStyle(QString::fromLatin1(row.name)));
        EXPECT_STREQ(style->metaObject()->className(), row.className) << row.name;
        EXPECT_EQ(style->objectName(), QLatin1String(row.objectName));
        EXPECT_EQ(style->property("ResourcePath").toString(), QLatin1String(row.path));
        auto* base = dynamic_cast<BaseStyle*>(style.get());
        ASSERT_TRUE(base);
        EXPECT_EQ(base->styleKind(), row.kind) << row.name;
        EXPECT_TRUE(qobject_cast<OrvexStyle*>(style.get()));
    }
    // The old style can be created by name although styleNames does not list it. It is no
    // BaseStyle, so code that casts to BaseStyle must expect null for it.
    std::unique_ptr<QStyle> old(createStyle(QStringLiteral("OrvexOldStyle")));
    EXPECT_TRUE(dynamic_cast<OrvexOldStyle*>(old.get()));
    EXPECT_FALSE(dynamic_cast<BaseStyle*>(old.get()));
    EXPECT_EQ(old->property("ResourcePath").toString(), QStringLiteral(":/OldStyle/"));
}

TEST(StyleRegistry, StoredNamesMapOntoTheShadowFamily)
{
    // An empty name gives ModernDarkShadow here but OrvexStyle in createStyle, so the two
    // fallbacks must not be merged. Unknown names such as "Fusion" and wrongly cased ones also end
    // at ModernDarkShadow.
    const struct { const char* stored; const char* family; } rows[] = {
        {"", "ModernDarkShadow"}, {"OrvexStyle", "ModernLightShadow"}, {"ModernStyle", "ModernLightShadow"},
        {"MidStyle", "ModernMidShadow"}, {"DarkStyle", "ModernDarkShadow"}, {"ModernGray", "ModernDarkShadow"},
        {"ModernDarkShadow", "ModernDarkShadow"}, {"ModernLightShadow", "ModernLightShadow"},
        {"ModernMidShadow", "ModernMidShadow"}, {"OrvexOldStyle", "ModernDarkShadow"},
        {"modernlightshadow", "ModernDarkShadow"}, {"Fusion", "ModernDarkShadow"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(familyStyleName(QString::fromLatin1(row.stored)), QLatin1String(row.family)) << row.stored;
    EXPECT_EQ(defaultStyleName(), QStringLiteral("ModernDarkShadow"));
    // An empty name maps onto a family style but is not itself one.
    EXPECT_FALSE(isCurrentFamilyStyle(QString()));
    EXPECT_TRUE(isCurrentFamilyStyle(QStringLiteral("ModernMidShadow")));
    EXPECT_FALSE(isCurrentFamilyStyle(QStringLiteral("DarkStyle")));
}

TEST(StyleRegistry, FamilyTests)
{
    const struct { const char* name; bool modern; bool shadow; } rows[] = {
        {"OrvexStyle", false, false}, {"DarkStyle", false, false}, {"MidStyle", false, false},
        {"OrvexOldStyle", false, false}, {"ModernStyle", true, false}, {"ModernGray", true, false},
        {"ModernDarkShadow", true, true}, {"ModernLightShadow", true, true}, {"ModernMidShadow", true, true},
    };
    for (const auto& row : rows) {
        // Both family tests take no argument and answer for the installed style, so each row has
        // to install its own.
        GuiTest::installStyle(QString::fromLatin1(row.name));
        EXPECT_EQ(isModernStyle(), row.modern) << row.name;
        EXPECT_EQ(isShadowStyle(), row.shadow) << row.name;
    }
    // Asked while ModernMidShadow, the last row, is still installed.
    EXPECT_TRUE(isNewLook());
}

TEST(StyleRegistry, StyleListOffersTheShadowFamily)
{
    QComboBox box;
    // DarkStyle is not among the three entries, so the box must select the one it maps to,
    // ModernDarkShadow.
    GuiTest::installStyle(QStringLiteral("DarkStyle"));
    fillStyleList(&box);
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemData(0).toString(), QStringLiteral("ModernDarkShadow"));
    EXPECT_EQ(box.itemData(2).toString(), QStringLiteral("ModernMidShadow"));
    EXPECT_EQ(box.currentData().toString(), QStringLiteral("ModernDarkShadow"));
    GuiTest::installStyle(QStringLiteral("ModernMidShadow"));
    // Filling the same box again must move the selection to the newly installed style.
    fillStyleList(&box);
    EXPECT_EQ(box.currentData().toString(), QStringLiteral("ModernMidShadow"));
    // A null box must be accepted without a crash.
    fillStyleList(nullptr);
}

TEST(StyleRegistry, ScaleListStopsAtTheScreensMaximum)
{
    QComboBox box;
    // The stored scale has to be set before the list is filled, because the selection is taken
    // from it.
    GuiTest::settings().setValue(QStringLiteral("UIScale"), 2.5);
    fillScaleList(&box);
    const double m = maxScale();
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    // The entry after "Auto" has no text. With a maximum of 2.0 the list goes on from "100%" to
    // "200%" and leaves out "250%" and "300%".
    QStringList expected{QStringLiteral("Auto"), QString()};
    for (double x : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0})
        if (x <= m)
            expected << QString::number(int(x * 100)) + QLatin1Char('%');
    EXPECT_EQ(texts, expected);
    // If the screen's maximum is below the stored 2.5, that entry does not exist and the box falls
    // back to "Auto" at index 0.
    EXPECT_EQ(box.currentIndex(), m >= 2.5 ? box.findData(2.5) : 0);
    GuiTest::settings().setValue(QStringLiteral("UIScale"), 1.0);
    fillScaleList(&box);
    EXPECT_EQ(box.currentData().toDouble(), 1.0);
    GuiTest::settings().remove(QStringLiteral("UIScale"));
}

TEST(StyleRegistry, StartUpSelectsTheStoredFamilyStyle)
{
    // A null stored name means that the key is absent, as on a first start, which must select the
    // default.
    const struct { const char* stored; const char* installed; } rows[] = {
        {nullptr, "ModernDarkShadow"}, {"DarkStyle", "ModernDarkShadow"}, {"MidStyle", "ModernMidShadow"},
        {"OrvexStyle", "ModernLightShadow"}, {"OrvexOldStyle", "ModernDarkShadow"},
        {"modernlightshadow", "ModernDarkShadow"}, {"ModernLightShadow", "ModernLightShadow"},
    };
    for (const auto& row : rows) {
        if (row.stored)
            GuiTest::settings().setValue(QStringLiteral("Style"), QString::fromLatin1(row.stored));
        else
            GuiTest::settings().remove(QStringLiteral("Style"));
        QStyle* style = installStyleFromSettings();
        EXPECT_EQ(QApplication::style(), style);
        EXPECT_EQ(style->objectName(), QLatin1String(row.installed)) << (row.stored ? row.stored : "(none)");
    }
    // The style key still holds ModernLightShadow from the last row, so this start differs in its
    // scale.
    GuiTest::settings().setValue(QStringLiteral("UIScale"), 1.0);
    installStyleFromSettings();
    EXPECT_DOUBLE_EQ(uiScale(), 1.0);
    // Both keys are removed so that later tests do not start from these values.
    GuiTest::settings().remove(QStringLiteral("UIScale"));
    GuiTest::settings().remove(QStringLiteral("Style"));
}
