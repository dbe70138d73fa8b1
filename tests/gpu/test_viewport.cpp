// The fast viewport's bookkeeping: sources and their kinds, the base image, decorations and their
// stacking, the effect scheme, repaint scheduling, the geometry of pivot and zoom, the caption,
// and the fatal ends of destroyed sources.
#include "viewport_test_support.h"

#include "gpu/viewport/DrawItems.h"

#include <QApplication>
#include <QSignalSpy>

#include <cmath>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

// Each block below starts from the item list the previous one left, so the order of the calls
// matters. The asserts name positions in that list.
TEST(Viewport, SourcesKeepKindClassOrderAndOneVisibleBase)
{
    GpuTest::resetGpuState();
    // The pyramids are declared before the scene so that they are destroyed after it: a source
    // destroyed while still connected ends the process.
    auto a = GpuTest::patternPyramid(40, 30), b = GpuTest::patternPyramid(50, 30), m1 = GpuTest::patternPyramid(40, 30),
         m2 = GpuTest::patternPyramid(40, 30), sel = GpuTest::patternPyramid(40, 30),
         plain = GpuTest::patternPyramid(10, 10);
    GpuTest::ViewportScene scene(100, 80);
    FastViewport& v = scene.viewport();
    GpuTest::MessageCapture capture;
    v.connectSource(m1.get(), DPoint(), 3);
    v.connectSource(a.get(), DPoint(), 0);
    // The second connect of the same source must be refused and add nothing. Six calls up to the
    // size check therefore leave five items.
    v.connectSource(a.get(), DPoint(), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("Attempt connect data source twice")));
    // The last argument, 1, puts m2 behind m1, its peer in the class of kinds 3 to 6. Without it
    // m2 would come first.
    v.connectSource(m2.get(), DPoint(), 5, 1.0f, 1);
    v.connectSource(sel.get(), DPoint(2, 3), 8);
    v.connectSource(b.get(), DPoint(), 0);
    ASSERT_EQ(v.items().size(), 5u);
    // Without order 1 an item goes before its peers.
    EXPECT_EQ(v.items()[0]->GetSource(), b.get());
    EXPECT_EQ(v.items()[1]->GetSource(), a.get());
    EXPECT_FALSE(v.items()[0]->IsVisible()) << "a second base waits hidden";
    EXPECT_EQ(v.items()[2]->GetSource(), m1.get());
    EXPECT_EQ(v.items()[3]->GetSource(), m2.get());
    // The base is the visible kind-0 item, not the first in the list: b stands at index 0 but is
    // hidden. The width tells them apart, 40 for a and 50 for b.
    EXPECT_EQ(v.baseItem()->GetSource(), a.get());
    EXPECT_EQ(v.imageSize(), ISize(40, 30));
    // Kinds 3 to 6 share one class: a change among them keeps the place.
    v.setSourceKind(m1.get(), 6, true);
    // m1 now has kind 6 and still stands before m2 of kind 5, so the kind's number does not sort
    // items within the class.
    EXPECT_EQ(v.items()[2]->GetSource(), m1.get());
    EXPECT_EQ(v.items()[2]->GetKind(), 6);
    // Kind 2 to 8 replaces the image item by a selection item with the same offset.
    v.connectSource(plain.get(), DPoint(4, 5), 2);
    v.setSourceKind(plain.get(), 8, true);
    // The item is looked up after the change of kind because the change puts a new object in place
    // of the old one. An item pointer taken earlier must not be used here.
    DrawItemWO* replaced = v.itemOf(plain.get());
    ASSERT_NE(dynamic_cast<SelectionDI*>(replaced), nullptr);
    EXPECT_EQ(replaced->GetOffset(), DPoint(4, 5));
    // Hiding the base shows the next kind-0 item and lays the view out for it.
    QSignalSpy baseSpy(&v, &FastViewport::SetBaseImage);
    v.setSourceVisible(a.get(), false, true);
    EXPECT_EQ(v.baseItem()->GetSource(), b.get());
    EXPECT_EQ(v.imageSize(), ISize(50, 30));
    EXPECT_GE(baseSpy.count(), 1);
    // Removing the visible base brings a back as the base, although it was hidden explicitly
    // above. The second disconnect of b finds nothing and just reports it.
    v.disconnectSource(b.get());
    EXPECT_EQ(v.baseItem()->GetSource(), a.get());
    v.disconnectSource(b.get());
    EXPECT_TRUE(capture.contains(QStringLiteral("Data source not connected to this viewport")));
}

TEST(Viewport, KindZeroItemsHaveNoOffset)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(20, 20);
    GpuTest::MessageCapture capture;
    VirtualImage item(nullptr, p.get(), DPoint(3, 0), 0, 1.0f);
    EXPECT_TRUE(capture.contains(QStringLiteral("At base image, offset not allowed")));
    EXPECT_EQ(item.GetOffset(), DPoint(0, 0));
    // Kind 2 does allow an offset, yet the 3 from the constructor must not reappear: it was
    // dropped for good, not masked while the kind was 0.
    item.SetKind(2);
    EXPECT_EQ(item.GetOffset(), DPoint(0, 0));
}

TEST(Viewport, DecorationsStackByOrder)
{
    GpuTest::resetGpuState();
    GpuTest::ViewportScene scene(50, 50);
    FastViewport& v = scene.viewport();
    // The decorations are declared after the scene and so are destroyed before it. That is why the
    // loop below must disconnect them first, as destroying a connected one is fatal.
    Decoration d1, d2, d3, d4;
    d1.Reset(2, 1.0f, true, 2);
    d2.Reset(2, 1.0f, true, 4);
    d3.Reset(2, 1.0f, true, 2);
    d4.Reset(2, 1.0f, true, 3);
    // The decoration with the highest order, 4, is connected first and must still end up last.
    v.connectDecoration(&d2);
    v.connectDecoration(&d1);
    v.connectDecoration(&d3, 1);  // after its peers of order 2
    v.connectDecoration(&d4, 0, &d2);
    const std::vector<Decoration*> expected = {&d1, &d3, &d4, &d2};
    EXPECT_EQ(v.decorations(), expected);
    EXPECT_TRUE(d1.isConnected());
    EXPECT_TRUE(v.IsConnected(&d1));
    GpuTest::MessageCapture capture;
    v.connectDecoration(&d1);
    EXPECT_TRUE(capture.contains(QStringLiteral("Attempt connect decoration twice")));
    for (Decoration* d : expected)
        v.disconnectDecoration(d);
    EXPECT_FALSE(d1.isConnected());
    v.disconnectDecoration(&d1);
    EXPECT_TRUE(capture.contains(QStringLiteral("Decoration not connected to this viewport")));
    EXPECT_FALSE(v.IsConnected(static_cast<Decoration*>(nullptr)));
    EXPECT_TRUE(capture.contains(QStringLiteral("FastViewport::IsConnected(Decoration==nullptr)")));
}

TEST(Viewport, PatternSettersEmitOnlyForChanges)
{
    GpuTest::resetGpuState();
    FastViewport v;
    QSignalSpy spy(&v, &FastViewport::EffectSchemeChanged);
    // These two calls pass the values a new viewport already has, so neither may emit.
    v.setEffectScheme(QColor(214, 214, 214), QColor(255, 255, 255), 8);
    v.setSelectionPattern(Qt::white, Qt::black, 4);
    EXPECT_EQ(spy.count(), 0);
    v.setOverlayPattern(Qt::red, Qt::blue, 6);
    v.setMaskColor(Qt::green);
    v.setBackgroundColor(Qt::gray);
    ASSERT_EQ(spy.count(), 3) << "also while the viewport is not shown";
    // The signal's argument tells which setting changed: 2 for the overlay pattern, 3 for the mask
    // colour, 0 for the background, in the order of the calls above.
    EXPECT_EQ(spy[0][0].toInt(), 2);
    EXPECT_EQ(spy[1][0].toInt(), 3);
    EXPECT_EQ(spy[2][0].toInt(), 0);
    QColor a, b;
    int size = 0;
    v.overlayPattern(a, b, size);
    EXPECT_EQ(a, QColor(Qt::red));
    EXPECT_EQ(size, 6);
}

TEST(Viewport, RepaintRequestsCoalesce)
{
    GpuTest::resetGpuState();
    GpuTest::ViewportScene scene(40, 40);
    FastViewport& v = scene.viewport();
    ASSERT_TRUE(v.isShown());
    // Without an active window short requests go straight to the widget.
    scene.widget().activateWindow();
    scene.widget().window()->activateWindow();
    QApplication::setActiveWindow(&scene.widget());
    ASSERT_NE(QApplication::activeWindow(), nullptr);
    // Settling runs off the repaints left from showing the window, so the timer is idle and the
    // count of three at the end covers just the calls below.
    scene.settle();
    ASSERT_FALSE(v.timerRunning());
    v.Repaint(32);
    EXPECT_TRUE(v.timerRunning());
    EXPECT_EQ(v.deferMs(), 32);
    // Half of the running 32 ms is 16, and 1 is below it, so the deferral drops to 1. The next
    // request for 32 is not below half of 1 and leaves it alone.
    v.Repaint(1);
    EXPECT_EQ(v.deferMs(), 1) << "a request of less than half the running deferral replaces it";
    v.Repaint(32);
    EXPECT_EQ(v.deferMs(), 1) << "a longer one only counts";
    EXPECT_EQ(v.pendingRepaints(), 3);
}

TEST(Viewport, NavigatorUpdatesWaitHalfASecond)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(64, 64);
    // Updates queued while the pyramid was built are delivered before it is connected, so that the
    // patch below is what starts the timer.
    p->flushUpdates();
    GpuTest::ViewportScene scene(64, 64);
    FastViewport& v = scene.viewport();
    v.setObjectName(QStringLiteral("NavigatorViewport"));
    v.connectSource(p.get(), DPoint(), 0);
    scene.settle();
    QApplication::setActiveWindow(&scene.widget());
    ASSERT_FALSE(v.timerRunning());
    const PixelPlane patch = GpuTest::makePlane(0x1Cu, 8, 8, [](int, int, int) { return uint8_t(9); });
    p->copyFromPlane(patch, 0x1Cu, IRect(0, 0, 8, 8), IPoint(0, 0));
    // The change to the pixels reaches the viewport through this flush, so it has to come before
    // the timer is checked.
    p->flushUpdates();
    EXPECT_TRUE(v.timerRunning());
    EXPECT_EQ(v.deferMs(), 500);
}

TEST(Viewport, ZoomSnapsAndPivotsStayInsideTheImage)
{
    // The digits are cut, not rounded: rounding at the same place would give 0.012346.
    EXPECT_DOUBLE_EQ(FastViewport::snapZoom(0.0123456789, false), 0.012345);
    EXPECT_DOUBLE_EQ(FastViewport::snapZoom(0.0123456789, true), 0.012);
    EXPECT_DOUBLE_EQ(FastViewport::snapZoom(100, true), 64.0);

    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(1000, 300);
    GpuTest::ViewportScene scene(400, 300);
    FastViewport& v = scene.viewport();
    v.connectSource(p.get(), DPoint(), 0);
    QSignalSpy moved(&v, &FastViewport::ViewportMoved), zoomed(&v, &FastViewport::ImageZoomed);
    // The image is 1000 wide and the view 400, so offsets run from 0 to 600. Pivot 100 would need
    // offset -100, which becomes 0 and moves the pivot to 200. Pivot 950 would need 750, which
    // becomes 600 with pivot 800.
    v.setPivot(DPoint(100, 150), false);
    EXPECT_DOUBLE_EQ(v.offset().x, 0.0);
    EXPECT_DOUBLE_EQ(v.pivot().x, 200.0);
    v.setPivot(DPoint(950, 150), false);
    EXPECT_DOUBLE_EQ(v.offset().x, 600.0);
    EXPECT_DOUBLE_EQ(v.pivot().x, 800.0);
    const int movedOnce = moved.count();
    v.setPivot(DPoint(950, 150), false);
    EXPECT_EQ(moved.count(), movedOnce) << "no move, no signal";
    v.setPivotZoom(DPoint(500, 150), DPoint(0.9999995, 0.9999995), false);
    EXPECT_EQ(v.zoomFactor(), 1.0) << "a zoom next to 1 is exactly 1";
    v.setPivotZoom(DPoint(500, 150), DPoint(0, 0), false);
    // This is 1e-6 held as a float and widened to double, so an exact comparison with the double
    // 1e-6 would fail.
    EXPECT_EQ(v.zoomFactor(), 9.999999974752427e-7);
    ASSERT_GE(zoomed.count(), 1);
    EXPECT_EQ(zoomed.last()[0].toDouble(), 9.999999974752427e-7);
    // A small image is centred, whatever pivot is asked for.
    v.setPivotZoom(DPoint(0, 0), DPoint(0.2, 0.2), false);
    // At 0.2 the image is 200 pixels wide in a view of 400. The offset is 100 - 200 = -100, which
    // leaves 100 pixels free on either side.
    EXPECT_DOUBLE_EQ(v.offset().x, std::round(200 / 2.0 - 200.0));
    const DPoint before = v.offset();
    v.setPivot(DPoint(900, 10), false);
    EXPECT_EQ(v.offset(), before);
}

TEST(Viewport, LayoutFollowsTheBaseImageAndTheViewportRect)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(100, 100);
    GpuTest::ViewportScene scene(400, 300);
    FastViewport& v = scene.viewport();
    // The request comes before there is an image to apply it to. It stays pending until the first
    // base is connected and then sets the zoom to 4.
    v.requestPivotZoom(DPoint(50, 50), DPoint(4, 4));
    v.connectSource(p.get(), DPoint(), 0);
    EXPECT_EQ(v.zoomFactor(), 4.0);
    EXPECT_FALSE(v.isViewPending());
    QSignalSpy sized(&v, &FastViewport::ViewportSized);
    v.setViewportRect(IRect(0, 0, 300, 300));
    ASSERT_EQ(sized.count(), 1);
    EXPECT_EQ(sized[0][0].value<ISize>(), ISize(300, 300));
    // A new size of the base image scales the requested pivot.
    v.requestPivot(DPoint(50, 50));
    v.initBaseView();
    const PixelPlane bigger = GpuTest::makePlane(0x1Cu, 200, 50, [](int, int, int) { return uint8_t(1); });
    p->setPlane(bigger);
    EXPECT_EQ(v.imageSize(), ISize(200, 50));
    // The pivot keeps its relative place: 50 * 200 / 100 = 100 across and 50 * 50 / 100 = 25 down.
    EXPECT_DOUBLE_EQ(v.requestedPivot().x, 100.0);
    EXPECT_DOUBLE_EQ(v.requestedPivot().y, 25.0);
    // Fitting snaps the zoom and centres the image.
    v.fitImage(true);
    // The view is 300 x 300 and the image 200 x 50, so the ratios are 1.5 and 6, and the smaller
    // one lets the whole image fit.
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 1.5);
    const DPoint c = v.imageToViewport(DPoint(100, 25));
    EXPECT_DOUBLE_EQ(c.x, 150.0);
    EXPECT_DOUBLE_EQ(v.viewportToImage(c).x, 100.0);
}

TEST(Viewport, CaptionIsAnImageDecorationAtTheTop)
{
    GpuTest::resetGpuState();
    auto p = GpuTest::patternPyramid(300, 200);
    GpuTest::ViewportScene scene(300, 200);
    FastViewport& v = scene.viewport();
    v.connectSource(p.get(), DPoint(), 0);
    v.setCaption(QStringLiteral("Before"));
    ASSERT_TRUE(v.IsConnected(&v.captionDecoration()));
    const DRectT b = v.captionDecoration().bounds();
    EXPECT_GT(b.width(), 20);
    const DAffineTransform& t = v.captionDecoration().transform();
    EXPECT_DOUBLE_EQ(t.m[7], 2.0) << "the top margin";
    // Elements 6 and 7 of the matrix are the shift in x and y. The caption is centred: half the
    // view less half its own width.
    EXPECT_DOUBLE_EQ(t.m[6], std::floor(300 / 2) - b.width() / 2);
    const QImage img = scene.settle();
    // The caption's light text lies over a dark halo somewhere in its box.
    int light = 0;
    for (int y = 2; y < 2 + int(b.height()); ++y)
        for (int x = int(t.m[6]); x < int(t.m[6] + b.width()); ++x) {
            // Image and view are both 300 x 200, so a screen pixel and the image pixel under it
            // share coordinates, and the pattern gives the colour without a caption.
            const QRgb px = img.pixel(x, y), under = GpuTest::patternRGB(x, y) | 0xFF000000u;
            light += qGray(px) > qGray(under) + 40;
        }
    EXPECT_GT(light, 10);
    v.setCaption(QString());
    EXPECT_FALSE(v.captionDecoration().flags() & Decoration::Shown);
}

TEST(Viewport, DestroyingAConnectedSourceIsFatal)
{
    // In this style the child process starts the test program afresh instead of continuing from a
    // fork, which matters once other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process. The source is on the heap so that it can be deleted
    // while the viewport still exists, and the text is matched against the child's error output.
    EXPECT_DEATH(
        {
            GpuTest::resetGpuState();
            FastViewport v;
            auto* p = new DataPyramid(0x1Cu, ChannelU8, ISize(8, 8), ProfilePtr());
            v.connectSource(p, DPoint(), 0);
            delete p;
        },
        "Data source destroyed before disconnect from viewport");
    EXPECT_DEATH(
        {
            FastViewport v;
            auto* d = new Decoration;
            v.connectDecoration(d);
            delete d;
        },
        "Decoration destroyed before disconnect from viewport");
}
