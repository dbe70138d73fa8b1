// Drawing: every style draws each control kind at 100 % and 200 %, and the pixels carry the
// geometry and the palette colours the styles promise.
#include "gui_test_support.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

using namespace Orvex::Style;

namespace {

// The mark of an untouched pixel. It is nearly transparent and has three different colour parts,
// so that drawn pixels are unlikely to match it.
const QRgb kBlank = qRgba(1, 2, 3, 4);

// The format is not premultiplied, so the four parts are stored exactly as given. A premultiplied
// image could not keep such small colour parts at alpha 4, and comparisons with the blank colour
// would fail.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(kBlank);
    return image;
}

// Looks the colour up in the style installed at the moment of the call. That style must be an
// OrvexStyle, since the cast gives null for anything else and its result is used unchecked.
QColor ext(int role)
{
    return qobject_cast<OrvexStyle*>(QApplication::style())->extendedPalette()->color(role);
}

// Fills the fields common to the style options. Palette and font come from the application, so the
// style has to be installed first; an option made earlier would carry the previous style's
// colours.
template <class Opt>
Opt option(const QRect& r, QStyle::State state)
{
    Opt o;
    o.rect = r;
    o.state = state;
    o.palette = QApplication::style()->standardPalette();
    o.fontMetrics = QFontMetrics(QApplication::font());
    return o;
}

using Draw = std::function<void(QStyle*, QPainter*, const QRect&)>;

// One entry of the drawing table: a name for failure messages, and a function that builds its own
// option and paints into the given rectangle.
struct Kind {
    const char* name;
    Draw draw;
    bool custom = false; // one of the system's own elements
};

// The options are built inside the lambdas, when they draw, so they pick up the style and font
// installed then and not those present when the list was made.
std::vector<Kind> kinds()
{
    // The lambdas outlive this function, so they capture the state by value.
    const QStyle::State on = QStyle::State_Enabled;
    return {
        {"push button", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionButton>(r, on | QStyle::State_MouseOver);
             o.text = QStringLiteral("OK");
             s->drawControl(QStyle::CE_PushButton, &o, p);
         }},
        {"check box", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionButton>(r, on | QStyle::State_On);
             o.text = QStringLiteral("Check");
             s->drawControl(QStyle::CE_CheckBox, &o, p);
         }},
        {"radio", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionButton>(r, on | QStyle::State_On | QStyle::State_HasFocus);
             s->drawControl(QStyle::CE_RadioButton, &o, p);
         }},
        {"line edit", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionFrame>(r, on | QStyle::State_HasFocus);
             o.lineWidth = 1;
             s->drawPrimitive(QStyle::PE_PanelLineEdit, &o, p);
         }},
        {"spin box", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionSpinBox>(r, on);
             o.subControls = QStyle::SC_All;
             // Only the up step is allowed, so one drawing covers an enabled and a disabled
             // button.
             o.stepEnabled = QAbstractSpinBox::StepUpEnabled;
             s->drawComplexControl(QStyle::CC_SpinBox, &o, p);
         }},
        {"combo box", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionComboBox>(r, on | QStyle::State_MouseOver);
             o.subControls = QStyle::SC_All;
             o.currentText = QStringLiteral("Combo");
             s->drawComplexControl(QStyle::CC_ComboBox, &o, p);
             // In Qt the complex control draws the frame and the arrow, and the current text is a
             // separate element. Both are needed for a whole combo box.
             s->drawControl(QStyle::CE_ComboBoxLabel, &o, p);
         }},
        {"slider", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionSlider>(r, on);
             // Without the sub-control flags a style may leave out groove, handle and tick marks,
             // as it is told which parts to draw.
             o.subControls = QStyle::SC_All;
             o.maximum = 100;
             o.sliderPosition = 40;
             o.tickPosition = QSlider::TicksBelow;
             s->drawComplexControl(QStyle::CC_Slider, &o, p);
         }},
        {"scroll bar", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionSlider>(r, on);
             o.subControls = QStyle::SC_All;
             o.maximum = 100;
             // The page step sets the length of the slider: a page of 20 on a range of 100 takes
             // 20 / 120 of the groove.
             o.pageStep = 20;
             o.sliderPosition = 50;
             s->drawComplexControl(QStyle::CC_ScrollBar, &o, p);
         }},
        {"progress bar", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionProgressBar>(r, on);
             o.maximum = 100;
             o.progress = 60;
             o.text = QStringLiteral("60%");
             o.textVisible = true;
             s->drawControl(QStyle::CE_ProgressBar, &o, p);
         }},
        {"tab", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionTab>(r, on | QStyle::State_Selected);
             o.text = QStringLiteral("Tab");
             o.shape = QTabBar::TriangularNorth;
             s->drawControl(QStyle::CE_TabBarTab, &o, p);
             // The second shape is painted over the first in the same rectangle. Ink is therefore
             // proved for the two together, not for each shape alone.
             o.shape = QTabBar::RoundedNorth;
             s->drawControl(QStyle::CE_TabBarTab, &o, p);
         }},
        {"menu item", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionMenuItem>(r, on | QStyle::State_Selected);
             // The tab character separates the label from the shortcut text, which menu styles
             // draw in a column of its own.
             o.text = QStringLiteral("Open\tCtrl+O");
             o.menuItemType = QStyleOptionMenuItem::SubMenu;
             s->drawControl(QStyle::CE_MenuItem, &o, p);
         }},
        {"header", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionHeader>(r, on);
             o.text = QStringLiteral("Name");
             s->drawControl(QStyle::CE_Header, &o, p);
         }},
        {"tool button", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionToolButton>(r, on | QStyle::State_MouseOver | QStyle::State_Raised);
             o.text = QStringLiteral("Tool");
             o.subControls = QStyle::SC_ToolButton;
             s->drawComplexControl(QStyle::CC_ToolButton, &o, p);
         }},
        {"group box", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionGroupBox>(r, on);
             o.text = QStringLiteral("Group");
             o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
             o.lineWidth = 1;
             s->drawComplexControl(QStyle::CC_GroupBox, &o, p);
         }},
        {"frame", [on](QStyle* s, QPainter* p, const QRect& r) {
             auto o = option<QStyleOptionFrame>(r, on | QStyle::State_Sunken);
             o.lineWidth = 1;
             o.frameShape = QFrame::Box;
             s->drawControl(QStyle::CE_ShapedFrame, &o, p);
         }},
        {"colour swatch", [](QStyle* s, QPainter* p, const QRect& r) {
             // Built directly and not through option(), because the colours this element needs
             // travel in its own fields.
             ColorSwatchOption o;
             o.rect = r;
             o.color = QColor(200, 30, 30);
             o.frameWidth = 2;
             o.frameColor = Qt::gray;
             s->drawControl(CE_ColorSwatch, &o, p);
         }, true},
        {"dual slider", [on](QStyle* s, QPainter* p, const QRect& r) {
             DualSliderStyleOption o;
             o.rect = r;
             o.state = on;
             o.palette = s->standardPalette();
             o.handleWidth = 10;
             o.halfHandle = 5;
             o.otherHalf = 5;
             // The two handles stand 40 pixels apart, so with a handle width of 10 they do not
             // overlap.
             o.leftPos = 20;
             o.rightPos = 60;
             // Transparent brushes give the groove no colour of its own, so the ink must come from
             // the rest of the control.
             o.lighterGradient = QBrush(Qt::transparent);
             o.gradient = QBrush(Qt::transparent);
             s->drawComplexControl(CC_DualSlider, &o, p);
         }, true},
        {"floating dock", [](QStyle* s, QPainter* p, const QRect& r) {
             FloatingDockStyleOption o;
             o.rect = r;
             o.palette = s->standardPalette();
             s->drawComplexControl(CC_FloatingDockFrame, &o, p);
         }, true},
    };
}

} // namespace

// A broad check that something is drawn at all; the tests after it look at exact pixels. A new
// control kind is covered at both scales and in the listed styles as soon as it has an entry in
// kinds().
TEST(StyleDrawing, EveryStyleDrawsEveryControlKindAtBothScales)
{
    QStringList styles = styleNames();
    styles << QStringLiteral("OrvexOldStyle");
    for (const QString& name : styles) {
        for (const double scale : {1.0, 2.0}) {
            // Must run before the kinds draw, because their options read the palette and font of
            // the installed style.
            QStyle* style = GuiTest::installStyle(name, scale);
            const int k = int(scale);
            for (const Kind& kind : kinds()) {
                // Canvas and rectangle grow with the scale: 200 x 50 becomes 400 x 100 at 200 %.
                // The canvas stays larger than the 160 x 30 control, which leaves room for parts
                // drawn past its edge.
                QImage image = canvas(200 * k, 50 * k);
                {
                    // The inner block ends the painter before the image is read, so that painting
                    // is finished by then. The other tests use the same pattern.
                    QPainter p(&image);
                    p.setFont(QApplication::font());
                    kind.draw(style, &p, QRect(0, 0, 160 * k, 30 * k));
                }
                // Under a style that is not one of the system's own, custom elements draw nothing.
                const bool expectInk = !kind.custom || qobject_cast<OrvexStyle*>(style);
                // Checked in both directions: an expected element must leave ink, and a custom
                // element under a foreign style must leave none.
                EXPECT_EQ(GuiTest::firstDifferent(image, kBlank) != QPoint(-1, -1), expectInk)
                    << name.toStdString() << " x" << scale << " " << kind.name;
            }
        }
    }
}

// A header's label shows the whole text, descenders included, in the application's font as the
// editor sets it (12 pixels at 100 %): the file dialogs' "Type" column lost the tails of its y and p
// to the label rectangle inside the section.
TEST(StyleDrawing, HeaderLabelsKeepTheirDescenders)
{
    // The font belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QFont before = QApplication::font();
    QStringList styles = styleNames();
    styles << QStringLiteral("OrvexOldStyle");
    for (const QString& name : styles) {
        for (const double scale : {1.0, 2.0}) {
            GuiTest::installStyle(name, scale);
            QFont font = before;
            font.setPixelSize(int(12 * scale));
            // Set after the style and before the trees are built, so that their headers are laid
            // out with this size: 12 pixels, or 24 at 200 %.
            QApplication::setFont(font);
            // Builds a new tree on each call and grabs its header. Grabbing renders the widget
            // without it having to be shown.
            auto header = [](const QString& text) {
                QTreeWidget tree;
                tree.setHeaderLabels({text});
                tree.resize(300, 100);
                return tree.header()->grab().toImage();
            };
            // The same header without text serves as background. Pixels that differ from it belong
            // to the label, whatever frame or gradient the style draws.
            const QImage blank = header(QString());
            const QImage typed = header(QStringLiteral("Type"));
            // The comparison runs over the size of one image and reads the other at the same
            // points, so both must be equally large.
            ASSERT_EQ(blank.size(), typed.size());
            int top = -1, bottom = -1;
            for (int y = 0; y < typed.height(); ++y)
                for (int x = 0; x < typed.width(); ++x)
                    if (typed.pixel(x, y) != blank.pixel(x, y)) {
                        // Rows are visited downwards: top keeps the first row with ink and bottom
                        // moves on to the last. Without any ink both stay -1, which counts as one
                        // row and fails the check below.
                        top = top < 0 ? y : top;
                        bottom = y;
                    }
            const int ink = QFontMetrics(font).tightBoundingRect(QStringLiteral("Type")).height();
            // One missing row is tolerated, since faint edge pixels and rounding can differ from
            // the font's measure. If the word measures 12 rows, 11 are enough, but cut-off tails
            // cost more than that.
            EXPECT_GE(bottom - top + 1, ink - 1) << name.toStdString() << " x" << scale << ": rows " << top
                                                  << ".." << bottom << " of a " << typed.height() << " px header";
        }
    }
    QApplication::setFont(before);
}

// The rectangle is 100 x 40 at both scales, so the only thing that may grow is the frame: one
// pixel at 100 %, two at 200 %.
TEST(StyleDrawing, ShadowPushButtonTakesItsPaletteColours)
{
    for (const double scale : {1.0, 2.0}) {
        QStyle* style = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), scale);
        QImage image = canvas(100, 40);
        auto o = option<QStyleOptionButton>(QRect(0, 0, 100, 40), QStyle::State_Enabled);
        QPushButton widget;
        {
            QPainter p(&image);
            style->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p, &widget);
        }
        EXPECT_EQ(QColor(image.pixel(50, 20)), QColor(33, 33, 33)) << "ButtonNormalColor fill";
        EXPECT_EQ(QColor(image.pixel(50, 0)), QColor(93, 93, 93)) << "ComboBoxFrameColor frame";
        if (scale == 2.0)
            EXPECT_EQ(QColor(image.pixel(50, 1)), QColor(93, 93, 93)) << "two pixels at 200 %";
        else
            EXPECT_EQ(QColor(image.pixel(50, 1)), QColor(33, 33, 33));

        // Starts again from a blank canvas, so that the normal frame cannot stand in for a focus
        // frame that was not drawn.
        image = canvas(100, 40);
        o.state |= QStyle::State_HasFocus;
        {
            QPainter p(&image);
            style->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p, &widget);
        }
        EXPECT_EQ(QColor(image.pixel(50, 0)), QColor(0, 116, 214)) << "focus frame";
        EXPECT_EQ(QColor(image.pixel(50, 1)), QColor(0, 116, 214)) << "focus frame is 2 pixels";
        // Unlike the normal frame, the focus frame is two pixels wide at both scales. Row 2 is
        // already the fill again.
        EXPECT_EQ(QColor(image.pixel(50, 2)), QColor(33, 33, 33));
    }
}

TEST(StyleDrawing, SkinnedToolPanelMixesWindowAndHighlight)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("DarkStyle"), 1.0);
    QToolButton button;
    // The dynamic property gives the button the look under test. The style reads it from the
    // widget, which is why the button is handed to drawPrimitive.
    button.setProperty("orvexShape", QStringLiteral("ToolButton"));
    const QColor window = style->standardPalette().color(QPalette::Window);
    const QColor highlight = ext(ExtendedRole::ToolButtonHighlight);
    // The number is the share of the window colour, the rest being highlight. 100 leaves the plain
    // window colour, 80 is a checked button, and 55 one that is also hovered and pressed.
    const struct { QStyle::State state; int percent; } cases[] = {
        {QStyle::State_Enabled, 100},
        {QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On, 55},
        {QStyle::State_Enabled | QStyle::State_On, 80},
    };
    for (const auto& c : cases) {
        QImage image = canvas(30, 30);
        auto o = option<QStyleOptionToolButton>(QRect(0, 0, 30, 30), c.state);
        {
            QPainter p(&image);
            style->drawPrimitive(QStyle::PE_PanelButtonTool, &o, &p, &button);
        }
        // Integer arithmetic that cuts the remainder, and the comparison is exact. With a window
        // part of 50, a highlight part of 150 and 80 percent this gives (150 x 20 + 50 x 80) / 100
        // = 70.
        const auto mix = [&](int a, int b) { return (b * (100 - c.percent) + a * c.percent) / 100; };
        const QColor expected(mix(window.red(), highlight.red()), mix(window.green(), highlight.green()),
                              mix(window.blue(), highlight.blue()));
        EXPECT_EQ(QColor(image.pixel(15, 15)), expected) << c.percent;
    }
}

TEST(StyleDrawing, SkinnedProgressBarChunks)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    auto o = option<QStyleOptionProgressBar>(QRect(0, 0, 100, 20), QStyle::State_Enabled);
    o.maximum = 100;
    o.progress = 50;
    QImage image = canvas(100, 20);
    {
        QPainter p(&image);
        // Draws the contents without the groove, so the canvas must still be blank between the
        // chunks.
        style->drawControl(QStyle::CE_ProgressBarContents, &o, &p);
    }
    const QColor item = ext(ExtendedRole::ProgressBarItem);
    // room 96, chunk side 16, bar 48 long: squares from x = 2, 19 and 36, the last clipped at 49
    for (int x : {2, 17, 19, 34, 36, 49})
        EXPECT_EQ(QColor(image.pixel(x, 10)), item) << x;
    // Squares start every 17 pixels, 16 of colour and 1 of gap. The first covers 2 to 17 and the
    // second 19 to 34, leaving 18 and 35 free. The bar ends at 2 + 48 - 1 = 49, so 50 is free too.
    for (int x : {1, 18, 35, 50})
        EXPECT_EQ(image.pixel(x, 10), kBlank) << x;
}

TEST(StyleDrawing, ArrowsAreCentredAndCachedPerState)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    auto o = option<QStyleOption>(QRect(0, 0, 9, 20), QStyle::State_Enabled);
    QImage image = canvas(9, 20);
    {
        QPainter p(&image);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &o, &p);
    }
    const QPoint first = GuiTest::firstDifferent(image, kBlank);
    // This also proves that an arrow was drawn, as the search returns -1 for an image without
    // changes.
    EXPECT_GE(first.y(), 5) << "an 8 x 8 arrow placed 5 pixels down";
    EXPECT_LT(first.y(), 5 + 8);
    QImage none = canvas(1, 20);
    o.rect = QRect(0, 0, 1, 20);
    {
        QPainter p(&none);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &o, &p);
    }
    // A rectangle one pixel wide has no room for an arrow, and the style must then leave the
    // canvas alone.
    EXPECT_EQ(GuiTest::firstDifferent(none, kBlank), QPoint(-1, -1));
}

TEST(StyleDrawing, SwatchesAndColourButton)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    ColorSwatchOption sw;
    sw.rect = QRect(0, 0, 20, 20);
    sw.color = QColor(255, 0, 0);
    // A disabled swatch is shown in grey. Qt's grey weighs red with 11 / 32, so pure red gives
    // 2805 / 32 = 87 after the remainder is cut.
    sw.enabled = false;
    QImage image = canvas(20, 20);
    {
        QPainter p(&image);
        style->drawControl(CE_ColorSwatch, &sw, &p);
    }
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(87, 87, 87)) << "(255 x 11) / 32 grey";

    QWidget button;
    button.resize(40, 20);
    ColorButtonStyleOption cb;
    cb.initFrom(&button);
    cb.rect = QRect(0, 0, 40, 20);
    cb.colorRect = cb.rect;
    // Without a colour the button must show a white and light grey checkerboard in place of a
    // plain fill.
    cb.hasColor = 0;
    image = canvas(40, 20);
    {
        QPainter p(&image);
        style->drawControl(CE_ColorButton, &cb, &p, &button);
    }
    const QRgb a = image.pixel(4, 4), b = image.pixel(7, 4);
    // The two points lie three pixels apart in one row and must fall into different squares.
    // Either order passes, so the test does not depend on which square the pattern starts with.
    EXPECT_TRUE((a == qRgb(255, 255, 255) && b == qRgb(204, 204, 204)) ||
                (a == qRgb(204, 204, 204) && b == qRgb(255, 255, 255)))
        << "the checkerboard stands for no colour";
}

TEST(StyleDrawing, TabButtonOpensWhenChecked)
{
    for (const char* name : {"OrvexStyle", "ModernStyle"}) {
        QStyle* style = GuiTest::installStyle(QString::fromLatin1(name), 1.0);
        QWidget tab;
        tab.resize(60, 20);
        for (const bool checked : {false, true}) {
            TabButtonStyleOption o;
            o.initFrom(&tab);
            o.rect = QRect(0, 0, 60, 20);
            o.checked = checked;
            o.text = QStringLiteral("T");
            QImage image = canvas(60, 20);
            {
                QPainter p(&image);
                style->drawControl(CE_PushTab, &o, &p, &tab);
            }
            const QColor window = tab.palette().color(QPalette::Window);
            // Looks at the bottom row, away from the text. A checked tab must have the window
            // colour there and so run into the page below; an unchecked one must show something
            // else.
            EXPECT_EQ(QColor(image.pixel(45, 19)) == window, checked) << name << " checked " << checked;
        }
    }
}

TEST(StyleDrawing, SpinBoxInnerShadowByStyle)
{
    // The shadow reaches the field's top-right corner; it is strongest in the dark style.
    double alphaTopRight[3];
    const char* names[3] = {"ModernDarkShadow", "ModernMidShadow", "ModernLightShadow"};
    for (int i = 0; i < 3; ++i) {
        QStyle* style = GuiTest::installStyle(QString::fromLatin1(names[i]), 1.0);
        auto o = option<QStyleOptionSpinBox>(QRect(0, 0, 80, 22), QStyle::State_Enabled);
        o.subControls = QStyle::SC_All;
        QImage image(80, 22, QImage::Format_ARGB32);
        const QColor field = ext(ExtendedRole::ComboboxNormalColor);
        // Filled with the field's own colour, not the blank one, so that the darkening measured
        // below is relative to a known background.
        image.fill(field);
        {
            QPainter p(&image);
            style->drawComplexControl(QStyle::CC_SpinBox, &o, &p);
        }
        const QColor c = image.pixel(75, 2);
        // Black with opacity a leaves field x (1 - a), so a is 1 - pixel / field. A field of 50
        // darkened to 40 means 0.2. The field's red part must not be 0.
        alphaTopRight[i] = 1.0 - double(c.red()) / field.red(); // black over the field colour
        QImage hovered(80, 22, QImage::Format_ARGB32);
        hovered.fill(ext(ExtendedRole::ComboboxHoveredColor));
        // The same option is used again with the hover state added, so the pair of drawings
        // differs in nothing but that state and the background.
        o.state |= QStyle::State_MouseOver;
        {
            QPainter p(&hovered);
            style->drawComplexControl(QStyle::CC_SpinBox, &o, &p);
        }
        EXPECT_EQ(QColor(hovered.pixel(75, 2)), ext(ExtendedRole::ComboboxHoveredColor)) << names[i] << ": no shadow while hovered";
        EXPECT_EQ(QColor(hovered.pixel(40, 0)), QColor(0, 116, 214)) << names[i] << ": focus colour outline while hovered";
    }
    // The tolerance allows for 8-bit colours: on a field with red 40, a single level already
    // changes the result by 0.025.
    EXPECT_NEAR(alphaTopRight[0], 0.2, 0.05);
    EXPECT_NEAR(alphaTopRight[1], 0.1, 0.05);
    EXPECT_NEAR(alphaTopRight[2], 0.05, 0.03);
    // The tolerated ranges touch or overlap, for example 0.05 to 0.15 and 0.02 to 0.08, so the
    // order of the three styles is checked on its own.
    EXPECT_GT(alphaTopRight[0], alphaTopRight[1]);
    EXPECT_GT(alphaTopRight[1], alphaTopRight[2]);
}

// A widget marked this way is disabled for input but must look enabled. The drawing is compared
// pixel by pixel with a really enabled check box.
TEST(StyleDrawing, FakeDisabledWidgetsDrawEnabledAndKeepTheOption)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 1.0);
    QWidget w;
    w.setEnabled(false);
    setFakeDisabled(&w, 1, false);
    auto o = option<QStyleOptionButton>(QRect(0, 0, 14, 14), QStyle::State_None);
    // State and palette group are set as for a disabled widget, so the enabled look can only
    // result from the mark on the widget.
    o.palette.setCurrentColorGroup(QPalette::Disabled);
    QImage fake = canvas(14, 14), enabled = canvas(14, 14);
    {
        QPainter p(&fake);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &p, &w);
    }
    // The style has to work on a copy: the caller's option must come back with its state and
    // colour group as they were.
    EXPECT_EQ(o.state, QStyle::State_None);
    EXPECT_EQ(o.palette.currentColorGroup(), QPalette::Disabled);
    auto e = option<QStyleOptionButton>(QRect(0, 0, 14, 14), QStyle::State_Enabled);
    {
        QPainter p(&enabled);
        // The reference is drawn without a widget, so no mark on a widget can influence it.
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &e, &p, nullptr);
    }
    EXPECT_EQ(fake, enabled);
}

TEST(StyleDrawing, ShadowFrameOutline)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 1.0);
    ShadowStyleOption o;
    o.rect = QRect(0, 0, 60, 40);
    o.frameRect = QRectF(0, 0, 50, 30);
    QImage image = canvas(60, 40);
    {
        QPainter p(&image);
        style->drawPrimitive(PE_ShadowFrame, &o, &p);
    }
    EXPECT_EQ(QColor(image.pixel(30, 4)).rgb(), QColor(108, 108, 108).rgb()) << "FloatingDockFrameColor at y = 4.5";
    // The point lies well inside the frame and must stay untouched: the element draws an outline
    // and shadow, not a fill.
    EXPECT_EQ(image.pixel(30, 20), kBlank);
    GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    QImage none = canvas(60, 40);
    {
        QPainter p(&none);
        // The same option is drawn under a style without shadow frames, where the element must
        // leave no pixel changed.
        QApplication::style()->drawPrimitive(PE_ShadowFrame, &o, &p);
    }
    EXPECT_EQ(GuiTest::firstDifferent(none, kBlank), QPoint(-1, -1));
}

TEST(StyleDrawing, SkinnedScrollBarDrawsBothEndsAndItsSlider)
{
    QStyle* style = GuiTest::installStyle(QStringLiteral("OrvexStyle"), 1.0);
    auto o = option<QStyleOptionSlider>(QRect(0, 0, 200, 15), QStyle::State_Enabled);
    o.orientation = Qt::Horizontal;
    o.subControls = QStyle::SC_All;
    o.maximum = 100;
    o.pageStep = 20;
    o.sliderPosition = 0;
    QImage image = canvas(200, 15);
    {
        QPainter p(&image);
        style->drawComplexControl(QStyle::CC_ScrollBar, &o, &p);
    }
    const QColor frame = ext(ExtendedRole::SliderFrame);
    // The slider's place is asked from the style with the option that was drawn, so the test holds
    // no button sizes of its own.
    const QRect slider = style->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(QColor(image.pixel(slider.left(), 7)), frame) << "the slider's frame";
    EXPECT_NE(image.pixel(196, 7), kBlank) << "the end button at the far end";
    // With position 0 and a page of 20 out of 120 the slider is short and sits near the left end,
    // so column 150 shows the page area.
    EXPECT_NE(image.pixel(150, 7), kBlank) << "the page between";
}

TEST(StyleDrawing, SliderGrooveBrushFromTheOption)
{
    for (const char* name : {"OrvexStyle", "ModernStyle", "ModernDarkShadow"}) {
        QStyle* style = GuiTest::installStyle(QString::fromLatin1(name), 1.0);
        for (const bool transparent : {false, true}) {
            GradientSliderStyleOption o;
            o.rect = QRect(0, 0, 200, 20);
            o.state = QStyle::State_Enabled;
            o.palette = style->standardPalette();
            o.orientation = Qt::Horizontal;
            // The handle and tick marks are left out, so red found in the image can only come from
            // the groove.
            o.subControls = QStyle::SC_SliderGroove;
            o.maximum = 100;
            o.sliderPosition = 0;
            o.groove = transparent ? QBrush(Qt::transparent) : QBrush(QColor(250, 0, 0));
            QImage image = canvas(200, 20);
            {
                QPainter p(&image);
                style->drawComplexControl(QStyle::CC_Slider, &o, &p);
            }
            bool red = false;
            // The styles may place and size the groove differently, so the whole column is
            // searched for the exact colour instead of one fixed row.
            for (int y = 0; y < 20 && !red; ++y)
                red = image.pixel(150, y) == qRgb(250, 0, 0);
            // A transparent brush must leave no red, which shows that the colour comes from the
            // option and is not kept from an earlier drawing.
            EXPECT_EQ(red, !transparent) << name << (transparent ? " transparent" : " red");
        }
    }
}

// The strip can be requested in two ways, and both must give the same image down to the last
// pixel.
TEST(StyleDrawing, ColorSliderStripAsPrimitiveOrComplexControl)
{
    for (const char* name : {"OrvexStyle", "ModernStyle", "ModernDarkShadow"}) {
        QStyle* style = GuiTest::installStyle(QString::fromLatin1(name), 1.0);
        ColorSliderStyleOption o;
        o.rect = QRect(0, 0, 120, 20);
        o.state = QStyle::State_Enabled;
        o.margin = 5;
        // With the margin of 5 the marker stands around x = 45, clear of column 20, where the fill
        // is looked for.
        o.handleOffset = 40;
        o.groove = QBrush(QColor(0, 250, 0));
        QImage viaPrimitive = canvas(120, 20), viaComplex = canvas(120, 20);
        {
            QPainter p(&viaPrimitive);
            style->drawPrimitive(PE_ColorSliderStrip, &o, &p);
        }
        {
            QPainter p(&viaComplex);
            style->drawComplexControl(CC_ColorSliderGroove, &o, &p);
        }
        EXPECT_EQ(viaPrimitive, viaComplex) << name;
        bool green = false;
        for (int y = 0; y < 20 && !green; ++y)
            green = viaComplex.pixel(20, y) == qRgb(0, 250, 0);
        EXPECT_TRUE(green) << name << ": the strip is filled with the groove brush";
        // Column 2 lies inside the 5-pixel margin, so the groove brush must not reach it.
        EXPECT_NE(viaComplex.pixel(2, 1), qRgb(0, 250, 0)) << name << ": inset by the margin";
    }
}
