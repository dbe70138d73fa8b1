// Metrics, sizes and geometry of the three style families at several interface scales.
#include "gui_test_support.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleOptions.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>

using namespace Orvex::Style;

namespace {

// One row of the metrics table: style and scale are installed first, then the metric is asked for,
// with or without a widget.
struct MetricCase {
    const char* style;
    double scale;
    // Also takes the PM_ constants of the Style namespace, which share this type and go through
    // the same pixelMetric call.
    QStyle::PixelMetric metric;
    const char* shape; // orvexShape of the asking widget, or null for none
    int expected;
};

// Installs the style anew for every row, so the rows do not depend on their order.
int askMetric(const MetricCase& c)
{
    QStyle* style = GuiTest::installStyle(QString::fromLatin1(c.style), c.scale);
    QWidget w;
    if (c.shape)
        w.setProperty("orvexShape", QString::fromLatin1(c.shape));
    // Without a shape the widget pointer is null, so those rows also check that the style answers
    // when no widget is given.
    return style->pixelMetric(c.metric, nullptr, c.shape ? &w : nullptr);
}

// Builds the option by hand, without a real scroll bar: 14 pixels thick, with the slider at its
// minimum, hence at the start of the groove. The geometry tests rely on that starting position.
QStyleOptionSlider scrollBar(Qt::Orientation o, int length, int min, int max, int page, bool enabled)
{
    QStyleOptionSlider opt;
    opt.orientation = o;
    opt.rect = o == Qt::Horizontal ? QRect(0, 0, length, 14) : QRect(0, 0, 14, length);
    opt.minimum = min;
    opt.maximum = max;
    opt.pageStep = page;
    opt.sliderPosition = min;
    opt.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    return opt;
}

} // namespace

// Rows come in groups that differ in one thing, either the scale or the shape of the asking
// widget, so a failure points to the rule that broke. "Other" checks an icon size for a shape
// different from ToolType: 21 in place of 29.
TEST(StyleMetrics, PixelMetricsScaleAsEachFamilySays)
{
    using S = QStyle;
    // The numbers are not plain multiples of those at scale 1.0. The OrvexStyle scroll bar is 15
    // at 1.0 but 21 at 1.5, where multiplying gives 22.5; the ModernStyle slider minimum goes from
    // 25 to 37, since 37.5 loses its fraction. Changing a base value therefore means working out
    // each scale again.
    const MetricCase cases[] = {
        {"OrvexStyle", 1.5, S::PM_ScrollBarExtent, nullptr, 21},
        {"OrvexStyle", 1.5, S::PM_ScrollBarExtent, "ScrollMini", 9},
        {"OrvexStyle", 1.5, S::PM_ScrollBarExtent, "ScrollMidi", 15},
        {"OrvexStyle", 1.0, S::PM_ScrollBarExtent, nullptr, 15},
        {"OrvexStyle", 1.25, S::PM_SliderControlThickness, nullptr, 7},
        {"OrvexStyle", 1.25, S::PM_SliderThickness, nullptr, 9},
        {"OrvexStyle", 2.0, S::PM_SliderLength, nullptr, 52},
        {"OrvexStyle", 2.0, S::PM_ToolBarIconSize, nullptr, 58},
        {"OrvexStyle", 1.0, S::PM_ToolBarFrameWidth, "TopBar", 0},
        {"OrvexStyle", 1.0, S::PM_SmallIconSize, "ToolType", 29},
        {"OrvexStyle", 1.0, S::PM_SmallIconSize, "Other", 21},
        {"OrvexStyle", 2.0, PM_ParamSpinBoxMinWidth, nullptr, 108},
        {"DarkStyle", 1.0, PM_TopBarHeight, nullptr, 50},
        {"MidStyle", 1.0, PM_NavigatorMaxWidth, nullptr, 133},
        {"OrvexStyle", 1.0, PM_FloatingDockMarginLeft, nullptr, 2},
        {"ModernStyle", 1.0, S::PM_ScrollBarExtent, "ScrollMini", 10},
        {"ModernStyle", 1.0, S::PM_ScrollBarExtent, nullptr, 12},
        {"ModernStyle", 1.0, S::PM_ScrollBarExtent, "ScrollBig", 14},
        {"ModernStyle", 1.5, S::PM_ScrollBarExtent, "ScrollMidi", 13},
        {"ModernStyle", 1.5, S::PM_ScrollBarExtent, nullptr, 16},
        {"ModernStyle", 1.5, S::PM_ScrollBarExtent, "ScrollBig", 19},
        {"ModernStyle", 1.0, S::PM_ScrollBarSliderMin, nullptr, 25},
        {"ModernStyle", 1.5, S::PM_ScrollBarSliderMin, nullptr, 37},
        {"ModernStyle", 2.0, PM_ParamSpinBoxMinWidth, nullptr, 62},
        {"ModernGray", 2.0, PM_TopBarHeight, nullptr, 80},
        {"ModernStyle", 1.0, PM_NavigatorMaxWidth, nullptr, 233},
        {"ModernStyle", 1.0, S::PM_SplitterWidth, nullptr, 1},
        {"ModernDarkShadow", 1.0, S::PM_SplitterWidth, nullptr, 0},
        {"ModernDarkShadow", 1.0, S::PM_ToolBarSeparatorExtent, nullptr, 0},
        {"ModernDarkShadow", 2.0, PM_ParamSpinBoxMinWidth, nullptr, 80},
        {"ModernLightShadow", 1.0, S::PM_CheckBoxLabelSpacing, nullptr, 7},
        {"ModernMidShadow", 2.0, S::PM_SliderThickness, nullptr, 30},
        {"ModernDarkShadow", 1.0, PM_FloatingDockMarginBottom, nullptr, 0},
        {"ModernDarkShadow", 1.0, PM_MainDockBottomHeight, nullptr, 20},
    };
    // EXPECT instead of ASSERT lets the remaining rows run after a mismatch, and the message names
    // style, scale and metric, since all rows share one line of code.
    for (const auto& c : cases)
        EXPECT_EQ(askMetric(c), c.expected) << c.style << " x" << c.scale << " metric " << std::hex << c.metric;
}

// The margin lies at the ends along the dock's direction: at scale 2.0 a horizontal dock has 2 on
// the left and 0 on top, a vertical one 0 on the right and 2 at the bottom. The orientation comes
// from the option alone; no widget is passed.
TEST(StyleMetrics, LineDockMarginsFollowTheOrientation)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 2.0);
    LineDockStyleOption o;
    o.orientation = Qt::Horizontal;
    EXPECT_EQ(style->pixelMetric(PM_LineDockMarginLeft, &o), 2);
    EXPECT_EQ(style->pixelMetric(PM_LineDockMarginTop, &o), 0);
    o.orientation = Qt::Vertical;
    EXPECT_EQ(style->pixelMetric(PM_LineDockMarginRight, &o), 0);
    EXPECT_EQ(style->pixelMetric(PM_LineDockMarginBottom, &o), 2);
}

TEST(StyleMetrics, PushButtonSizes)
{
    // Left at its defaults for all cases, so text, shape and NoMargins can reach the style through
    // the button alone.
    QStyleOptionButton opt;
    // In ModernDarkShadow, contents 80 wide give 114, which is 34 more, while 20 wide give 76 and
    // not 54, so 76 acts as a minimum. With NoMargins, contents of 60 stay at 76 as well. At 1.5
    // the minimum becomes 76 * 1.5 = 114, but the height goes from 22 to 32, not 33.
    const struct { const char* style; double scale; const char* text; const char* shape; bool noMargins; QSize contents; QSize expected; } cases[] = {
        {"OrvexStyle", 1.0, "", "PushLeft", false, QSize(30, 10), QSize(50, 19)},
        {"OrvexStyle", 1.0, "Apply", nullptr, false, QSize(60, 10), QSize(90, 19)},
        {"ModernStyle", 1.0, "", nullptr, false, QSize(10, 10), QSize(76, 25)},
        {"ModernDarkShadow", 1.0, "OK", nullptr, false, QSize(20, 10), QSize(76, 22)},
        {"ModernDarkShadow", 1.0, "OK", nullptr, true, QSize(60, 10), QSize(76, 22)},
        {"ModernDarkShadow", 1.0, "A longer text", nullptr, false, QSize(80, 10), QSize(114, 22)},
        {"ModernDarkShadow", 1.5, "OK", nullptr, false, QSize(20, 10), QSize(114, 32)},
    };
    for (const auto& c : cases) {
        QStyle* style = GuiTest::installStyle(QString::fromLatin1(c.style), c.scale);
        QPushButton button(QString::fromLatin1(c.text));
        if (c.shape)
            button.setProperty("orvexShape", QString::fromLatin1(c.shape));
        if (c.noMargins)
            button.setProperty("NoMargins", true);
        EXPECT_EQ(style->sizeFromContents(QStyle::CT_PushButton, &opt, c.contents, &button), c.expected)
            << c.style << " '" << c.text << "'";
    }
}

TEST(StyleMetrics, ShadowSpinBoxIgnoresItsContents)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 1.5);
    QStyleOptionSpinBox opt;
    // Contents 500 pixels wide must not stretch the box: the size is fixed for the scale.
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_SpinBox, &opt, QSize(500, 10)), QSize(120, 33));
    QStyleOptionTab tab;
    tab.text = QStringLiteral("x");
    // Installing again replaces the application's style, so the pointer is taken anew. Scale 1.0
    // makes the limit of 200 a plain pixel value, well under the 350 pixels of contents.
    style = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 1.0);
    EXPECT_LE(style->sizeFromContents(QStyle::CT_TabBarTab, &tab, QSize(350, 20)).width(), 200);
}

TEST(StyleMetrics, ScrollBarGeometry)
{
    QStyle* skinned = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    // The length of each line button, taken from the style so that the sums below follow the
    // metric. At this scale it is 15, which leaves a groove of 200 - 30 = 170.
    const int e = skinned->pixelMetric(QStyle::PM_ScrollBarExtent);
    QStyleOptionSlider disabled = scrollBar(Qt::Horizontal, 200, 0, 100, 10, false);
    EXPECT_FALSE(skinned->subControlRect(QStyle::CC_ScrollBar, &disabled, QStyle::SC_ScrollBarSlider).isValid());
    // QRect::right is the last column inside, so 99 means columns 0 to 99, half of the 200.
    EXPECT_EQ(skinned->subControlRect(QStyle::CC_ScrollBar, &disabled, QStyle::SC_ScrollBarSubPage).right(), 99)
        << "a disabled bar splits its pages at the middle";
    // Minimum and maximum are equal, so there is nothing to scroll; the slider must fill the
    // groove between the buttons, from 15 with a height of 170, and no division by the empty range
    // may upset it.
    QStyleOptionSlider full = scrollBar(Qt::Vertical, 200, 5, 5, 10, true);
    const QRect slider = skinned->subControlRect(QStyle::CC_ScrollBar, &full, QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(slider.top(), e);
    EXPECT_EQ(slider.height(), 200 - 2 * e);
    // The slider takes the page's share of range plus page: 170 * 50 / 150 is 56 after integer
    // division.
    QStyleOptionSlider bar = scrollBar(Qt::Horizontal, 200, 0, 100, 50, true);
    EXPECT_EQ(skinned->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSubLine), QRect(0, 0, e, 14));
    EXPECT_EQ(skinned->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider).width(),
              (200 - 2 * e) * 50 / 150);

    QStyle* modern = GuiTest::installStyle(QStringLiteral("ModernStyle"), 1.0);
    EXPECT_FALSE(modern->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarAddLine).isValid());
    // ModernStyle has no line buttons, so the groove is the full 200 and the slider 200 * 50 / 150
    // = 66 long. It is 12 of the 14 pixels thick, leaving one free on either side.
    EXPECT_EQ(modern->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider), QRect(0, 1, 66, 12));
}

TEST(StyleMetrics, ToolBarHandleAndTabText)
{
    QStyle* modern = GuiTest::installStyle(QStringLiteral("ModernStyle"), 1.0);
    QStyleOption opt;
    opt.rect = QRect(0, 0, 100, 30);
    opt.state = QStyle::State_Horizontal;
    // The two-point QRect constructor includes both corners, so this is 5 wide and 28 high, with
    // one pixel free above and below in a height of 30.
    EXPECT_EQ(modern->subElementRect(QStyle::SE_ToolBarHandle, &opt), QRect(QPoint(1, 1), QPoint(5, 28)));

    QStyle* skinned = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    QStyleOptionTab tab;
    tab.rect = QRect(0, 0, 100, 24);
    tab.text = QStringLiteral("Tab");
    tab.shape = QTabBar::RoundedNorth;
    QRect text = skinned->subElementRect(QStyle::SE_TabBarTabText, &tab);
    EXPECT_EQ(text.left(), 12);
    // The last column of a 100 pixel tab is 99, so the right inset equals the left one of 12. The
    // triangular shape starts its text at 4.
    EXPECT_EQ(text.right(), 99 - 12);
    tab.shape = QTabBar::TriangularNorth;
    text = skinned->subElementRect(QStyle::SE_TabBarTabText, &tab);
    EXPECT_EQ(text.left(), 4);
}

TEST(StyleMetrics, HintsAndSpacing)
{
    QStyle* skinned = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    // Spacing depends on the pair of control types and on the direction, so three different pairs
    // are sampled.
    EXPECT_EQ(skinned->layoutSpacing(QSizePolicy::Label, QSizePolicy::CheckBox, Qt::Horizontal), 6);
    EXPECT_EQ(skinned->layoutSpacing(QSizePolicy::CheckBox, QSizePolicy::RadioButton, Qt::Vertical), 2);
    EXPECT_EQ(skinned->layoutSpacing(QSizePolicy::LineEdit, QSizePolicy::ButtonBox, Qt::Vertical), 11);
    EXPECT_EQ(skinned->styleHint(QStyle::SH_ToolButton_PopupDelay), 400);
    QStyleHintReturnMask mask;
    QStyleOption plain;
    plain.rect = QRect(0, 0, 20, 10);
    // The mask comes back through the return data. Two opposite corner pixels are cut off, while
    // (2, 0), two pixels along the top edge, already belongs to the window.
    skinned->styleHint(QStyle::SH_WindowFrame_Mask, &plain, nullptr, &mask);
    EXPECT_FALSE(mask.region.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.region.contains(QPoint(19, 9)));
    EXPECT_TRUE(mask.region.contains(QPoint(2, 0)));

    QStyle* shadow = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 1.0);
    // The shadow style is asked with a complex option. The mask object is reused, so its region
    // has to be replaced by this call; the answer 1 says that the mask applies.
    QStyleOptionComplex complex;
    complex.rect = QRect(0, 0, 100, 60);
    EXPECT_EQ(shadow->styleHint(QStyle::SH_WindowFrame_Mask, &complex, nullptr, &mask), 1);
    EXPECT_FALSE(mask.region.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.region.contains(QPoint(50, 30)));
    EXPECT_EQ(shadow->styleHint(QStyle::SH_ScrollBar_LeftClickAbsolutePosition), 1);
}

TEST(DrawingRoutines, MixColorsAndArrows)
{
    // The last argument is the percentage of the first colour: at 50, red is 200 / 2 = 100 and
    // blue 127, with the half of 127.5 dropped. Alpha comes from the first colour; an average
    // would be 191, not 128. At 100 the first colour comes back unchanged.
    EXPECT_EQ(mixColors(QColor(200, 100, 0, 128), QColor(0, 0, 255), 50).rgba(), qRgba(100, 50, 127, 128));
    EXPECT_EQ(mixColors(QColor(10, 20, 30), QColor(110, 120, 130), 100), QColor(10, 20, 30));

    QImage image(21, 21, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read below.
        QPainter p(&image);
        p.setPen(Qt::black);
        drawArrowLines(&p, QPoint(10, 10), 3, 0, 3);
    }
    const QRgb black = qRgb(0, 0, 0);
    // The tip is at the given point and each row above it is two pixels wider: 1 at y = 10, 3 at y
    // = 9 and 5 at y = 8. The checks after that make sure nothing spills beside, below or above
    // the triangle.
    EXPECT_EQ(image.pixel(10, 10), black);
    for (int x = 9; x <= 11; ++x)
        EXPECT_EQ(image.pixel(x, 9), black) << x;
    for (int x = 8; x <= 12; ++x)
        EXPECT_EQ(image.pixel(x, 8), black) << x;
    EXPECT_NE(image.pixel(7, 8), black);
    EXPECT_NE(image.pixel(10, 11), black) << "nothing below the tip of a down arrow";
    EXPECT_NE(image.pixel(10, 7), black) << "three lines deep";
}

TEST(DrawingRoutines, UniqueNameAndPattern)
{
    QStyleOption plain;
    QStyleOptionComplex complex;
    complex.activeSubControls = QStyle::SC_ScrollBarSlider;
    // Both calls share the key and the size, so the names can differ through the option alone. If
    // they were equal, pictures stored under such a name could be mixed up between controls in
    // different states.
    const QString a = uniqueName(QStringLiteral("k"), &plain, QSize(3, 4));
    const QString b = uniqueName(QStringLiteral("k"), &complex, QSize(3, 4));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("k-"))) << a.toStdString();
    EXPECT_TRUE(a.endsWith(QStringLiteral("-3x4")));

    auto* style = qobject_cast<OrvexStyle*>(GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.5));
    const QImage pattern = style->emptyPattern(0).toImage();
    // The tile stays 10 x 10 even at scale 1.5. ASSERT stops here on a wrong size, before pixels
    // outside the image are read.
    ASSERT_EQ(pattern.size(), QSize(10, 10));
    // The samples describe a chessboard of 5 pixel cells: (4, 4) is the last pixel of the first
    // white cell, (5, 0) the first of the grey one beside it, and (9, 9) lies in the white cell
    // diagonally opposite.
    EXPECT_EQ(pattern.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(pattern.pixel(5, 0), qRgb(204, 204, 204));
    EXPECT_EQ(pattern.pixel(4, 4), qRgb(255, 255, 255));
    EXPECT_EQ(pattern.pixel(9, 9), qRgb(255, 255, 255));
    // Equal cache keys mean that both calls returned the same pixmap data, not two equal drawings.
    EXPECT_EQ(style->emptyPattern(0).cacheKey(), style->emptyPattern(0).cacheKey()) << "cached";
}

// A combo box sized by its own hint keeps its longest item as clear of the drop-down arrow at
// every interface scale as at 100 %: at 150 % "ModernDarkShadow" ran into the arrow (the arrow
// column grew with the scale, the width the style asked for beside the text did not).
TEST(StyleMetrics, ComboBoxTextKeepsClearOfTheArrow)
{
    const QString text = QStringLiteral("ModernDarkShadow");
    // from the end of the centred text (the label moves it one pixel right) to the arrow's middle
    const auto clearance = [&](const char* name, double scale) {
        QStyle* style = GuiTest::installStyle(QString::fromLatin1(name), scale);
        QComboBox combo;
        // Polishing comes first, so the style has already had its turn when the font is read and
        // replaced below.
        combo.ensurePolished();
        QFont font = combo.font();
        // The font follows the interface scale, 18 pixels at 1.5, because this style option and
        // widget are set up by hand.
        font.setPixelSize(int(12 * scale));
        font.setBold(true);
        combo.setFont(font);
        combo.addItem(text);
        // The size hint depends on the font and on the item, so both are set before it is taken,
        // and the option copies the rectangle afterwards.
        combo.resize(combo.sizeHint());
        QStyleOptionComboBox opt;
        opt.initFrom(&combo);
        opt.rect = combo.rect();
        opt.currentText = text;
        const QRect field = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &combo);
        const QRect arrow = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, &combo);
        const int width = QFontMetrics(font).horizontalAdvance(text);
        // ASSERT cannot be used here, since it returns without a value and this lambda returns an
        // int.
        EXPECT_LE(width, field.width() - 2) << name << " at " << scale;
        // For a field starting at 4 and 120 wide with text of 100, the text ends at 4 + 1 + 110 =
        // 115: half of the spare room lies to its left, plus the one pixel shift.
        const int right = field.left() + 1 + (field.width() + width) / 2;
        return arrow.left() + arrow.width() / 2 - right;
    };
    for (const char* name : {"ModernStyle", "ModernDarkShadow", "ModernLightShadow", "ModernMidShadow"}) {
        // The distance at scale 1.0 is the reference for the larger scales, so it must itself be
        // reasonable: 4 pixels or more.
        const int plain = clearance(name, 1.0);
        EXPECT_GE(plain, 4) << name;
        // The distance has to grow with the scale. From 4 pixels, 1.5 requires int(6.0) - 1 = 5
        // and 2.0 requires 7; the one pixel taken off allows for rounding in the text width and
        // the rectangles.
        for (const double scale : {1.5, 2.0})
            EXPECT_GE(clearance(name, scale), int(plain * scale) - 1) << name << " at " << scale;
    }
}
