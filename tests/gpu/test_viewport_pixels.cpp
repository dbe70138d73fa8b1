// What the fast viewport shows against the image itself: at 100 % each screen pixel is the image
// pixel under it, at whole zooms above 100 % each image pixel is a square block of its own colour,
// and at 50, 25 and 12.5 % each screen pixel is the 2 x 2 box mean of the level above it (computed
// here from the image, not read from the pyramid). Odd sizes, strips and a wide image, viewed
// at the centre and panned to each corner; the grid's 64-pixel tiles must leave no seam.
// Float samples beyond the scale show clamped, as colours and as a lone ink.
#include "viewport_test_support.h"

#include "gpu/viewport/DrawItems.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>
#include <vector>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

namespace {

struct Rgb
{
    double c[3];
};

// Level n of the pattern computed by repeated 2 x 2 box means; an odd right column or bottom row
// averages only the pixels it has.
class BoxLevels
{
public:
    BoxLevels(int w, int h)
    {
        std::vector<Rgb> base(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = GpuTest::patternRGB(x, y);
                base[size_t(y) * size_t(w) + size_t(x)] = {{double(p >> 16 & 255), double(p >> 8 & 255), double(p & 255)}};
            }
        levels_.push_back({w, h, std::move(base)});
    }
    const Rgb& at(int level, int x, int y)
    {
        while (int(levels_.size()) <= level)
            halve();
        const Level& l = levels_[size_t(level)];
        return l.px[size_t(y) * size_t(l.w) + size_t(x)];
    }
    // The pyramid ends at the first level that fits one 64 x 64 tile.
    int levelCount()
    {
        int n = 0;
        while (width(n) > 64 || height(n) > 64)
            ++n;
        return n + 1;
    }
    int width(int level) { at(level, 0, 0); return levels_[size_t(level)].w; }
    int height(int level) { at(level, 0, 0); return levels_[size_t(level)].h; }

private:
    struct Level
    {
        int w, h;
        std::vector<Rgb> px;
    };
    void halve()
    {
        const Level& f = levels_.back();
        Level c{(f.w + 1) / 2, (f.h + 1) / 2, {}};
        c.px.resize(size_t(c.w) * size_t(c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                Rgb sum{{0, 0, 0}};
                int n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int fx = 2 * x + dx, fy = 2 * y + dy;
                        if (fx >= f.w || fy >= f.h)
                            continue;
                        // Each level stores whole numbers: the finer level's rounding carries on.
                        const Rgb& p = f.px[size_t(fy) * size_t(f.w) + size_t(fx)];
                        for (int k = 0; k < 3; ++k)
                            sum.c[k] += p.c[k];
                        ++n;
                    }
                for (int k = 0; k < 3; ++k)
                    sum.c[k] /= n;
                c.px[size_t(y) * size_t(c.w) + size_t(x)] = sum;
            }
        levels_.push_back(std::move(c));
    }
    std::vector<Level> levels_;
};

struct View
{
    int w, h;         // image
    double zoom;
    double px, py;    // pivot as a fraction of the image size
};

std::string describe(const View& v)
{
    std::ostringstream s;
    s << v.w << " x " << v.h << " at " << v.zoom * 100 << " %, pivot " << v.px << "," << v.py;
    return s.str();
}

// Shows the view and returns the first screen pixel that is not what the image says, or "".
std::string firstWrongPixel(const View& v, BoxLevels& oracle)
{
    GpuTest::resetGpuState();
    auto pyramid = GpuTest::patternPyramid(v.w, v.h);
    GpuTest::ViewportScene scene(210, 150);
    FastViewport& vp = scene.viewport();
    vp.connectSource(pyramid.get(), DPoint(), 0);
    vp.setPivotZoom(DPoint(v.px * v.w, v.py * v.h), DPoint(v.zoom, v.zoom), false);
    if (std::fabs(vp.zoomFactor() - v.zoom) > 1e-9)
        return "zoom became " + std::to_string(vp.zoomFactor());
    const QImage img = scene.settle(200);
    // At a reduction by 2^n the level n pixel under the screen pixel is shown one to one.
    int level = 0;
    double unit = 1.0;
    while (v.zoom * unit < 0.999) {
        ++level;
        unit *= 2.0;
    }
    const IRect& a = vp.area();
    int shown = 0;
    for (int y = 0; y < vp.viewportHeight(); ++y)
        for (int x = 0; x < vp.viewportWidth(); ++x) {
            const DPoint ip = vp.viewportToImage(DPoint(x + 0.5, y + 0.5));
            const int ix = int(std::floor(ip.x / unit)), iy = int(std::floor(ip.y / unit));
            if (ix < 0 || iy < 0 || ix >= oracle.width(level) || iy >= oracle.height(level))
                continue;
            // Pixels at the image's edge may belong to the frame: judge them by whether their
            // whole square lies inside.
            const DPoint p0 = vp.viewportToImage(DPoint(x, y)), p1 = vp.viewportToImage(DPoint(x + 1, y + 1));
            if (p0.x < -1e-6 || p0.y < -1e-6 || p1.x > v.w + 1e-6 || p1.y > v.h + 1e-6)
                continue;
            ++shown;
            const Rgb& want = oracle.at(level, ix, iy);
            const QRgb got = img.pixel(a.left + x, a.top + y);
            const int c[3] = {qRed(got), qGreen(got), qBlue(got)};
            for (int k = 0; k < 3; ++k)
                if (std::fabs(c[k] - want.c[k]) > (level ? 1.0 : 0.0)) {
                    std::ostringstream s;
                    s << "screen " << x << "," << y << " (image " << ip.x << "," << ip.y << ") channel " << k
                      << ": shown " << c[k] << " want " << want.c[k];
                    return s.str();
                }
        }
    if (shown == 0)
        return "no image pixel on the screen";
    return std::string();
}

} // namespace

TEST(ViewportPixels, EveryScreenPixelIsTheImageOrItsLevel)
{
    const double zooms[] = {1.0, 2.0, 3.0, 8.0, 0.5, 0.25, 0.125};
    const struct
    {
        int w, h;
    } sizes[] = {{131, 97}, {1, 301}, {301, 1}, {257, 65}, {1027, 515}, {20000, 300}};
    const double pivots[][2] = {{0.5, 0.5}, {0, 0}, {1, 1}, {0, 1}, {1, 0}};
    for (const auto& s : sizes) {
        BoxLevels oracle(s.w, s.h);
        for (double z : zooms) {
            // A zoom below the coarsest level, or one that makes a strip thinner than a pixel,
            // is drawn by filtering rather than one to one.
            if (z < 1.0 && (std::ldexp(1.0, 1 - oracle.levelCount()) > z || std::min(s.w, s.h) * z < 2.0))
                continue;
            for (const auto& p : pivots) {
                const View v{s.w, s.h, z, p[0], p[1]};
                EXPECT_EQ(firstWrongPixel(v, oracle), "") << describe(v);
            }
        }
    }
}

namespace {

// The image pixel a screen pixel shows, read back from the pattern's colour (red is 7x and green
// 5y modulo 256, both one to one on 0 .. 255), or (-1, -1) when the colour is no pattern colour.
IPoint decodePattern(QRgb c)
{
    for (int x = 0; x < 256; ++x)
        if (((x * 7) & 255) == qRed(c))
            for (int y = 0; y < 256; ++y)
                if (((y * 5) & 255) == qGreen(c) && int((x + y * 3) & 255) == qBlue(c))
                    return IPoint(x, y);
    return IPoint(-1, -1);
}

} // namespace

// The integer mapping the tools use for the pointer names the pixel the screen shows there, at
// whole and fractional zooms that magnify without smoothing (below 2 the view smooths).
TEST(ViewportPixels, TheIntegerMappingNamesTheShownPixel)
{
    const double zooms[] = {1.0, 2.0, 2.5, 3.0, 4.5, 8.0};
    const double pivots[][2] = {{0.5, 0.5}, {0.37, 0.61}, {0.0, 0.0}, {1.0, 1.0}};
    for (double z : zooms)
        for (const auto& pv : pivots) {
            SCOPED_TRACE(testing::Message() << z * 100 << " %, pivot " << pv[0] << "," << pv[1]);
            GpuTest::resetGpuState();
            const int w = 131, h = 97;
            auto pyramid = GpuTest::patternPyramid(w, h);
            GpuTest::ViewportScene scene(210, 150);
            FastViewport& vp = scene.viewport();
            vp.connectSource(pyramid.get(), DPoint(), 0);
            vp.setPivotZoom(DPoint(pv[0] * w, pv[1] * h), DPoint(z, z), false);
            const QImage img = scene.settle(200);
            const IRect& a = vp.area();
            int checked = 0, wrong = 0;
            std::string first;
            for (int y = 0; y < vp.viewportHeight(); ++y)
                for (int x = 0; x < vp.viewportWidth(); ++x) {
                    const IPoint p = vp.viewportToImageI(IPoint(x, y));
                    if (p.x < 1 || p.y < 1 || p.x >= w - 1 || p.y >= h - 1)
                        continue;
                    const IPoint s = decodePattern(img.pixel(a.left + x, a.top + y));
                    ++checked;
                    if (s.x != p.x || s.y != p.y) {
                        if (!wrong++)
                            first = std::to_string(x) + "," + std::to_string(y) + " maps to " + std::to_string(p.x) +
                                    "," + std::to_string(p.y) + ", shows " + std::to_string(s.x) + "," +
                                    std::to_string(s.y) + " offset " + std::to_string(vp.offset().x) + "," +
                                    std::to_string(vp.offset().y);
                    }
                }
            EXPECT_GT(checked, 0);
            EXPECT_EQ(wrong, 0) << first;
        }
}

// Float samples outside 0 .. 1 (a 32-bit composite may hold them) show clamped, not wrapped
// round the 8-bit scale, at 100 % and at a reduced level.
TEST(ViewportPixels, FloatSamplesBeyondTheScaleShowClamped)
{
    const float values[] = {-0.5f, -0.01f, 0.0f, 0.5f, 1.0f, 1.01f, 1.2f, 2.0f, 40.0f};
    const int n = int(std::size(values));
    const int w = 64 * 3, h = 96;
    PixelPlane plane(0x1Cu, ChannelF32, ISize(w, h));
    // Column band k holds values[k] in red, its mirror in green and 0.5 in blue.
    std::vector<float> red(size_t(w) * h), green(red.size()), blue(red.size(), 0.5f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int k = x * n / w;
            red[size_t(y) * w + x] = values[k];
            green[size_t(y) * w + x] = values[n - 1 - k];
        }
    setData(*plane.channelRW(ChannelIds::Red), plane.rect(), red.data(), unsigned(w * 4));
    setData(*plane.channelRW(ChannelIds::Green), plane.rect(), green.data(), unsigned(w * 4));
    setData(*plane.channelRW(ChannelIds::Blue), plane.rect(), blue.data(), unsigned(w * 4));
    auto clamp8 = [](float v) { return int(std::lround(std::clamp(double(v), 0.0, 1.0) * 255.0)); };
    for (double zoom : {1.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << zoom * 100 << " %");
        GpuTest::resetGpuState();
        auto pyramid = std::make_unique<DataPyramid>(plane);
        GpuTest::ViewportScene scene(210, 150);
        FastViewport& vp = scene.viewport();
        vp.connectSource(pyramid.get(), DPoint(), 0);
        vp.setPivotZoom(DPoint(w / 2.0, h / 2.0), DPoint(zoom, zoom), false);
        const QImage img = scene.settle(200);
        const IRect& a = vp.area();
        for (int k = 0; k < n; ++k) {
            // The middle of band k, away from the band edges a reduction mixes.
            const double ix = (k + 0.5) * w / n;
            const DPoint v = vp.imageToViewport(DPoint(ix, h / 2.0));
            const QRgb got = img.pixel(a.left + int(v.x), a.top + int(v.y));
            EXPECT_NEAR(qRed(got), clamp8(values[k]), 1) << "red " << values[k];
            EXPECT_NEAR(qGreen(got), clamp8(values[n - 1 - k]), 1) << "green " << values[n - 1 - k];
            EXPECT_NEAR(qBlue(got), 128, 1);
        }
    }
}

// One ink of a float CMYK image, shown alone as grey (255 less the ink), clamps its samples too.
TEST(ViewportPixels, AFloatInkShownAloneClampsItsSamples)
{
    const float values[] = {-0.5f, 0.0f, 0.25f, 1.0f, 1.5f, 3.0f};
    const int n = int(std::size(values));
    const int w = 64 * 3, h = 64;
    PixelPlane plane(0x1E0u, ChannelF32, ISize(w, h));
    std::vector<float> ink(size_t(w) * h), zero(ink.size(), 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ink[size_t(y) * w + x] = values[x * n / w];
    for (ChannelId id = ChannelIds::Cyan; id <= ChannelIds::Black; ++id)
        setData(*plane.channelRW(id), plane.rect(), (id == ChannelIds::Magenta ? ink : zero).data(), unsigned(w * 4));
    GpuTest::resetGpuState();
    auto pyramid = std::make_unique<DataPyramid>(plane);
    GpuTest::ViewportScene scene(210, 150);
    FastViewport& vp = scene.viewport();
    vp.connectSource(pyramid.get(), DPoint(), 0);
    vp.setSourceChannels(pyramid.get(), 1u << ChannelIds::Magenta, false);
    vp.setPivotZoom(DPoint(w / 2.0, h / 2.0), DPoint(1, 1), false);
    const QImage img = scene.settle(200);
    const IRect& a = vp.area();
    for (int k = 0; k < n; ++k) {
        const DPoint v = vp.imageToViewport(DPoint((k + 0.5) * w / n, h / 2.0));
        const QRgb got = img.pixel(a.left + int(v.x), a.top + int(v.y));
        const int want = 255 - int(std::lround(std::clamp(double(values[k]), 0.0, 1.0) * 255.0));
        EXPECT_NEAR(qRed(got), want, 1) << values[k];
        EXPECT_EQ(qRed(got), qGreen(got));
        EXPECT_EQ(qRed(got), qBlue(got));
    }
}
