// Clippers whose areas reach far past the view or the int range, or shrink to one pixel, row or
// column: the clipped item shows exactly inside (or outside) the area's rows and columns. An
// inverted or NaN area is empty and leaves the clipper inert: the item shows whole. Oracle: the
// rectangle itself, right and bottom inclusive as the clipper takes them.
#include "viewport_test_support.h"

#include "gpu/viewport/ClipperItem.h"

#include <limits>

using namespace Orvex;
using namespace Orvex::GPU;

TEST(ClipperFar, FarAreasClipAtTheirOwnEdges)
{
    GpuTest::resetGpuState();
    struct Case
    {
        const char* name;
        bool inside;
        double l, t, r, b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"one pixel", true, 10, 10, 10, 10},
        {"one row", true, 0, 50, 199, 50},
        {"outside one column", false, 120, 0, 120, 199},
        {"inverted", true, 50, 50, 10, 10},
        {"outside inverted", false, 50, 50, 49, 80},
        {"NaN left", true, nan, 10, 80, 90},
        {"outside NaN bottom", false, 10, 10, 80, nan},
        {"in the view", true, 150, 150, 180, 180},
        {"band past both sides", true, -1e12, 20, 1e12, 60},
        {"right and bottom past the int range", true, 100, -3e9, 3e9, 3e9},
        {"edges at the int limits", true, -2147483658.0, 30, 50, 2147483647.6},
        {"outside a band past both sides", false, -1e12, 20, 1e12, 60},
        {"outside a column past the int range", false, 70, -5e9, 90, 5e9},
    };
    constexpr int kSize = 200;
    auto pyramid = GpuTest::patternPyramid(kSize, kSize);
    GpuTest::ViewportScene scene(kSize, kSize);
    scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
    scene.settle();
    ClipperItem clipper;
    Decoration d;
    d.Reset(2, 1.0f, true, 2);
    d.SetColor(Qt::red);
    d.AddArea(0, 0, kSize - 1, kSize - 1, true, true, -1);
    d.Refresh();
    d.SetClipper(&clipper);
    scene.viewport().connectDecoration(&d);
    for (const Case& c : cases) {
        clipper.Clear(c.inside);
        clipper.AddArea(c.l, c.t, c.r, c.b);
        clipper.SetTransform(DAffineTransform());
        clipper.RecomputeBounds();
        const QImage img = scene.settle();
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool inert = !(c.l <= c.r && c.t <= c.b);
                const bool inArea = x >= c.l && x <= c.r && y >= c.t && y <= c.b;
                const uint32_t expected = inert || inArea == c.inside ? 0xFF0000u : GpuTest::patternRGB(x, y);
                if ((img.pixel(x, y) & 0xFFFFFFu) != expected && wrong++ < 5)
                    ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") is " << std::hex
                                  << (img.pixel(x, y) & 0xFFFFFFu) << ", not " << expected;
            }
    }
    scene.viewport().disconnectDecoration(&d);
    d.SetClipper(nullptr);
}
