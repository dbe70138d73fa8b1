// A view whose widget is minimised to nothing (0 x 0, or one side 0 or 1) or whose viewport
// rectangle degenerates (empty, inverted) while showing an image and decorations: no frame
// crashes, the pivot and zoom survive, and once the size comes back the frame is the one drawn
// before (round trip).
#include "viewport_test_support.h"

#include "gpu/decoration/Decoration.h"
#include "gpu/soft/SoftAdapterConfig.h"

#include <algorithm>
#include <cmath>

using namespace Orvex;
using namespace Orvex::GPU;

namespace {

struct Squash
{
    const char* name;
    int w, h;       // widget size while squashed
    IRect area;     // viewport rectangle while squashed
};

}  // namespace

TEST(ViewportMinimised, SquashedAndRestoredDrawsTheSameFrame)
{
    const Squash squashes[] = {
        {"widget 0 x 0", 0, 0, IRect(0, 0, 0, 0)},
        {"widget 0 high", 160, 0, IRect(0, 0, 160, 0)},
        {"widget 0 wide", 0, 120, IRect(0, 0, 0, 120)},
        {"widget 1 x 1", 1, 1, IRect(0, 0, 1, 1)},
        {"inverted viewport", 160, 120, IRect(100, 90, 20, 10)},
        {"viewport far outside", 160, 120, IRect(5000, 5000, 5100, 5100)},
        {"viewport above and left of the widget", 160, 120, IRect(-40, -30, 120, 90)},
        {"viewport wholly left of the widget", 160, 120, IRect(-300, 0, -100, 120)},
    };
    for (double zoom : {0.37, 1.0, 3.0})
        for (const Squash& s : squashes) {
            SCOPED_TRACE(testing::Message() << s.name << " at " << zoom * 100 << " %");
            GpuTest::resetGpuState();
            auto pyramid = GpuTest::patternPyramid(300, 200);
            GpuTest::ViewportScene scene(160, 120);
            FastViewport& vp = scene.viewport();
            vp.connectSource(pyramid.get(), DPoint(), 0);
            Decoration d;
            GpuTest::outlineArea(d, 40, 30, 200, 150);
            vp.connectDecoration(&d);
            vp.setPivotZoom(DPoint(170, 90), DPoint(zoom, zoom), false);
            const QImage before = scene.settle(200);
            const DPoint pivot = vp.pivot(), scale = vp.zoom();

            scene.widget().resize(s.w, s.h);
            vp.setViewportRect(s.area);
            for (int k = 0; k < 3; ++k)
                scene.frame();
            EXPECT_TRUE(std::isfinite(vp.offset().x) && std::isfinite(vp.offset().y));

            scene.widget().resize(160, 120);
            vp.setViewportRect(IRect(0, 0, 160, 120));
            vp.setPivotZoom(pivot, scale, false);
            EXPECT_EQ(vp.zoom(), scale);
            EXPECT_EQ(scene.settle(200), before);
            vp.disconnectDecoration(&d);
        }
}

// A viewport reaching past the widget's left or top edge (the device takes no viewport starting
// before its target) shows its part inside the widget one to one: each widget pixel is the image
// pixel the viewport's integer mapping names there, with and without scissoring, at whole and fractional
// zooms, an image larger and one smaller than the view.
TEST(ViewportMinimised, AViewportPastTheWidgetsTopLeftShowsItsPartOneToOne)
{
    struct Case
    {
        IRect area;
        int w, h;
        double zoom;
    };
    const Case cases[] = {
        {IRect(-40, -30, 120, 90), 300, 200, 1.0}, {IRect(-40, -30, 120, 90), 300, 200, 3.0},
        {IRect(-7, 0, 160, 100), 300, 200, 2.5},   {IRect(10, -25, 150, 120), 300, 200, 1.0},
        {IRect(-40, -30, 120, 90), 60, 50, 1.0},   {IRect(-40, -30, 120, 90), 60, 50, 2.0},
    };
    for (bool scissor : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.area.left << "," << c.area.top << " " << c.w << " x " << c.h << " at "
                                            << c.zoom * 100 << " %" << (scissor ? "" : " without scissor"));
            GpuTest::resetGpuState();
            if (!scissor)
                softAdapterConfig().rasterCaps = 0;
            auto pyramid = GpuTest::patternPyramid(c.w, c.h);
            GpuTest::ViewportScene scene(160, 120);
            FastViewport& vp = scene.viewport();
            vp.setViewportRect(c.area);
            vp.connectSource(pyramid.get(), DPoint(), 0);
            vp.setPivotZoom(DPoint(c.w / 2.0, c.h / 2.0), DPoint(c.zoom, c.zoom), false);
            GpuTest::MessageCapture capture;
            const QImage img = scene.settle(200);
            EXPECT_FALSE(capture.contains(QStringLiteral("Couldn't SetViewport")));
            int checked = 0, wrong = 0;
            for (int y = std::max(0, c.area.top); y < std::min(120, c.area.bottom); ++y)
                for (int x = std::max(0, c.area.left); x < std::min(160, c.area.right); ++x) {
                    // The integer mapping the tools use names the shown pixel (a centre on a texel
                    // edge, at 250 %, shows the texel before it).
                    const IPoint p = vp.viewportToImageI(IPoint(x - c.area.left, y - c.area.top));
                    const DPoint p0 = vp.viewportToImage(DPoint(x - c.area.left, y - c.area.top));
                    const DPoint p1 = vp.viewportToImage(DPoint(x - c.area.left + 1, y - c.area.top + 1));
                    if (p0.x < 0 || p0.y < 0 || p1.x > c.w || p1.y > c.h)
                        continue;
                    ++checked;
                    const uint32_t want = GpuTest::patternRGB(p.x, p.y);
                    if ((img.pixel(x, y) & 0xFFFFFFu) != want && !wrong++)
                        ADD_FAILURE() << "widget " << x << "," << y << " shows " << std::hex
                                      << (img.pixel(x, y) & 0xFFFFFFu) << " want " << want;
                }
            EXPECT_GT(checked, 0);
        }
}
