// A device whose largest texture is the smallest the video-card check accepts (128 pixels a
// side, the node size) draws the same frame as one with room to spare: image nodes, the
// checker behind clear pixels, stippled outlines and the selection's marching ants all fit.
// Oracle: the frame of the same scene on a device with 8192-pixel textures.
#include "viewport_test_support.h"

#include "gpu/decoration/Decoration.h"
#include "gpu/soft/SoftAdapterConfig.h"
#include "storage/DataChannel.h"

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

// A 300 x 200 pattern with every third pixel clear, a selection and decorations over it.
QImage sceneOn(uint32_t maxTexture, double zoom)
{
    GpuTest::resetGpuState();
    softAdapterConfig().maxTextureWidth = softAdapterConfig().maxTextureHeight = maxTexture;
    const PixelPlane plane = GpuTest::makePlane(0x201Cu, 300, 200, [](int id, int x, int y) {
        const uint32_t p = GpuTest::patternRGB(x, y);
        if (id == ChannelIds::Alpha)
            return uint8_t((x + y) % 3 ? 255 : 0);
        return uint8_t(id == ChannelIds::Red ? p >> 16 : id == ChannelIds::Green ? p >> 8 : p);
    });
    DataPyramid image(plane);
    const PixelPlane mask = GpuTest::makePlane(0x4000u, 300, 200, [](int, int x, int y) {
        return uint8_t(x > 40 && x < 170 && y > 30 && y < 150 ? 255 : 0);
    });
    DataPyramid selection(mask);
    GpuTest::ViewportScene scene(260, 180);
    FastViewport& vp = scene.viewport();
    vp.connectSource(&image, DPoint(), 0);
    vp.connectSource(&selection, DPoint(), 8);
    Decoration d;
    GpuTest::outlineArea(d, 20, 20, 250, 170);
    // A cycle of 32 texels fits 128 and 256 alike (other cycles are cut short where the
    // texture wraps, a different place for each width).
    d.SetStipple(0x2000F);
    const DPoint poly[3] = {DPoint(10, 130), DPoint(150, 120), DPoint(290, 20)};
    d.AddPolyline(poly, 3, true, -2);
    d.AddPie(DPoint(200, 100), 30, 1.0, 0.3, 5.0, false, true, -3);
    d.Refresh();
    vp.connectDecoration(&d);
    vp.setPivotZoom(DPoint(150, 100), DPoint(zoom, zoom), false);
    const QImage frame = scene.settle(200);
    vp.disconnectDecoration(&d);
    vp.disconnectAll();
    return frame;
}

}  // namespace

TEST(TextureSizeLimit, TheSmallestAcceptedTexturesDrawTheSameFrame)
{
    for (double zoom : {0.3, 1.0, 2.5})
        EXPECT_EQ(sceneOn(128, zoom), sceneOn(8192, zoom)) << "zoom " << zoom;
}
