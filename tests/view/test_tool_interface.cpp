// The tool interface: snapping corrections and the wheel nudge, the defaults of the operations,
// auto-scroll steps against the geometry of the image beyond the viewport edge.
#include "recording_tool.h"
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/SnapContext.h"

#include <QBasicTimer>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::RecordingTool;
using ViewTest::ShownWindow;

TEST(ToolInterface, WheelNudgeMovesOnlyTheOneLockedAxisWithinFivePixels)
{
    struct Case
    {
        int lockedX, lockedY, notches;
        double nudgeX, nudgeY;
    };
    const Case cases[] = {
        {1, 0, 6, 5.0, 0.0},    // clamped at 5
        {1, 0, -7, -5.0, 0.0},  // and at -5
        {0, 1, 2, 0.0, 2.0},
        {1, 1, 3, 0.0, 0.0},  // both locked: no nudge
        {0, 0, 3, 0.0, 0.0},  // neither
    };
    for (const Case& c : cases) {
        RecordingTool t;
        t.lockedX = c.lockedX;
        t.lockedY = c.lockedY;
        for (int i = 0; i < std::abs(c.notches); ++i)
            t.wheelZoomStep(c.notches < 0 ? -120 : 120);
        EXPECT_DOUBLE_EQ(t.nudgeX, c.nudgeX) << c.lockedX << c.lockedY << c.notches;
        EXPECT_DOUBLE_EQ(t.nudgeY, c.nudgeY) << c.lockedX << c.lockedY << c.notches;
    }
}

TEST(ToolInterface, DetachedToolAnswersNeutrally)
{
    RecordingTool t;
    t.nudgeX = 2;
    t.lockedX = 1;
    const DPoint c = t.snapPoint(DPoint(3, 4));
    EXPECT_EQ(c, DPoint(0, 0));
    EXPECT_EQ(t.nudgeX, 2.0);  // untouched without a window
    EXPECT_EQ(t.snapRect(0, 0, 1, 1), DPoint(0, 0));
    EXPECT_FALSE(t.snap());
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(t.activeViewport(), nullptr);
    EXPECT_EQ(t.currentViewport(), nullptr);
    EXPECT_EQ(t.snappingFlags(), 15);
}

TEST(ToolInterface, NudgeIsForgottenWhenItsAxisIsNoLongerCaught)
{
    ShownWindow s;
    s.setImage(1000, 800);
    RecordingTool t;
    s.window().setTool(&t);
    // Zoom 1: the left image edge is 5 screen pixels away from x = 3 and x = -2.
    const DPoint nearEdge = t.snapPoint(DPoint(3, 400));
    EXPECT_EQ(t.lockedX, 1);
    EXPECT_DOUBLE_EQ(nearEdge.x, -3.0);
    t.wheelZoomStep(240);
    EXPECT_DOUBLE_EQ(t.snapPoint(DPoint(3, 400)).x, -5.0);  // correction minus the nudge
    const DPoint far = t.snapPoint(DPoint(50, 400));
    EXPECT_EQ(t.lockedX, 0);
    EXPECT_EQ(far.x, 0.0);
    EXPECT_EQ(t.nudgeX, 0.0);
    t.snapPoint(DPoint(3, 400));
    EXPECT_EQ(t.nudgeX, 0.0);  // caught again, but no wheel turn since
    s.window().setTool(nullptr);
}

TEST(ToolInterface, OnModifiersFollowsTheToolsViewportBits)
{
    RecordingTool both(3), first(1);
    both.onModifiers(1);
    EXPECT_TRUE(both.log.isEmpty());
    first.onModifiers(1);
    first.onModifiers(0);
    EXPECT_EQ(first.log, QStringList({"cursor 2", "cursor 1"}));
}

TEST(ToolInterface, AttachSavesTheCursorAndDetachRestoresIt)
{
    ShownWindow s;
    s.gpu().setCursor(Qt::PointingHandCursor);
    RecordingTool t(1);
    s.window().setTool(&t);
    EXPECT_EQ(t.window(), &s.window());
    EXPECT_TRUE(t.isActive());
    s.gpu().setCursor(Qt::CrossCursor);
    s.window().setTool(nullptr);
    EXPECT_EQ(t.window(), nullptr);
    EXPECT_EQ(s.gpu().cursor().shape(), Qt::PointingHandCursor);
}

namespace {
// The image's left edge `beyond` pixels left of the viewport at zoom 1 (viewport 400 x 300).
void placeLeftEdge(ShownWindow& s, int beyond)
{
    s.window().SetImagePivot(DPoint(beyond + 200, 500), false);
    ASSERT_EQ(s.window().imageToViewportI(DPoint(0, 0)).x, -beyond);
}
} // namespace

TEST(ToolInterface, AutoScrollStepGrowsWithTheDistanceOutsideAndStopsAtTheImageEdge)
{
    ShownWindow s(400, 300);
    s.setImage(2000, 1000);
    RecordingTool t;
    s.window().setTool(&t);
    struct Case
    {
        int beyond, pointerX;
        double stepX;
    };
    // Widened edge x0 = -beyond - 2; steps at most 2 below 10 px outside, 6 below 50, 18 beyond.
    const Case cases[] = {{100, -9, -2}, {100, -49, -6}, {100, -50, -18}, {5, -30, -6}, {5, -60, -7}};
    for (const Case& c : cases) {
        placeLeftEdge(s, c.beyond);
        AutoScroll a;
        EXPECT_TRUE(a.check(&t, &s.window(), QPoint(c.pointerX, 150))) << c.beyond << " " << c.pointerX;
        EXPECT_DOUBLE_EQ(a.stepX, c.stepX) << c.beyond << " " << c.pointerX;
        EXPECT_DOUBLE_EQ(a.stepY, 0.0);
        EXPECT_TRUE(a.timer.isActive());
        a.setRunning(false, &t);
    }
    // A tick moves the view by the step; it stops once the widened edge has come into view.
    placeLeftEdge(s, 30);
    AutoScroll a;
    ASSERT_TRUE(a.check(&t, &s.window(), QPoint(-60, 150)));
    ASSERT_DOUBLE_EQ(a.stepX, -18);
    const double pivotBefore = s.window().imagePivot().x;
    a.step(&s.window());
    EXPECT_NEAR(s.window().imagePivot().x, pivotBefore - 18, 1e-9);
    EXPECT_TRUE(a.timer.isActive());  // edge at -12: x0 = -14 still outside
    // Scrolled to the edge, the view cannot move further: the timer stops instead of ticking on.
    a.step(&s.window());
    a.step(&s.window());
    EXPECT_EQ(s.window().imageToViewportI(DPoint(0, 0)).x, 0);
    EXPECT_FALSE(a.timer.isActive());
    EXPECT_EQ(a.stepX, 0.0);
    // Inside the viewport nothing scrolls; a disarmed record never scrolls.
    placeLeftEdge(s, 100);
    EXPECT_FALSE(a.check(&t, &s.window(), QPoint(10, 10)));
    a.armed = false;
    EXPECT_FALSE(a.check(&t, &s.window(), QPoint(-60, 150)));
    s.window().setTool(nullptr);
}

TEST(ToolInterface, NoAutoScrollAlongAnAxisWhereTheImageIsFullyVisible)
{
    ShownWindow s(400, 300);
    s.setImage(300, 1000);  // scrolls vertically only
    RecordingTool t;
    s.window().setTool(&t);
    ASSERT_TRUE(s.window().canScroll());
    AutoScroll a;
    EXPECT_FALSE(a.check(&t, &s.window(), QPoint(-40, 150)));
    EXPECT_FALSE(a.check(&t, &s.window(), QPoint(440, 150)));
    EXPECT_FALSE(a.timer.isActive());
    s.window().setTool(nullptr);
}
