// A device that samples only 32-bit textures (no A8, L8, A8L8 or X8R8G8B8) shows every source
// as a device with all formats does: grey and grey with alpha, one ink of CMYK, an alpha-only
// mask shown as grey, a selection, uniform and varied tiles, at 100 % and reduced. The staged
// pixels go through the format conversion. Oracle: the frame on the device with every format.
#include "viewport_test_support.h"

#include "gpu/soft/SoftAdapterConfig.h"

#include <functional>
#include <set>
#include <vector>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

struct Source
{
    const char* name;
    unsigned mask;
    unsigned shown;  // channel set, 0 for the default
    int kind;
};

// Varied on the left, one value per 64-pixel tile on the right.
uint8_t value(int id, int x, int y)
{
    if (x >= 128)
        return uint8_t(30 + 40 * id + 20 * (y / 64));
    return uint8_t((x * 5 + y * 3 + id * 71) & 255);
}

// Without the source itself when bare (the base image alone).
QImage frameOn(const std::vector<D3DFORMAT>& formats, const Source& s, double zoom, bool bare = false)
{
    GpuTest::resetGpuState();
    softAdapterConfig().textureFormats = formats;
    const PixelPlane plane = GpuTest::makePlane(s.mask, 260, 150, value);
    DataPyramid pyramid(plane);
    // Sources of another kind than the image are drawn over a base image.
    auto base = GpuTest::patternPyramid(260, 150);
    GpuTest::ViewportScene scene(280, 170);
    FastViewport& vp = scene.viewport();
    if (s.kind != 0)
        vp.connectSource(base.get(), DPoint(), 0);
    if (!bare)
        vp.connectSource(&pyramid, DPoint(), s.kind);
    if (s.shown && !bare)
        vp.setSourceChannels(&pyramid, s.shown, false);
    vp.setPivotZoom(DPoint(130, 75), DPoint(zoom, zoom), false);
    const QImage frame = scene.settle(200);
    vp.disconnectAll();
    return frame;
}

}  // namespace

TEST(TextureFormatFallback, OnlyThirtyTwoBitTexturesShowTheSameFrame)
{
    const std::vector<D3DFORMAT> all = softAdapterConfig().textureFormats;
    const std::vector<D3DFORMAT> onlyArgb = {D3DFMT_A8R8G8B8};
    const Source sources[] = {
        {"grey", 0x2u, 0, 0},
        {"grey with alpha", 0x2002u, 0, 0},
        {"cyan of CMYK", 0x1E0u, 0x20u, 0},
        {"red of RGB with alpha", 0x201Cu, 0x4u, 0},
        {"RGB", 0x1Cu, 0, 0},
        {"alpha only, as grey", 0x2000u, 0, 3},
        {"a mask as a selection", 0x4000u, 0, 8},
        {"a mask as a colour overlay", 0x4000u, 0, 5},
    };
    for (const Source& s : sources)
        for (double zoom : {1.0, 0.5}) {
            SCOPED_TRACE(testing::Message() << s.name << " at " << zoom * 100 << " %");
            const QImage full = frameOn(all, s, zoom);
            std::set<QRgb> colours;
            for (int y = 0; y < full.height(); y += 3)
                for (int x = 0; x < full.width(); x += 3)
                    colours.insert(full.pixel(x, y));
            EXPECT_GT(colours.size(), 8u) << "the image shows";
            if (s.kind != 0)
                EXPECT_NE(full, frameOn(all, s, zoom, true)) << "the source shows over the base image";
            EXPECT_EQ(frameOn(onlyArgb, s, zoom), full);
        }
}
