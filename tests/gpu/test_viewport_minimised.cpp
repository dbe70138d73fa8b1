// A view whose widget is minimised to nothing (0 x 0, or one side 0 or 1) or whose viewport
// rectangle degenerates (empty, inverted) while showing an image and decorations: no frame
// crashes, the pivot and zoom survive, and once the size comes back the frame is the one drawn
// before (round trip).
#include "viewport_test_support.h"

#include "gpu/decoration/Decoration.h"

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
