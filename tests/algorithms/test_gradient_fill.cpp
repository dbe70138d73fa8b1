// Gradient fill: the placement of a gradient in a rectangle, and each shape's parameter against
// the formulas written here (start at t = 0, end and beyond at the last stop, smoothstep blend).

#include "algorithms/gradient/GradientFill.h"
#include "storage/ChannelId.h"
#include "storage/PixelFormat.h"
#include "storage/PlaneTransfer.h"
#include "storage/TileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

std::vector<uint8_t> channelOf(const PixelPlane& plane, int id)
{
    std::vector<uint8_t> out(size_t(plane.width()) * size_t(plane.height()));
    tGetData(plane, plane.rect(), out.data(), plane.width(), PixelFormat(1u << id, ChannelU8));
    return out;
}

} // namespace

TEST(GradientFill, PlacementInARectangle)
{
    struct Case { int shape; double angle; DPoint start, end; };
    const Case cases[] = {{Linear, 0, DPoint(0, 50), DPoint(200, 50)},
                          {Radial, 0, DPoint(100, 50), DPoint(200, 50)},
                          {Linear, 90, DPoint(100, 100), DPoint(100, 0)},
                          {Diamond, 90, DPoint(100, 50), DPoint(100, 0)}};
    for (const Case& k : cases) {
        GradientPlacement layout;
        layout.shape = k.shape;
        layout.angle = k.angle;
        GradientParams p;
        placeGradient(p, layout, IRect(0, 0, 200, 100));
        EXPECT_NEAR(p.start.x, k.start.x, 1e-9);
        EXPECT_NEAR(p.start.y, k.start.y, 1e-9);
        EXPECT_NEAR(p.end.x, k.end.x, 1e-9);
        EXPECT_NEAR(p.end.y, k.end.y, 1e-9);
    }
    GradientParams empty;
    empty.start = DPoint(3, 3);
    placeGradient(empty, GradientPlacement(), IRect(5, 5, 5, 9));
    EXPECT_EQ(empty.start, DPoint(0, 0));
    EXPECT_EQ(empty.end, DPoint(0, 0));
}

TEST(GradientFill, ShapesFollowTheirParameter)
{
    // Black to white, smoothness 100 (smoothstep) and 0 (straight).
    const auto smooth = [](double t, double s) {
        t = std::clamp(t, 0.0, 1.0);
        return s * (3 - 2 * t) * t * t + (1 - s) * t;
    };
    struct Case { int shape; int smoothness; std::function<double(double, double)> t; };
    // Start (20, 30), end (60, 30): L = 40 along x.
    const Case cases[] = {
        {Linear, 0, [](double x, double) { return (x - 20) / 40; }},
        {Linear, 100, [](double x, double) { return (x - 20) / 40; }},
        {Radial, 0, [](double x, double y) { return std::hypot(x - 20, y - 30) / 40; }},
        {Reflected, 0, [](double x, double) { return std::fabs(x - 20) / 40; }},
        {Diamond, 0, [](double x, double y) { return (std::fabs(x - 20) + std::fabs(y - 30)) / 40; }},
        {Angle, 0, [](double x, double y) {
             double t = std::atan2(y - 30, x - 20) / (2 * M_PI);
             return t < 0 ? t + 1 : t;
         }},
    };
    for (const Case& k : cases) {
        PixelPlane plane(0x201C, ChannelU8, ISize(80, 64));
        GradientData g;
        g.smooth = k.smoothness;
        GradientParams p;
        p.shape = k.shape;
        p.start = DPoint(20, 30);
        p.end = DPoint(60, 30);
        drawGradient(plane, g, p, RectRegion(plane.rect()));
        const std::vector<uint8_t> r = channelOf(plane, ChannelIds::Red);
        const std::vector<uint8_t> a = channelOf(plane, ChannelIds::Alpha);
        for (int y = 0; y < 64; y += 3)
            for (int x = 0; x < 80; x += 3) {
                const double want = 255.0 * smooth(k.t(x, y), k.smoothness / 100.0);
                ASSERT_NEAR(r[size_t(y) * 80 + size_t(x)], want, 0.51) << k.shape << " at " << x << "," << y;
                ASSERT_EQ(a[size_t(y) * 80 + size_t(x)], 255);
            }
    }
}

TEST(GradientFill, StopOpacityReversedAndMasked)
{
    PixelPlane plane(0x201C, ChannelU8, ISize(64, 8));
    GradientData g;
    g.stops[1].opacity = 0;
    GradientParams p;
    p.reverse = true;
    p.start = DPoint(0, 0);
    p.end = DPoint(64, 0);
    DataChannel mask(ISize(64, 8), ChannelU8);
    const uint8_t one = 1;
    mask.fillRect(IRect(0, 0, 32, 8), &one);
    drawGradient(plane, g, p, RectRegion(plane.rect()), &mask);
    const std::vector<uint8_t> r = channelOf(plane, ChannelIds::Red);
    const std::vector<uint8_t> a = channelOf(plane, ChannelIds::Alpha);
    // Reversed: white and transparent at the start; only the masked half is written.
    EXPECT_EQ(r[0], 255);
    EXPECT_EQ(a[0], 0);
    EXPECT_NEAR(a[16], 255.0 * (1 - (3 * 0.75 * 0.75 - 2 * 0.75 * 0.75 * 0.75)), 1.0);
    EXPECT_EQ(r[40], 0);
    EXPECT_EQ(a[40], 0);
}

// Stop opacities outside 0..100 (a damaged library file) blend as their ends would: 200 and -50
// are 100 and 0, in integer and float planes alike. Straight blend: alpha = 1 - t.
TEST(GradientFill, StopOpacityOutsideItsRangeBlendsFromItsEnds)
{
    for (const int type : {int(ChannelU8), int(ChannelU16), int(ChannelF32)}) {
        PixelPlane plane(0x201C, type, ISize(64, 2));
        GradientData g;
        g.smooth = 0;
        g.stops[0].opacity = 200;
        g.stops[1].opacity = -50;
        GradientParams p;
        p.start = DPoint(0, 0);
        p.end = DPoint(64, 0);
        drawGradient(plane, g, p, RectRegion(plane.rect()));
        std::vector<float> a(size_t(64) * 2);
        tGetData(plane, plane.rect(), reinterpret_cast<uint8_t*>(a.data()), 64 * int(sizeof(float)),
                 PixelFormat(1u << ChannelIds::Alpha, ChannelF32));
        for (int x = 0; x < 64; x += 7)
            EXPECT_NEAR(a[size_t(x)], 1.0 - x / 64.0, 0.006) << "type " << type << " at " << x;
    }
}

// A gradient of a file need not span 0 to 1: before its first stop and after its last one the
// end stop's colour holds, in integer and float planes alike (it was extrapolated beyond both
// stops' colours into ones the gradient does not hold, and past two ends at one place the first
// one's held). Linear over 100 pixels: t = x / 100.
TEST(GradientFill, BeyondItsEndStopsTheirColoursHold)
{
    struct Stop { float position; int r, g, b; }; // 8-bit values, exact in every plane type
    struct Case { const char* name; std::vector<Stop> stops; int smoothness; };
    const Case cases[] = {
        {"two inside, straight", {{0.3f, 230, 38, 38}, {0.7f, 38, 64, 217}}, 0},
        {"two inside, smooth", {{0.3f, 230, 38, 38}, {0.7f, 38, 64, 217}}, 100},
        {"three inside", {{0.2f, 230, 38, 38}, {0.5f, 51, 204, 89}, {0.9f, 38, 64, 217}}, 50},
        {"both at one place", {{0.5f, 230, 38, 38}, {0.5f, 38, 64, 217}}, 0},
    };
    // The colour at t evaluated directly: the nearer end stop's outside them, between two stops a
    // mix by w = s (3 - 2u) u² + (1 - s) u.
    const auto colourAt = [](const Case& k, double t, int c) {
        const std::vector<Stop>& s = k.stops;
        const auto value = [c](const Stop& stop) { return (c == 0 ? stop.r : c == 1 ? stop.g : stop.b) / 255.0; };
        if (t <= s.front().position)
            return value(s.front());
        if (t >= s.back().position)
            return value(s.back());
        size_t i = 0;
        while (s[i + 1].position < t)
            ++i;
        const double u = (t - s[i].position) / (s[i + 1].position - s[i].position);
        const double w = k.smoothness / 100.0 * (3 - 2 * u) * u * u + (1 - k.smoothness / 100.0) * u;
        return value(s[i]) * (1 - w) + value(s[i + 1]) * w;
    };
    const int ids[3] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};
    for (const Case& k : cases)
        for (const int type : {int(ChannelU8), int(ChannelF32)}) {
            GradientData g;
            g.smooth = k.smoothness;
            g.stops.clear();
            for (const Stop& s : k.stops) {
                GradientStop stop;
                stop.position = s.position;
                stop.color = ColorExchange(QColor(s.r, s.g, s.b));
                g.stops.append(stop);
            }
            PixelPlane plane(0x201C, type, ISize(100, 2));
            GradientParams p;
            p.start = DPoint(0, 0);
            p.end = DPoint(100, 0);
            drawGradient(plane, g, p, RectRegion(plane.rect()));
            for (int c = 0; c < 3; ++c) {
                std::vector<float> v(size_t(100) * 2);
                tGetData(plane, plane.rect(), reinterpret_cast<uint8_t*>(v.data()), 100 * int(sizeof(float)),
                         PixelFormat(1u << ids[c], ChannelF32));
                const double tolerance = type == int(ChannelU8) ? 0.51 / 255 : 1e-4;
                for (int x = 1; x < 100; ++x)
                    ASSERT_NEAR(v[size_t(x)], colourAt(k, x / 100.0, c), tolerance)
                        << k.name << ", type " << type << ", channel " << c << " at " << x;
            }
        }
}

// A gradient of one stop (a damaged file) fills with that stop: its colour, and its opacity in
// the transparency channel (8-bit: opacity x 0.01 x 255, truncated). The plane was left as it
// was. No stops leave it as it is.
TEST(GradientFill, OneStopFillsWithItsColourAndNoneLeavesThePlane)
{
    struct Case { const char* name; int stops; int type; float red, green, blue, alpha; };
    const Case cases[] = {
        {"one stop, 8-bit", 1, ChannelU8, 200 / 255.0f, 30 / 255.0f, 90 / 255.0f, 153 / 255.0f},
        {"one stop, float", 1, ChannelF32, 200 / 255.0f, 30 / 255.0f, 90 / 255.0f, 0.6f},
        {"no stops, 8-bit", 0, ChannelU8, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PixelPlane plane(0x201C, k.type, ISize(70, 3)); // RGB with transparency
        const float white[4] = {1, 1, 1, 1};
        plane.fillRect(plane.rect(), white, PixelFormat(0x201C, ChannelF32));
        GradientData g;
        g.stops.clear();
        if (k.stops == 1) {
            GradientStop stop;
            stop.position = 0.4f;
            stop.opacity = 60;
            stop.color = ColorExchange(QColor(200, 30, 90));
            g.stops.append(stop);
        }
        GradientParams p;
        p.start = DPoint(0, 0);
        p.end = DPoint(70, 0);
        drawGradient(plane, g, p, RectRegion(plane.rect()));
        const int ids[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha};
        const float want[4] = {k.red, k.green, k.blue, k.alpha};
        for (int c = 0; c < 4; ++c) {
            std::vector<float> v(size_t(70) * 3);
            tGetData(plane, plane.rect(), reinterpret_cast<uint8_t*>(v.data()), 70 * int(sizeof(float)),
                     PixelFormat(1u << ids[c], ChannelF32));
            for (size_t i = 0; i < v.size(); i += 5)
                ASSERT_NEAR(v[i], want[c], 1e-6) << "channel " << c << " at " << i;
        }
    }
}

// A stop colour of NaN (a damaged file) stores 0, in integer and float planes alike.
TEST(GradientFill, NaNStopColourStoresZero)
{
    for (const int type : {int(ChannelU8), int(ChannelU16), int(ChannelF32)}) {
        PixelPlane plane(0x201C, type, ISize(16, 4));
        GradientData g;
        g.stops[0].color.setComponent(0, std::numeric_limits<float>::quiet_NaN());
        g.stops[1].color.setComponent(0, std::numeric_limits<float>::quiet_NaN());
        GradientParams p;
        p.start = DPoint(0, 0);
        p.end = DPoint(16, 0);
        drawGradient(plane, g, p, RectRegion(plane.rect()));
        std::vector<float> red(size_t(plane.width()) * size_t(plane.height()));
        tGetData(plane, plane.rect(), red.data(), plane.width() * 4, PixelFormat(1u << ChannelIds::Red, ChannelF32));
        for (const float v : red)
            ASSERT_EQ(v, 0.0f) << "type " << type;
    }
}

namespace {

// Counts the tiles stepped and cancels once the given number is reached.
class TileCounter : public ProgressData
{
public:
    explicit TileCounter(int cancelAt) : cancelAt_(cancelAt) {}
    void step(int n) override
    {
        ProgressData::step(n);
        tiles += n;
        if (tiles >= cancelAt_)
            setCanceled(true);
    }
    int tiles = 0;

private:
    int cancelAt_;
};

} // namespace

TEST(GradientFill, ProgressStepsPerTileAndCancel)
{
    GradientData g;
    g.stops[0].color = g.stops[1].color; // white throughout: every drawn pixel shows
    GradientParams p;
    p.start = DPoint(0, 0);
    p.end = DPoint(200, 0);
    const auto drawn = [](const PixelPlane& plane) {
        const std::vector<uint8_t> r = channelOf(plane, ChannelIds::Red);
        return int(std::count_if(r.begin(), r.end(), [](uint8_t v) { return v != 0; }));
    };
    // Two rectangles: 200 x 130 (4 x 3 tiles) and 10 x 10 across the point (64, 64) (2 x 2 tiles).
    RectRegion area(IRect(0, 0, 200, 130));
    area.add(IRect(60, 140, 70, 150));
    {
        PixelPlane plane(0x1C, ChannelU8, ISize(200, 160));
        TileCounter all(1 << 30);
        drawGradient(plane, g, p, area, nullptr, 0, &all);
        EXPECT_EQ(all.tiles, 12 + 2);
        EXPECT_DOUBLE_EQ(all.value(), 1.0);
    }
    {
        // Cancelled before the call: no pixel.
        PixelPlane plane(0x1C, ChannelU8, ISize(200, 160));
        TileCounter before(0);
        before.Cancel();
        drawGradient(plane, g, p, area, nullptr, 0, &before);
        EXPECT_EQ(drawn(plane), 0);
    }
    {
        // Cancelled after the first row of tiles: that row is drawn whole, nothing below it.
        PixelPlane plane(0x1C, ChannelU8, ISize(200, 160));
        TileCounter during(4);
        drawGradient(plane, g, p, area, nullptr, 0, &during);
        EXPECT_EQ(during.tiles, 4);
        const std::vector<uint8_t> r = channelOf(plane, ChannelIds::Red);
        EXPECT_EQ(r[size_t(63 * 200 + 199)], 255);
        EXPECT_EQ(drawn(plane), 64 * 200);
    }
}

TEST(GradientFill, UnwrittenPixelsKeepContentAndSharing)
{
    // A copy shares its channels with the original: drawing into the copy must not lose the
    // content outside the area or the mask, and a tile the mask leaves out stays shared.
    PixelPlane original(0x1C, ChannelU8, ISize(128, 64));
    const std::vector<uint8_t> grey(size_t(128 * 64 * 3), 90);
    tSetData(original, original.rect(), grey.data(), 128 * 3, PixelFormat(0x1C, ChannelU8));
    PixelPlane plane(original);
    GradientData g;
    g.stops[0].color = g.stops[1].color; // white throughout
    GradientParams p;
    p.end = DPoint(128, 0);
    DataChannel mask(ISize(128, 64), ChannelU8);
    const uint8_t one = 1;
    mask.fillRect(IRect(10, 0, 20, 64), &one);
    drawGradient(plane, g, p, RectRegion(IRect(0, 0, 128, 32)), &mask);
    const std::vector<uint8_t> r = channelOf(plane, ChannelIds::Red);
    EXPECT_EQ(r[5], 90);               // masked out
    EXPECT_EQ(r[15], 255);             // drawn
    EXPECT_EQ(r[size_t(40 * 128 + 15)], 90); // outside the area
    EXPECT_EQ(r[100], 90);
    TileReader a(original.channel(ChannelIds::Red)), b(plane.channel(ChannelIds::Red));
    a.switchTo(1, 0);
    b.switchTo(1, 0);
    EXPECT_EQ(a.tile(), b.tile());
    EXPECT_EQ(channelOf(original, ChannelIds::Red)[15], 90);
}

TEST(GradientFill, LevelHalvesThePointsAndFloatMasksCountNaNAsSet)
{
    GradientData g;
    GradientParams p;
    p.start = DPoint(0, 0);
    p.end = DPoint(200, 0);
    // Level 1: pixel x of the half-size plane gets the value of pixel 2x at full size.
    PixelPlane full(0x1C, ChannelU16, ISize(200, 4)), half(0x1C, ChannelU16, ISize(100, 2));
    drawGradient(full, g, p, RectRegion(full.rect()));
    drawGradient(half, g, p, RectRegion(half.rect()), nullptr, 1);
    std::vector<uint16_t> f(200 * 4), h(100 * 2);
    tGetData(full, full.rect(), f.data(), 200 * 2, PixelFormat(1u << ChannelIds::Red, ChannelU16));
    tGetData(half, half.rect(), h.data(), 100 * 2, PixelFormat(1u << ChannelIds::Red, ChannelU16));
    for (int x = 0; x < 100; x += 7)
        EXPECT_EQ(h[size_t(x)], f[size_t(2 * x)]) << x;
    // A float mask: NaN lets the pixel through, 0 and -0 do not.
    PixelPlane plane(0x1C, ChannelF32, ISize(4, 1));
    DataChannel mask(ISize(4, 1), ChannelF32);
    const float m[4] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.0f, 0.5f};
    setData(mask, IRect(0, 0, 4, 1), m, 16);
    GradientData white;
    white.stops[0].color = white.stops[1].color;
    drawGradient(plane, white, p, RectRegion(plane.rect()), &mask);
    float r[4];
    tGetData(plane, plane.rect(), r, 16, PixelFormat(1u << ChannelIds::Red, ChannelF32));
    EXPECT_EQ(r[0], 1.0f);
    EXPECT_EQ(r[1], 0.0f);
    EXPECT_EQ(r[2], 0.0f);
    EXPECT_EQ(r[3], 1.0f);
}
