// Image decorations of thin and single-pixel planes, drawn plainly in a view at 100 %: each
// shows its own pixels where its offset puts it (its bounds are its rectangle less the offset),
// and no frame reads past the plane. Oracle: the plane's pattern under the view pixel.
#include "viewport_test_support.h"

#include "gpu/decoration/Decoration.h"
#include "storage/DataChannel.h"

#include <cmath>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

TEST(ImageShapeEnds, ThinAndTinyImagesShowTheirPixels)
{
    struct Case
    {
        int w, h;
        DPoint offset;
        const char* name;
    };
    const Case cases[] = {
        {1, 1, DPoint(-30, -20), "1 x 1"},
        {1, 30000, DPoint(-50, 14000), "a column of 30000"},
        {30000, 1, DPoint(15000, -60), "a row of 30000"},
        {131, 97, DPoint(-40, -30), "131 x 97 partly off the view"},
        {131, 97, DPoint(60, 50), "131 x 97 off the top left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuTest::resetGpuState();
        const PixelPlane plane = GpuTest::patternPlane(c.w, c.h);
        auto base = GpuTest::patternPyramid(160, 120);
        GpuTest::ViewportScene scene(160, 120);
        FastViewport& vp = scene.viewport();
        vp.connectSource(base.get(), DPoint(), 0);
        Decoration d;
        d.Reset(2, 1.0f, true, 2);
        d.AddImage(plane, plane.rect(), c.offset, true, -1);
        d.Refresh();
        vp.connectDecoration(&d);
        const QImage img = scene.settle(200);
        int checked = 0, wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                // The image's bounds are its rectangle less the offset.
                const int ix = x + int(c.offset.x), iy = y + int(c.offset.y);
                if (ix < 0 || iy < 0 || ix >= c.w || iy >= c.h)
                    continue;
                ++checked;
                if ((img.pixel(x, y) & 0xFFFFFFu) != GpuTest::patternRGB(ix, iy) && !wrong++)
                    ADD_FAILURE() << "view " << x << "," << y << " shows " << std::hex << (img.pixel(x, y) & 0xFFFFFF)
                                  << " want " << GpuTest::patternRGB(ix, iy);
            }
        EXPECT_GT(checked, 0);
        vp.disconnectDecoration(&d);
    }
}
