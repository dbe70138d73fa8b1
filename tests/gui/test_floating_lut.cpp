// The LUT editor's floating window, a floating line dock: its shadow window lies just behind it,
// 4 pixels out at the left and top and 10 at the right and bottom, follows every move and resize,
// shows and hides with it, keeps its blurred picture across moves and rebuilds it after a resize
// or style change, falls right and down, and goes with the window; without a compositor there is
// none. Edge zones and cursors, resizing with the pointer kept on a clamped edge, moving by the
// title strip or a panel group's title, fitting to the contents and the saved dock settings.
// ORVEX_SHADOW_SHOT=<file.png> saves the shadow over white for a look.

#include "dock_test_support.h"
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "gui/docks/CornerHolder.h"
#include "gui/docks/DockPanel.h"
#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/FloatingLUT.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"
#include "gui/styles/WindowTranslucency.h"
#include "gui/widgets/RoundedWidget.h"

#include "foundation/SettingsArray.h"
#include "foundation/SettingsMap.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCursor>
#include <QHoverEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cmath>

using namespace Orvex::GUI;
using DockTest::SizedWidget;

namespace {

// The adjustments move the edges, so the shadow is 14 pixels wider and higher than the frame: a
// frame at (120, 90) of 300 x 200 gives a shadow at (116, 86) of 314 x 214.
QRect expectedShadow(const FloatingLUT& frame)
{
    return frame.frameGeometry().adjusted(-4, -4, 10, 10);
}

// Qt's repaint() paints before it returns but does nothing on a hidden widget, so the shadow has
// to be visible for the cached picture read here to be up to date.
QImage shadowPicture(RoundedWidget& shadow)
{
    shadow.repaint();
    return shadow.cachedShadow().toImage();
}

} // namespace

// One frame goes through its whole life here, and the steps build on each other: the picture key
// taken after the first show is compared after the move and again after the resize. The override
// comes before the constructor, because shadow() is asked of a frame that was only just built.
TEST(FloatingLut, TheShadowFollowsTheFrameKeepsItsPictureWhenMovedAndGoesWithIt)
{
    Orvex::Style::overrideTranslucentWindows(1);
    QWidget host;
    auto* frame = new FloatingLUT(&host);
    RoundedWidget* shadow = frame->shadow();
    ASSERT_NE(shadow, nullptr);
    // The shadow is a child of the host, not of the frame. Qt's parent ownership alone would
    // therefore not delete it with the frame, which is why the end of the test counts the host's
    // children.
    EXPECT_EQ(shadow->parentWidget(), &host);
    EXPECT_TRUE(shadow->isWindow());
    EXPECT_TRUE(shadow->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* panel = new QWidget();
    panel->setMinimumSize(300, 200);
    frame->addPanel(panel);
    frame->setTitle(QStringLiteral("LUT Editor - Creating"));
    frame->move(120, 90);
    frame->show();
    WidgetTest::flushEvents();
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), expectedShadow(*frame));

    // The ASSERT after this guards the pixel reads below, which need a picture with content.
    const QImage first = shadowPicture(*shadow);
    ASSERT_FALSE(first.isNull());
    // A QPixmap's cache key stays the same while its contents do, so equal keys before and after a
    // step mean that the same picture was kept and not drawn again.
    const qint64 key = shadow->cachedShadow().cacheKey();
    // Right and down: dark beside the right edge and under the bottom, clear at the top-left corner.
    const int w = frame->width(), h = frame->height();
    // In the picture the frame starts at (4, 4), so column 4 + w is the first one beyond its right
    // edge and 4 + w + 2 the third of ten. For w = 320 that is column 326 of a picture 334 wide.
    EXPECT_GT(qAlpha(first.pixel(4 + w + 2, 4 + h / 2)), 20);
    EXPECT_GT(qAlpha(first.pixel(4 + w / 2, 4 + h + 2)), 20);
    // Alpha runs from 0 to 255; the bound of 3 leaves room for a faint trace of blur in the
    // corner.
    EXPECT_LT(qAlpha(first.pixel(0, 0)), 3);
    // Both pixels lie in the middle row, one in the right band and one in the left band of 4
    // pixels. The comparison catches a shadow spread evenly to both sides, which the bound of 20
    // alone would let through.
    EXPECT_GT(qAlpha(first.pixel(4 + w + 2, 4 + h / 2)), qAlpha(first.pixel(1, 4 + h / 2)));
    if (qEnvironmentVariableIsSet("ORVEX_SHADOW_SHOT")) {
        // RGB32 has no alpha, so the translucent shadow is blended onto the white as it is drawn.
        // The frame's own picture then goes at (4, 4), the place the shadow leaves for it.
        QImage shot(shadow->size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter p(&shot);
        p.drawImage(0, 0, first);
        p.drawPixmap(4, 4, frame->grab());
        p.end();
        shot.save(qEnvironmentVariable("ORVEX_SHADOW_SHOT"));
    }

    frame->move(frame->pos() + QPoint(37, 21));
    WidgetTest::flushEvents();
    EXPECT_EQ(shadow->geometry(), expectedShadow(*frame));
    // The result is dropped, as the call is made for its repaint: had the move thrown the picture
    // away, a new one with another key would be in the cache by the time the keys are compared.
    shadowPicture(*shadow);
    EXPECT_EQ(shadow->cachedShadow().cacheKey(), key) << "a move reuses the picture";

    frame->resize(frame->width() + 40, frame->height() + 30);
    WidgetTest::flushEvents();
    EXPECT_EQ(shadow->geometry(), expectedShadow(*frame));
    const QImage resized = shadowPicture(*shadow);
    EXPECT_NE(shadow->cachedShadow().cacheKey(), key) << "a resize rebuilds it";
    // The 14 are the 4 pixels above the frame and the 10 below it.
    EXPECT_EQ(resized.height(), frame->height() + 14);
    const qint64 resizedKey = shadow->cachedShadow().cacheKey();
    // The event goes straight to the shadow and sendEvent() returns after it is handled, so the
    // event can live on the stack. The key is taken after the resize, so that the resize's own
    // rebuild does not count.
    QEvent styleChange(QEvent::StyleChange);
    QApplication::sendEvent(shadow, &styleChange);
    shadowPicture(*shadow);
    EXPECT_NE(shadow->cachedShadow().cacheKey(), resizedKey) << "a style change rebuilds it";

    frame->hide();
    EXPECT_FALSE(shadow->isVisible());
    frame->show();
    EXPECT_TRUE(shadow->isVisible());
    // The slot is called directly, since the host itself is never shown in this test. Minimising
    // has to take both windows away, and the return to the normal state brings the frame back
    // without a call to show().
    frame->onParentStateChanged(Qt::WindowMinimized);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(shadow->isVisible());
    frame->onParentStateChanged(Qt::WindowNoState);
    EXPECT_TRUE(frame->isVisible());

    // A QPointer turns null when its object is destroyed. Events run before the check, so the
    // shadow may go a little later than the frame itself.
    QPointer<RoundedWidget> guard(shadow);
    delete frame;
    WidgetTest::flushEvents();
    EXPECT_TRUE(guard.isNull());
    // With the frame deleted the host must have no widget left below it: neither frame, shadow nor
    // panel.
    EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty());
    Orvex::Style::overrideTranslucentWindows(-1);
}

TEST(FloatingLut, WithoutACompositorTheFrameHasNoShadowWindow)
{
    Orvex::Style::overrideTranslucentWindows(0);
    QWidget host;
    // The frame is declared after the host and so destroyed before it. The other way round the
    // host would delete its child, and the frame's own destructor would then run a second time.
    FloatingLUT frame(&host);
    EXPECT_EQ(frame.shadow(), nullptr);
    EXPECT_EQ(frame.parentWidget(), &host);
    frame.addPanel(new QWidget());
    // Showing has to work with a null shadow too, as the show is where the shadow would come up
    // with the frame.
    frame.show();
    WidgetTest::flushEvents();
    EXPECT_TRUE(frame.isVisible());
    Orvex::Style::overrideTranslucentWindows(-1);
}

namespace {

// A shown window holding one panel of the given hint and minimum, under the product's style.
struct Shown {
    // Declared first, so that it is already constructed when the frame's initialiser takes it as
    // parent, and still alive when the destructor deletes the frame.
    QWidget host;
    FloatingLUT* frame;
    QWidget* panel;
    // A given panel takes the place of the default one. The default geometry is larger than the
    // default panel's minimum of 120 x 100, which leaves the resize tests room to shrink the
    // window.
    explicit Shown(QWidget* content = nullptr, QRect geometry = QRect(300, 200, 320, 260))
        : frame(new FloatingLUT(&host)), panel(content ? content : new SizedWidget(QSize(200, 150), QSize(120, 100)))
    {
        frame->addPanel(panel);
        frame->setTitle(QStringLiteral("LUT Editor - Creating"));
        frame->setGeometry(geometry);
        frame->show();
        // Lets the events of the show run, so that tests read sizes and positions that have
        // settled.
        WidgetTest::flushEvents();
    }
    // The frame goes here, in the destructor's body, before the host member is destroyed; a host
    // destroyed first would delete the frame as its child.
    ~Shown() { delete frame; }
    // Asked of the style with the frame as the widget, so the expected zones follow the installed
    // style and its scale instead of fixed numbers.
    QMargins margins() const
    {
        QStyle* st = frame->style();
        return QMargins(st->pixelMetric(Orvex::Style::PM_FloatingDockMarginLeft, nullptr, frame),
                        st->pixelMetric(Orvex::Style::PM_FloatingDockMarginTop, nullptr, frame),
                        st->pixelMetric(Orvex::Style::PM_FloatingDockMarginRight, nullptr, frame),
                        st->pixelMetric(Orvex::Style::PM_FloatingDockMarginBottom, nullptr, frame));
    }
};

// Sends the hover straight to the frame, so the result does not depend on where the real pointer
// stands. The old position lies one pixel to the right, which makes the event a true move. As a
// side effect cursorEdges() then holds the zone at p.
Qt::CursorShape hoverCursor(FloatingLUT* frame, QPoint p)
{
    QHoverEvent hover(QEvent::HoverMove, QPointF(p), QPointF(p) + QPointF(1, 0));
    QApplication::sendEvent(frame, &hover);
    return frame->cursor().shape(); // a window's unset cursor is the arrow
}

// Translucency is turned on in SetUp, before a test builds its frame, so that the frame gets a
// shadow window. GoogleTest runs TearDown after a failed ASSERT as well, so the override does not
// reach the next test.
class FloatingLutWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Orvex::Style::overrideTranslucentWindows(1);
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
    }
    void TearDown() override { Orvex::Style::overrideTranslucentWindows(-1); }
};

} // namespace

// Corners 10 pixels along both edges; the right zone is the outermost 2 pixels (distance 0 or 1),
// the others the margin plus trunc(3 x scale): at scale 1.5 that is 4, not 4.5 rounded.
TEST_F(FloatingLutWindow, EdgeZonesAreTheMarginPlusThreeScaledPixelsAndOnePixelAtTheRight)
{
    for (const double scale : {1.0, 1.5}) {
        // The style is installed at the new scale before the window is built, so margins(), the
        // hit test and the cursor go by the same scale.
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), scale);
        ASSERT_DOUBLE_EQ(Orvex::Style::uiScale(), scale);
        Shown s;
        FloatingLUT* f = s.frame;
        const int w = f->width(), h = f->height();
        const QMargins m = s.margins();
        // Gives 3 at scale 1 and 4 at scale 1.5. With a left margin of m and scale 1, columns 0 to
        // m + 3 belong to the left zone and m + 4 is the first one outside it.
        const int e = int(std::trunc(3 * scale));
        const int midX = w / 2, midY = h / 2;
        struct Case {
            QPoint p;
            // The edges are bits: 1 left, 2 top, 4 right, 8 bottom. A corner is the sum of its
            // two: 3 top left, 6 top right, 9 bottom left, 12 bottom right.
            int edges;
            Qt::CursorShape cursor;
        };
        // The side cases pair the last pixel inside a zone with the first one outside, so a zone
        // one pixel too wide or too narrow fails. The corner points lie 5 pixels from both edges:
        // at the right that is outside the 2-pixel side zone, yet the corner still answers. Column
        // w lies just past the window and hits nothing.
        const Case cases[] = {
            {{0, midY}, 1, Qt::SizeHorCursor},
            {{m.left() + e, midY}, 1, Qt::SizeHorCursor},
            {{m.left() + e + 1, midY}, 0, Qt::ArrowCursor},
            {{w - 1, midY}, 4, Qt::SizeHorCursor},
            {{w - 2, midY}, 4, Qt::SizeHorCursor},
            {{w - 3, midY}, 0, Qt::ArrowCursor},
            {{midX, m.top() + e}, 2, Qt::SizeVerCursor},
            {{midX, m.top() + e + 1}, 0, Qt::ArrowCursor},
            {{midX, h - 1 - m.bottom() - e}, 8, Qt::SizeVerCursor},
            {{midX, h - 2 - m.bottom() - e}, 0, Qt::ArrowCursor},
            {{5, 5}, 3, Qt::SizeFDiagCursor},
            {{w - 6, 5}, 6, Qt::SizeBDiagCursor},
            {{5, h - 6}, 9, Qt::SizeBDiagCursor},
            {{w - 6, h - 6}, 12, Qt::SizeFDiagCursor},
            {{w, midY}, 0, Qt::ArrowCursor},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(f->hitEdges(c.p), c.edges) << "scale " << scale << " at " << c.p.x() << "," << c.p.y();
            EXPECT_EQ(hoverCursor(f, c.p), c.cursor) << "scale " << scale << " at " << c.p.x() << "," << c.p.y();
            // Read after the hover, which is what sets it; hitEdges() alone is asked about a
            // point.
            EXPECT_EQ(f->cursorEdges(), c.edges);
        }
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(0, 0));
        // Puts the window on its left edge first, so that the leave event has a zone and a cursor
        // to reset.
        hoverCursor(f, QPoint(0, midY));
        QApplication::sendEvent(f, &leave);
        EXPECT_EQ(f->cursorEdges(), 0);
        EXPECT_EQ(f->cursor().shape(), Qt::ArrowCursor);
        f->setMoving(true);
        // The same point answered 1 in the cases above, so the 0 comes from the moving state.
        EXPECT_EQ(f->hitEdges(QPoint(0, midY)), 0) << "no zones while moving";
    }
}

// A window whose minimum and maximum width agree cannot be resized sideways, so the left and right
// bits drop out of the hit test while top and bottom stay.
TEST_F(FloatingLutWindow, AFixedWidthWindowHasNoSideZonesNorCorners)
{
    auto* panel = new SizedWidget(QSize(200, 150), QSize(200, 100));
    panel->setFixedWidth(200);
    Shown s(panel);
    // The window starts 320 wide; fitting it to the panel passes the panel's fixed width on to the
    // window's own limits. The ASSERTs make sure of that, and that the height is still free,
    // before zones are tested.
    s.frame->adjustSize();
    FloatingLUT* f = s.frame;
    ASSERT_EQ(f->minimumWidth(), f->maximumWidth());
    ASSERT_EQ(f->width(), f->minimumWidth());
    ASSERT_LT(f->minimumHeight(), f->maximumHeight());
    const int w = f->width(), h = f->height();
    for (const QPoint p : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(1, h / 2)}) {
        EXPECT_EQ(f->hitEdges(p), 0);
        EXPECT_EQ(hoverCursor(f, p), Qt::ArrowCursor);
    }
    // With a free width this point would answer 3; without the left bit 2 remains. In the same way
    // the point at the bottom right gives 8 instead of 12.
    EXPECT_EQ(f->hitEdges(QPoint(2, 2)), 2) << "the top edge, not the corner";
    EXPECT_EQ(f->hitEdges(QPoint(w - 3, h - 1)), 8) << "the bottom edge, not the corner";
    EXPECT_EQ(hoverCursor(f, QPoint(2, 2)), Qt::SizeVerCursor);
}

// Past the minimum width the left edge stops and the pointer goes back onto it; within the
// limits the right edge follows the pointer.
TEST_F(FloatingLutWindow, ResizingFromTheLeftStopsAtTheMinimumAndPutsThePointerBack)
{
    Shown s;
    FloatingLUT* f = s.frame;
    // Fitting sets the window's limits from its contents; the wider size after it gives the left
    // edge room to travel before it meets the minimum.
    f->adjustSize();
    f->resize(320, f->height());
    WidgetTest::flushEvents();
    const QRect before = f->geometry();
    // Half the height keeps the press clear of the corners, so that a single edge is dragged.
    const int y = f->height() / 2;
    QTest::mousePress(f, Qt::LeftButton, Qt::NoModifier, QPoint(1, y));
    ASSERT_EQ(f->resizeEdges(), 1);
    // Kept in screen coordinates, because the window's own origin moves with the left edge during
    // the drag.
    const QPoint pressed = f->mapToGlobal(QPoint(1, y));
    WidgetTest::moveWithButtons(f, QPoint(1 + 30, y), Qt::LeftButton);
    EXPECT_EQ(f->geometry(), before.adjusted(30, 0, 0, 0)) << "within the limits the edge follows";
    // The room left after the first 30 pixels. Were the minimum 150, the window would now be 290
    // wide with 140 to go, and the next move of 500 would stop with the pointer 170 pixels right
    // of the press.
    const int room = f->width() - f->minimumWidth();
    ASSERT_GT(room, 0);
    WidgetTest::moveWithButtons(f, QPoint(1 + 500, y), Qt::LeftButton);
    EXPECT_EQ(f->width(), f->minimumWidth());
    // The right edge must not be pushed along when the left one stops.
    EXPECT_EQ(f->geometry().right(), before.right());
    EXPECT_EQ(QCursor::pos(), pressed + QPoint(30 + room, 0)) << "the pointer sits on the stopped edge";
    // From there a move left by 10 widens the window by 10 (the corrected position is the base).
    WidgetTest::moveWithButtons(f, f->mapFromGlobal(QCursor::pos() - QPoint(10, 0)), Qt::LeftButton);
    EXPECT_EQ(f->width(), f->minimumWidth() + 10);
    QTest::mouseRelease(f, Qt::LeftButton, Qt::NoModifier, QPoint(1, y));
    EXPECT_EQ(f->resizeEdges(), 0);

    const QRect wide = f->geometry();
    // The last column lies in the 2-pixel right zone. Now the left edge stays and the width alone
    // grows with the pointer.
    QTest::mousePress(f, Qt::LeftButton, Qt::NoModifier, QPoint(f->width() - 1, y));
    ASSERT_EQ(f->resizeEdges(), 4);
    WidgetTest::moveWithButtons(f, QPoint(f->width() - 1 + 25, y), Qt::LeftButton);
    QTest::mouseRelease(f, Qt::LeftButton, Qt::NoModifier, QPoint(f->width() - 1, y));
    EXPECT_EQ(f->geometry(), wide.adjusted(0, 0, 25, 0));

    // a new height from the bottom edge stays once the window has fitted its contents again
    const QRect tall = f->geometry();
    const int x = f->width() / 2;
    QTest::mousePress(f, Qt::LeftButton, Qt::NoModifier, QPoint(x, f->height() - 1));
    ASSERT_EQ(f->resizeEdges(), 8);
    WidgetTest::moveWithButtons(f, QPoint(x, f->height() - 1 + 45), Qt::LeftButton);
    QTest::mouseRelease(f, Qt::LeftButton, Qt::NoModifier, QPoint(x, f->height() - 1));
    // Events run before the geometry is compared, so a refit that is still waiting gets its chance
    // to undo the new height.
    WidgetTest::flushEvents();
    EXPECT_EQ(f->geometry(), tall.adjusted(0, 0, 0, 45));
}

// The window's own title strip moves it opaque; where the top edge zone overlaps the strip the
// press resizes, as the cursor there shows.
TEST_F(FloatingLutWindow, MovingByTheTitleStripKeepsTheWindowOpaque)
{
    Shown s;
    FloatingLUT* f = s.frame;
    f->repaint();
    ASSERT_EQ(f->titleRect(), QRect(0, 0, f->width(), 28));
    const QPoint start = f->pos();
    // Row 16 is inside the strip of 28 rows but below the top edge zone, which the ASSERT
    // confirms; otherwise the press would start a resize.
    const QPoint grip(f->width() / 2, 16);
    ASSERT_EQ(f->hitEdges(grip), 0);
    QTest::mousePress(f, Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_TRUE(f->isMoving());
    WidgetTest::moveWithButtons(f, grip + QPoint(40, 25), Qt::LeftButton);
    EXPECT_EQ(f->pos(), start + QPoint(40, 25));
    EXPECT_DOUBLE_EQ(f->windowOpacity(), 1.0);
    // Checked before the release: the shadow has to keep up during the drag, not just at its end.
    EXPECT_EQ(s.frame->shadow()->geometry(), f->frameGeometry().adjusted(-4, -4, 10, 10));
    QTest::mouseRelease(f, Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_FALSE(f->isMoving());

    const QRect before = f->geometry();
    // Row 1 belongs to both the strip and the top zone, and the zone wins. Moving up by 20 then
    // raises the top edge and leaves the bottom where it is.
    QTest::mousePress(f, Qt::LeftButton, Qt::NoModifier, QPoint(f->width() / 2, 1));
    EXPECT_FALSE(f->isMoving());
    EXPECT_EQ(f->resizeEdges(), 2);
    WidgetTest::moveWithButtons(f, QPoint(f->width() / 2, 1 - 20), Qt::LeftButton);
    QTest::mouseRelease(f, Qt::LeftButton, Qt::NoModifier, QPoint(f->width() / 2, 1));
    EXPECT_EQ(f->geometry(), before.adjusted(0, -20, 0, 0));
}

// A panel group's title moves the window at opacity 0.75 until the release, by the pointer's
// travel since the press.
TEST_F(FloatingLutWindow, MovingByAPanelGroupsTitleShowsItTranslucentUntilTheRelease)
{
    auto* group = new DockPanelGroup();
    group->addPanel(new DockPanel(QStringLiteral("Panel"), new SizedWidget(QSize(200, 180), QSize(120, 100))));
    Shown s(group);
    FloatingLUT* f = s.frame;
    // A negative point stands for "not found". The loop goes down the group's middle column and
    // stops at the first row that is part of the header; isHeaderAt() takes screen coordinates,
    // hence the mapping.
    QPoint onTitle(-1, -1);
    for (int y = 0; y < group->height() && onTitle.x() < 0; ++y)
        if (group->isHeaderAt(group->mapToGlobal(QPoint(group->width() / 2, y))))
            onTitle = QPoint(group->width() / 2, y);
    ASSERT_GE(onTitle.y(), 0) << "the group has a title";
    // The hit test takes the window's coordinates, so the point is mapped first. It must be
    // outside the edge zones for the press to mean a move.
    ASSERT_EQ(f->hitEdges(group->mapTo(f, onTitle)), 0);
    const QPoint start = f->pos();
    QTest::mousePress(group, Qt::LeftButton, Qt::NoModifier, onTitle);
    EXPECT_TRUE(f->isMoving());
    // Qt stores the opacity in 255 steps: 0.75 becomes 191 / 255, about 0.749, hence the
    // tolerance. 1.0 is stored exactly.
    EXPECT_NEAR(f->windowOpacity(), 0.75, 0.01);
    // The press went to the group, but the moves and the release go to the window. The point stays
    // valid during the drag because the group travels with its window.
    const QPoint inFrame = group->mapTo(f, onTitle);
    WidgetTest::moveWithButtons(f, inFrame + QPoint(-30, 12), Qt::LeftButton);
    EXPECT_EQ(f->pos(), start + QPoint(-30, 12));
    EXPECT_NEAR(f->windowOpacity(), 0.75, 0.01);
    QTest::mouseRelease(f, Qt::LeftButton, Qt::NoModifier, inFrame);
    EXPECT_FALSE(f->isMoving());
    EXPECT_DOUBLE_EQ(f->windowOpacity(), 1.0);

    // a press on the group's body does nothing to the window
    QTest::mousePress(group, Qt::LeftButton, Qt::NoModifier, QPoint(group->width() / 2, group->height() / 2));
    EXPECT_FALSE(f->isMoving());
    EXPECT_DOUBLE_EQ(f->windowOpacity(), 1.0);
    QTest::mouseRelease(group, Qt::LeftButton, Qt::NoModifier, QPoint(group->width() / 2, group->height() / 2));
}

TEST_F(FloatingLutWindow, FittingToTheContentsWaitsUntilTheWindowIsShown)
{
    QWidget host;
    FloatingLUT frame(&host);
    // The hint of 5000 is meant to be higher than the screen, so that the screen's limit and not
    // the hint decides the height. The minimum of 150 x 120 is above the 90 x 60 set next, which
    // shows that no limits are applied yet.
    frame.addPanel(new SizedWidget(QSize(200, 5000), QSize(150, 120)));
    frame.resize(90, 60);
    const QSize minimum = frame.minimumSize(), maximum = frame.maximumSize();
    frame.adjustSize();
    // Before the show the call must leave the size and both limits as they were.
    EXPECT_EQ(frame.size(), QSize(90, 60));
    EXPECT_EQ(frame.minimumSize(), minimum);
    EXPECT_EQ(frame.maximumSize(), maximum);

    frame.show();
    WidgetTest::flushEvents();
    frame.adjustSize();
    const QMargins m = frame.contentsMargins();
    EXPECT_GE(frame.minimumWidth(), 150 + m.left() + m.right());
    EXPECT_GE(frame.minimumHeight(), 120 + m.top() + m.bottom());
    EXPECT_GE(frame.width(), frame.minimumWidth());
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    // Rounds nine tenths up to a whole pixel: 768 gives 6921 / 10 = 692, where the exact value is
    // 691.2. The lower bound of half the screen shows that the height followed the tall hint and
    // not the minimum.
    EXPECT_LE(frame.height(), (9 * available + 9) / 10) << "never taller than nine tenths of the screen";
    EXPECT_GT(frame.height(), available / 2);
}

TEST_F(FloatingLutWindow, SavedSettingsHoldTheSizeGeometryAreaAndTheGroups)
{
    auto* group = new DockPanelGroup();
    group->addPanel(new DockPanel(QStringLiteral("Curves"), new SizedWidget(QSize(200, 180), QSize(120, 100))));
    Shown s(group, QRect(260, 180, 300, 280));
    FloatingLUT* f = s.frame;
    const QRect saved = f->geometry();
    Orvex::SettingsMap store;
    Orvex::SettingsGroupRW root(&store, QString());
    f->saveSettings(root);

    Orvex::SettingsGroupRO readRoot(&store, QString());
    Orvex::SettingsArrayRO array(readRoot, QStringLiteral("FloatingDock"));
    EXPECT_EQ(array.size(), 1);
    // The saved width and height are the size hint, not the window's present 300 x 280; the real
    // place and size are in the Geometry bytes.
    EXPECT_EQ(array.value(QStringLiteral("SavedWidth")).toInt(), f->sizeHint().width());
    EXPECT_EQ(array.value(QStringLiteral("SavedHeight")).toInt(), f->sizeHint().height());
    EXPECT_EQ(array.value(QStringLiteral("Area")).toInt(), 0);
    const QByteArray geometry = array.value(QStringLiteral("Geometry")).toByteArray();
    // The values above belong to the array itself and are read before an index is chosen. The
    // panel groups are nested in its entry 0, so the index has to be set before they are opened.
    array.setIndex(0);
    Orvex::SettingsArrayRO panels(array, QStringLiteral("DockPanelGroup"));
    panels.setIndex(0);
    EXPECT_EQ(panels.value(QStringLiteral("Title")).toString(), QStringLiteral("Curves"));

    // Moves the window elsewhere first, so that the restored geometry can only come from the saved
    // bytes.
    f->setGeometry(QRect(10, 10, 250, 240));
    ASSERT_TRUE(f->restoreGeometry(geometry));
    EXPECT_EQ(f->geometry(), saved);

    // held at a corner: that corner is its area and the only one it accepts
    EXPECT_TRUE(f->isAreaAllowed(1) && f->isAreaAllowed(2) && f->isAreaAllowed(16) && f->isAreaAllowed(32));
    EXPECT_FALSE(f->isAreaAllowed(4) || f->isAreaAllowed(8));
    // Without a holder the areas 1, 2, 16 and 32 were open and the saved area was 0; the holder
    // narrows this to its own 32, and that is what gets saved.
    f->setCornerHolder(std::make_shared<CornerHolder>(f, 32));
    EXPECT_TRUE(f->isAreaAllowed(32));
    EXPECT_FALSE(f->isAreaAllowed(1) || f->isAreaAllowed(16));
    // A fresh map, so that the area 0 saved before cannot be read by mistake.
    Orvex::SettingsMap held;
    Orvex::SettingsGroupRW heldRoot(&held, QString());
    f->saveSettings(heldRoot);
    EXPECT_EQ(held.value(QStringLiteral("FloatingDock/Area")).toInt(), 32);
}

namespace {
// Counts the menus that arrive and accepts them, so that they go no further.
class MenuOwner : public QWidget
{
public:
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        ++menus;
        event->accept();
    }
};
} // namespace

// Context menus go to the window's owner behind the shadow window.
TEST_F(FloatingLutWindow, AContextMenuOnTheWindowReachesItsOwner)
{
    MenuOwner owner;
    auto* frame = new FloatingLUT(&owner);
    ASSERT_NE(frame->shadow(), nullptr);
    // Sent directly, without showing the window. Qt passes an unaccepted menu event up the parents
    // but stops at a window, so the frame has to hand it on to the owner itself.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 105));
    EXPECT_TRUE(QApplication::sendEvent(frame, &menu));
    EXPECT_EQ(owner.menus, 1);
    delete frame;
}
