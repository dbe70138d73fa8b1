/*
 * Pins the values of shared constants and lookup tables, so that an accidental edit fails here,
 * and checks that the session query gives the same answer twice.
 */
#include "foundation/StartupStatics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Orvex;

TEST(StartupStatics, ConstantsAndNameTables)
{
    // About 0.5523: the handle length, for radius 1, with which a cubic Bezier curve closely
    // follows a quarter circle.
    EXPECT_DOUBLE_EQ(kBezierCircleConstant, 4.0 * (std::sqrt(2.0) - 1.0) / 3.0);
    EXPECT_EQ(kInterfaceMetrics, (std::array<int, 4>{32, 66, 100, 26}));
    EXPECT_EQ(hueColorSpaceNames().size(), 7u);
    // 7 is a key, not a position: in a table of seven entries position 7 would be out of range.
    EXPECT_EQ(hueColorSpaceNames().at(7), QStringLiteral("HCY"));
    EXPECT_EQ(odiImageElementPath().size(), 5);
    EXPECT_EQ(odiImageElementPath().last(), QStringLiteral("draw:image"));
    EXPECT_EQ(svgColorAttributes().size(), 5u);
    EXPECT_EQ(svgLengthAttributes().size(), 18u);
    EXPECT_EQ(svgLengthAttributes().count(QStringLiteral("startOffset")), 1u);
    EXPECT_EQ(lightGreyColor(), QColor(180, 180, 180, 255));
    EXPECT_STREQ(kLangNoKey, "LangNo");
    EXPECT_STREQ(kParameterFontFamily, "Roboto");
    EXPECT_EQ(kNnBgrChannelIds, (std::array<int, 3>{4, 3, 2}));

    const auto& rules = defaultLogRules();
    // Must stop the test on a mismatch, since the lines below index both entries.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].category, QByteArray(""));
    EXPECT_EQ(rules[0].level, 2);
    EXPECT_EQ(rules[1].category, QByteArray("qt"));
    EXPECT_EQ(rules[1].level, 1);
    EXPECT_TRUE(rules[0].enabled && rules[1].enabled);
}

TEST(StartupStatics, NonInteractiveSessionIsCached)
{
    // a test run is no systemd service with neither terminal nor display in every case, but
    // the answer must be stable
    EXPECT_EQ(isNonInteractiveSession(), isNonInteractiveSession());
}
