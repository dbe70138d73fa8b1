// Line docks and floating docks: the line layout with its scrolling part and pinned ends, the
// drop positions between items, taking a floating dock's contents, resizing a floating dock.
#include "dock_test_support.h"
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "algorithms/blur/RecursiveGaussian.h"
#include "gui/docks/DockPanel.h"
#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/FloatingDock.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/LineDockLayout.h"
#include "gui/docks/LineDockScrollBar.h"
#include "gui/widgets/ShadowWidget.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/WindowTranslucency.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <gtest/gtest.h>

#include <QHoverEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numeric>
#include <vector>

using namespace Orvex::GUI;
using namespace DockTest;

namespace {

using LineDockTest = StyledDockTest;

QWidget* plain(int w, int h)
{
    // Made without a parent, so it has no owner until a dock takes it; a test deletes one itself
    // only after taking it back out with takeWidget.
    auto* widget = new QWidget;
    widget->resize(w, h); // a plain widget's hint in a line dock is its size
    return widget;
}

// Settles the dock's layout before positions are read. Dropping the cached sizes and activating
// forces a fresh pass, and running the event loop lets resizes posted by that pass arrive. The
// rounds repeat because one pass can change sizes that the next has to take into account.
void layoutNow(QWidget* dock)
{
    for (int i = 0; i < 3; ++i) {
        dock->layout()->invalidate();
        dock->layout()->activate();
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST_F(LineDockTest, LongContentsScrollWithABarOfTheOverflow)
{
    LineDock dock(DockArea::Left, nullptr);
    for (int h : {100, 200, 100})
        dock.addWidget(plain(80, h));
    dock.resize(120, 300);
    WidgetTest::showActive(&dock);
    layoutNow(&dock);
    LineDockLayout* layout = dock.dockLayout();
    // The distance between two items is the larger of the layout spacing and the style's splitter
    // width, so the expected range has to use the same maximum.
    const int gap = std::max(layout->spacing(), dock.style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, &dock));
    const int available = layout->contentsRect().height();
    ASSERT_FALSE(layout->scrollBar()->isHidden());
    // The items are 100 + 200 + 100 = 400 high with two gaps between them, and the bar covers what
    // does not fit. With a gap of 4 and 290 available, the maximum would be 400 + 8 - 290 = 118.
    EXPECT_EQ(layout->scrollBar()->maximum(), 400 + 2 * gap - available);
    EXPECT_EQ(layout->scrollBar()->pageStep(), available);
    QWidget* first = layout->itemAt(0)->widget();
    const int y0 = first->y();
    // The contents rectangle is at most 300 high, so the overflow is at least 100 and the value 50
    // is not clamped. A larger value could be cut and break the exact shift checked below.
    layout->scrollBar()->setValue(50);
    dock.layout()->activate();
    EXPECT_EQ(first->y(), y0 - 50);
    // The offset is the bar's value negated: it is added to item positions, so scrolling down
    // moves them up.
    EXPECT_EQ(layout->scrollOffset(), -50);
}

TEST_F(LineDockTest, PalettesAtTheEndsStayPinnedAroundTheScrollingPart)
{
    LineDock dock(DockArea::Left, nullptr);
    ToolPalette* a = makePalette("a", 2);
    ToolPalette* b = makePalette("b", 2);
    ToolPalette* z = makePalette("z", 2);
    dock.addWidget(a);
    dock.addWidget(b);
    for (int i = 0; i < 3; ++i)
        dock.addWidget(plain(60, 150));
    dock.addWidget(z);
    dock.resize(120, 500);
    WidgetTest::showActive(&dock);
    layoutNow(&dock);
    LineDockLayout* layout = dock.dockLayout();
    // This is a reference into the layout, so the flags are read before the bar is moved and the
    // layout runs again.
    const std::vector<LineDockLayout::ItemInfo>& infos = layout->itemInfos();
    ASSERT_EQ(infos.size(), 6u);
    // The palettes next to either end are pinned: a and b at 0 and 1, z at 5. The plain widgets at
    // 2 to 4 form the run that scrolls.
    EXPECT_TRUE(infos[0].pinned && infos[1].pinned && infos[5].pinned);
    EXPECT_FALSE(infos[2].pinned || infos[3].pinned || infos[4].pinned);
    const int aY = a->y(), zY = z->y();
    layout->scrollBar()->setValue(40);
    layoutNow(&dock);
    EXPECT_EQ(a->y(), aY) << "pinned items stay put while the middle scrolls";
    EXPECT_EQ(z->y(), zY);
    // The separators depend on the style's end spacing, so they are checked only when the style
    // reserves room for them.
    const int sep = dock.style()->pixelMetric(Orvex::Style::PM_LineDockEndSpacing, nullptr, &dock);
    if (sep > 0) {
        EXPECT_TRUE(layout->leadingSeparator().isValid());
        EXPECT_TRUE(layout->trailingSeparator().isValid());
    }
    EXPECT_GE(z->y(), layout->itemAt(4)->widget()->y()) << "the trailing palette stays behind the middle";
}

TEST_F(LineDockTest, DropPositionsLieBetweenVisibleItemsAndAfterTheLast)
{
    LineDock dock(DockArea::Left, nullptr);
    for (int i = 0; i < 3; ++i)
        dock.addWidget(plain(80, 60));
    dock.resize(100, 400);
    WidgetTest::showActive(&dock);
    layoutNow(&dock);
    // Maps a point in dock coordinates to the screen, which is what dockOptionsAt takes. The cast
    // leaves a null pointer when the dock offers nothing, so the result can be tested directly as
    // a yes or no.
    auto optionsAt = [&](QPoint local) {
        return std::dynamic_pointer_cast<LineDock::Options>(dock.dockOptionsAt(dock.mapToGlobal(local), DockArea::All, nullptr));
    };
    const QRect r0 = dock.dockLayout()->itemAt(0)->geometry();
    const QRect r1 = dock.dockLayout()->itemAt(1)->geometry();
    const QRect r2 = dock.dockLayout()->itemAt(2)->geometry();
    auto between = optionsAt(QPoint(r0.center().x(), r0.bottom() - 3));
    ASSERT_TRUE(between);
    EXPECT_EQ(between->insertIndex, 1) << "the end of item 0 joins the start of item 1";
    // The offered rectangle reaches over the gap into item 1, so the pointer may be on either side
    // of the gap for the same drop position.
    EXPECT_TRUE(between->rect.contains(QPoint(r1.center().x(), r1.top() + 5)));
    auto after = optionsAt(QPoint(r2.center().x(), r2.bottom() + 1));
    ASSERT_TRUE(after);
    // Behind the last item the index is -1, meaning append, and not the item count 3.
    EXPECT_EQ(after->insertIndex, -1);
    EXPECT_FALSE(optionsAt(QPoint(r1.center().x(), r1.center().y()))) << "the middle of an item offers nothing";
    EXPECT_FALSE(optionsAt(QPoint(-5, 5)));
    // a hidden item offers nothing and does not break its neighbours' pairing
    dock.dockLayout()->itemAt(1)->widget()->hide();
    auto paired = optionsAt(QPoint(r0.center().x(), r0.bottom() - 3));
    ASSERT_TRUE(paired);
    // The index still counts the hidden item. Item 0 now pairs with item 2, and inserting at 2
    // puts the new widget directly before that visible neighbour.
    EXPECT_EQ(paired->insertIndex, 2);
}

TEST_F(LineDockTest, TakenFloatingContentsKeepTheirOrderAndTheDockEmptiesAway)
{
    QWidget host;
    auto* dock = new LineDock(DockArea::Left, &host);
    dock->addWidget(plain(80, 40));
    dock->addWidget(plain(80, 40));
    auto* floating = new FloatingDock(&host);
    // The heights differ by one pixel each, but the check below compares pointers, so the order is
    // proved by identity and not by size.
    QWidget* moved[3] = {plain(70, 30), plain(70, 31), plain(70, 32)};
    for (QWidget* w : moved)
        floating->addWidget(w);
    // Both objects are deleted during the take or the event rounds after it, so only guarded
    // pointers may be looked at from then on.
    QPointer<FloatingDock> floatingGuard(floating);
    QPointer<ShadowWidget> shadowGuard(floating->shadow());
    // Index 1 lies between the two widgets already there. The three moved widgets must land at 1,
    // 2 and 3; inserting each one at 1 would reverse them.
    dock->takeDock(floating, std::make_shared<LineDock::Options>(QRect(), DockArea::Left, 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dock->dockLayout()->itemAt(1 + i)->widget(), moved[i]);
    WidgetTest::flushEvents();
    EXPECT_TRUE(floatingGuard.isNull());
    WidgetTest::flushEvents();
    EXPECT_TRUE(shadowGuard.isNull()) << "the shadow goes with its dock";
    // removing the last widget hides a dock at once and deletes it on the next turn
    QPointer<LineDock> guard(dock);
    // takeWidget hands the widget to the caller, who deletes it. The dock may still be asked for
    // its count after the last one, since its own deletion waits for the event loop; no events may
    // be run inside this loop.
    while (dock->itemCount() > 0)
        delete dock->takeWidget(0);
    EXPECT_TRUE(dock->isHidden());
    WidgetTest::flushEvents();
    EXPECT_TRUE(guard.isNull());
}

// Without a compositor a floating dock has no shadow window (it would show as a black frame);
// it still floats, shows and goes back into a dock.
TEST_F(LineDockTest, FloatingDockWithoutTranslucencyHasNoShadowWindow)
{
    // The override is global and has to be set before the floating dock is constructed. It is
    // undone in the last line, so the checks in between are EXPECTs: a failing ASSERT would return
    // early and leave it set for later tests.
    Orvex::Style::overrideTranslucentWindows(0);
    QWidget host;
    auto* dock = new LineDock(DockArea::Left, &host);
    dock->addWidget(plain(80, 40));
    auto* floating = new FloatingDock(&host);
    EXPECT_EQ(floating->shadow(), nullptr);
    // The dock is a child of the host for ownership and still a window of its own.
    EXPECT_EQ(floating->parentWidget(), &host);
    EXPECT_TRUE(floating->isWindow());
    QWidget* moved = plain(70, 30);
    floating->addWidget(moved);
    floating->show();
    WidgetTest::flushEvents();
    EXPECT_TRUE(floating->isVisible());
    QPointer<FloatingDock> floatingGuard(floating);
    dock->takeDock(floating, std::make_shared<LineDock::Options>(QRect(), DockArea::Left, 1));
    EXPECT_EQ(dock->dockLayout()->itemAt(1)->widget(), moved);
    WidgetTest::flushEvents();
    EXPECT_TRUE(floatingGuard.isNull());
    Orvex::Style::overrideTranslucentWindows(-1);
}

TEST_F(LineDockTest, SavedStateHasTheSizeAndOnlyThePaletteElements)
{
    LineDock dock(DockArea::Left, nullptr);
    dock.addWidget(plain(50, 50));
    dock.addWidget(makePalette("PentimoreToolPalette", 3));
    Orvex::SettingsMap store;
    Orvex::SettingsGroupRW root(&store, QString());
    dock.saveSettings(root);
    // Sorting makes the comparison independent of the order in which the store lists its keys.
    QStringList keys = store.allKeys();
    keys.sort();
    // The palette is the second widget and is saved under number 2, so numbers start at 1 and
    // count the plain widget, which leaves no element of its own.
    EXPECT_EQ(keys, QStringList({"LineDock/2/ToolPalette/IdString", "LineDock/2/ToolPalette/Visible",
                                 "LineDock/2/ToolPalette/size", "LineDock/SavedHeight", "LineDock/SavedWidth",
                                 "LineDock/size"}));
    EXPECT_EQ(store.value(QStringLiteral("LineDock/2/ToolPalette/IdString")).toString(),
              QStringLiteral("PentimoreToolPalette"));
}

TEST_F(LineDockTest, FloatingDockResizesAtItsEdgesWithinItsLimits)
{
    QWidget host;
    auto* floating = new FloatingDock(&host);
    auto* group = new DockPanelGroup();
    group->addPanel(new DockPanel(QStringLiteral("Panel"), new SizedWidget(QSize(160, 200), QSize(120, 80))));
    floating->addWidget(group);
    floating->setGeometry(QRect(200, 200, 200, 300));
    floating->show();
    floating->adjustSize();
    floating->resize(200, floating->height());
    QCoreApplication::processEvents();
    // The edges are bits: 1 is the left edge, and a point near both left and top gives 1 + 2 = 3.
    EXPECT_EQ(floating->resizeEdgesAt(QPoint(4, 4)), 3) << "a corner first";
    QHoverEvent hover(QEvent::HoverMove, QPointF(4, 4), QPointF(10, 10));
    QApplication::sendEvent(floating, &hover);
    EXPECT_EQ(floating->cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(floating->resizeEdgesAt(QPoint(floating->width() / 2, floating->height() / 2)), 0);

    // the left edge past the minimum: the right edge stays where it was
    const int right = floating->geometry().right();
    // Half the height keeps the press away from the corners, so the left edge is hit without a
    // vertical one.
    const int y = floating->height() / 2;
    QTest::mousePress(floating, Qt::LeftButton, Qt::NoModifier, QPoint(1, y));
    ASSERT_EQ(floating->resizeEdges() & 1, 1);
    // The pointer goes 500 to the right on a dock 200 wide, far past its right edge. The width
    // must stop at the minimum, and the left edge must stop with it instead of pushing the dock
    // along.
    WidgetTest::moveWithButtons(floating, QPoint(1 + 500, y), Qt::LeftButton);
    EXPECT_EQ(floating->width(), floating->minimumWidth());
    EXPECT_EQ(floating->geometry().right(), right);
    QTest::mouseRelease(floating, Qt::LeftButton, Qt::NoModifier, QPoint(1 + 500, y));
    EXPECT_EQ(floating->resizeEdges(), 0);

    // a single panel group is reported as one group while dragged
    QList<int> types;
    // The lambda writes to a local list through a reference, so the dock must not outlive that
    // list.
    QObject::connect(floating, &FloatingDock::showDockZone, [&](const QPoint&, fDockType t, fDockArea) { types << t; });
    floating->beginDrag(floating->mapToGlobal(QPoint(10, 10)));
    WidgetTest::moveWithButtons(floating, QPoint(20, 20), Qt::LeftButton);
    EXPECT_EQ(types, QList<int>({3}));
    QTest::mouseRelease(floating, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));

    // never taller than nine tenths of the screen
    auto* tall = new SizedWidget(QSize(100, 5000), QSize(50, 50));
    group->addPanel(new DockPanel(QStringLiteral("Tall"), tall));
    floating->adjustSize();
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    // The bound is nine tenths rounded up: 1001 available gives (9009 + 9) / 10 = 901.
    EXPECT_LE(floating->height(), (9 * available + 9) / 10);

    // a minimised main window hides it; restoring shows it again while it has contents
    floating->onParentStateChanged(Qt::WindowMinimized);
    EXPECT_TRUE(floating->isHidden());
    floating->onParentStateChanged(Qt::WindowNoState);
    EXPECT_FALSE(floating->isHidden());
    // Deleted here and not left to the host. Locals die in reverse order, so the list captured by
    // the signal handler would be gone before the host deleted its children.
    delete floating;
}

// The shadow's blur: the recursion against a directly summed Gaussian of the same sigma.
TEST(RecursiveGaussian, BlurMatchesAGaussianAndKeepsTheMass)
{
    // An odd length gives the impulse an exact centre, index 50. For the widest sigma, 8, the
    // compared range is 26 to 74, well inside the array.
    const int n = 101;
    for (int sigma : {2, 4, 8}) {
        std::vector<float> x(n, 0.0f);
        x[n / 2] = 1000.0f;
        const auto c = Orvex::DataStorage::recursiveGaussCoefficients(sigma);
        // The samples are multiplied by B before the pass, which also receives B. Leaving this
        // scaling out would change the sum that is checked next.
        for (float& v : x)
            v *= c.B;
        Orvex::DataStorage::recursiveGaussianPass(x.data(), n, c.B, c.c1, c.c2, c.c3);
        const double mass = std::accumulate(x.begin(), x.end(), 0.0);
        EXPECT_NEAR(mass, 1000.0, 20.0) << sigma;
        for (int i = n / 2 - 3 * sigma; i <= n / 2 + 3 * sigma; ++i) {
            const double d = i - n / 2;
            const double gauss = 1000.0 / (std::sqrt(2 * M_PI) * sigma) * std::exp(-d * d / (2.0 * sigma * sigma));
            // The tolerance shrinks with sigma just as the peak does. For sigma 4 the peak is
            // about 99.7 and the tolerance 80 / 4 = 20, so it stays near a fifth of the peak.
            EXPECT_NEAR(x[i], gauss, 0.08 * 1000.0 / sigma) << "sigma " << sigma << " at " << d;
        }
    }
    // bytes: a flat image stays flat away from its ends (the recursion starts from rest there)
    const int w = 96, h = 64;
    std::vector<unsigned char> flat(w * h, 96);
    Orvex::DataStorage::recursiveGaussianBlur8(flat.data(), w, h, 4);
    for (int y = 16; y < h - 16; ++y)
        for (int x = 16; x < w - 16; ++x)
            ASSERT_NEAR(flat[y * w + x], 96, 2) << x << "," << y;
    // This covers the borders too, where values may fall but not rise; one step above 96 is
    // allowed for rounding.
    for (unsigned char v : flat)
        ASSERT_LE(v, 97) << "nothing gets brighter than the input";
}
