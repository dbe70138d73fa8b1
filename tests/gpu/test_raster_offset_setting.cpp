// The rasterisation offset comes from the user's settings ("WorkSpace/Viewport/brushError"). A
// value that is no finite number, or not a number at all, must not spread into every vertex: the
// card takes the default, and the view draws as with the default. A finite value is kept as given.
#include "viewport_test_support.h"

#include "gpu/context/GPUCaps.h"
#include "gpu/decoration/Decoration.h"

#include <QVariant>

#include <limits>

using namespace Orvex;
using namespace Orvex::GPU;

namespace {

// A frame of a pattern image with an outline, dots and a filled area over it.
QImage sceneFrame()
{
    Decoration d;
    GpuTest::outlineArea(d, 10, 10, 40, 30);
    const DPoint dots[2] = {DPoint(5, 50), DPoint(8, 52)};
    d.AddDots(dots, 2, true, -2);
    d.AddArea(20, 15, 30, 25, true, true, -3);
    d.Refresh();
    auto pyramid = GpuTest::patternPyramid(60, 40);
    GpuTest::ViewportScene scene(90, 70);
    FastViewport& vp = scene.viewport();
    vp.connectSource(pyramid.get(), DPoint(), 0);
    vp.connectDecoration(&d);
    const QImage frame = scene.settle(200);
    vp.disconnectDecoration(&d);
    return frame;
}

float offsetRead(const QVariant& value)
{
    GpuTest::resetGpuState();
    GpuTest::settings().setValue(QStringLiteral("WorkSpace/Viewport/brushError"), value);
    QWidget w;
    EXPECT_TRUE(GPUCaps::CheckVideoCard(&w));
    return GPUCaps::ForWidget(&w)->rasterOffset();
}

}  // namespace

TEST(RasterOffsetSetting, HostileValuesTakeTheDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        QVariant value;
        float want;
    };
    const Case cases[] = {
        {"NaN", QVariant(nan), -0.5f},
        {"NaN as text", QVariant(QStringLiteral("nan")), -0.5f},
        {"infinite", QVariant(inf), -0.5f},
        {"minus infinite as text", QVariant(QStringLiteral("-inf")), -0.5f},
        {"past the float range", QVariant(1e300), -0.5f},
        {"a quarter", QVariant(0.25), 0.25f},
        {"zero", QVariant(0.0), 0.0f},
        {"as text", QVariant(QStringLiteral("-0.25")), -0.25f},
        {"a billion pixels", QVariant(1e9), 1e9f},
    };
    GpuTest::resetGpuState();
    const QImage reference = sceneFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offsetRead(c.value), c.want);
        // Whatever finite shift the user set, the frame draws; the default gives the reference.
        const QImage frame = sceneFrame();
        if (c.want == -0.5f)
            EXPECT_EQ(frame, reference);
    }
}
