// The multi-viewport: fits, zoom normalisation, the re-entrancy guard, reset and signal forwarding.
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/MultiViewport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::ShownWindow;

namespace {
MultiViewport& mv(ShownWindow& s) { return *s.window().multiViewport(); }
}

// Each case gets a window of its own, so no zoom or pivot carries over from the fit before it.
TEST(MultiViewport, FitsScaleAndCentreFromImageAndViewportSizes)
{
    struct Case
    {
        int vw, vh, iw, ih;
        // Lambdas without captures convert to this plain function pointer, which lets the table
        // name the fit and its arguments.
        void (*fit)(MultiViewport&);
        double scale;
    };
    // The plain fit takes the smaller ratio and the filled fit the larger: for 4000x1000 these are
    // 800 / 4000 = 0.2 and 600 / 1000 = 0.6. In the second case 800 / 100000 = 0.008 is raised to
    // 0.01 by the range test.
    const Case cases[] = {
        {800, 600, 4000, 3000, [](MultiViewport& m) { m.Fit2Viewport(); }, 0.2},
        {800, 600, 100000, 10, [](MultiViewport& m) { m.Fit2Viewport(true); }, 0.01},  // range test
        {800, 600, 4000, 1000, [](MultiViewport& m) { m.FitFilled2Viewport(); }, 0.6},  // the larger ratio
        {800, 600, 4000, 1000, [](MultiViewport& m) { m.FitWidth2Viewport(); }, 0.2},
        {800, 600, 4000, 1000, [](MultiViewport& m) { m.FitHeight2Viewport(); }, 0.6},
        {300, 300, 900, 700, [](MultiViewport& m) { m.FitFilled2Viewport(); }, 0.428571},  // 300/700, 6 decimals
    };
    for (const Case& c : cases) {
        ShownWindow s(c.vw, c.vh);
        s.setImage(c.iw, c.ih);
        ASSERT_EQ(mv(s).viewportSize(), ISize(c.vw, c.vh));
        c.fit(mv(s));
        EXPECT_DOUBLE_EQ(mv(s).imageZoom(), c.scale) << c.iw << "x" << c.ih;
        const DPoint centre = mv(s).viewportToImage(DPoint(c.vw / 2.0, c.vh / 2.0));
        // The tolerance is half a viewport pixel in image units, 2.5 image pixels at zoom 0.2,
        // since the view may sit on whole viewport pixels.
        EXPECT_NEAR(centre.x, c.iw / 2.0, 0.5 / c.scale + 1e-9);
        EXPECT_NEAR(centre.y, c.ih / 2.0, 0.5 / c.scale + 1e-9);
    }
}

TEST(MultiViewport, FitRectShowsTheRectangleAtTheCentre)
{
    ShownWindow s(400, 300);
    s.setImage(2000, 2000);
    mv(s).FitRect2Viewport(IRect(100, 200, 300, 300));  // 200 x 100: min(300 / 100, 400 / 200) = 2
    EXPECT_DOUBLE_EQ(mv(s).imageZoom(), 2.0);
    // The pivot is the rectangle's middle: (100 + 300) / 2 and (200 + 300) / 2.
    EXPECT_EQ(mv(s).imagePivot(), DPoint(200, 250));
}

TEST(MultiViewport, ZoomIsNormalisedWithAndWithoutTheRangeTest)
{
    ShownWindow s(400, 300);
    s.setImage(500, 500);
    struct Case
    {
        double asked;
        bool test;
        double got;
    };
    // With the range test the zoom is held to 0.01 .. 64 and 0.123456789 becomes 0.123; without it
    // 0.0001 passes although it lies below that range.
    const Case cases[] = {{0.123456789, true, 0.123}, {100, true, 64}, {0.0001, false, 0.0001},
                          {0.004, true, 0.01},        {1.0000004, true, 1.0}, {2.5, false, 2.5}};
    for (const Case& c : cases) {
        mv(s).SetImageZoom(c.asked, c.test);
        EXPECT_DOUBLE_EQ(mv(s).imageZoom(), c.got) << c.asked;
    }
}

TEST(MultiViewport, AViewChangeFromAZoomSignalIsIgnoredWhileTheFirstRuns)
{
    ShownWindow s(400, 300);
    s.setImage(500, 500);
    int zoomed = 0;
    QObject::connect(&mv(s), &MultiViewport::ImageZoomed, [&](double) {
        ++zoomed;
        mv(s).SetImageZoom(4.0);  // re-entry: ignored
    });
    mv(s).SetImageZoom(2.0);
    // One signal means the nested call emitted none, and a zoom of 2.0 means its 4.0 was not
    // applied afterwards either.
    EXPECT_EQ(zoomed, 1);
    EXPECT_DOUBLE_EQ(mv(s).imageZoom(), 2.0);
}

TEST(MultiViewport, ResetAndQueriesWithoutAnImage)
{
    ShownWindow s(400, 300);
    EXPECT_FALSE(mv(s).hasImage());
    // With no image there is no middle to return to, so the pivot becomes (0, 0); with the 600x200
    // image below it becomes (300, 100).
    mv(s).Reset();
    EXPECT_EQ(mv(s).imagePivot(), DPoint(0, 0));
    EXPECT_DOUBLE_EQ(mv(s).imageZoom(), 1.0);
    EXPECT_EQ(mv(s).imageSize(), ISize(0, 0));
    s.setImage(600, 200);
    mv(s).SetImageZoom(3.0);
    mv(s).Reset();
    EXPECT_DOUBLE_EQ(mv(s).imageZoom(), 1.0);
    EXPECT_EQ(mv(s).imagePivot(), DPoint(300, 100));
    // An unknown viewport gets index 2, for which viewportAt returns null, so the two lookups
    // agree.
    EXPECT_EQ(mv(s).indexOf(nullptr), 2);
    EXPECT_EQ(mv(s).indexOf(s.window().mainViewport()), 0);
    EXPECT_EQ(mv(s).viewportAt(2), nullptr);
}

TEST(MultiViewport, ViewportUnderAScreenPoint)
{
    ShownWindow s(400, 300);
    s.setImage(600, 200);
    // The point goes from viewport to widget to screen coordinates, because viewportAtPoint
    // expects the last.
    const QPoint inside = s.gpu().mapToGlobal(s.toWidget(QPoint(10, 10)));
    EXPECT_EQ(mv(s).viewportAtPoint(inside, false), s.window().mainViewport());
    EXPECT_EQ(mv(s).viewportAtPoint(QPoint(-5000, -5000), false), nullptr);
}

TEST(MultiViewport, DeferredUpdateRequestsRestartTheWindowsTimer)
{
    ShownWindow s(400, 300);
    s.setImage(500, 500);
    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                return !s.window().deferredUpdatePending();
            },
            10000);
    };
    // Setting the image may leave an update pending; it has to run out before the spy is attached,
    // or it would be counted as the test's own.
    ASSERT_TRUE(settled());
    QSignalSpy spy(&s.window(), &ImageWindow::DefferedUpdate);
    // A second request 60 ms into the first's 100 ms restarts the timer: the view is published
    // 100 ms after the second request, where the first would have published it 40 ms after. A
    // loaded machine may publish before the second request is made: that round is made again.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        spy.clear();
        // A different zoom each round, 2 to 11, makes every retry a real change of the view.
        s.window().SetImageZoom(2.0 + round);
        mv(s).EmitDefferedUpdate(true);  // restarts at 100 ms
        QTest::qWait(60);
        // The first request was already published, so there is nothing left to restart. The round
        // is abandoned once the window is idle, and the next one clears the spy.
        if (spy.count() > 0) {
            ASSERT_TRUE(settled());
            continue;
        }
        mv(s).EmitDefferedUpdate(true);
        // The clock starts after the second request, so it can only read short. Publishing on the
        // first request's time would show about 40 ms, well under the bound of 90.
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        ASSERT_TRUE(spy.wait(10000));
        // a coarse timer may come 5 % early
        EXPECT_GE(sinceSecond.elapsed(), 90) << "published on the first request's time";
        // Waiting until nothing is pending gives a stray second signal time to arrive before the
        // count is checked.
        ASSERT_TRUE(settled());
        EXPECT_EQ(spy.count(), 1);
        // One round that made both requests in time settles the matter; the failure below is
        // reached only when all ten were too late.
        return;
    }
    FAIL() << "every round published before its second request";
}
