// Video memory that runs out while the view uploads: the nodes that get no texture show no
// stale tile of what was there before, and once memory is free again the next pass over the
// nodes shows the whole image.
// Oracle: the new image's pattern at the pixel the view's mapping names.
#include "viewport_test_support.h"

#include "gpu/soft/SoftAdapterConfig.h"

#include <cmath>
#include <sstream>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

constexpr uint32_t kOld = 0x405060u;

// Counts the image pixels that show the new pattern and those that show the old colour.
struct Tally
{
    int fresh = 0, stale = 0, other = 0;
    std::string firstStale;
};

Tally tally(const QImage& img, const FastViewport& vp, int w, int h)
{
    Tally t;
    GpuTest::forEachImagePixel(vp, w, h, [&](int x, int y, int ix, int iy) {
        const uint32_t want = GpuTest::patternRGB(ix, iy);
        const uint32_t got = img.pixel(vp.area().left + x, vp.area().top + y) & 0xFFFFFFu;
        if (got == want) {
            ++t.fresh;
        } else if (got == kOld) {
            if (!t.stale++) {
                std::ostringstream s;
                s << "screen " << x << "," << y;
                t.firstStale = s.str();
            }
        } else {
            ++t.other;
        }
    });
    return t;
}

}  // namespace

TEST(VideoMemoryFull, NodesWithoutATextureShowNothingStale)
{
    const int budgets[] = {0, 2, 5, 9};
    for (int budget : budgets) {
        SCOPED_TRACE(testing::Message() << "room for " << budget << " more textures");
        GpuTest::resetGpuState();
        const int w = 600, h = 420;
        // One colour everywhere, seen through a small part of the widget.
        const PixelPlane flat = GpuTest::makePlane(0x1Cu, w, h, [](int id, int, int) {
            return uint8_t(id == ChannelIds::Red ? kOld >> 16 : id == ChannelIds::Green ? kOld >> 8 : kOld);
        });
        DataPyramid pyramid(flat);
        GpuTest::ViewportScene scene(500, 380);
        FastViewport& vp = scene.viewport();
        vp.setViewportRect(IRect(150, 115, 350, 265));
        vp.connectSource(&pyramid, DPoint(), 0);
        vp.setPivotZoom(DPoint(w / 2.0, h / 2.0), DPoint(1, 1), false);
        scene.settle(200);
        // Memory runs out a few textures on; the larger view then needs more nodes than fit.
        GpuTest::MessageCapture capture;
        scene.device()->setTextureBudget(scene.device()->liveTextures() + budget);
        vp.setViewportRect(IRect(0, 0, 500, 380));
        pyramid.setPlane(GpuTest::patternPlane(w, h));
        const QImage starved = scene.settle(200);
        const Tally during = tally(starved, vp, w, h);
        EXPECT_EQ(during.stale, 0) << during.firstStale;
        EXPECT_GT(during.fresh, 0);
        EXPECT_TRUE(capture.contains(QStringLiteral("Couldn't create texture")));
        // Memory comes back: a node left unloaded waits for the next pass over a new range or
        // level (a move within the same nodes leaves it as it is); a zoom out and back starts one.
        scene.device()->setTextureBudget(-1);
        vp.setPivotZoom(DPoint(w / 2.0, h / 2.0), DPoint(0.5, 0.5), false);
        scene.settle(200);
        vp.setPivotZoom(DPoint(w / 2.0, h / 2.0), DPoint(1, 1), false);
        const Tally after = tally(scene.settle(200), vp, w, h);
        EXPECT_EQ(after.stale, 0) << after.firstStale;
        EXPECT_EQ(after.other, 0);
    }
}
