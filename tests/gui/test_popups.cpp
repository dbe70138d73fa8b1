// Popups: the popup dialog that closes when the user turns elsewhere, the popup slider with its
// throttled reports, the Ctrl-drag on spin boxes, and the roll-up bar and box.
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "gui/docks/RollupBar.h"
#include "gui/docks/RollupBox.h"
#include "gui/docks/RollupHeaderWidget.h"
#include "gui/widgets/IntAnimation.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/PopupSlider.h"
#include "gui/widgets/PopupSliderDbl.h"
#include "gui/widgets/SpinBoxBuster.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Orvex::GUI;
using WidgetTest::waitUntil;

namespace {

// SetUp installs the style before each test, so a test that changes the application's style, as
// the Ctrl-drag one does, leaves the next one the same start.
class Popups : public ::testing::Test
{
protected:
    void SetUp() override { GuiTest::installStyle(QStringLiteral("ModernDarkShadow")); }
};

// Takes the first argument of each recorded emission in order, so one comparison checks both the
// number of reports and their values. The signal must carry at least one argument.
QList<int> ints(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toInt());
    return out;
}

// Running the event loop right after the switch lets the popups react to it before the caller
// looks at them.
void activate(QWidget* w)
{
    QApplication::setActiveWindow(w);
    QCoreApplication::processEvents();
}

} // namespace

// One popup goes through three rounds: a plain loss of activation, the same with "IgnoreAll" set,
// and a nested popup. The spies are read only after the first round, since the later ones add to
// them.
TEST_F(Popups, PopupClosesAcceptedWhenAnotherWindowIsActivated)
{
    QWidget main;
    main.resize(300, 200);
    WidgetTest::showActive(&main);
    PopupDialog popup(&main);
    popup.resize(100, 60);
    QSignalSpy finished(&popup, &PopupDialog::finished);
    QSignalSpy accepted(&popup, &PopupDialog::accepted);
    popup.showAt(main.mapToGlobal(QPoint(10, 10)));
    // The popup has to be the active window first; otherwise activating the other window would
    // take nothing away from it.
    activate(&popup);
    QWidget other;
    other.show();
    activate(&other);
    EXPECT_TRUE(popup.isHidden());
    // Turning elsewhere counts as accepting: the code is 1, where Escape gives 0 in the next test.
    EXPECT_EQ(ints(finished), QList<int>({1}));
    EXPECT_EQ(accepted.count(), 1);

    // "IgnoreAll" keeps it open while another window has the focus
    popup.setProperty("IgnoreAll", true);
    popup.showAt(main.mapToGlobal(QPoint(10, 10)));
    activate(&popup);
    activate(&other);
    EXPECT_TRUE(popup.isVisible());
    // Setting an invalid QVariant removes a dynamic property. With "IgnoreAll" still set, the
    // popup would not close at the end of this test.
    popup.setProperty("IgnoreAll", QVariant());

    // a nested popup keeps its parent open
    PopupDialog nested(&popup);
    nested.resize(50, 40);
    activate(&popup);
    nested.showAt(popup.mapToGlobal(QPoint(5, 5)));
    // The parent popup loses the activation here just as it did to the other window, but to a
    // popup of its own, so it must stay.
    activate(&nested);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_TRUE(nested.isVisible());
    // elsewhere: the nested one closes, and its parent with it
    activate(&other);
    EXPECT_TRUE(nested.isHidden());
    EXPECT_TRUE(popup.isHidden());
}

// The finished codes pile up over the shows: {0} after Escape, {0, 1} after Return, and still two
// entries after the ignored keys. The popup is shown again each time because the key before closed
// it.
TEST_F(Popups, EscapeRejectsReturnAcceptsUnlessTheKeyboardIsIgnored)
{
    PopupDialog popup;
    QSignalSpy finished(&popup, &PopupDialog::finished);
    QSignalSpy rejected(&popup, &PopupDialog::rejected);
    popup.show();
    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_EQ(ints(finished), QList<int>({0}));
    EXPECT_EQ(rejected.count(), 1);
    popup.show();
    QTest::keyClick(&popup, Qt::Key_Return);
    EXPECT_EQ(ints(finished), QList<int>({0, 1}));
    popup.show();
    // From here on both keys must pass without effect, so the popup is still visible at the end.
    popup.SetIgnoreKeyboard();
    QTest::keyClick(&popup, Qt::Key_Escape);
    QTest::keyClick(&popup, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 2);
    EXPECT_TRUE(popup.isVisible());
}

TEST_F(Popups, PlacementStaysTwoPixelsInsideTheScreen)
{
    QWidget content;
    content.setMinimumSize(120, 80);
    const QRect S = QGuiApplication::primaryScreen()->availableGeometry();
    // Asked for at the last pixel of the screen, the popup has to move left and up by nearly its
    // whole size.
    const QRect r = PopupDialog::popupGeometry(S.bottomRight(), &content);
    EXPECT_EQ(r.size(), QSize(120, 80));
    // QRect::right() is the last column inside the rectangle. On a screen with columns 0 to 799
    // the popup covers 678 to 797, which leaves 798 and 799 free.
    EXPECT_EQ(r.right(), S.right() - 2);
    EXPECT_EQ(r.bottom(), S.bottom() - 2);
    const QRect l = PopupDialog::popupGeometry(S.topLeft() - QPoint(30, 30), &content);
    EXPECT_EQ(l.topLeft(), S.topLeft() + QPoint(2, 2));
    // Without content there is nothing to measure, and the result is a null rectangle.
    EXPECT_TRUE(PopupDialog::popupGeometry(QPoint(5, 5), nullptr).isNull());
}

// A popup larger than the screen starts 2 pixels inside its top-left corner wherever it was
// asked for, so that its title and first controls stay reachable; one that fits is only pushed
// as far as it must be.
TEST_F(Popups, PlacementOfPopupsLargerThanTheScreenKeepsTheTopLeftCorner)
{
    const QRect S = QGuiApplication::primaryScreen()->availableGeometry();
    // The sizes are derived from the screen's, so these popups are too large on whatever screen
    // the test runs.
    const int wide = S.width() + 300, tall = S.height() + 200;
    // The room is the screen less 2 pixels on each side, hence the 4 in the last rows. On a screen
    // 800 wide, a popup of 796 fits from column 2 to 797; one of 797 would have to start at column
    // 1 to keep the right margin, so the left margin wins.
    const struct
    {
        const char* what;
        QPoint pos;
        QSize size;
        QPoint expected;
    } cases[] = {
        {"fits, in the middle", S.center(), QSize(100, 50), S.center()},
        {"wider, asked mid-screen", S.center(), QSize(wide, 50), QPoint(S.left() + 2, S.center().y())},
        {"taller, asked mid-screen", S.center(), QSize(100, tall), QPoint(S.center().x(), S.top() + 2)},
        {"larger both ways, at the bottom right", S.bottomRight(), QSize(wide, tall), S.topLeft() + QPoint(2, 2)},
        {"larger both ways, far outside", S.bottomRight() + QPoint(5000, 5000), QSize(wide, tall),
         S.topLeft() + QPoint(2, 2)},
        {"exactly the room", S.center(), QSize(S.width() - 4, S.height() - 4), S.topLeft() + QPoint(2, 2)},
        {"one pixel more than the room", S.center(), QSize(S.width() - 3, S.height() - 3),
         S.topLeft() + QPoint(2, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget content;
        // A fixed size sets minimum and maximum alike, so the content leaves the placement no
        // choice of size.
        content.setFixedSize(c.size);
        const QRect r = PopupDialog::popupGeometry(c.pos, &content);
        // Even a popup larger than the screen keeps its full size; only its position is adjusted.
        EXPECT_EQ(r.size(), c.size);
        EXPECT_EQ(r.topLeft(), c.expected);
    }
}

TEST_F(Popups, PopupSliderKeepsSpinBoxAndSliderInStepAndThrottlesDrags)
{
    QWidget host;
    auto* field = new PopupSlider(&host);
    field->setGeometry(10, 10, 80, 24);
    WidgetTest::showActive(&host);
    // The slider counts from 0 whatever the range is: position = value - minimum. Here -20 to 80
    // becomes 0 to 100.
    field->setRange(-20, 80);
    QSignalSpy changed(field, &PopupSlider::valueChanged);
    QSignalSpy finalized(field, &PopupSlider::finalizedValue);
    field->setValue(30);
    // 30 - (-20) = 50.
    EXPECT_EQ(field->slider()->value(), 50);
    EXPECT_EQ(changed.count() + finalized.count(), 0) << "setValue reports nothing";
    field->setSuffix(QStringLiteral("%"));
    // The spin box shows the suffix with a space before it, while the field's own getter returns
    // it as it was given.
    EXPECT_EQ(field->spinBox()->suffix(), QStringLiteral(" %"));
    EXPECT_EQ(field->suffix(), QStringLiteral("%"));
    field->setMaximum(500);
    EXPECT_EQ(field->slider()->maximum(), 100) << "the slider keeps the range of the last setRange";
    // Brings the maximum back in line with the slider, whose last position, 100, stands for 80.
    field->setMaximum(80);

    // every slider position shows its value
    for (int p = 0; p <= 100; ++p) {
        // The loop ends at position 100, so the handle stands at the right end, where the drag
        // below takes hold of it.
        field->slider()->setValue(p);
        ASSERT_EQ(field->value(), p - 20);
    }
    // the down arrow opens the pop-up below the field, right-aligned
    QSignalSpy begin(field, &PopupSlider::beginPopup);
    // Emitting the spin box's signal stands for a click on its down arrow.
    emit field->spinBox()->showPopup();
    ASSERT_TRUE(field->popup()->isVisible());
    EXPECT_EQ(begin.count(), 1);
    // This is the field's last pixel, inside it: with a height of 24 it lies 23 rows below the
    // top, and the pop-up starts one row further down.
    const QPoint corner = field->mapToGlobal(QPoint(field->width() - 1, field->height() - 1));
    EXPECT_EQ(field->popup()->y(), corner.y() + 1);
    // a drag: reports held back, the end on release
    changed.clear();
    // The position loop moved the slider many times; clearing both spies makes the counts below
    // belong to the drag alone.
    finalized.clear();
    GeneralSlider* slider = field->slider();
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - slider->handleMargin(), y));
    // Moves left in steps of 3 pixels with the button held, passing many values, none of which may
    // be reported before the release.
    for (int x = slider->width() - slider->handleMargin(); x >= 0; x -= 3)
        WidgetTest::moveWithButtons(slider, QPoint(x, y), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, y));
    // The release at the left edge is position 0, that is 0 + (-20) = -20. Of all the values
    // passed, only this one is reported.
    EXPECT_EQ(ints(changed), QList<int>({-20})) << "the value not yet reported comes before the end";
    EXPECT_EQ(ints(finalized), QList<int>({-20}));
    // closing the pop-up finalizes the shown value
    QSignalSpy end(field, &PopupSlider::endPopup);
    field->popup()->done(1);
    EXPECT_EQ(end.count(), 1);
    // The code 1 given to done() arrives as true in endPopup.
    EXPECT_TRUE(end.at(0).at(0).toBool());
    // Only the last entry is looked at, because the drag has already left one in the list.
    EXPECT_EQ(ints(finalized).last(), -20);
}

TEST_F(Popups, DoublePopupSliderAndIntAnimation)
{
    PopupSliderDbl field;
    field.setDecimals(2);
    field.setRange(0.0, 1.0);
    // Two decimals give 100 steps per unit, so the range 0.0 to 1.0 has the positions 0 to 100 and
    // position 37 is 0.37.
    EXPECT_EQ(field.slider()->maximum(), 100);
    field.slider()->setValue(37);
    EXPECT_DOUBLE_EQ(field.value(), 0.37);
    field.setValue(0.5);
    EXPECT_EQ(field.slider()->value(), 50);

    IntAnimation animation;
    animation.setStartValue(10);
    animation.setEndValue(20);
    animation.setDuration(100);
    // The time is set by hand on an animation that is not running, so the result does not depend
    // on the clock. At 55 of 100 ms the exact value is 15.5, which rounding would turn into 16.
    animation.setCurrentTime(55);
    EXPECT_EQ(animation.currentValue().toInt(), 15) << "int(10 * 0.55 + 10), truncated";
}

TEST_F(Popups, CtrlDragOnTheTextFieldSteps)
{
    // the system's styles run a Ctrl-drag of their own on every spin box; this is the buster's
    QApplication::setStyle(QStringLiteral("Fusion"));
    QSpinBox box;
    box.setRange(0, 100);
    box.resize(100, 24);
    box.show();
    SpinBoxBuster buster;
    int total = 0;
    // The callback adds up the steps, so the test holds whether they come singly or several at
    // once.
    SpinBoxBuster::attach(&buster, &box, [&](int v) { total += v; });
    // The spin box's text field is a child widget with mouse events of its own, so the drag is
    // sent there and the Ctrl key to the box.
    QLineEdit* edit = box.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::keyPress(&box, Qt::Key_Control);
    EXPECT_TRUE(buster.isCtrlDown());
    QTest::mousePress(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_TRUE(buster.isDragging());
    // The press was at x = 10; five moves of one pixel, to 11 and on to 15, make the total of 5.
    for (int x = 11; x <= 15; ++x)
        WidgetTest::moveWithButtons(edit, QPoint(x, 10), Qt::LeftButton, Qt::ControlModifier);
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(15, 10));
    QTest::keyRelease(&box, Qt::Key_Control);
    EXPECT_EQ(total, 5);
    EXPECT_TRUE(edit->selectedText().isEmpty()) << "the drag selects no text";
}

// Follows the content widget through its parents: in the bar, hidden when collapsed, moved into
// the pop-up window, and back in the bar once the button is hidden.
TEST_F(Popups, RollupBarCollapsesBehindItsButtonAndPopsTheWidgetUp)
{
    QWidget window;
    window.resize(400, 300);
    auto* content = new QLabel(QStringLiteral("Top panel"));
    content->setMinimumSize(200, 40);
    // Area 8 is the bottom side, so the pop-up has to open upwards.
    auto* bar = new RollupBar(&window, 8, content);
    bar->setGeometry(0, 200, 400, 60);
    WidgetTest::showActive(&window);
    QSignalSpy changed(bar, &RollupBar::expandChanged);
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_EQ(bar->iconName(true), QStringLiteral("png/expand_to_bottom"));
    bar->rollupButton()->click();
    EXPECT_FALSE(bar->isExpanded());
    EXPECT_TRUE(content->isHidden());
    EXPECT_EQ(changed.count(), 1);
    bar->showPopup();
    ASSERT_TRUE(bar->popupWindow()->isVisible());
    EXPECT_EQ(content->parentWidget(), bar->popupWindow());
    const QRect popup = bar->popupWindow()->geometry();
    EXPECT_EQ(popup.width(), bar->width()) << "as wide as the bar";
    // QRect::bottom() is the last row inside the pop-up, so one more is the first row below it,
    // which must be the bar's top row.
    EXPECT_EQ(popup.bottom() + 1, bar->mapToGlobal(QPoint(0, 0)).y()) << "above a bottom bar";
    bar->setButtonVisible(false);
    EXPECT_TRUE(bar->isExpanded()) << "hiding the button of a collapsed bar expands it";
    EXPECT_EQ(content->parentWidget(), bar);
    EXPECT_FALSE(content->isHidden());
}

// The widget a bar holds may be deleted by its owner in any state (in the bar, hidden while
// collapsed, shown in the pop-up): the bar then folds and unfolds without it, pops nothing up,
// and takes a new widget.
TEST_F(Popups, RollupBarOutlivesItsDeletedWidget)
{
    // Each row is a state the bar is in when its widget is deleted. The steps after the deletion
    // are the same for all of them.
    const struct
    {
        const char* what;
        bool collapsed, popupShown, externalButtons;
    } cases[] = {
        {"expanded", false, false, false},
        {"collapsed", true, false, false},
        {"collapsed, popped up", true, true, false},
        {"expanded, external buttons", false, false, true},
        {"collapsed, popped up, external buttons", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(400, 300);
        auto* bar = new RollupBar(&window, 4, new QLabel(QStringLiteral("Top panel")));
        auto* collapse = new QToolButton(&window);
        auto* expand = new QToolButton(&window);
        if (c.externalButtons)
            bar->setExternalButtons(collapse, expand);
        bar->setGeometry(0, 0, 400, 60);
        WidgetTest::showActive(&window);
        if (c.collapsed)
            bar->setExpanded(false);
        if (c.popupShown) {
            bar->showPopup();
            ASSERT_TRUE(bar->popupWindow()->isVisible());
        }
        // While popped up the widget belongs to the pop-up window, otherwise to the bar; the bar
        // must notice the deletion in both places.
        delete bar->widget();
        EXPECT_EQ(bar->widget(), nullptr);
        // Made only after the deletion, so that the folding done to reach the state is not
        // counted.
        QSignalSpy changed(bar, &RollupBar::expandChanged);
        for (bool e : {false, true, false}) {
            bar->setExpanded(e);
            EXPECT_EQ(bar->isExpanded(), e);
        }
        // In the collapsed rows the first false changes nothing, yet three reports are expected:
        // setExpanded reports each of these calls, not just a change of state.
        EXPECT_EQ(changed.count(), 3);
        // The loop left the bar collapsed, the state in which a bar with a widget would pop it up.
        bar->showPopup();
        EXPECT_FALSE(bar->popupWindow()->isVisible()) << "nothing to pop up";
        // Hiding the button expands the collapsed bar, so the new widget goes into an open bar and
        // has to be visible at once.
        bar->setButtonVisible(false);
        EXPECT_TRUE(bar->isExpanded());
        auto* next = new QLabel(QStringLiteral("Next panel"));
        bar->setWidget(next);
        EXPECT_EQ(bar->widget(), next);
        EXPECT_EQ(next->parentWidget(), bar);
        EXPECT_FALSE(next->isHidden());
    }
}

// A bar made before it is placed (area 0, as the main window makes its top bar) asks the style
// for no icon; placed at each side, both states' arrows load.
TEST_F(Popups, RollupBarIconsLoadForEverySide)
{
    // Made before the bar, so that messages from its construction are caught as well.
    GuiTest::MessageCapture log;
    QWidget window;
    auto* bar = new RollupBar(&window, 0, new QLabel(QStringLiteral("Top panel")));
    EXPECT_TRUE(bar->rollupButton()->icon().isNull());
    for (int area : {1, 2, 4, 8}) {
        SCOPED_TRACE(area);
        bar->setArea(area);
        for (bool expanded : {true, false}) {
            bar->setExpanded(expanded);
            EXPECT_FALSE(bar->rollupButton()->icon().isNull());
            // An icon can be non-null and still have no picture to give, so a pixmap is asked for
            // too.
            EXPECT_FALSE(bar->rollupButton()->icon().pixmap(16, 16).isNull());
        }
    }
    EXPECT_FALSE(log.contains(QStringLiteral("is failed"))) << log.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Popups, RollupBoxHeightsAndContent)
{
    RollupBox box;
    box.setTitle(QStringLiteral("Navigator"));
    EXPECT_EQ(box.height(), box.header()->minimumHeight()) << "collapsed: the header alone";
    // Being created as a child of the box is enough to become its content; no setter is called.
    auto* first = new QWidget(&box);
    first->setMinimumHeight(120);
    EXPECT_EQ(box.contentWidget(), first);
    QSignalSpy changed(&box, &RollupBox::expandChanged);
    box.doExpand(true, false);
    // The expanded height is the header, the content's minimum of 120 and 8 more pixels.
    EXPECT_EQ(box.height(), box.header()->minimumHeight() + 120 + 8);
    box.doExpand(true, true);
    // The second doExpand reports too, although nothing changed; its second argument then says
    // false even though an animation was asked for.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed.at(1).at(0).toBool());
    EXPECT_FALSE(changed.at(1).at(1).toBool()) << "already expanded: no animation";
    // A QPointer becomes null when its object is deleted, so it can be tested where a plain
    // pointer would dangle.
    QPointer<QWidget> guard(first);
    auto* second = new QWidget(&box);
    EXPECT_EQ(box.contentWidget(), second);
    // The old content is still to be deleted when the new one takes its place, so events have to
    // run before the checks below.
    WidgetTest::flushEvents();
    EXPECT_TRUE(guard.isNull()) << "the previous content is deleted";
    // A plain QWidget without a layout has an invalid size hint with a height of -1, so this comes
    // to the header plus 7.
    EXPECT_EQ(box.height(), box.header()->minimumHeight() + second->sizeHint().height() + 8);
    // a click on the header collapses it
    QSignalSpy clicked(&box, &RollupBox::expandClicked);
    // Without animation the box has its collapsed height as soon as the click returns.
    box.animate = false;
    QTest::mouseClick(box.header(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(box.isExpanded());
    EXPECT_EQ(box.height(), box.header()->minimumHeight());
}
