// The hand tool through pointer and key input on the image window: pan, click zoom about the
// pointer, continuous zoom, Escape, limits, and a window without an image.
#include "view_test_support.h"

#include "gpu/widget/GPUWidget.h"
#include "view/tools/MoveTool.h"

#include <QTest>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::pointStaysUnder;
using ViewTest::ShownWindow;

namespace {
// A 2000 x 1500 image in a 400 x 300 view leaves room to pan in both directions, so the expected
// pivots are not cut off at an image edge.
class HandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(2000, 1500);
        s->window().setTool(&hand);
    }
    // Members are destroyed in reverse order, the tool before the window, so the window has to let
    // go of the tool first.
    void TearDown() override { s->window().setTool(nullptr); }
    ImageWindow& w() { return s->window(); }
    std::unique_ptr<ShownWindow> s;
    MoveTool hand;
};
} // namespace

TEST_F(HandTest, DragPansByThePointerDistanceOverTheZoom)
{
    w().SetImagePivotZoom(DPoint(1000, 750), 2.0);
    const DPoint before = w().imagePivot();
    s->press(QPoint(200, 150));
    EXPECT_STREQ(hand.cursorName(), "HandClose.png");
    EXPECT_FALSE(s->gpu().cursor().pixmap().isNull());  // the picture was found
    s->move(QPoint(250, 170));
    s->move(QPoint(300, 190));
    s->release(QPoint(300, 190));
    // The pointer went 100 right and 40 down over two moves. At zoom 2 that is 50 and 20 image
    // pixels, and the pivot moves against the pointer.
    EXPECT_DOUBLE_EQ(w().imagePivot().x, before.x - 50);
    EXPECT_DOUBLE_EQ(w().imagePivot().y, before.y - 20);
    EXPECT_STREQ(hand.cursorName(), "HandOpen.png");
    EXPECT_FALSE(hand.dragging());
}

TEST_F(HandTest, ModifierClicksStepTheZoomAboutTheClickedPoint)
{
    struct Case
    {
        int key;
        double from, to;
        const char* cursor;
    };
    // At zoom 1.0 a click steps to 1.25 or 0.66. At the ends, 64 and 0.01, the zoom stays and the
    // cursor shows that no step is possible.
    const Case cases[] = {{Qt::Key_Control, 1.0, 1.25, "ZoomIn.png"},
                          {Qt::Key_Alt, 1.0, 0.66, "ZoomOut.png"},
                          {Qt::Key_Control, 64.0, 64.0, "ZoomNone.png"},
                          {Qt::Key_Alt, 0.01, 0.01, "ZoomNone.png"},
                          // below 1 % after a fit of a very wide image: no jump in to 1 %
                          {Qt::Key_Alt, 0.005, 0.005, "ZoomNone.png"}};
    for (const Case& c : cases) {
        w().SetImagePivotZoom(DPoint(1000, 750), c.from, false);
        const QPoint at(120, 90);
        // The image point under the pointer is read before the click, as the zoom changes the
        // mapping.
        const DPoint under = w().viewportToImage(DPoint(at.x(), at.y()));
        s->key(c.key, true);
        // The mode follows the key alone: it is 1 or -1 even at a limit where the click will do
        // nothing.
        EXPECT_EQ(hand.zoomMode(), c.key == Qt::Key_Alt ? -1 : 1);
        s->press(at);
        s->release(at);
        EXPECT_DOUBLE_EQ(w().imageZoom(), c.to) << c.from;
        if (c.to != c.from) {
            // The tolerance is half a viewport pixel in image pixels, for example 0.5 / 1.25 =
            // 0.4.
            EXPECT_TRUE(pointStaysUnder(w(), at, under, 0.5 / c.to + 1e-6)) << c.from;
        }
        EXPECT_STREQ(hand.cursorName(), c.cursor) << c.from;
        s->key(c.key, false);
        EXPECT_EQ(hand.zoomMode(), 0);
    }
}

TEST_F(HandTest, HoldingTheButtonGlidesTheZoomAndTheReleaseAddsNoStep)
{
    s->key(Qt::Key_Control, true);
    const QPoint at(100, 100);
    const DPoint under = w().viewportToImage(DPoint(at.x(), at.y()));
    s->press(at);
    EXPECT_TRUE(hand.holdPending());
    bool zoomedWhileHeld = false;
    const bool glides = QTest::qWaitFor(
        [&] {
            // Checked at every poll: a zoom change while the hold is still pending means the glide
            // began too early. The flag stays set once raised.
            zoomedWhileHeld = zoomedWhileHeld || (hand.holdPending() && w().imageZoom() != 1.0);
            // A running timer alone is not enough, since its first tick may not have changed the
            // zoom yet.
            return hand.zoomTimerRunning() && w().imageZoom() > 1.0;
        },
        10000);
    EXPECT_FALSE(zoomedWhileHeld) << "nothing before half a second";
    EXPECT_TRUE(glides) << "no glide while the button is held";
    const double glided = w().imageZoom();
    EXPECT_GT(glided, 1.0);
    s->release(at);
    EXPECT_FALSE(hand.zoomTimerRunning());
    EXPECT_NEAR(w().imageZoom(), glided, 0.05);  // at most one more tick, no click step to 1.25
    EXPECT_TRUE(pointStaysUnder(w(), at, under, 0.5 / w().imageZoom() + 0.01));
    s->key(Qt::Key_Control, false);
}

TEST_F(HandTest, TheGlideWaitsHalfASecondFromItsOwnPressNotFromAnEarlierClick)
{
    s->key(Qt::Key_Control, true);
    // Control is held around the whole call so that a press zooms instead of panning.
    EXPECT_TRUE(ViewTest::glideWaitsForTheHeldPress(*s, QPoint(100, 100), [&] { return hand.holdPending(); },
                                                     [&] { return hand.zoomTimerRunning(); }));
    s->key(Qt::Key_Control, false);
}

TEST_F(HandTest, EscapeEndsAPanAndTheWheelDoesNothingDuringIt)
{
    const DPoint start = w().imagePivot();
    s->press(QPoint(200, 150));
    s->move(QPoint(180, 150));
    const DPoint moved = w().imagePivot();
    // At zoom 1.0 a move of 20 to the left shifts the pivot by 20 to the right.
    EXPECT_DOUBLE_EQ(moved.x, start.x + 20);
    s->wheel(QPoint(180, 150), -120);
    EXPECT_EQ(w().imagePivot(), moved);
    // Escape ends the pan but does not take it back: the pivot stays where the last move left it,
    // and the later move and release, with the button still down, change nothing.
    s->key(Qt::Key_Escape, true);
    EXPECT_FALSE(hand.dragging());
    EXPECT_STREQ(hand.cursorName(), "HandOpen.png");
    s->move(QPoint(100, 150));
    s->release(QPoint(100, 150));
    EXPECT_EQ(w().imagePivot(), moved);
}

TEST_F(HandTest, ReleasingTheZoomKeyDuringAPressLeavesTheViewWhereItIs)
{
    // A pan first, so that an earlier press position and pivot are on record.
    s->press(QPoint(200, 150));
    s->move(QPoint(300, 150));
    s->release(QPoint(300, 150));
    for (int key : {Qt::Key_Control, Qt::Key_Alt}) {
        const DPoint before = w().imagePivot();
        s->key(key, true);
        s->press(QPoint(50, 50));
        // Letting the key go ends the press before its click step, and the press must not turn
        // into a pan.
        s->key(key, false);
        EXPECT_FALSE(hand.dragging()) << key;
        EXPECT_STREQ(hand.cursorName(), "HandOpen.png") << key;
        s->move(QPoint(60, 50));
        s->release(QPoint(60, 50));
        // Counted from the earlier press at 200, 150, the move to 60, 50 would shift the pivot by
        // 140 and 100, so exact equality shows that the old position is not used.
        EXPECT_EQ(w().imagePivot(), before) << key;
        EXPECT_DOUBLE_EQ(w().imageZoom(), 1.0) << key;
    }
}

TEST_F(HandTest, DoubleClickActsAsAPress)
{
    s->key(Qt::Key_Control, true);
    s->doubleClick(QPoint(200, 150));
    EXPECT_TRUE(hand.dragging());
    s->release(QPoint(200, 150));
    // The double click and its release make one step, from 1.0 to 1.25, so a fast second click is
    // not lost.
    EXPECT_DOUBLE_EQ(w().imageZoom(), 1.25);
    s->key(Qt::Key_Control, false);
}

TEST(HandTool, RefusesInputWithoutAnImage)
{
    ShownWindow s(400, 300);
    MoveTool hand;
    s.window().setTool(&hand);
    s.key(Qt::Key_Control, true);
    s.press(QPoint(100, 100));
    // The press is refused outright, so the release has no click step to perform.
    EXPECT_FALSE(hand.dragging());
    s.release(QPoint(100, 100));
    s.wheel(QPoint(100, 100), 120, Qt::AltModifier);
    // With no image the view keeps its neutral values, zoom 1.0 and pivot 0, 0, despite the zoom
    // click and the wheel turn.
    EXPECT_DOUBLE_EQ(s.window().imageZoom(), 1.0);
    EXPECT_EQ(s.window().imagePivot(), DPoint(0, 0));
    s.key(Qt::Key_Control, false);
    s.window().setTool(nullptr);
}
