// The viewport at the ends of its zoom and with hostile requests (NaN, infinite, negative and
// huge zooms or pivots, as a damaged settings file or a wheel delta may give): the geometry stays
// finite, a rejected request keeps the view as it was, and the frame still shows the image pixel
// the mapping names. Thin images of one pixel by 30000 and 30000 by one, and a 1 x 1 image; the
// integer pointer mapping at the smallest zoom, past the int range.
#include "viewport_test_support.h"

#include <QSignalSpy>

#include <cmath>
#include <memory>
#include <limits>
#include <sstream>

using namespace Orvex;
using namespace Orvex::GPU;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool finite(const DPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The pattern colour of the image pixel under viewport pixel (x, y) when the view magnifies
// (no reduced level is shown), or -1 when that pixel is not wholly inside the image.
long long expectedAt(const FastViewport& vp, int x, int y, int w, int h)
{
    const DPoint p0 = vp.viewportToImage(DPoint(x, y)), p1 = vp.viewportToImage(DPoint(x + 1, y + 1));
    if (p0.x < 0 || p0.y < 0 || p1.x > w || p1.y > h)
        return -1;
    const DPoint c = vp.viewportToImage(DPoint(x + 0.5, y + 0.5));
    return GpuTest::patternRGB(int(std::floor(c.x)), int(std::floor(c.y)));
}

// A view of the pattern image as its base (state reset first).
struct PatternView
{
    PatternView(int w, int h, int vw, int vh)
        : pyramid((GpuTest::resetGpuState(), GpuTest::patternPyramid(w, h))), scene(vw, vh)
    {
        scene.viewport().connectSource(pyramid.get(), DPoint(), 0);
    }
    std::unique_ptr<DataStorage::DataPyramid> pyramid;
    GpuTest::ViewportScene scene;
};

struct Image
{
    int w, h;
};

std::string describe(const Image& im, double zoom)
{
    std::ostringstream s;
    s << im.w << " x " << im.h << " at zoom " << zoom;
    return s.str();
}

}  // namespace

// Finite zooms from far below 1 % to far above 6400 %: the scale is what the rules give and
// the frame draws; when it magnifies, the centre pixel is the image pixel the mapping names.
TEST(ViewportZoomEnds, FiniteZoomsDrawTheMappedPixel)
{
    const Image images[] = {{1, 1}, {1, 30000}, {30000, 1}, {131, 97}};
    // Up to 10000 % the pixel under the centre is checked; past that the painter's fixed
    // texel bias (-0.0005) moves texel edges by more than half a screen pixel.
    const double zooms[] = {1e-300, 1e-7, 0.001, 0.005, 0.01, 1.0, 32.0, 64.0, 100.0, 3200.0, 1e6, 1e300};
    for (const Image& im : images)
        for (double z : zooms) {
            SCOPED_TRACE(describe(im, z));
            PatternView view(im.w, im.h, 120, 90);
            GpuTest::ViewportScene& scene = view.scene;
            FastViewport& vp = scene.viewport();
            vp.setPivotZoom(DPoint(im.w / 2.0, im.h / 2.0), DPoint(z, z), false);
            const double want = std::max(std::trunc(z * 1e6) / 1e6, double(1e-6f));
            EXPECT_DOUBLE_EQ(vp.zoomFactor(), want);
            ASSERT_TRUE(finite(vp.offset()));
            ASSERT_TRUE(finite(vp.pivot()));
            const QImage img = scene.settle(200);
            if (vp.zoomFactor() < 1.0 || vp.zoomFactor() > 100.0)
                continue;
            const int cx = vp.viewportWidth() / 2, cy = vp.viewportHeight() / 2;
            const long long c = expectedAt(vp, cx, cy, im.w, im.h);
            ASSERT_GE(c, 0) << "the centre of the view lies inside the image";
            EXPECT_EQ(img.pixel(vp.area().left + cx, vp.area().top + cy) & 0xFFFFFFu, uint32_t(c));
        }
}

// A zoom or pivot that is not a finite number, or that scales past the double range, is refused: the view keeps its scale, offset
// and pivot, draws the same frame as before, and no zoom signal carries a NaN.
TEST(ViewportZoomEnds, NonFiniteRequestsKeepTheView)
{
    struct Case
    {
        const char* name;
        DPoint pivot, zoom;
        bool limit;
    };
    const Case cases[] = {
        {"NaN zoom", DPoint(60, 40), DPoint(kNaN, kNaN), false},
        {"NaN zoom, limited", DPoint(60, 40), DPoint(kNaN, kNaN), true},
        {"infinite zoom", DPoint(60, 40), DPoint(kInf, kInf), false},
        {"minus infinite zoom", DPoint(60, 40), DPoint(-kInf, -kInf), false},
        {"NaN pivot", DPoint(kNaN, kNaN), DPoint(2, 2), false},
        {"NaN pivot x", DPoint(kNaN, 40), DPoint(3, 3), true},
        {"infinite pivot", DPoint(kInf, -kInf), DPoint(2, 2), false},
        {"zoom scaling the image past the double range", DPoint(60, 40), DPoint(1e308, 1e308), false},
        {"pivot past the double range once zoomed", DPoint(1e306, 40), DPoint(1e4, 1e4), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PatternView view(131, 97, 120, 90);
        GpuTest::ViewportScene& scene = view.scene;
        FastViewport& vp = scene.viewport();
        vp.setPivotZoom(DPoint(50, 30), DPoint(1.5, 1.5), false);
        const QImage before = scene.settle(200);
        const DPoint scale = vp.zoom(), offset = vp.offset(), pivot = vp.pivot();
        QSignalSpy zoomed(&vp, &FastViewport::ImageZoomed);
        vp.setPivotZoom(k.pivot, k.zoom, k.limit);
        EXPECT_EQ(vp.zoom(), scale);
        EXPECT_EQ(vp.offset(), offset);
        EXPECT_EQ(vp.pivot(), pivot);
        EXPECT_FALSE(vp.isViewPending()) << "the refused request is not left waiting";
        EXPECT_EQ(zoomed.count(), 0);
        if (!finite(k.pivot)) {
            vp.setPivot(k.pivot, false);
            EXPECT_EQ(vp.offset(), offset);
            EXPECT_EQ(vp.pivot(), pivot);
        }
        EXPECT_EQ(scene.settle(200), before);
    }
}

// snapZoom never turns a number into NaN or past the limits, and a NaN stays a NaN for the
// caller to refuse.
TEST(ViewportZoomEnds, SnapZoomAtTheEnds)
{
    struct Case
    {
        double in;
        bool limit;
        double want;
    };
    const Case cases[] = {
        {1e300, true, FastViewport::MaxImageZoom},   {kInf, true, FastViewport::MaxImageZoom},
        {-kInf, true, FastViewport::MinImageZoom},   {-5.0, true, FastViewport::MinImageZoom},
        {0.0, true, FastViewport::MinImageZoom},     {32.0, true, 32.0},
        {1e-300, false, 0.0},                        {32.00000049, false, 32.0},
        {-0.0000019, false, -0.000001},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.in << (k.limit ? " limited" : ""));
        EXPECT_DOUBLE_EQ(FastViewport::snapZoom(k.in, k.limit), k.want);
    }
    EXPECT_TRUE(std::isnan(FastViewport::snapZoom(kNaN, false)));
}

// The integer pointer mapping at the smallest zoom, for pointers in and far outside the view (a
// drag may run past the screen): truncated toward zero where the image point is an int, and held
// on its side past that range instead of wrapping.
TEST(ViewportZoomEnds, IntegerPointerMappingHoldsPastTheIntRange)
{
    PatternView view(131, 97, 120, 90);
    FastViewport& vp = view.scene.viewport();
    vp.setPivotZoom(DPoint(65, 48), DPoint(0, 0), false);
    ASSERT_EQ(vp.zoomFactor(), double(1e-6f));
    const int pointers[] = {0, 1, 59, 60, 61, 119, -1000, 1000, 2100, -2100, 3000, -3000, 1 << 20, -(1 << 20), 2147483647};
    for (int x : pointers) {
        SCOPED_TRACE(testing::Message() << "pointer x " << x);
        const double exact = vp.viewportToImage(DPoint(x, 0)).x;
        const int got = vp.viewportToImageI(IPoint(x, 0)).x;
        if (std::fabs(exact) < 1073741824.0)
            EXPECT_EQ(got, int(std::trunc(exact)));
        else
            EXPECT_TRUE(exact > 0 ? got >= 1073741824 : got <= -1073741824) << got;
    }
}
