// The options dialog as the plug-in build shows it: the plug-in opens no files, so the dialog has
// no recent-files row, and neither Default nor OK touches the stored number of recent files,
// whatever it holds; the other settings are written as in the standalone build.

#include "app/app_test_support.h"

#include "app/OptionsUI.h"
#include "app/OrvexApplication.h"
#include "gui/widgets/OrvexParam.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <optional>

using namespace Orvex;

TEST(PluginOptions, TheRecentFilesRowIsHiddenAndTheStoredCountStays)
{
    SettingsGroupRW root = OrvexTest::testApplication().settingsGroup(QString());
    // none stored, one below the standalone range of 5 to 30 and one inside it
    for (const std::optional<int> stored : {std::optional<int>(), std::optional<int>(3), std::optional<int>(25)}) {
        SCOPED_TRACE(stored ? *stored : -1);
        root.remove(QStringLiteral("recentCount"));
        if (stored)
            root.setValue(QStringLiteral("recentCount"), *stored);
        root.setValue(QStringLiteral("Tools/PenAlpha"), 0.6);

        OptionsUI dialog(nullptr);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(dialog.widgetRecent->isHidden());
        EXPECT_FALSE(dialog.recentParam->isVisible());
        const int recentShown = dialog.recentParam->value();

        dialog.sliderOpacity->setValue(40);
        dialog.btnReset->click();
        EXPECT_EQ(dialog.sliderOpacity->value(), 60) << "Default resets the other controls";
        EXPECT_EQ(dialog.recentParam->value(), recentShown) << "and leaves the hidden one alone";

        dialog.sliderOpacity->setValue(45);
        dialog.btnOk->click();
        EXPECT_DOUBLE_EQ(root.value(QStringLiteral("Tools/PenAlpha")).toDouble(), 0.45);
        EXPECT_EQ(root.contains(QStringLiteral("recentCount")), stored.has_value());
        if (stored) {
            EXPECT_EQ(root.value(QStringLiteral("recentCount")).toInt(), *stored);
        }
    }
}
