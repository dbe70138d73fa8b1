// A document replaced by one of another size while the view is still uploading its tiles (the
// grid loads a few nodes per frame): once settled, every screen pixel shows the new image, none
// a stale tile of the old one or memory past the new one's edge. Oracle: the new pattern at the
// pixel the view's mapping names. A lost device during the upload comes back the same way.
#include "viewport_test_support.h"

#include "gpu/grid/TextureGrid.h"

#include <cmath>
#include <sstream>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

// Each reading moves the clock on by 400 ms: after its first pass the grid then loads only its
// smallest batch of nodes per frame.
int g_now = 0;
int slowClock()
{
    g_now += 400;
    return g_now;
}

struct SlowClock
{
    SlowClock() { setTextureGridClock(&slowClock); }
    ~SlowClock() { setTextureGridClock(nullptr); }
};

uint32_t newPattern(int x, int y) { return ~GpuTest::patternRGB(x, y) & 0xFFFFFFu; }

PixelPlane newImage(int w, int h)
{
    return GpuTest::makePlane(0x1Cu, w, h, [](int id, int x, int y) {
        const uint32_t p = newPattern(x, y);
        return uint8_t(id == ChannelIds::Red ? p >> 16 : id == ChannelIds::Green ? p >> 8 : p);
    });
}

struct Change
{
    int w0, h0, w1, h1;
    double zoom;
};

// The first screen pixel wholly inside the image that does not show newPattern, or "".
std::string firstStale(const QImage& img, const FastViewport& vp, int w, int h)
{
    int shown = 0;
    std::string first;
    GpuTest::forEachImagePixel(vp, w, h, [&](int x, int y, int ix, int iy) {
        const uint32_t want = newPattern(ix, iy);
        const uint32_t got = img.pixel(vp.area().left + x, vp.area().top + y) & 0xFFFFFFu;
        ++shown;
        if (got != want && first.empty()) {
            std::ostringstream s;
            s << "screen " << x << "," << y << " shows " << std::hex << got << " want " << want;
            first = s.str();
        }
    });
    if (!first.empty())
        return first;
    return shown ? std::string() : std::string("no image pixel on the screen");
}

}  // namespace

TEST(ViewportDocumentChange, ANewSizeDuringTheUploadShowsOnlyTheNewImage)
{
    const Change changes[] = {
        {1000, 800, 50, 40, 1.0},  {1000, 800, 3000, 20, 1.0}, {60, 50, 1000, 800, 1.0},
        {1000, 800, 1, 1, 1.0},    {1000, 800, 1, 30000, 1.0}, {30000, 1, 700, 500, 2.0},
        {700, 500, 300, 900, 2.0},
    };
    SlowClock clock;
    for (const Change& c : changes) {
        SCOPED_TRACE(testing::Message() << c.w0 << " x " << c.h0 << " to " << c.w1 << " x " << c.h1 << " at "
                                        << c.zoom * 100 << " %");
        GpuTest::resetGpuState();
        auto pyramid = GpuTest::patternPyramid(c.w0, c.h0);
        GpuTest::ViewportScene scene(400, 300);
        FastViewport& vp = scene.viewport();
        vp.connectSource(pyramid.get(), DPoint(), 0);
        vp.setPivotZoom(DPoint(0, 0), DPoint(c.zoom, c.zoom), false);
        scene.settle(2000);
        // Panned to the far corner: the new nodes come a batch per frame.
        vp.setPivot(DPoint(c.w0, c.h0), false);
        scene.frame();
        if (c.w0 >= 1000 && c.h0 >= 500)
            EXPECT_TRUE(vp.timerRunning()) << "the old image is still loading";
        const PixelPlane next = newImage(c.w1, c.h1);
        pyramid->setPlane(next);
        vp.setPivotZoom(DPoint(c.w1 / 2.0, c.h1 / 2.0), DPoint(c.zoom, c.zoom), false);
        const QImage img = scene.settle(2000);
        EXPECT_FALSE(vp.timerRunning());
        EXPECT_EQ(firstStale(img, vp, c.w1, c.h1), "");
    }
}

// The device lost while nodes of a pan are still uploading, and the image changed while it is
// lost: once reset, the view shows the whole new image.
TEST(ViewportDocumentChange, ALostDeviceDuringTheUploadComesBackWithTheNewImage)
{
    SlowClock clock;
    for (bool changeWhileLost : {false, true}) {
        SCOPED_TRACE(changeWhileLost ? "image changed while lost" : "image changed before");
        const int w = 1000, h = 800;
        const PixelPlane next = newImage(w, h);
        GpuTest::resetGpuState();
        auto pyramid = GpuTest::patternPyramid(w, h);
        GpuTest::ViewportScene scene(400, 300);
        scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
        FastViewport& vp = scene.viewport();
        vp.setPivotZoom(DPoint(0, 0), DPoint(1, 1), false);
        scene.settle(2000);
        vp.setPivot(DPoint(w, h), false);
        scene.frame();
        ASSERT_TRUE(vp.timerRunning()) << "nodes still uploading";
        if (!changeWhileLost)
            pyramid->setPlane(next);
        scene.device()->simulateLoss();
        scene.frame();
        if (changeWhileLost)
            pyramid->setPlane(next);
        scene.frame();
        scene.device()->endLoss();
        const QImage img = scene.settle(2000);
        EXPECT_FALSE(vp.timerRunning());
        EXPECT_EQ(firstStale(img, vp, w, h), "");
    }
}
