// The flow layout, the flat tool-button style and the tab-like push button.
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "gui/styles/StyleOptions.h"
#include "gui/widgets/FlowLayout.h"
#include "gui/widgets/OrvexStyledPushBTab.h"
#include "gui/widgets/OrvexToolButtonStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Orvex::GUI;

namespace {

// ----- flow layout ---------------------------------------------------------------------------

struct FlowCase {
    const char* what;
    // The margin goes round all four sides; the spacings lie between items of a row and between
    // rows.
    int margin, hSpacing, vSpacing;
    // Qt alignment flags as an int, as flowAlignment takes them. They move the rows within the
    // rectangle; 0 leaves them at the left and top edges.
    int alignment;
    QList<QSize> items;
    QRect rect;
    QList<QPoint> expected; // top-left corner of each item
};

TEST(FlowLayout, PlacesItemsInRowsAndAlignsTheBlock)
{
    const int LT = Qt::AlignLeft | Qt::AlignTop;
    // The first case traced: two items of 30 and a gap of 1 make 61, so the row starts at 100 - 61
    // = 39 and the second item at 39 + 31 = 70; vertically (30 - 20) / 2 = 5. Three rows of 20
    // with gaps of 4 need 68: in a height of 60 the gaps shrink to nothing, in 80 they stay. With
    // margin 5 the offset rectangle starts at 10 + 5 = 15, and the next item at 15 + 20 + 3 = 38.
    const FlowCase cases[] = {
        {"main window's mode buttons", 0, 1, 1, Qt::AlignRight | Qt::AlignVCenter, {{30, 20}, {30, 20}},
         QRect(0, 0, 100, 30), {{39, 5}, {70, 5}}},
        {"a wide item stays alone at the left", 0, 2, 2, LT, {{120, 10}, {20, 10}}, QRect(0, 0, 100, 50),
         {{0, 0}, {0, 12}}},
        {"an item ending on the right edge stays", 0, 0, 0, LT, {{50, 10}, {50, 10}}, QRect(0, 0, 100, 50),
         {{0, 0}, {50, 0}}},
        {"one pixel more breaks the row", 0, 0, 0, LT, {{50, 10}, {51, 10}}, QRect(0, 0, 100, 50),
         {{0, 0}, {0, 10}}},
        {"rows squeezed into the height", 0, 0, 4, LT, {{100, 20}, {100, 20}, {100, 20}}, QRect(0, 0, 100, 60),
         {{0, 0}, {0, 20}, {0, 40}}},
        {"rows that fit keep their gaps", 0, 0, 4, LT, {{100, 20}, {100, 20}, {100, 20}}, QRect(0, 0, 100, 80),
         {{0, 0}, {0, 24}, {0, 48}}},
        {"margins and an offset rectangle", 5, 3, 3, LT, {{20, 10}, {20, 10}}, QRect(10, 10, 100, 100),
         {{15, 15}, {38, 15}}},
        {"centred both ways", 0, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter, {{20, 10}}, QRect(0, 0, 100, 50),
         {{40, 20}}},
        {"bottom right", 0, 0, 0, Qt::AlignRight | Qt::AlignBottom, {{20, 10}}, QRect(0, 0, 100, 50),
         {{80, 40}}},
        {"no alignment flag keeps the edges", 0, 0, 0, 0, {{20, 10}}, QRect(0, 0, 100, 50), {{0, 0}}},
    };
    for (const FlowCase& c : cases) {
        FlowLayout layout(c.margin, c.hSpacing, c.vSpacing);
        layout.flowAlignment = c.alignment;
        QList<QSpacerItem*> items;
        for (const QSize& s : c.items) {
            // addItem hands the spacer over to the layout. The list keeps plain pointers for
            // reading the geometry back, which is fine while the layout lives in this round of the
            // loop.
            items.append(new QSpacerItem(s.width(), s.height(), QSizePolicy::Fixed, QSizePolicy::Fixed));
            layout.addItem(items.last());
        }
        // Spacers need no window or event loop: this call places them directly.
        layout.setGeometry(c.rect);
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->geometry().topLeft(), c.expected[i]) << c.what << ", item " << i;
            // An item wider than the rectangle keeps its width and sticks out, as the 120 pixel
            // one does in 100.
            EXPECT_EQ(items[i]->geometry().size(), c.items[i]) << c.what << ": never shrunk";
        }
    }
}

TEST(FlowLayout, SizesAndItemAccess)
{
    FlowLayout empty(3, 1, 1);
    // Only the empty layout falls one short of its margins; with items the full 2 x margin is
    // added, as in the 44 x 29 below.
    EXPECT_EQ(empty.minimumSize(), QSize(5, 5)) << "2 x margin - 1";
    EXPECT_EQ(empty.sizeHint(), QSize(6, 6));
    EXPECT_EQ(empty.itemAt(0), nullptr);
    EXPECT_EQ(empty.takeAt(-1), nullptr);

    FlowLayout layout(2, 4, 6);
    layout.addItem(new QSpacerItem(40, 10, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout.addItem(new QSpacerItem(30, 25, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout.addItem(new QSpacerItem(40, 10, QSizePolicy::Fixed, QSizePolicy::Fixed));
    EXPECT_EQ(layout.count(), 3);
    // Width and height are taken separately: 40 from the first item and 25 from the second, each
    // plus 4 for the margins.
    EXPECT_EQ(layout.minimumSize(), QSize(44, 29)) << "largest item plus margins";
    // Without a parent the one-row size counts no spacing.
    EXPECT_EQ(layout.maximumSize(), QSize(40 + 30 + 40 + 4, 25 + 4));
    EXPECT_EQ(layout.sizeHint(), layout.maximumSize());
    EXPECT_TRUE(layout.hasHeightForWidth());
    // 100 wide: 96 inside; 40 + 4 + 30 = 74, the third (74 + 4 + 40 = 118) wraps.
    EXPECT_EQ(layout.heightForWidth(100), 2 + 25 + 6 + 10 + 2);
    // 196 are left inside and 118 are needed, so all three share one row, which is as high as its
    // tallest item.
    EXPECT_EQ(layout.heightForWidth(200), 2 + 25 + 2);
    // takeAt gives the item to the caller, who has to delete it. The items behind it move up, so
    // index 2, valid a moment ago, is past the end below and yields null.
    std::unique_ptr<QLayoutItem> taken(layout.takeAt(1));
    EXPECT_EQ(taken->sizeHint(), QSize(30, 25));
    EXPECT_EQ(layout.count(), 2);
    EXPECT_EQ(layout.takeAt(2), nullptr);
}

TEST(FlowLayout, ParentWidgetLaysOutItsButtons)
{
    QWidget window;
    auto* layout = new FlowLayout(0, 1, 1);
    // From here the window owns the layout, and addWidget can place the buttons as its children.
    window.setLayout(layout);
    layout->flowAlignment = Qt::AlignRight | Qt::AlignVCenter;
    auto* a = new QToolButton(&window);
    auto* b = new QToolButton(&window);
    // Fixed sizes keep the style's own size hint for a tool button out of the expected numbers.
    a->setFixedSize(30, 20);
    b->setFixedSize(30, 20);
    layout->addWidget(a);
    layout->addWidget(b);
    window.resize(100, 30);
    window.show();
    // The window lays out its children while events are handled, so the geometry is read only
    // afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(a->geometry(), QRect(39, 5, 30, 20));
    EXPECT_EQ(b->geometry(), QRect(70, 5, 30, 20));
    // (30 + 1) * 2 = 62. With a parent the spacing is counted after the last item too, whereas the
    // layout without a parent above counted none.
    EXPECT_EQ(layout->maximumSize(), QSize(62, 20)) << "two widths plus a spacing each";
}

// ----- the flat tool-button style ------------------------------------------------------------

// Records the primitives that the style asks of itself.
class RecordingToolButtonStyle : public OrvexToolButtonStyle
{
public:
    // Mutable because drawPrimitive is const in QStyle and the override has to stay so.
    mutable QList<PrimitiveElement> primitives; // the outermost requests only
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        // Drawing one primitive may ask for further ones through this same override. Those come in
        // at a depth above 0 and are left out, so the list does not depend on how the base style
        // builds up a primitive.
        if (depth_ == 0)
            primitives.append(pe);
        ++depth_;
        OrvexToolButtonStyle::drawPrimitive(pe, opt, p, w);
        --depth_;
    }

private:
    // Raised and lowered round the base call, so it is back at 0 between two outermost requests.
    mutable int depth_ = 0;
};

// A plain square with only a normal pixmap: Qt derives the disabled look from it, and exact red
// means that the normal one was drawn.
QIcon solidIcon(const QColor& colour)
{
    QPixmap pm(16, 16);
    pm.fill(colour);
    return QIcon(pm);
}

// Red icon and blue button text, so a pixel's colour tells which of the two put it there. An empty
// text gives a button with just the icon.
QStyleOptionToolButton toolButtonOption(const QString& text = QString())
{
    QStyleOptionToolButton option;
    option.rect = QRect(0, 0, 60, 30);
    option.state = QStyle::State_Enabled;
    option.subControls = QStyle::SC_ToolButton;
    option.icon = solidIcon(Qt::red);
    option.iconSize = QSize(16, 16);
    option.text = text;
    option.palette = QApplication::palette();
    option.palette.setColor(QPalette::ButtonText, Qt::blue);
    option.fontMetrics = QFontMetrics(QApplication::font());
    return option;
}

// The image starts out transparent, so a pixel value of 0 means that nothing was drawn there. It
// is as large as the option's rectangle, which therefore has to start at 0, 0.
QImage drawWith(const QStyle& style, QStyle::ComplexControl control, const QStyleOptionComplex& option)
{
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    style.drawComplexControl(control, &option, &painter);
    return image;
}

// Looks for an exact match. Smoothed edges of text are blends and do not count, so at least one
// pixel has to be fully covered.
bool hasColour(const QImage& image, QRgb rgb)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == rgb)
                return true;
    return false;
}

class ToolButtonStyle : public ::testing::Test
{
protected:
    // Fixes the application style, so the results do not depend on the desktop. The application
    // takes ownership of the new style and deletes the one before it.
    void SetUp() override { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
};

TEST_F(ToolButtonStyle, IconWithoutPanelAndTextCentredOverIt)
{
    OrvexToolButtonStyle style;
    const QImage iconOnly = drawWith(style, QStyle::CC_ToolButton, toolButtonOption());
    EXPECT_EQ(iconOnly.pixel(30, 15), qRgb(255, 0, 0)) << "the pixmap is centred";
    // The pixmap's corner is at (60 - 16) / 2 = 22 and (30 - 16) / 2 = 7, so column 21 is the
    // first one beside it.
    EXPECT_EQ(iconOnly.pixel(22, 7), qRgb(255, 0, 0)) << "16 x 16 centred in 60 x 30";
    EXPECT_EQ(iconOnly.pixel(21, 15), 0u) << "no panel beside it";
    EXPECT_EQ(iconOnly.pixel(0, 0), 0u);
    EXPECT_EQ(iconOnly.pixel(59, 29), 0u);

    const QImage withText = drawWith(style, QStyle::CC_ToolButton, toolButtonOption(QStringLiteral("WWW")));
    EXPECT_TRUE(hasColour(withText, qRgb(0, 0, 255))) << "text in the button-text colour";
    EXPECT_NE(withText, iconOnly);
    EXPECT_EQ(withText.pixel(0, 0), 0u);
    // The text lies over the pixmap: every blue pixel is inside the centred text box.
    const QRect textBox = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                              QFontMetrics(QApplication::font()).size(0, QStringLiteral("WWW")),
                                              QRect(0, 0, 60, 30));
    // The pixel found may belong to the text or to the pixmap. It has to lie in the text box,
    // widened by a pixel for smoothed edges, or else look just as it does without text.
    const QPoint blue = GuiTest::firstDifferent(withText, 0u);
    EXPECT_TRUE(textBox.adjusted(-1, -1, 1, 1).contains(blue) || iconOnly.pixel(blue) == withText.pixel(blue));
}

TEST_F(ToolButtonStyle, MenuAreaDrawsTheDropDownOnlyForPressedOnOrRaisedButtons)
{
    struct Case {
        const char* what;
        QStyle::State state;
        QStyle::SubControls active;
        bool dropDown;
    };
    // Raised alone is enough for the drop-down, but an auto-raise button counts as raised only
    // while it is enabled and hovered. A pressed menu area is enough without any of the states.
    const Case cases[] = {
        {"plain", QStyle::State_Enabled, QStyle::SC_None, false},
        {"raised", QStyle::State_Enabled | QStyle::State_Raised, QStyle::SC_None, true},
        {"on", QStyle::State_Enabled | QStyle::State_On, QStyle::SC_None, true},
        {"sunken", QStyle::State_Enabled | QStyle::State_Sunken, QStyle::SC_None, true},
        {"menu pressed", QStyle::State_Enabled, QStyle::SC_ToolButtonMenu, true},
        {"auto-raise, disabled, not hovered", QStyle::State_AutoRaise | QStyle::State_Raised, QStyle::SC_None,
         false},
        {"auto-raise, hovered", QStyle::State_Enabled | QStyle::State_AutoRaise | QStyle::State_Raised |
                                    QStyle::State_MouseOver,
         QStyle::SC_None, true},
    };
    for (const Case& c : cases) {
        // A new style for each case, so its list starts empty.
        RecordingToolButtonStyle style;
        QStyleOptionToolButton option = toolButtonOption();
        // The menu area has to be among the sub-controls, since it is the part whose primitives
        // are compared.
        option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        option.features = QStyleOptionToolButton::MenuButtonPopup;
        option.state = c.state;
        option.activeSubControls = c.active;
        drawWith(style, QStyle::CC_ToolButton, option);
        // The arrow is asked for in every case. The order matters as well: the drop-down comes
        // first, because it would paint over the arrow if it came later.
        const QList<QStyle::PrimitiveElement> expected =
            c.dropDown ? QList<QStyle::PrimitiveElement>{QStyle::PE_IndicatorButtonDropDown, QStyle::PE_IndicatorArrowDown}
                       : QList<QStyle::PrimitiveElement>{QStyle::PE_IndicatorArrowDown};
        EXPECT_EQ(style.primitives, expected) << c.what;
    }
}

TEST_F(ToolButtonStyle, OtherControlsLookAsTheApplicationStyleDrawsThem)
{
    OrvexToolButtonStyle style;
    QStyleOptionSlider slider;
    slider.rect = QRect(0, 0, 120, 24);
    slider.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    slider.orientation = Qt::Horizontal;
    slider.minimum = 0;
    slider.maximum = 100;
    slider.sliderPosition = slider.sliderValue = 40;
    slider.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    slider.palette = QApplication::palette();
    const QImage ours = drawWith(style, QStyle::CC_Slider, slider);
    const QImage theirs = drawWith(*QApplication::style(), QStyle::CC_Slider, slider);
    EXPECT_EQ(ours, theirs);
    // Two empty images would be equal as well, so the comparison above needs this check. A result
    // of (-1, -1) stands for no difference.
    EXPECT_NE(GuiTest::firstDifferent(ours, 0u), QPoint(-1, -1)) << "something was drawn";

    // A tool button without a tool-button option draws nothing.
    QStyleOptionComplex plain;
    plain.rect = QRect(0, 0, 40, 20);
    EXPECT_EQ(GuiTest::firstDifferent(drawWith(style, QStyle::CC_ToolButton, plain), 0u), QPoint(-1, -1));
}

TEST_F(ToolButtonStyle, DisabledButtonShowsTheDisabledPixmap)
{
    OrvexToolButtonStyle style;
    QStyleOptionToolButton option = toolButtonOption();
    // Without State_Enabled the button is drawn as disabled.
    option.state = QStyle::State_None;
    const QImage image = drawWith(style, QStyle::CC_ToolButton, option);
    EXPECT_FALSE(hasColour(image, qRgb(255, 0, 0))) << "not the normal pixmap";
    // Needed beside the check for red, which an empty image would pass too.
    EXPECT_NE(image.pixel(30, 15), 0u) << "but a pixmap all the same";
}

// ----- the tab-like push button --------------------------------------------------------------

class PushTab : public ::testing::Test
{
protected:
    void SetUp() override { GuiTest::installStyle(QStringLiteral("ModernDarkShadow")); }
};

TEST_F(PushTab, PairBehavesAsOneChoiceAndStaysTwentyPixelsHigh)
{
    for (double scale : {1.0, 1.5, 2.0}) {
        // The style is installed anew for each scale before the tabs are made; their height has to
        // stay 20 at every scale.
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), scale);
        QWidget window;
        auto* after = new OrvexStyledPushBTab(&window);
        auto* before = new OrvexStyledPushBTab(&window);
        after->setText(QStringLiteral("After"));
        before->setText(QStringLiteral("Before"));
        after->setGeometry(0, 0, 80, 20);
        // Only moved and given no size, so its height of 20 comes from the tab's own limits.
        before->move(90, 0);
        after->setChecked(true);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(after->height(), 20) << scale;
        EXPECT_EQ(before->height(), 20) << scale;
        EXPECT_EQ(after->minimumHeight(), 20);
        EXPECT_EQ(after->maximumHeight(), 20);
        EXPECT_EQ(after->focusPolicy(), Qt::NoFocus);
        // Both tabs have the same parent, which is what makes them one auto-exclusive group in Qt:
        // checking one unchecks the other, and a click cannot uncheck the only checked one.
        QTest::mouseClick(before, Qt::LeftButton);
        EXPECT_TRUE(before->isChecked());
        EXPECT_FALSE(after->isChecked()) << "auto-exclusive";
        QTest::mouseClick(before, Qt::LeftButton);
        EXPECT_TRUE(before->isChecked()) << "a checked tab stays checked";
    }
}

TEST_F(PushTab, StyleChangeResetsTheFont)
{
    OrvexStyledPushBTab tab;
    QFont bold = QApplication::font();
    bold.setBold(true);
    tab.setFont(bold);
    // Makes sure that the bold font took hold first; otherwise the check after the style change
    // would prove nothing.
    ASSERT_TRUE(tab.font().bold());
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    tab.setStyle(fusion);
    EXPECT_FALSE(tab.font().bold()) << "the owner's bold font is lost";
    EXPECT_EQ(tab.font().toString(), QApplication::font().toString());
    // QWidget::setStyle does not take ownership, so the test deletes the style itself, and only
    // after the tab has let go of it.
    tab.setStyle(nullptr);
    delete fusion;
}

TEST_F(PushTab, CheckedAndUncheckedTabsLookDifferent)
{
    OrvexStyledPushBTab tab;
    tab.setText(QStringLiteral("Before"));
    tab.resize(80, 20);
    const QImage unchecked = tab.grab().toImage();
    tab.setChecked(true);
    const QImage checked = tab.grab().toImage();
    EXPECT_NE(checked, unchecked);
    // Back to unchecked first, so that the flag is the only difference from the first image.
    tab.setChecked(false);
    tab.extraFlag = true;
    EXPECT_NE(tab.grab().toImage(), unchecked) << "the extra flag reaches the style";
}

} // namespace
