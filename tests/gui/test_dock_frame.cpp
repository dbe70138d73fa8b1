// The main-window frame: dock rings on four sides around the central area, splitters between
// them, drop zones for dragged docks, corner-held floating docks, and the saved layout.
#include "dock_test_support.h"
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "gui/docks/CornerHolder.h"
#include "gui/docks/DockList.h"
#include "gui/docks/DockPanel.h"
#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/FloatingDock.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/docks/MainDockLayout.h"
#include "gui/docks/Overlay.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <gtest/gtest.h>

#include <QHoverEvent>
#include <QTest>

using namespace Orvex::GUI;
using namespace DockTest;

namespace {

using DockFrame = StyledDockTest;

// The cast gives null when the parent is no LineDock, and also when there is no parent, but w
// itself must not be null. The answer follows the current parent, so it has to be asked again
// after a palette has moved to another dock.
LineDock* lineDockOf(QWidget* w) { return qobject_cast<LineDock*>(w->parentWidget()); }

// Delivers a hover move straight to the widget without moving the real cursor. The old position
// lies one pixel to the left, so the event describes a movement. sendEvent runs the handlers
// before it returns, so the event may live on the stack and callers can check the effect at once.
void hover(QWidget* w, QPoint pos)
{
    QHoverEvent event(QEvent::HoverMove, pos, pos - QPoint(1, 0));
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST_F(DockFrame, DocksStandInRingsOnAllFourSidesAroundTheCentre)
{
    MainWindowFixture f;
    ToolPalette* left = makePalette("left", 3);
    ToolPalette* right = makePalette("right", 3);
    ToolPalette* top = makePalette("top", 3);
    ToolPalette* bottom = makePalette("bottom", 3);
    // The order of these four calls decides the rings. Right comes first and opens ring 0, left
    // finds its side of that ring free, top opens ring 1 and bottom joins it. Another order would
    // need other ring indices in the checks below.
    f.window.addDockWidget(DockArea::Right, right);
    f.window.addDockWidget(DockArea::Left, left);
    f.window.addDockWidget(DockArea::Top, top);
    f.window.addDockWidget(DockArea::Bottom, bottom);
    f.relayout();
    MainDockLayout* layout = f.window.dockLayout();
    // Fatal on failure, because the next checks index ring 0 and ring 1 directly.
    ASSERT_EQ(layout->ringCount(), 2) << "left joins the right dock's ring; top starts a new one";
    EXPECT_NE(layout->leftDocks[0], nullptr);
    EXPECT_NE(layout->rightDocks[0], nullptr);
    EXPECT_NE(layout->topDocks[1], nullptr);
    EXPECT_NE(layout->bottomDocks[1], nullptr);
    EXPECT_EQ(layout->count(), 4);

    const QRect W = f.window.rect();
    const QRect l = rectIn(lineDockOf(left), &f.window), r = rectIn(lineDockOf(right), &f.window);
    const QRect t = rectIn(lineDockOf(top), &f.window), b = rectIn(lineDockOf(bottom), &f.window);
    const QRect c = rectIn(f.central, &f.window);
    EXPECT_EQ(l.left(), W.left());
    // QRect::right() is the last column inside the rectangle, so in a window 800 wide W.right() is
    // 799 and the right dock is expected to end at column 798. The left dock starts exactly at the
    // window's first column.
    EXPECT_EQ(r.right(), W.right() - 1);
    EXPECT_EQ(l.top(), 0);
    EXPECT_EQ(r.top(), 0);
    // ring 1 lies inside ring 0
    EXPECT_GT(t.left(), l.right());
    // Both edges are inclusive, so equality means that the two docks share one column. On the left
    // side the check is strict and allows no shared column.
    EXPECT_LE(t.right(), r.left()) << "a top dock may cover the side dock's edge line";
    EXPECT_LE(t.bottom(), c.top());
    EXPECT_GE(b.top(), c.bottom());
    EXPECT_EQ(c, layout->centralRect());
    EXPECT_EQ(layout->dockArea(left), DockArea::Left);
    EXPECT_EQ(layout->dockArea(lineDockOf(bottom)), DockArea::Bottom);
    EXPECT_EQ(left->orientation(), Qt::Vertical);
    EXPECT_EQ(top->orientation(), Qt::Horizontal);
    // QMargins takes left, top, right, bottom. The single pixel is on the side that faces the
    // centre: the right edge of a left dock and the left edge of a right dock.
    EXPECT_EQ(lineDockOf(left)->contentsMargins(), QMargins(0, 0, 1, 0));
    EXPECT_EQ(lineDockOf(right)->contentsMargins(), QMargins(1, 0, 0, 0));
    // the central area keeps at least its minimum
    EXPECT_GE(c.width(), 200);
    EXPECT_GE(c.height(), 150);
}

TEST_F(DockFrame, PalettesJoinAPaletteDockAndGroupsStartNewRings)
{
    MainWindowFixture f;
    ToolPalette* a = makePalette("a", 2);
    ToolPalette* b = makePalette("b", 2);
    f.window.addDockWidget(DockArea::Top, a);
    f.window.addDockWidget(DockArea::Top, b);
    EXPECT_EQ(lineDockOf(a), lineDockOf(b));
    EXPECT_EQ(f.window.dockLayout()->ringCount(), 1);
    auto* group = new DockPanelGroup();
    group->addPanel(new DockPanel(QStringLiteral("Panel"), new SizedWidget(QSize(200, 80))));
    f.window.addDockWidget(DockArea::Top, group);
    EXPECT_EQ(f.window.dockLayout()->ringCount(), 2);
    // Different parents show that the group did not end up in the palettes' dock, which the ring
    // count alone would not tell.
    EXPECT_NE(lineDockOf(group), lineDockOf(a));
    // -1 never inserts before an existing ring
    auto* plain = new SizedWidget(QSize(100, 30));
    f.window.addDockWidget(DockArea::Bottom, plain, -1);
    // This count is separate from ringCount: two dock rings exist already, yet the result is one
    // after a single plain widget has been added.
    EXPECT_EQ(f.window.dockLayout()->widgetRingCount(), 1);
}

TEST_F(DockFrame, RemovingTheLastDockOfARingRemovesTheRing)
{
    MainWindowFixture f;
    ToolPalette* outer = makePalette("outer", 2);
    ToolPalette* inner = makePalette("inner", 2);
    f.window.addDockWidget(DockArea::Left, outer);
    // A second palette added through addDockWidget would join the first one's line dock, so an
    // empty line dock is inserted by hand to get two rings on the same side. The inner palette is
    // then put into it directly.
    f.window.dockLayout()->insertLineDock(-1, DockArea::Left, new LineDock(DockArea::Left, &f.window));
    auto* innerDock = qobject_cast<LineDock*>(f.window.dockLayout()->leftDocks[1]->widget());
    innerDock->addWidget(inner);
    ASSERT_EQ(f.window.dockLayout()->ringCount(), 2);
    // Only takes the palette out of its dock and leaves it alive, so the test deletes it at the
    // end. The ring must be gone as soon as the call returns, since no events are processed before
    // the count is read.
    lineDockOf(outer)->removeWidget(outer);
    EXPECT_EQ(f.window.dockLayout()->ringCount(), 1) << "ring indices after it shift down";
    // The dock that stood at index 1 is now found at index 0. Code that holds a ring index across
    // a removal would therefore look at the wrong ring.
    EXPECT_EQ(f.window.dockLayout()->leftDocks[0]->widget(), innerDock);
    delete outer;
}

TEST_F(DockFrame, SplitterDragResizesTheDockWithinItsLimitsOrNotAtAll)
{
    MainWindowFixture f;
    auto* body = new SizedWidget(QSize(160, 300), QSize(100, 50));
    body->setMaximumWidth(400);
    auto* group = new DockPanelGroup();
    group->addPanel(new DockPanel(QStringLiteral("Body"), body));
    f.window.addDockWidget(DockArea::Left, group);
    f.relayout();
    MainDockLayout* layout = f.window.dockLayout();
    // The splitter rectangles are looked up by ring index. The entry must exist before at(0) is
    // called on the next line.
    ASSERT_EQ(layout->splittersOf(DockArea::Left).count(0), 1u) << "a resizable dock has a splitter";
    const QRect bar = layout->splittersOf(DockArea::Left).at(0);
    LineDock* dock = lineDockOf(group);
    const int before = dock->width();

    hover(&f.window, bar.center());
    EXPECT_TRUE(layout->splitterCursorShown);
    EXPECT_EQ(f.window.cursor().shape(), Qt::SplitHCursor);

    const QPoint start = bar.center();
    QTest::mousePress(&f.window, Qt::LeftButton, Qt::NoModifier, start);
    ASSERT_TRUE(layout->splitterDragging);
    // The threshold only decides when the drag starts to count. Two pixels do nothing, but the
    // later move to 40 pixels widens the dock by the full 40, not 38, because the offset is
    // measured from the press point.
    WidgetTest::moveWithButtons(&f.window, start + QPoint(2, 0), Qt::LeftButton);
    // Runs the pending layout pass now, so that the width read next is the new one. Without it the
    // check could see the geometry from before the move.
    f.window.layout()->activate();
    EXPECT_EQ(dock->width(), before) << "moves within the threshold are ignored";
    WidgetTest::moveWithButtons(&f.window, start + QPoint(40, 0), Qt::LeftButton);
    f.window.layout()->activate();
    EXPECT_EQ(dock->width(), before + 40);
    // Lets queued layout requests run as well, since a later pass could otherwise set the dock
    // back to its preferred width unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->width(), before + 40) << "the dock keeps the width while the drag goes on";
    QTest::mouseRelease(&f.window, Qt::LeftButton, Qt::NoModifier, start + QPoint(45, 0));
    f.window.layout()->activate();
    EXPECT_FALSE(layout->splitterDragging);
    EXPECT_EQ(dock->width(), before + 45) << "the release applies the rest";

    // below the minimum nothing changes, not even partly
    const int now = dock->width();
    // Read again because the splitter has moved along with the dock's edge. A press on the old
    // rectangle would miss it.
    const QRect bar2 = layout->splittersOf(DockArea::Left).at(0);
    QTest::mousePress(&f.window, Qt::LeftButton, Qt::NoModifier, bar2.center());
    // Moving left by the whole current width asks for a width of zero. The request is dropped as a
    // whole and not cut down to the minimum, so the dock keeps exactly the width it had.
    WidgetTest::moveWithButtons(&f.window, bar2.center() - QPoint(now, 0), Qt::LeftButton);
    f.window.layout()->activate();
    EXPECT_EQ(dock->width(), now);
    QTest::mouseRelease(&f.window, Qt::LeftButton, Qt::NoModifier, bar2.center() - QPoint(now, 0));
}

TEST_F(DockFrame, DraggedFloatingDockIsOfferedTheInnermostZoneAndDocksOnRelease)
{
    MainWindowFixture f;
    ToolPalette* docked = makePalette("docked", 3);
    f.window.addDockWidget(DockArea::Left, docked);
    f.relayout();
    LineDock* left = lineDockOf(docked);

    auto* floating = new FloatingDock(&f.window);
    ToolPalette* moving = makePalette("moving", 2);
    floating->addWidget(moving);
    floating->move(f.window.mapToGlobal(QPoint(400, 300)));
    floating->show();
    QCoreApplication::processEvents();

    // over the left line dock's trailing strip: the line dock (rank 1) wins over the window
    const QRect item = rectIn(docked, left);
    // Two pixels above the palette's lower edge, in the dock's own coordinates, then mapped to the
    // screen, because drag positions are global.
    const QPoint overTrailing = left->mapToGlobal(QPoint(item.center().x(), item.bottom() - 2));
    floating->beginDrag(overTrailing);
    // The signal is emitted by hand in place of real pointer moves. The dock lives in the test's
    // thread, so the functor runs directly and the target can be read on the next line.
    QMetaObject::invokeMethod(floating, [&] { emit floating->showDockZone(overTrailing, floating->dockType(), floating->allowedAreas()); });
    ASSERT_TRUE(DockList::instance()->target());
    EXPECT_EQ(DockList::instance()->target()->first, left);
    EXPECT_TRUE(left->overlay()->isVisible());

    // over nothing: no target, no overlay
    const QPoint outside = f.window.mapToGlobal(QPoint(-500, -500));
    QMetaObject::invokeMethod(floating, [&] { emit floating->showDockZone(outside, floating->dockType(), floating->allowedAreas()); });
    EXPECT_FALSE(DockList::instance()->target());
    EXPECT_FALSE(left->overlay()->isVisible());

    // The excursion outside has cleared the target, so the zone must be offered again before the
    // release, which docks into whatever target is current.
    QMetaObject::invokeMethod(floating, [&] { emit floating->showDockZone(overTrailing, floating->dockType(), floating->allowedAreas()); });
    // Becomes null when the dock is destroyed. The raw pointer must not be used once the release
    // has emptied the dock and events have been flushed.
    QPointer<FloatingDock> guard(floating);
    QTest::mouseRelease(floating, Qt::LeftButton, Qt::NoModifier, floating->mapFromGlobal(overTrailing));
    EXPECT_EQ(lineDockOf(moving), left) << "released over the zone: the contents move over";
    // Index 1 puts the moved palette behind the one already docked, which matches the trailing
    // strip it was dropped on.
    EXPECT_EQ(left->dockLayout()->indexOf(moving), 1);
    WidgetTest::flushEvents();
    EXPECT_TRUE(guard.isNull()) << "the emptied floating dock deletes itself";
    EXPECT_FALSE(DockList::instance()->target());
}

TEST_F(DockFrame, CornerZoneHoldsTheDockAndItFollowsTheCorner)
{
    MainWindowFixture f;
    f.relayout();
    auto* floating = new FloatingDock(&f.window);
    floating->addWidget(makePalette("held", 2));
    const QRect c = f.window.dockLayout()->centralRect();
    floating->move(f.window.mapToGlobal(c.topLeft() + QPoint(10, 10)));
    floating->show();
    QCoreApplication::processEvents();
    // The pointer is 12 pixels in from the corner and the floating dock starts 10 pixels in, so
    // the pointer lies over the dragged dock itself, as in a real drag.
    PDockOptions zone = f.window.dockOptionsAt(f.window.mapToGlobal(c.topLeft() + QPoint(12, 12)), DockArea::All, floating);
    ASSERT_TRUE(zone);
    auto* options = dynamic_cast<OrvexMainWindow::Options*>(zone.get());
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->area, DockArea::TopLeftCorner);
    f.window.takeDock(floating, zone);
    ASSERT_TRUE(f.window.topLeftHolder());
    // Taking the dock also moves it: it was 10 pixels off the corner both ways and now sits
    // exactly on it.
    EXPECT_EQ(floating->pos(), f.window.mapToGlobal(c.topLeft()));
    // a held corner offers no second zone
    auto* other = new FloatingDock(&f.window);
    other->addWidget(makePalette("other", 1));
    other->move(f.window.mapToGlobal(c.topLeft() + QPoint(5, 5)));
    PDockOptions second = f.window.dockOptionsAt(f.window.mapToGlobal(c.topLeft() + QPoint(60, 60)),
                                                 DockArea::TopLeftCorner, other);
    EXPECT_FALSE(second);
    // the corner moves: the held dock follows
    f.window.move(f.window.pos() + QPoint(30, 20));
    QCoreApplication::processEvents();
    // Called directly so that the holder gets the corner's new screen position. The central
    // rectangle keeps its place inside the window when only the window moves, so the layout itself
    // has no change to react to.
    f.window.dockLayout()->emitCorners();
    EXPECT_EQ(floating->pos(), f.window.mapToGlobal(f.window.dockLayout()->centralRect().topLeft()));
    // dragging it again releases the corner
    f.window.dockOptionsAt(QPoint(-1000, -1000), DockArea::All, floating);
    EXPECT_FALSE(f.window.topLeftHolder());
    delete other;
}

TEST_F(DockFrame, EdgeStripsOfTheCentreAreFiftyPixelsAndNeedRoom)
{
    MainWindowFixture f;
    f.relayout();
    const QRect c = f.window.dockLayout()->centralRect();
    auto* floating = new FloatingDock(&f.window);
    floating->addWidget(makePalette("strip", 2));
    floating->move(f.window.mapToGlobal(c.center()));
    // Takes a point in window coordinates and asks for the left and right areas only. The result
    // is the offered area, or 0 when nothing is offered.
    const auto zoneAt = [&](QPoint p) {
        PDockOptions o = f.window.dockOptionsAt(f.window.mapToGlobal(p), DockArea::Left | DockArea::Right, floating);
        return o ? dynamic_cast<OrvexMainWindow::Options*>(o.get())->area : 0;
    };
    // Columns left + 0 to left + 49 make up the fifty, so offset 49 is the last hit and offset 50
    // the first miss.
    EXPECT_EQ(zoneAt(QPoint(c.left() + 49, c.center().y())), DockArea::Left);
    EXPECT_EQ(zoneAt(QPoint(c.left() + 50, c.center().y())), 0);
    EXPECT_EQ(zoneAt(QPoint(c.right() - 3, c.center().y())), DockArea::Right);
    // a window whose centre has no room for the dock offers no strip
    f.central->setMinimumSize(c.width(), 150);
    EXPECT_EQ(zoneAt(QPoint(c.left() + 10, c.center().y())), 0);
    delete floating;
}

TEST_F(DockFrame, SavedLayoutNamesEveryDockAndAFloatingDockRestoresItsGeometry)
{
    MainWindowFixture f;
    f.window.addDockWidget(DockArea::Left, makePalette("PentimoreToolPalette", 4));
    f.window.addDockWidget(DockArea::Bottom, makePalette("bottom", 2));
    f.relayout();
    Orvex::SettingsMap store;
    Orvex::SettingsGroupRW root(&store, QString());
    f.window.saveSettings(root);
    // Entries are numbered from 1, not 0, and here the left dock of the outer ring comes before
    // the bottom one.
    EXPECT_EQ(store.value(QStringLiteral("OrvexMainWindow/size")).toInt(), 2);
    EXPECT_EQ(store.value(QStringLiteral("OrvexMainWindow/1/Area")).toInt(), DockArea::Left);
    EXPECT_EQ(store.value(QStringLiteral("OrvexMainWindow/2/Area")).toInt(), DockArea::Bottom);
    const QStringList keys = store.allKeys();
    EXPECT_TRUE(keys.filter(QStringLiteral("IdString")).size() == 2);
    bool found = false;
    for (const QString& k : keys)
        found = found || store.value(k).toString() == QLatin1String("PentimoreToolPalette");
    EXPECT_TRUE(found);

    auto* floating = new FloatingDock(&f.window);
    floating->addWidget(makePalette("floating", 3));
    floating->setGeometry(QRect(f.window.mapToGlobal(QPoint(120, 90)), QSize(60, 240)));
    floating->show();
    QCoreApplication::processEvents();
    // Read back after the show and not taken from the requested rectangle, since the window system
    // may adjust a window's place or size.
    const QRect saved = floating->geometry();
    Orvex::SettingsMap dockStore;
    Orvex::SettingsGroupRW dockRoot(&dockStore, QString());
    floating->saveSettings(dockRoot);
    QByteArray geometry;
    for (const QString& k : dockStore.allKeys())
        if (k.endsWith(QLatin1String("Geometry")))
            geometry = dockStore.value(k).toByteArray();
    ASSERT_FALSE(geometry.isEmpty());
    // Moves the dock away first, so that a restore which did nothing would fail the comparison.
    floating->setGeometry(QRect(QPoint(5, 5), QSize(60, 100)));
    ASSERT_TRUE(floating->restoreGeometry(geometry));
    EXPECT_EQ(floating->geometry(), saved);

    // the layout pass is a function of the docks: the same window laid out again is the same
    QList<QRect> before;
    // findChildren returns the same order both times because no line dock is added or removed in
    // between, so the two lists can be compared entry by entry.
    for (QWidget* w : f.window.findChildren<LineDock*>())
        before << w->geometry();
    f.window.resize(f.window.size() + QSize(100, 50));
    f.relayout();
    f.window.resize(f.window.size() - QSize(100, 50));
    f.relayout();
    QList<QRect> after;
    for (QWidget* w : f.window.findChildren<LineDock*>())
        after << w->geometry();
    EXPECT_EQ(before, after);
    delete floating;
}

// A palette that its owner deletes while it is docked (the retouching filter owns its palette
// and goes after the window's layout) leaves its line dock without touching the dying widget;
// the dock goes once empty and a second palette still docks.
TEST_F(DockFrame, APaletteDeletedWhileDockedLeavesItsDock)
{
    MainWindowFixture f;
    QPointer<ToolPalette> owned = makePalette("owned", 3);
    f.window.addDockWidget(DockArea::Left, owned);
    f.relayout();
    // A guarded pointer, because the test has to see the line dock disappear without touching
    // freed memory.
    QPointer<LineDock> dock = lineDockOf(owned);
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ(dock->itemCount(), 1);
    delete owned.data();
    // The item count drops during the delete itself, while the dock goes later from the event
    // loop. That is why the next check waits.
    EXPECT_EQ(dock->itemCount(), 0);
    EXPECT_TRUE(WidgetTest::waitUntil([&] { return dock.isNull(); })) << "the emptied dock stays";
    ToolPalette* next = makePalette("next", 2);
    f.window.addDockWidget(DockArea::Left, next);
    f.relayout();
    EXPECT_NE(lineDockOf(next), nullptr);
}
