// The tool palette: its geometry from the style's tool-bar metrics, actions as buttons and
// separators, and tearing it off its line dock into a floating dock that docks back.
#include "dock_test_support.h"
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "gui/docks/DockList.h"
#include "gui/docks/FloatingDock.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/MainDockLayout.h"
#include "gui/docks/ToolPaletteLayout.h"
#include "gui/docks/ToolPaletteSeparator.h"
#include "gui/styles/StyleOptions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Orvex::GUI;
using namespace DockTest;

namespace {

using ToolPaletteTest = StyledDockTest;

// Palettes are built by makePalette and checked through real layouts and mouse events, so sizes
// are read after the layout has been activated. This helper asks the style for the handle's place
// with the same facts a palette has: its direction and whether it can be moved. The tear-off test
// presses at the centre of that rectangle, then follows the palette from its LineDock into a
// FloatingDock and back into a line on the other side. The widget that gets the mouse events
// changes on the way, from the palette to the floating dock.
QRect handleRect(ToolPalette* palette)
{
    Orvex::Style::ToolPaletteStyleOption option;
    option.initFrom(palette);
    if (palette->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.movable = palette->isMovable();
    return palette->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, palette);
}

} // namespace

TEST_F(ToolPaletteTest, ColumnIsExactlyAsWideAsItsWidestItemNeeds)
{
    QWidget host;
    auto* dock = new LineDock(DockArea::Left, &host);
    ToolPalette* palette = makePalette("column", 4);
    // Without a handle the height comes from the buttons, gaps and frame alone, which keeps the
    // sums below simple.
    palette->setMovable(false);
    dock->addWidget(palette);
    dock->resize(300, 600);
    WidgetTest::showActive(&host);
    // Forces the pending layout to run now, as the geometry is read without waiting for the event
    // loop.
    palette->layout()->activate();
    const int f = palette->style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, palette);
    // One button of 29 plus 2 pixels and the frame on both sides: a frame width of 1 gives 33.
    EXPECT_EQ(palette->minimumWidth(), 29 + 2 + 2 * f);
    EXPECT_EQ(palette->maximumWidth(), palette->minimumWidth()) << "across its line the palette does not grow";
    // Four buttons make 116 and the three gaps between them 9, so a frame width of 1 gives 127.
    EXPECT_EQ(palette->minimumHeight(), 4 * 29 + 3 * 3 + 2 * f);

    // a separator spans the contents width and is the style's extent high
    auto* separatorAction = new QAction(palette);
    separatorAction->setSeparator(true);
    palette->insertAction(2, separatorAction);
    palette->layout()->activate();
    auto* separator = qobject_cast<ToolPaletteSeparator*>(palette->widgetForAction(separatorAction));
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->height(), palette->style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, separator));
    // The separator leaves out the same 2 pixels that the minimum width adds to the button.
    EXPECT_EQ(separator->width(), palette->contentsRect().width() - 2);

    // hiding an action closes its gap; showing it brings the button back in its place
    QAction* second = palette->actions().at(1);
    QWidget* third = palette->widgetForAction(palette->actions().at(3));
    // Taken after the separator was laid out, so the moves below come from hiding and showing
    // alone.
    const int thirdY = third->y();
    second->setVisible(false);
    palette->layout()->activate();
    // A hidden action keeps its button, which is hidden but still found through widgetForAction.
    EXPECT_TRUE(palette->widgetForAction(second)->isHidden());
    // The button's 29 pixels and one gap of 3 both go, so what follows moves up by 32.
    EXPECT_EQ(third->y(), thirdY - 29 - 3);
    second->setVisible(true);
    palette->layout()->activate();
    EXPECT_FALSE(palette->widgetForAction(second)->isHidden());
    EXPECT_EQ(third->y(), thirdY);
}

TEST_F(ToolPaletteTest, ActionsBecomeButtonsAndTriggerThePaletteSignal)
{
    ToolPalette* palette = makePalette("acts", 5);
    QList<QAction*> triggered;
    QObject::connect(palette, &ToolPalette::actionTriggered, [&](QAction* a) { triggered << a; });
    auto* appended = new QAction(QStringLiteral("far"), palette);
    // An index past the end is cut back to the end: with five actions at 0 to 4, the new one lands
    // at 5. A negative index below also appends, giving 6.
    palette->insertAction(100, appended);
    EXPECT_EQ(palette->paletteLayout()->indexOf(appended), 5);
    auto* last = new QAction(QStringLiteral("last"), palette);
    palette->insertAction(-1, last);
    EXPECT_EQ(palette->paletteLayout()->indexOf(last), 6);
    auto* button = qobject_cast<QToolButton*>(palette->widgetForAction(appended));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->minimumSize(), QSize(29, 29));
    EXPECT_EQ(button->property("orvexShape").toByteArray(), QByteArray("ToolType"));
    // The click has to pass through the action to the palette's signal, and exactly once.
    button->click();
    EXPECT_EQ(triggered, QList<QAction*>({appended}));
    QSignalSpy icon(palette, &ToolPalette::iconSizeChanged);
    // Setting the size already in use must not emit the signal.
    palette->setIconSize(palette->paletteLayout()->iconSize());
    EXPECT_EQ(icon.count(), 0);
    // A new size must reach buttons that already exist, not just those added later.
    palette->setIconSize(QSize(16, 16));
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    palette->removeAction(appended);
    // Removal takes the action out of the layout and drops its widget, so both lookups must come
    // back empty.
    EXPECT_EQ(palette->paletteLayout()->indexOf(appended), -1);
    EXPECT_EQ(palette->widgetForAction(appended), nullptr);
    // This palette was not put into a dock, so the test deletes it, and the actions parented to it
    // go with it.
    delete palette;
}

TEST_F(ToolPaletteTest, TearOffFloatsAfterMoreThanTwentyFivePixelsAndDocksBack)
{
    MainWindowFixture f;
    ToolPalette* palette = makePalette("PentimoreToolPalette", 4);
    f.window.addDockWidget(DockArea::Left, palette);
    f.relayout();
    auto* line = qobject_cast<LineDock*>(palette->parentWidget());
    ASSERT_NE(line, nullptr);
    const QRect handle = handleRect(palette);
    ASSERT_TRUE(handle.isValid());
    const QPoint press = handle.center();
    QTest::mousePress(palette, Qt::LeftButton, Qt::NoModifier, press);
    // A press on the handle records where a drag would start; the later moves are measured from
    // there.
    ASSERT_NE(palette->paletteLayout()->dragStart(), nullptr);
    WidgetTest::moveWithButtons(palette, press + QPoint(25, 0), Qt::LeftButton);
    EXPECT_EQ(palette->parentWidget(), line) << "25 pixels is not yet a drag";
    // Taken before the move, because the move puts the palette into another parent and its local
    // coordinates then map elsewhere.
    const QPoint globalAt = palette->mapToGlobal(press + QPoint(20, 6));
    // The distance is the sum of both axes: 20 + 6 = 26 is over the limit of 25, although the
    // straight line is only about 21 pixels.
    WidgetTest::moveWithButtons(palette, press + QPoint(20, 6), Qt::LeftButton);
    auto* floating = qobject_cast<FloatingDock*>(palette->parentWidget());
    ASSERT_NE(floating, nullptr) << "26 pixels floats the palette";
    EXPECT_TRUE(floating->isDragging());
    EXPECT_NEAR(floating->windowOpacity(), 0.75, 0.01);
    // The button went down on the palette, but from here the floating dock must receive the moves
    // and the release.
    EXPECT_EQ(mousePressReceiver(), floating) << "the rest of the press goes to the new dock";
    EXPECT_TRUE(floating->isVisible());
    EXPECT_TRUE(line->isHidden()) << "the emptied line dock hides";
    EXPECT_EQ(f.window.dockLayout()->ringCount(), 0);
    EXPECT_EQ(palette->orientation(), Qt::Vertical);
    EXPECT_EQ(floating->resizeEdgesAt(QPoint(2, 2)), 0) << "a dock holding a palette has no resize edges";

    // the press continues on the floating dock: it follows the pointer
    const QPoint before = floating->pos();
    // The target is given in global terms and mapped back, since the dock's own coordinates shift
    // as it moves. A pointer step of (30, 40) must move the dock by the same amount.
    WidgetTest::moveWithButtons(floating, floating->mapFromGlobal(globalAt + QPoint(30, 40)), Qt::LeftButton);
    EXPECT_EQ(floating->pos(), before + QPoint(30, 40));

    // released over the right side's edge strip of the central area, it docks there
    const QRect c = f.window.dockLayout()->centralRect();
    // Ten pixels inside the right end of the central area and half way down.
    const QPoint drop = f.window.mapToGlobal(QPoint(c.right() - 10, c.center().y()));
    WidgetTest::moveWithButtons(floating, floating->mapFromGlobal(drop), Qt::LeftButton);
    // The drop target is already set while the pointer hovers, before the button is released.
    ASSERT_TRUE(DockList::instance()->target());
    EXPECT_EQ(DockList::instance()->target()->first, &f.window);
    // Docking destroys the floating dock, so it is watched through a QPointer, and its raw pointer
    // must not be used after the release.
    QPointer<FloatingDock> guard(floating);
    QTest::mouseRelease(floating, Qt::LeftButton, Qt::NoModifier, floating->mapFromGlobal(drop));
    // Lets the deletion happen before the guard is checked.
    WidgetTest::flushEvents();
    EXPECT_TRUE(guard.isNull());
    auto* back = qobject_cast<LineDock*>(palette->parentWidget());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(f.window.dockLayout()->dockArea(palette), DockArea::Right);
    f.relayout();
    // QRect::right is left + width - 1, so in a window 800 wide the last column is 799 and the
    // dock must end at 798, one pixel short of the edge.
    EXPECT_EQ(QRect(back->mapTo(&f.window, QPoint(0, 0)), back->size()).right(), f.window.width() - 2);
}

TEST_F(ToolPaletteTest, FixedPaletteReservesNoHandleAndPassesPressesOn)
{
    QWidget host;
    auto* dock = new LineDock(DockArea::Left, &host);
    ToolPalette* palette = makePalette("fixed", 2);
    dock->addWidget(palette);
    dock->resize(200, 400);
    WidgetTest::showActive(&host);
    palette->layout()->activate();
    // The position with the handle in place is the baseline, so it must be read before the palette
    // is fixed.
    const int firstWithHandle = palette->widgetForAction(palette->actions().at(0))->y();
    QSignalSpy movable(palette, &ToolPalette::movableChanged);
    palette->setMovable(false);
    palette->layout()->activate();
    EXPECT_EQ(movable.count(), 1);
    const int first = palette->widgetForAction(palette->actions().at(0))->y();
    EXPECT_LT(first, firstWithHandle) << "no handle space at the start";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(palette->mapToGlobal(QPoint(3, 3))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the palette, so the press cannot land on a button instead.
    QApplication::sendEvent(palette, &press);
    // No start point is recorded, so later moves cannot tear off a fixed palette.
    EXPECT_EQ(palette->paletteLayout()->dragStart(), nullptr);
}
