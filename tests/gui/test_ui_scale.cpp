// Interface scaling: the scale from the screen, scaling of widgets and layouts without
// compounding, the fake-disabled look, rounded masks.
#include "gui_test_support.h"

#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <limits>

using namespace Orvex::Style;

TEST(UiScale, QuantisesToQuartersUpToTwoAndHalvesAbove)
{
    const struct { double in, out; } cases[] = {
        {1.0, 1.0}, {1.12, 1.0}, {1.125, 1.25}, {1.4896, 1.5}, {1.778, 1.75}, {2.0, 2.0},
        {2.2, 2.0}, {2.25, 2.5}, {2.74, 2.5}, {2.75, 3.0}, {3.0, 3.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(quantiseScale(c.in), c.out) << c.in;
}

TEST(UiScale, MaxScaleFollowsTheVirtualDesktop)
{
    // The limit stays between 1.0 and 3.0 over these sizes: 7680 x 4320 gets no more than 3840 x
    // 2160 does, and 800 x 600 still gets 1.0.
    const struct { int w, h; double max; } cases[] = {
        {1920, 1080, 2.0}, {1366, 768, 1.5}, {3840, 2160, 3.0}, {1600, 900, 1.75}, {800, 600, 1.0}, {7680, 4320, 3.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(maxScaleForDesktop(c.w, c.h), c.max) << c.w << "x" << c.h;
}

TEST(UiScale, ScreenScaleFromLogicalDpi)
{
    // The scale is dpi / 96, quantised and then held between 1.0 and max. 143.9 / 96 is 1.499 and
    // snaps to 1.5; 192 / 96 is 2.0 but is cut to a max of 1.75; 72 / 96 is 0.75 and is raised to
    // 1.0.
    const struct { qreal dpi; double max; double scale; } cases[] = {
        {96, 3.0, 1.0}, {144, 3.0, 1.5}, {120, 3.0, 1.25}, {143.9, 3.0, 1.5}, {192, 2.0, 2.0},
        {192, 1.75, 1.75}, {72, 3.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(screenScaleForDpi(c.dpi, c.max), c.scale) << c.dpi;
    // Only the lower bound can be checked here, because the real value depends on the screen the
    // test runs on.
    EXPECT_GE(screenScale(), 1.0);
}

TEST(UiScale, SetUiScaleClampsToTheScreenAndTellsTheStyle)
{
    auto* style = new OrvexStyle;
    setUiScale(style, 2.5);
    EXPECT_EQ(QApplication::style(), style);
    // maxScale() comes from the running screen, so the expected value is computed; on a small
    // desktop 2.5 is cut down.
    EXPECT_DOUBLE_EQ(uiScale(), std::min(2.5, maxScale()));
    // A scale of 0.0 asks for the automatic one. The application owns the style it was given, so
    // `style` must not be used once this call has replaced it.
    setUiScale(createStyle("ModernDarkShadow"), 0.0);
    EXPECT_DOUBLE_EQ(uiScale(), screenScale());
}

// Each value takes two routes to the same result: handed to setUiScale directly, and stored under
// UIScale and read back by installStyleFromSettings. Negative values and NaN give the screen's
// scale, while positive values that are too large are cut to maxScale().
TEST(UiScale, ScalesThatAreNoPositiveNumberGiveTheAutomaticOne)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        // Kept as a QVariant so that the stored route sees the row's own type, text included, and
        // not just a double.
        QVariant stored;
        double scale; // 0 for the screen's scale
        const char* what;
    } cases[] = {
        {QVariant(std::numeric_limits<double>::quiet_NaN()), 0, "NaN"},
        {QVariant(-inf), 0, "-inf"},
        {QVariant(-1e300), 0, "-1e300"},
        {QVariant(-1.0), 0, "negative"},
        {QVariant(QStringLiteral("nan")), 0, "text nan"},
        {QVariant(inf), maxScale(), "inf"},
        {QVariant(1e300), maxScale(), "1e300"},
        {QVariant(0.5), 0.5, "below 1 passes"},
    };
    for (const auto& c : cases) {
        // 0 can mark the automatic scale because no row expects a real scale of 0.
        const double expected = c.scale == 0 ? screenScale() : c.scale;
        setUiScale(new OrvexStyle, c.stored.toDouble());
        EXPECT_DOUBLE_EQ(uiScale(), expected) << c.what;
        GuiTest::settings().setValue(QStringLiteral("UIScale"), c.stored);
        installStyleFromSettings();
        EXPECT_DOUBLE_EQ(uiScale(), expected) << c.what << " (stored)";
    }
    // Settings and style outlive the test, so the key is removed and the automatic scale restored
    // for the tests that follow.
    GuiTest::settings().remove(QStringLiteral("UIScale"));
    setUiScale(createStyle("ModernDarkShadow"), 0.0);
}

TEST(UiScale, WidgetSizesScaleOnceFromTheDesignedValues)
{
    QWidget w;
    w.setMinimumSize(20, 10);
    w.setMaximumSize(QWIDGETSIZE_MAX, 30);
    scaleWidget(&w, 1.5, false);
    EXPECT_EQ(w.minimumSize(), QSize(30, 15));
    // QWIDGETSIZE_MAX means that the width has no limit, so it is left as it is while the height
    // goes from 30 to 45.
    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, 45));
    scaleWidget(&w, 2.0, false);
    EXPECT_EQ(w.minimumSize(), QSize(40, 20)); // from 20 x 10, not from 30 x 15
    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, 60));
    scaleWidget(&w, 1.0, false);
    EXPECT_EQ(w.minimumSize(), QSize(20, 10));

    // A widget without size limits of its own gets no stored design values, so a later scaling has
    // nothing to multiply either.
    QWidget untouched;
    scaleWidget(&untouched, 1.5, false);
    EXPECT_FALSE(untouched.property("MinSizeScaled").isValid());
    EXPECT_FALSE(untouched.property("MaxSizeScaled").isValid());
    EXPECT_EQ(untouched.minimumSize(), QSize(0, 0));
}

TEST(UiScale, LayoutMarginsAndSpacingDoNotCompound)
{
    QWidget w;
    auto* box = new QVBoxLayout(&w);
    box->setContentsMargins(9, 9, 9, 9);
    box->setSpacing(6);
    scaleLayout(box, 1.5);
    // Scaled margins and spacing lose their fraction: 9 * 1.5 is 13.5 and gives 13, and below 6 *
    // 1.25 is 7.5 and gives 7.
    EXPECT_EQ(box->contentsMargins(), QMargins(13, 13, 13, 13));
    EXPECT_EQ(box->spacing(), 9);
    scaleLayout(box, 1.25);
    // 9 * 1.25 is 11.25, hence 11. Starting from the already scaled 13 would give 16.
    EXPECT_EQ(box->contentsMargins(), QMargins(11, 11, 11, 11));
    EXPECT_EQ(box->spacing(), 7);
    // The designed margins stay in the property, packed into a QRect, and every later scale is
    // computed from them.
    EXPECT_EQ(box->property("MarginsScaled").toRect(), QRect(9, 9, 9, 9));
}

TEST(UiScale, GridRowsScaleOnlyWhileTheRowCountMatches)
{
    QWidget w;
    auto* grid = new QGridLayout(&w);
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QStringLiteral("x")), r, 0);
        grid->setRowMinimumHeight(r, 10 * (r + 1));
    }
    grid->setVerticalSpacing(4);
    scaleLayout(grid, 2.0);
    EXPECT_EQ(grid->rowMinimumHeight(2), 60);
    EXPECT_EQ(grid->verticalSpacing(), 8);
    // The designed row heights are stored as one comma-separated text, an entry per row; its
    // length is what the row count is compared with.
    EXPECT_EQ(grid->property("MinRowScaled").toString(), QStringLiteral("10,20,30"));
    // A fourth row no longer fits the three stored heights. Row 0 therefore keeps 20, where a
    // scale of 1.0 would have given 10, but the spacing is handled apart from the rows and returns
    // to 4.
    grid->addWidget(new QLabel(QStringLiteral("y")), 3, 0);
    grid->setRowMinimumHeight(3, 5);
    scaleLayout(grid, 1.0);
    EXPECT_EQ(grid->rowMinimumHeight(0), 20) << "four rows against three stored: unchanged";
    EXPECT_EQ(grid->verticalSpacing(), 4);
}

TEST(UiScale, IgnoreScaleKeepsTheWidgetButNotItsLayoutOrChildren)
{
    QWidget parent;
    parent.setMinimumSize(10, 10);
    auto* layout = new QHBoxLayout(&parent);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* child = new QWidget;
    child->setMinimumSize(8, 8);
    layout->addWidget(child);
    // The last argument decides whether children and layout are marked too. Here only the parent
    // is, so its 10 x 10 stays while the margins go from 4 to 8 and the child from 8 to 16.
    setIgnoreScale(&parent, true, false);
    scaleWidget(&parent, 2.0, true);
    EXPECT_EQ(parent.minimumSize(), QSize(10, 10));
    EXPECT_EQ(layout->contentsMargins(), QMargins(8, 8, 8, 8));
    EXPECT_EQ(child->minimumSize(), QSize(16, 16));

    setIgnoreScale(&parent, true, true);
    EXPECT_TRUE(child->property("IgnoreScale").toBool());
    EXPECT_TRUE(layout->property("IgnoreScale").toBool());
    setIgnoreScale(&parent, false, true);
    // Clearing the mark removes the property rather than storing false, so isValid() is the right
    // check.
    EXPECT_FALSE(child->property("IgnoreScale").isValid());
}

TEST(UiScale, ApplicationFontIsScaledFromTwelvePixels)
{
    auto* style = new OrvexStyle;
    QApplication::setStyle(style);
    style->setScale(1.5);
    // An invalid QVariant removes the dynamic property, so nothing remembered from an earlier
    // scaling enters the result.
    qApp->setProperty("FontSizeScaled", QVariant());
    scaleApplicationFont(qApp);
    EXPECT_EQ(QApplication::font().pixelSize(), 18);
    style->setScale(2.0);
    scaleApplicationFont(qApp);
    // 12 * 2.0. Scaling the current 18 pixels again would give 36.
    EXPECT_EQ(QApplication::font().pixelSize(), 24);
}

TEST(FakeDisabled, DisabledWidgetsKeepTheEnabledLook)
{
    GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
    QDialog dialog;
    auto* normal = new QLineEdit(&dialog);
    auto* disabled = new QLineEdit(&dialog);
    // Qt tells a widget disabled by its own setEnabled(false) from one that is disabled only
    // through its parent. `disabled` is the first kind and `normal` the second, and the fake look
    // applies only to the second.
    disabled->setEnabled(false);
    dialog.setEnabled(false);

    setFakeDisabled(&dialog, 1, true);
    EXPECT_TRUE(isFakeDisabled(normal, false));
    EXPECT_FALSE(isFakeDisabled(disabled, false)) << "an explicitly disabled child stays disabled";
    const QPalette pal = normal->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::Base, QPalette::ButtonText})
        EXPECT_EQ(pal.color(QPalette::Disabled, role), pal.color(QPalette::Active, role)) << role;
    EXPECT_TRUE(dialog.property("FakePalette").isValid());

    // -1 takes back the +1 above: the mark and the saved palette go, and the Disabled text colour
    // differs from the Active one again.
    setFakeDisabled(&dialog, -1, true);
    EXPECT_FALSE(isFakeDisabled(normal, false));
    EXPECT_FALSE(dialog.property("FakePalette").isValid());
    EXPECT_NE(normal->palette().color(QPalette::Disabled, QPalette::Text),
              normal->palette().color(QPalette::Active, QPalette::Text));
}

TEST(FakeDisabled, ChangingTheScaleDropsTheLook)
{
    QWidget w;
    setFakeDisabled(&w, 1, false);
    // Without this the checks below would also pass if the look had never been applied.
    ASSERT_TRUE(w.property("FakeDisabled").isValid());
    setUiScale(createStyle("ModernDarkShadow"), 1.0);
    EXPECT_FALSE(w.property("FakeDisabled").isValid());
    EXPECT_FALSE(w.property("FakePalette").isValid());
}

TEST(UiScale, RoundedRegionCutsTheCornersWhereTheRectangleIs)
{
    GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
    // The two points are corners, so the width is 5 - 10 + 1 = -4; such a rectangle must give an
    // empty region.
    EXPECT_TRUE(roundedRegion(QRect(QPoint(10, 0), QPoint(5, 10))).isEmpty());
    const QRegion r = roundedRegion(QRect(0, 0, 100, 50));
    EXPECT_FALSE(r.contains(QPoint(0, 0)));
    EXPECT_FALSE(r.contains(QPoint(99, 49)));
    EXPECT_TRUE(r.contains(QPoint(50, 0)));
    EXPECT_TRUE(r.contains(QPoint(50, 25)));
    const QRegion moved = roundedRegion(QRect(20, 30, 100, 50));
    // The mask has to follow the rectangle's position; one always built at the origin would fail
    // here.
    EXPECT_EQ(moved.boundingRect(), r.boundingRect().translated(20, 30));
}

TEST(UiScale, SmallWidgetOperations)
{
    EXPECT_EQ(int(dialogWindowFlags()), 0x2001103);
    QFrame line;
    line.setFrameShape(QFrame::HLine);
    makePlainLine(&line, true);
    EXPECT_EQ(line.frameShadow(), QFrame::Plain);
    EXPECT_EQ(line.maximumHeight(), 1);
    // The line opts out of scaling, which keeps its height limit at 1 pixel at any scale.
    EXPECT_TRUE(line.property("IgnoreScale").toBool());

    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(new QLabel(QStringLiteral("a")));
    refreshWidgetLayouts(&w);
    EXPECT_TRUE(w.sizeHint().isValid());
}
