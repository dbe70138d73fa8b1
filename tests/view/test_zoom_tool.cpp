// The zoom tool through pointer and key input: click steps about the pointer, rectangles fitted to
// the viewport, continuous zoom, Ctrl pan, Escape and the limits.
#include "view_test_support.h"

#include "view/tools/ZoomTool.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <iterator>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::pointStaysUnder;
using ViewTest::ShownWindow;

namespace {
class ZoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(2000, 1500);
        s->window().SetImagePivotZoom(DPoint(1000, 750), 1.0);
        s->window().setTool(&zoom);
    }
    void TearDown() override { s->window().setTool(nullptr); }
    ImageWindow& w() { return s->window(); }
    void click(const QPoint& p)
    {
        s->press(p);
        s->release(p);
    }
    std::unique_ptr<ShownWindow> s;
    ZoomTool zoom;
};
} // namespace

TEST_F(ZoomTest, ClickStepsInAltStepsOutAboutTheClickedPoint)
{
    struct Case
    {
        bool alt;
        double from, to;
        const char* cursor;
    };
    const Case cases[] = {{false, 1.0, 1.25, "ZoomIn.png"},
                          {true, 1.0, 0.66, "ZoomOut.png"},
                          {false, 64.0, 64.0, "ZoomNone.png"},
                          {true, 0.05, 0.01, "ZoomNone.png"},
                          {false, 12.0, 16.0, "ZoomIn.png"}};
    for (const Case& c : cases) {
        w().SetImagePivotZoom(DPoint(1000, 750), c.from, false);
        if (c.alt)
            s->key(Qt::Key_Alt, true);
        const QPoint at(310, 60);
        const DPoint under = w().viewportToImage(DPoint(at.x(), at.y()));
        click(at);
        EXPECT_DOUBLE_EQ(w().imageZoom(), c.to) << c.from;
        if (2000 * c.to > 400) { // a smaller image is centred instead
            EXPECT_TRUE(pointStaysUnder(w(), at, under, 0.5 / c.to + 1e-6)) << c.from;
        }
        EXPECT_STREQ(zoom.cursorName(), c.cursor) << c.from;
        if (c.alt)
            s->key(Qt::Key_Alt, false);
    }
}

// A fit of a very wide image leaves the zoom below 1 %: zooming out by click, glide or Alt+wheel
// stays there instead of jumping in to the table's 1 %.
TEST_F(ZoomTest, BelowOnePercentZoomingOutNeverZoomsIn)
{
    const QPoint at(200, 150);
    const std::function<void()> zoomOuts[] = {
        [&] { click(at); },
        [&] {
            s->press(at);
            zoom.onZoomTimer();  // one tick of the glide
            s->release(at);
        },
        [&] { s->wheel(at, -120, Qt::AltModifier); },
    };
    s->key(Qt::Key_Alt, true);
    for (size_t i = 0; i < std::size(zoomOuts); ++i) {
        w().SetImagePivotZoom(DPoint(1000, 750), 0.005, false);
        zoomOuts[i]();
        EXPECT_DOUBLE_EQ(w().imageZoom(), 0.005) << i;
    }
    s->key(Qt::Key_Alt, false);
}

TEST_F(ZoomTest, ADragOfTwentyPixelsFitsItsRectangleAShorterOneIsAClick)
{
    // 19 x 19: a click.
    s->press(QPoint(100, 100));
    s->move(QPoint(119, 119));
    EXPECT_FALSE(zoom.rectangleShown());
    s->release(QPoint(119, 119));
    EXPECT_DOUBLE_EQ(w().imageZoom(), 1.25);
    // 100 x 50 viewport pixels at zoom 1: the image rectangle fills the 400 x 300 viewport at 4.
    w().SetImagePivotZoom(DPoint(1000, 750), 1.0);
    const DPoint a = w().viewportToImage(DPoint(100, 100));
    s->press(QPoint(100, 100));
    s->move(QPoint(150, 125));
    EXPECT_TRUE(zoom.rectangleShown());
    s->move(QPoint(200, 150));
    s->release(QPoint(200, 150));
    EXPECT_FALSE(zoom.rectangleShown());
    EXPECT_DOUBLE_EQ(w().imageZoom(), 4.0);
    EXPECT_NEAR(w().imagePivot().x, a.x + 50, 0.5 / 4 + 1e-9);
    EXPECT_NEAR(w().imagePivot().y, a.y + 25, 0.5 / 4 + 1e-9);
    // A flat one (20 x 5) fits by its width.
    w().SetImagePivotZoom(DPoint(1000, 750), 1.0);
    s->press(QPoint(100, 100));
    s->move(QPoint(120, 105));
    s->release(QPoint(120, 105));
    EXPECT_DOUBLE_EQ(w().imageZoom(), 20.0);
}

TEST_F(ZoomTest, RectangleBeyondTheImageIsCutToIt)
{
    w().SetImagePivotZoom(DPoint(0, 0), 1.0);  // image's top-left corner at the viewport's
    w().SetImageZoom(0.1);                      // 200 x 150 image, centred in the viewport
    const IRect image = w().imageRectToViewport(GPU::DRectT(0, 0, 2000, 1500));
    s->press(QPoint(image.left - 60, image.top + 10));
    s->move(QPoint(image.left + 40, image.top + 60));
    s->release(QPoint(image.left + 40, image.top + 60));
    // Only the 40 x 50 pixels inside the image count: 400 x 500 image pixels.
    EXPECT_DOUBLE_EQ(w().imageZoom(), 0.6);
    const GPU::DRectT shown = w().visibleImageRect(false);  // the cut rectangle (0, 100)-(400, 600) is in view
    EXPECT_LE(shown.left, 0.0);
    EXPECT_GE(shown.right, 400.0);
    EXPECT_NEAR(shown.top, 100.0, 1.0);
    EXPECT_NEAR(shown.bottom, 600.0, 1.0);
}

TEST_F(ZoomTest, HoldingTheButtonGlidesAndTheReleaseEndsIt)
{
    const QPoint at(100, 250);
    const DPoint under = w().viewportToImage(DPoint(at.x(), at.y()));
    s->press(at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return zoom.zoomTimerRunning() && w().imageZoom() > 1.0; }, 10000))
        << "no glide while the button is held";
    s->move(QPoint(200, 290));
    EXPECT_FALSE(zoom.rectangleShown());  // no rectangle during the glide
    const double glided = w().imageZoom();
    EXPECT_GT(glided, 1.0);
    EXPECT_LT(glided, 2.0);
    s->release(QPoint(200, 290));
    EXPECT_FALSE(zoom.zoomTimerRunning());
    EXPECT_NEAR(w().imageZoom(), glided, 0.01);  // no extra click step
    EXPECT_TRUE(pointStaysUnder(w(), at, under, 0.5 / w().imageZoom() + 0.01));
}

TEST_F(ZoomTest, TheGlideWaitsHalfASecondFromItsOwnPressNotFromAnEarlierClick)
{
    EXPECT_TRUE(ViewTest::glideWaitsForTheHeldPress(*s, QPoint(200, 150), [&] { return zoom.holdPending(); },
                                                     [&] { return zoom.zoomTimerRunning(); }));
}

TEST_F(ZoomTest, CtrlPansUntilTheReleaseEvenWhenCtrlGoesUpFirst)
{
    const DPoint p = w().imagePivot();
    s->key(Qt::Key_Control, true);
    s->press(QPoint(200, 150));
    EXPECT_STREQ(zoom.cursorName(), "HandClose.png");
    s->move(QPoint(180, 140));
    s->key(Qt::Key_Control, false);
    s->move(QPoint(160, 130));
    s->release(QPoint(160, 130));
    EXPECT_DOUBLE_EQ(w().imagePivot().x, p.x + 40);
    EXPECT_DOUBLE_EQ(w().imagePivot().y, p.y + 20);
    EXPECT_DOUBLE_EQ(w().imageZoom(), 1.0);
    click(QPoint(200, 150));  // Ctrl is up: a click zooms again
    EXPECT_DOUBLE_EQ(w().imageZoom(), 1.25);
}

TEST_F(ZoomTest, CtrlDuringARectangleDragPansFromThePointerAndDropsTheRectangle)
{
    const DPoint p = w().imagePivot();
    s->press(QPoint(100, 100));
    s->move(QPoint(150, 140));
    ASSERT_TRUE(zoom.rectangleShown());
    s->key(Qt::Key_Control, true);
    EXPECT_FALSE(zoom.rectangleShown());
    EXPECT_FALSE(zoom.rectangle().hasVisibleShapes());
    s->move(QPoint(160, 150), Qt::ControlModifier);  // 10 pixels at zoom 1
    EXPECT_DOUBLE_EQ(w().imagePivot().x, p.x - 10);
    EXPECT_DOUBLE_EQ(w().imagePivot().y, p.y - 10);
    s->release(QPoint(160, 150), Qt::LeftButton, Qt::ControlModifier);
    s->key(Qt::Key_Control, false);
    EXPECT_DOUBLE_EQ(w().imageZoom(), 1.0);
    EXPECT_FALSE(zoom.rectangleShown());
    click(QPoint(200, 150));  // a click, not the old rectangle fitted
    EXPECT_DOUBLE_EQ(w().imageZoom(), 1.25);
}

TEST_F(ZoomTest, ARectangleDragCutShortByAToolSwitchIsForgotten)
{
    w().SetImagePivot(DPoint(200, 750));  // the image's left edge at the viewport's
    s->press(QPoint(100, 100));
    s->move(QPoint(2, 140));  // snapped to the edge
    ASSERT_TRUE(zoom.rectangleShown());
    ASSERT_TRUE(w().snapContext()->snapMarker().hasVisibleShapes());
    ASSERT_FALSE(w().snapContext()->markerSegments().empty());
    w().setTool(nullptr);
    EXPECT_FALSE(w().snapContext()->snapMarker().hasVisibleShapes());
    s->release(QPoint(2, 140));
    w().setTool(&zoom);
    EXPECT_FALSE(zoom.pressed());
    EXPECT_FALSE(zoom.rectangleShown());
    click(QPoint(200, 150));  // one zoom step, not the rectangle of the drag
    EXPECT_DOUBLE_EQ(w().imageZoom(), 1.25);
}

TEST_F(ZoomTest, EscapeDuringARectangleDragChangesNothing)
{
    s->press(QPoint(100, 100));
    s->move(QPoint(200, 200));
    ASSERT_TRUE(zoom.rectangleShown());
    s->key(Qt::Key_Escape, true);
    EXPECT_FALSE(zoom.rectangleShown());
    EXPECT_FALSE(zoom.pressed());
    s->release(QPoint(200, 200));
    EXPECT_DOUBLE_EQ(w().imageZoom(), 1.0);
}

TEST(ZoomTool, IgnoresPressesWithoutAnImage)
{
    ShownWindow s(400, 300);
    ZoomTool zoom;
    s.window().setTool(&zoom);
    s.press(QPoint(10, 10));
    EXPECT_FALSE(zoom.pressed());
    s.release(QPoint(10, 10));
    EXPECT_DOUBLE_EQ(s.window().imageZoom(), 1.0);
    s.window().setTool(nullptr);
}

// A Ctrl pan made of many one-pixel moves keeps the grabbed image point under the pointer at
// fractional zooms: the steps must not each lose a fraction of a pixel.
TEST_F(ZoomTest, APanOfManySmallStepsKeepsTheGrabbedPointUnderThePointer)
{
    for (double z : {0.33, 0.66, 1.75, 3.0}) {
        w().SetImagePivotZoom(DPoint(1000, 750), z, false);
        const QPoint from(200, 150);
        const DPoint grabbed = w().viewportToImage(DPoint(from.x(), from.y()));
        s->key(Qt::Key_Control, true);
        s->press(from, Qt::LeftButton, Qt::ControlModifier);
        QPoint at = from;
        for (int i = 0; i < 60; ++i) {
            at += QPoint(1, i % 2);
            s->move(at, Qt::ControlModifier);
        }
        s->release(at, Qt::LeftButton, Qt::ControlModifier);
        s->key(Qt::Key_Control, false);
        EXPECT_TRUE(pointStaysUnder(w(), at, grabbed, 0.5 / z + 1e-6)) << "zoom " << z;
    }
}
