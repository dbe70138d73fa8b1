// Edge cases of single elements: what must and must not appear.
#include "gui_test_support.h"

#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleOptions.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QStyleOption>
#include <QTabBar>

using namespace Orvex::Style;

namespace {

// Background value unlike black, white or fully transparent, so a pixel the style never touched
// can be told from one it painted. Tests that expect an empty result compare the whole image with
// it.
const QRgb kBlank = qRgba(1, 2, 3, 4);

// The fill comes before the painter, so whatever differs from kBlank afterwards was drawn by the
// callback. The painter gets the application font, the same one the separator test measures its
// text with.
QImage draw(const std::function<void(QPainter*)>& paint, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(kBlank);
    QPainter p(&image);
    p.setFont(QApplication::font());
    paint(&p);
    return image;
}

// Reads from whichever style the application has at the moment of the call, so installStyle must
// run first. The cast result is used directly, which requires the installed style to be an
// OrvexStyle or derived from it.
QColor ext(int role)
{
    return qobject_cast<OrvexStyle*>(QApplication::style())->extendedPalette()->color(role);
}

} // namespace

TEST(StyleEdgeCases, ShadowLineEditWithoutFrameDrawsNothing)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 1.0);
    QLineEdit edit;
    // The option below still asks for a frame with lineWidth 1; the property on the widget has to
    // suppress it, which is why the widget is handed to drawPrimitive as well.
    edit.setProperty("NoFrame", true);
    QStyleOptionFrame o;
    o.initFrom(&edit);
    o.rect = QRect(0, 0, 60, 20);
    o.lineWidth = 1;
    const QImage image = draw([&](QPainter* p) { style->drawPrimitive(QStyle::PE_FrameLineEdit, &o, p, &edit); }, 60, 20);
    // QPoint(-1, -1) stands for "no differing pixel": the whole 60 x 20 image must have kept the
    // background.
    EXPECT_EQ(GuiTest::firstDifferent(image, kBlank), QPoint(-1, -1));
}

TEST(StyleEdgeCases, ShadowDisabledPushButtonLooksIdle)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 1.0);
    QStyleOptionButton o;
    o.rect = QRect(0, 0, 80, 24);
    o.palette = style->standardPalette();
    // State_None lacks State_Enabled, which makes this button disabled. With no widget to
    // initialise from, rectangle and palette are set by hand.
    o.state = QStyle::State_None;
    const QImage image = draw([&](QPainter* p) { style->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, p); }, 80, 24);
    // The samples are the middle of the face and the middle of the top edge, the latter well away
    // from the corners. QColor built from a QRgb ignores alpha, so colours are compared without
    // their opacity.
    EXPECT_EQ(QColor(image.pixel(40, 12)), ext(ExtendedRole::ButtonNormalColor));
    EXPECT_EQ(QColor(image.pixel(40, 0)), ext(ExtendedRole::ComboBoxFrameColor));
}

TEST(StyleEdgeCases, BoxBorderSpinBoxIsOnePixelAtEveryScale)
{
    // Scale 2.0 is what gives the test its meaning: a border that grew with the scale would still
    // show the frame colour in row 1, where the fill colour is expected.
    QStyle* style = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 2.0);
    QSpinBox spin;
    spin.setProperty("boxBorder", true);
    QStyleOptionSpinBox o;
    o.rect = QRect(0, 0, 80, 30);
    o.palette = style->standardPalette();
    o.state = QStyle::State_Enabled;
    // The up and down buttons are not requested, so just the frame and the edit field are drawn.
    o.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    const QImage image = draw([&](QPainter* p) { style->drawComplexControl(QStyle::CC_SpinBox, &o, p, &spin); }, 80, 30);
    EXPECT_EQ(QColor(image.pixel(40, 0)), ext(ExtendedRole::ComboBoxFrameColor));
    EXPECT_EQ(QColor(image.pixel(40, 1)), ext(ExtendedRole::ComboboxNormalColor)) << "one pixel, and no shadow";
    EXPECT_EQ(QColor(image.pixel(0, 15)), ext(ExtendedRole::ComboBoxFrameColor));
    // Setting an invalid QVariant removes a dynamic property, so the same widget and option now
    // give the ordinary border for comparison.
    spin.setProperty("boxBorder", QVariant());
    const QImage rounded = draw([&](QPainter* p) { style->drawComplexControl(QStyle::CC_SpinBox, &o, p, &spin); }, 80, 30);
    // The margin of 100 leaves room for a faintly covered, antialiased corner: if the square
    // corner has alpha 255, the rounded one must stay below 155.
    EXPECT_GT(qAlpha(image.pixel(0, 0)), qAlpha(rounded.pixel(0, 0)) + 100) << "square corners, not rounded ones";
}

TEST(StyleEdgeCases, SkinnedMenuSeparatorLineStartsAfterItsText)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    QStyleOptionMenuItem o;
    o.rect = QRect(0, 0, 200, 10);
    o.palette = style->standardPalette();
    o.state = QStyle::State_Enabled;
    o.menuItemType = QStyleOptionMenuItem::Separator;
    o.text = QStringLiteral("Tools");
    o.font = QApplication::font();
    o.fontMetrics = QFontMetrics(o.font);
    const QImage image = draw([&](QPainter* p) { style->drawControl(QStyle::CE_MenuItem, &o, p); }, 200, 10);
    // The menu background is the window colour lightened to 103 percent, so the samples are
    // compared with this and not with the plain palette colour.
    const QRgb back = o.palette.color(QPalette::Window).lighter(103).rgb();
    // Text begins 5 pixels from the left. For a text 30 pixels wide textEnd is 35, and the line is
    // looked for at x = 41, while x = 2 lies before the text.
    const int textEnd = 5 + o.fontMetrics.horizontalAdvance(o.text);
    EXPECT_NE(image.pixel(textEnd + 6, 4), back) << "the line right of the text";
    EXPECT_EQ(image.pixel(2, 4), back) << "no line at the far left";
}

TEST(StyleEdgeCases, ActiveTabColourFillsTheSelectedTriangularTab)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    QTabBar bar;
    bar.setProperty("ActiveTabColor", QColor(Qt::red));
    QStyleOptionTab o;
    o.rect = QRect(0, 0, 80, 24);
    o.palette = style->standardPalette();
    o.state = QStyle::State_Enabled | QStyle::State_Selected;
    o.shape = QTabBar::TriangularNorth;
    QImage image = draw([&](QPainter* p) { style->drawControl(QStyle::CE_TabBarTabShape, &o, p, &bar); }, 80, 24);
    EXPECT_EQ(QColor(image.pixel(40, 10)), QColor(Qt::red));
    // Shape is the one thing changed; selection and colour property stay, so the blank result
    // comes from the shape.
    o.shape = QTabBar::RoundedNorth;
    image = draw([&](QPainter* p) { style->drawControl(QStyle::CE_TabBarTabShape, &o, p, &bar); }, 80, 24);
    EXPECT_EQ(GuiTest::firstDifferent(image, kBlank), QPoint(-1, -1)) << "rounded shapes draw no tab in this style";
}

TEST(StyleEdgeCases, ModernTabWidgetFrameBorders)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("ModernStyle"), 1.0);
    QWidget owner;
    owner.setContentsMargins(0, 0, 0, 0);
    QStyleOptionTabWidgetFrame o;
    o.rect = QRect(0, 0, 60, 40);
    o.palette = style->standardPalette();
    // RoundedWest puts the tabs on the left, which makes x = 0 the tab side and x = 59 the
    // opposite one.
    o.shape = QTabBar::RoundedWest;
    const QColor mid = o.palette.color(QPalette::Midlight);
    for (const char* shape : {"BorderNone", "BorderOver"}) {
        owner.setProperty("orvexShape", QString::fromLatin1(shape));
        const QImage image = draw([&](QPainter* p) { style->drawPrimitive(QStyle::PE_FrameTabWidget, &o, p, &owner); }, 60, 40);
        EXPECT_EQ(QColor(image.pixel(0, 20)), mid) << shape << ": the tab side";
        // Comparing two booleans checks both shapes in one line: the border must be there for
        // BorderOver and must be missing for BorderNone.
        EXPECT_EQ(QColor(image.pixel(59, 20)) == mid, QByteArray(shape) == "BorderOver") << shape << ": the opposite side";
    }
}
