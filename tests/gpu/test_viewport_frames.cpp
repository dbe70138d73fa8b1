// Frames of a fast viewport on the software device: the base image at zoom 1 and at fit zoom,
// the frame and strips around a small image, partial redraws of one changed tile, and the pixel
// count of such an update.
#include "viewport_test_support.h"

#include "gpu/viewport/DrawItems.h"

#include <cmath>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

TEST(ViewportFrames, BaseImageAtZoomOneIsCentredAndFramed)
{
    GpuTest::resetGpuState();
    auto pyramid = GpuTest::patternPyramid(100, 80);
    GpuTest::ViewportScene scene(200, 150);
    scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
    EXPECT_EQ(scene.viewport().imageSize(), ISize(100, 80));
    EXPECT_EQ(scene.viewport().viewState(), 1);
    const QImage img = scene.settle();
    // Centred: offset (-50, -35).
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(img.pixel(50 + x, 35 + y) & 0xFFFFFF, GpuTest::patternRGB(x, y)) << x << "," << y;
    // Horizontally the image fills columns 50 to 149 (50 + 100 - 1), so 49 and 150 are the first
    // columns outside it on either side. A shift of the image by one pixel would put image colour
    // in one of them.
    EXPECT_EQ(img.pixel(49, 40) & 0xFFFFFF, 0u) << "a one-pixel black frame";
    EXPECT_EQ(img.pixel(150, 40) & 0xFFFFFF, 0u);
    EXPECT_EQ(img.pixel(10, 10) & 0xFFFFFF, 0x888888u) << "background";
    // The colours above would match whichever way the device filled the pixels; the counter is
    // what shows that the span loop took part.
    EXPECT_GT(scene.device()->fastPathPixels(), 0u) << "image tiles take the span loop";
    EXPECT_TRUE(GpuTest::matchesGolden(img, QStringLiteral("viewport_zoom_one")));
}

TEST(ViewportFrames, FitZoomDrawsAReducedLevelSmoothly)
{
    GpuTest::resetGpuState();
    // Slow gradients, so that two different smoothing filters can be expected to agree closely.
    // Red and green run from 0 to 255 across and down the image; blue swings between 28 and 228,
    // so it never leaves its byte and spills into green.
    auto smooth = [](int x, int y) {
        return (uint32_t(x * 255 / 1499) << 16) | (uint32_t(y * 255 / 999) << 8) |
               uint32_t(128 + 100 * std::sin(x / 90.0) * std::cos(y / 70.0));
    };
    const PixelPlane plane = GpuTest::makePlane(0x1Cu, 1500, 1000, [&](int id, int x, int y) {
        const uint32_t c = smooth(x, y);
        return uint8_t(id == ChannelIds::Red ? c >> 16 : id == ChannelIds::Green ? c >> 8 : c);
    });
    auto pyramid = std::make_unique<DataPyramid>(plane);
    GpuTest::ViewportScene scene(300, 200);
    scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
    scene.viewport().fitImage(false);
    // Both sides give the same ratio: 300 / 1500 = 200 / 1000 = 0.2, so the image fills the view
    // with no strips.
    EXPECT_DOUBLE_EQ(scene.viewport().zoomFactor(), 0.2);
    const QImage img = scene.settle();
    auto* item = static_cast<VirtualImage*>(scene.viewport().baseItem());
    // Level 2 holds the image at 1/4 and is drawn at 0.2 / 0.25 = 0.8 of its size. Level 3, at
    // 1/8, would have to be enlarged by 1.6 and would look blurred.
    EXPECT_EQ(item->grid().levelIndex(), 2) << "scale 0.25 with a residual of 0.8";
    // Against Qt's own smooth scaling of the full image: a box-reduced level sampled bilinearly
    // stays within a few levels of it.
    QImage full(1500, 1000, QImage::Format_RGB32);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1500; ++x)
            full.setPixel(x, y, 0xFF000000u | smooth(x, y));
    const QImage reference = full.scaled(300, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int close = 0, total = 0;
    // Samples every third pixel and leaves out a border of ten, so what the two scalers do at the
    // image's edges doesn't count.
    for (int y = 10; y < 190; y += 3)
        for (int x = 10; x < 290; x += 3) {
            const QRgb a = img.pixel(x, y), b = reference.pixel(x, y);
            // The worst of the three channels decides, so an error in one colour can't be averaged
            // away by the other two.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            close += d <= 4;
            ++total;
        }
    // Every sample has to be close; counting them gives one failure with the number of bad samples
    // instead of thousands of messages.
    EXPECT_EQ(close, total);
    EXPECT_TRUE(GpuTest::matchesGolden(img, QStringLiteral("viewport_fit_zoom")));
}

TEST(ViewportFrames, OneChangedTileRepaintsOnlyItsArea)
{
    GpuTest::resetGpuState();
    auto pyramid = GpuTest::patternPyramid(512, 384);
    // Publishes whatever creating the pyramid left pending before the view connects, so that the
    // later flush carries the patch alone.
    pyramid->flushUpdates();
    GpuTest::ViewportScene scene(512, 384);
    scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
    scene.settle();
    // An upload still running would go on drawing after the counters are reset and spoil the exact
    // pixel count below.
    ASSERT_FALSE(scene.viewport().timerRunning());
    // Change one 64 x 64 tile of the image and publish it.
    const PixelPlane patch = GpuTest::makePlane(0x1Cu, 64, 64, [](int id, int, int) { return uint8_t(id * 40); });
    // 192 and 64 are multiples of 64, so the patch covers exactly one tile and touches no
    // neighbour.
    pyramid->copyFromPlane(patch, 0x1Cu, IRect(0, 0, 64, 64), IPoint(192, 64));
    // Reset after the first settle and before the flush: the count then holds the drawing caused
    // by the patch and nothing else.
    scene.device()->resetCounters();
    pyramid->flushUpdates();
    const QImage img = scene.settle();
    // The tile lies in the 128 x 128 node (1, 0): the tile's pixels and a pixel around them inside
    // the node are drawn again, (191, 63) to (256, 128).
    EXPECT_EQ(scene.device()->pixelsWritten(), 65u * 65u);
    for (int y = 0; y < 384; y += 7)
        for (int x = 0; x < 512; x += 7) {
            const bool inPatch = x >= 192 && x < 256 && y >= 64 && y < 128;
            // The patch holds id * 40 per channel: 2 * 40 = 0x50, 3 * 40 = 0x78 and 4 * 40 = 0xA0
            // for red, green and blue. Outside it the old pattern must have survived the partial
            // redraw.
            const uint32_t expected = inPatch ? 0x5078A0u : GpuTest::patternRGB(x, y);
            ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, expected) << x << "," << y;
        }
}

// Changed tiles whose parts in their nodes tile their bounds (a dab over node edges, at 6400 % over
// the whole view) are drawn under the scissor alone: one draw call a node, no partial-draw mask.
// Nodes apart from each other still go through the mask. Each frame draws the tiles and a pixel
// around them inside their nodes, and equals the frame drawn whole.
TEST(ViewportFrames, ChangedNodesTilingTheirBoundsNeedNoMask)
{
    GpuTest::resetGpuState();
    auto pyramid = GpuTest::patternPyramid(512, 384);
    pyramid->flushUpdates();
    GpuTest::ViewportScene scene(512, 384);
    scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
    scene.settle();
    // Values change from pixel to pixel, so a patch drawn shifted or joined wrongly at a node edge
    // differs from the whole frame. The highest sum, 160 + 63 + 63 = 286, wraps to 30 in a byte,
    // which does no harm because two frames are compared, not fixed colours.
    const PixelPlane patch = GpuTest::makePlane(0x1Cu, 64, 64, [](int id, int x, int y) { return uint8_t(id * 40 + x + y); });
    struct Case
    {
        std::vector<IPoint> at;
        uint64_t nodes;
        bool masked;
        uint64_t pixels;
    };
    // Nodes are 128 pixels wide. A patch at (96, 32) ends at (160, 96) and crosses x = 128; its
    // margin lies inside the two nodes on all sides, so 66 x 66. At (96, 96) it crosses both axes
    // and meets four nodes. The patches at (0, 0) and (320, 256) each touch two edges of their
    // node, lose the margin there and draw 65 x 65.
    const Case cases[] = {
        {{IPoint(96, 32)}, 2, false, 66u * 66u},                        // across a node edge
        {{IPoint(96, 96)}, 4, false, 66u * 66u},                        // across a node corner
        {{IPoint(0, 0), IPoint(320, 256)}, 2, true, 2u * 65u * 65u},   // two nodes apart, at their edges
    };
    // The cases share one scene and pyramid, so earlier patches stay in the image; each case
    // counts only its own because the view has settled and the counters restart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        for (const IPoint& at : c.at)
            pyramid->copyFromPlane(patch, 0x1Cu, IRect(0, 0, 64, 64), at);
        scene.device()->resetCounters();
        pyramid->flushUpdates();
        const QImage partial = scene.settle();
        EXPECT_EQ(scene.device()->pixelsWritten(), c.pixels);
        // The mask needs draw calls of its own on top of one per node, so its use shows in the
        // count.
        if (c.masked)
            EXPECT_GT(scene.device()->drawCalls(), c.nodes);
        else
            EXPECT_EQ(scene.device()->drawCalls(), c.nodes);
        // Forces the next frame to be drawn whole. It has to come after the counters are read,
        // since that frame adds to them.
        scene.viewport().OnScreenChanged();
        EXPECT_TRUE(partial == scene.frame());
    }
}

namespace {

struct Pass
{
    int paints = 0, present = 0;
};

// Runs one test pass and returns its two results, which start at 0 so that a viewport taking no
// part reads as 0. The pass also leaves its decisions in the viewport, where the callers read them
// through paintsBackground(), updateRegion(), decorationDraws() and the like.
Pass testPass(FastViewport& v, bool force)
{
    Pass p;
    v.OnTestPaintGPU(force, &p.paints, &p.present);
    return p;
}

}  // namespace

TEST(ViewportFrames, TestPassDecidesWhatToClear)
{
    GpuTest::resetGpuState();
    // The ratio in the names is viewport area to image area: 400 x 400 over 100 x 100 is 16, over
    // 300 x 300 about 1.8. When forced, the large ratio doesn't clear the whole viewport although
    // the region is whole, while the small one does.
    struct Case
    {
        const char* name;
        int image;         // square image side at zoom 1
        const char* viewportName;
        bool force;
        bool paintBackground, clearWhole, imageSmaller, wholeRegion;
    };
    const Case cases[] = {
        {"covering, forced", 500, "FastViewport", true, true, true, false, true},
        {"covering, not forced", 500, "FastViewport", false, false, false, false, false},
        {"ratio 16, forced", 100, "FastViewport", true, true, false, true, true},
        {"ratio 16, not forced", 100, "FastViewport", false, true, false, true, false},
        {"ratio below 9, forced", 300, "FastViewport", true, true, true, true, true},
        {"ratio below 9, not forced", 300, "FastViewport", false, true, false, true, false},
        {"navigator filled", 500, "NavigatorViewport", false, true, true, false, true},
    };
    for (const Case& c : cases) {
        auto pyramid = GpuTest::patternPyramid(c.image, c.image);
        GpuTest::ViewportScene scene(400, 400);
        scene.viewport().setObjectName(QLatin1String(c.viewportName));
        scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
        // Settled first, so an unforced pass finds nothing pending: a covering image then needs no
        // background, no clearing and no region.
        scene.settle();
        const Pass p = testPass(scene.viewport(), c.force);
        EXPECT_EQ(p.present, 1) << c.name;
        EXPECT_EQ(scene.viewport().paintsBackground(), c.paintBackground) << c.name;
        EXPECT_EQ(scene.viewport().clearsWhole(), c.clearWhole) << c.name;
        EXPECT_EQ(scene.viewport().imageSmaller(), c.imageSmaller) << c.name;
        // The region may be empty after an unforced pass, so the count is checked before the first
        // rectangle is read.
        const bool whole = scene.viewport().updateRegion().count() > 0 &&
                           scene.viewport().updateRegion()[0] == IRect(0, 0, 400, 400);
        EXPECT_EQ(whole, c.wholeRegion) << c.name;
        scene.viewport().OnTestPaintGPU(false, &const_cast<Pass&>(p).paints, &const_cast<Pass&>(p).present);
    }
}

TEST(ViewportFrames, SmallImageGetsAFrameAndStrips)
{
    GpuTest::resetGpuState();
    auto pyramid = GpuTest::patternPyramid(100, 100);
    GpuTest::ViewportScene scene(400, 400);
    scene.viewport().setBackgroundColor(QColor(20, 40, 60));
    scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
    const QImage img = scene.settle();
    // The image covers 150 to 249 both ways. Running from 149 to 250 takes in the four corners, so
    // the frame must be closed.
    for (int i = 149; i <= 250; ++i) {
        EXPECT_EQ(img.pixel(i, 149) & 0xFFFFFF, 0u) << i;
        EXPECT_EQ(img.pixel(250, i) & 0xFFFFFF, 0u) << i;
        EXPECT_EQ(img.pixel(149, i) & 0xFFFFFF, 0u) << i;
        EXPECT_EQ(img.pixel(i, 250) & 0xFFFFFF, 0u) << i;
    }
    EXPECT_EQ(img.pixel(100, 100) & 0xFFFFFF, 0x14283Cu);
    EXPECT_EQ(img.pixel(150, 150) & 0xFFFFFF, GpuTest::patternRGB(0, 0));
    EXPECT_TRUE(GpuTest::matchesGolden(img, QStringLiteral("viewport_small_image")));
}

TEST(ViewportFrames, ZeroWidthViewportTakesNoPart)
{
    GpuTest::resetGpuState();
    GpuTest::ViewportScene scene(100, 100);
    // Left and right are both 10, so the width is 0 while the height is 40. Even the forced pass
    // must skip it.
    scene.viewport().setViewportRect(IRect(10, 10, 10, 50));
    const Pass p = testPass(scene.viewport(), true);
    EXPECT_EQ(p.paints, 0);
    EXPECT_EQ(p.present, 0);
}

TEST(ViewportFrames, InsideClipperMissingTheDirtyAreaDrawsNothing)
{
    GpuTest::resetGpuState();
    auto pyramid = GpuTest::patternPyramid(200, 200);
    GpuTest::ViewportScene scene(200, 200);
    scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
    scene.settle();
    ClipperItem clipper;
    clipper.Clear(true);
    // The clip shares no pixel with the decoration's area, 10 to 30 both ways, so nothing of it
    // may be drawn.
    clipper.AddArea(150, 150, 180, 180);
    clipper.RecomputeBounds();
    Decoration d;
    d.Reset(2, 1.0f, true, 2);
    d.SetColor(Qt::red);
    d.AddArea(10, 10, 30, 30, true, true, -1);
    d.Refresh();
    d.SetClipper(&clipper);
    scene.viewport().connectDecoration(&d);
    const QImage img = scene.settle();
    EXPECT_EQ(img.pixel(20, 20) & 0xFFFFFF, GpuTest::patternRGB(20, 20)) << "clipped away";
    // The draw list is read after a pass of its own, so it reflects the present clip.
    const Pass p = testPass(scene.viewport(), false);
    EXPECT_TRUE(scene.viewport().decorationDraws().empty());
    (void)p;
    // Moving the clip onto the area shows the part inside it.
    clipper.Clear(true);
    clipper.AddArea(20, 20, 100, 100);
    clipper.RecomputeBounds();
    // The view isn't told of the change; settling has to pick up the moved clip. The two areas
    // overlap from 20 to 30, so (25, 25) turns red while (15, 15), in the decoration but outside
    // the clip, keeps the image.
    const QImage shown = scene.settle();
    EXPECT_EQ(shown.pixel(25, 25) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(15, 15) & 0xFFFFFF, GpuTest::patternRGB(15, 15));
    // The decoration and clipper are locals declared after the scene and are destroyed before it,
    // so the links to them are undone first.
    scene.viewport().disconnectDecoration(&d);
    d.SetClipper(nullptr);
}

// An image thinner than a pixel at Fit (1 x 50,000 and 50,000 x 1) still draws one pixel across
// along its whole length, in its own colour.
TEST(ViewportFrames, ThinStripAtFitDrawsOnePixelAcross)
{
    // At Fit the first strip is scaled by 200 / 50000 = 0.004, which makes it 0.004 pixels wide,
    // and the last is 0.01 wide. Without a minimum of one pixel they would vanish.
    const struct
    {
        int w, h;
    } strips[] = {{1, 50000}, {50000, 1}, {2, 40000}};
    for (const auto& s : strips) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        GpuTest::resetGpuState();
        const PixelPlane plane = GpuTest::makePlane(0x1Cu, s.w, s.h, [](int id, int, int) {
            return uint8_t(id == ChannelIds::Red ? 250 : id == ChannelIds::Green ? 10 : 10);
        });
        auto pyramid = std::make_unique<DataPyramid>(plane);
        GpuTest::ViewportScene scene(300, 200);
        scene.viewport().setBackgroundColor(QColor(20, 40, 60));
        scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
        scene.viewport().fitImage(false);
        const QImage img = scene.settle();
        const IRect shown = scene.viewport().visibleImage();
        ASSERT_FALSE(shown.isEmpty());
        const bool tall = s.h > s.w;
        EXPECT_EQ(tall ? shown.width() : shown.height(), 1);
        // The long side should nearly fill the view, 200 high or 300 wide; the bounds leave ten
        // pixels of room.
        EXPECT_GE(tall ? shown.height() : shown.width(), tall ? 190 : 290);
        int red = 0;
        for (int i = 0; i < (tall ? shown.height() : shown.width()); ++i) {
            const QRgb c = tall ? img.pixel(shown.left, shown.top + i) : img.pixel(shown.left + i, shown.top);
            // The limits leave room for filtering around the strip's 250, 10, 10 yet reject the
            // background's red of 20 and a black frame.
            red += qRed(c) > 200 && qGreen(c) < 60;
        }
        // Equality, not a minimum: one gap anywhere along the strip fails.
        EXPECT_EQ(red, tall ? shown.height() : shown.width());
    }
}
