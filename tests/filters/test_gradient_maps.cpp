// The solid and the noise gradient maps: the solid map's segments against the easing formulas
// written here (a third of the way mixes half and half; odd segments ease in and out, even ones
// the other way), stop merging, opacity and truncation; the noise map's generator sequence, its
// ranges reached exactly over a luminance ramp, inversion, repeatability, dithering and opacity.

#include "adjustment_test_support.h"

#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/gradientmap/NoiseGradient.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using namespace AdjustmentTest;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::GradientStop;
using Orvex::DataStorage::PixelPlane;

namespace {

constexpr int U8 = DataStorage::ChannelU8, F32 = DataStorage::ChannelF32;

GradientStop stop(float position, QColor colour, int opacity = 100, bool opacityEnabled = true)
{
    GradientStop s;
    s.position = position;
    s.color = DataStorage::ColorExchange(colour);
    s.opacity = opacity;
    s.opacityEnabled = opacityEnabled;
    return s;
}

Adjustment_GradientMapSolid solid(QList<GradientStop> stops, float smoothness, bool useAlpha = false)
{
    Adjustment_GradientMapSolid a;
    a.params.gradient.stops = stops;
    a.params.smoothness = smoothness;
    a.params.useAlpha = useAlpha;
    return a;
}

// The eased mix of one segment at t (0..1) with the easing weight s; odd segments ease in and out.
double eased(double t, double s, bool odd)
{
    const double h = t <= 0.33 ? t / 0.33 * 0.5 : (t - 0.33) / 0.67 * 0.5 + 0.5;
    const double curve = 3 * h * h - 2 * h * h * h;
    return odd ? s * curve + (1 - s) * h : s * (2 * h - curve) + (1 - s) * h;
}

// A float RGB row of greys (luminance = the value) with transparency.
PixelPlane greyRamp(const std::vector<float>& values, float alpha)
{
    PixelPlane p(0x201Cu, F32, ISize(int(values.size()), 1));
    for (int id : {2, 3, 4})
        DataStorage::setData(*p.channelRW(id), p.rect(), values.data(), unsigned(values.size() * 4));
    p.channelRW(13)->fillRect(p.rect(), &alpha);
    return p;
}

std::vector<float> channelOf(const PixelPlane& p, int id)
{
    std::vector<float> v(size_t(p.width()));
    DataStorage::getData(*p.channel(id), p.rect(), v.data(), unsigned(v.size() * 4));
    return v;
}

void applyAll(const Adjustment& a, PixelPlane& p)
{
    ChannelRegions regions;
    regions.add(p.channelMask(0x7FFFFFFEu), p.rect());
    PrecalcHolder context;
    a.Apply(p, p, regions, 0, nullptr, context);
}

} // namespace

TEST(GradientMapSolid, SegmentsEaseByTheFormula)
{
    // Black, mid red, white: two segments, the second of the other easing.
    const QList<GradientStop> stops = {stop(0, Qt::black), stop(0.4f, QColor(255, 0, 0)), stop(1, Qt::white)};
    std::vector<float> ramp;
    for (int k = 0; k <= 40; ++k)
        ramp.push_back(float(k) / 40);
    for (float smoothness : {0.0f, 60.0f, 100.0f}) {
        PixelPlane p = greyRamp(ramp, 1);
        applyAll(solid(stops, smoothness), p);
        const auto r = channelOf(p, 2), g = channelOf(p, 3);
        const double s = smoothness / 200;
        for (size_t i = 0; i < ramp.size(); ++i) {
            const double l = ramp[i];
            double wantR, wantG;
            if (l <= 0.4) {
                wantR = eased(l / 0.4, s, true);
                wantG = 0;
            } else {
                const double h = eased((l - 0.4) / 0.6, s, false);
                wantR = 1;
                wantG = h;
            }
            EXPECT_NEAR(r[i], wantR, 1e-5) << "smoothness " << smoothness << " l " << l;
            EXPECT_NEAR(g[i], wantG, 1e-5) << "smoothness " << smoothness << " l " << l;
        }
    }
    // Without smoothness a third of the way is the even mix.
    PixelPlane p = greyRamp({0.33f * 0.4f}, 1);
    applyAll(solid(stops, 0), p);
    EXPECT_NEAR(channelOf(p, 2)[0], 0.5, 1e-5);
}

TEST(GradientMapSolid, StopsMergeAndEnds)
{
    const struct
    {
        QList<GradientStop> stops;
        float l;
        float wantR;
    } cases[] = {
        // 0, 0.5, 0.5: the later of the pair wins.
        {{stop(0, Qt::black), stop(0.5f, QColor(100, 0, 0)), stop(0.5f, QColor(200, 0, 0))}, 0.8f, 200 / 255.0f},
        // 0, 0, 0.5, 0.5, 1: the first pair merges, the second makes a hard step at 0.5.
        {{stop(0, Qt::black), stop(0, QColor(50, 0, 0)), stop(0.5f, QColor(100, 0, 0)), stop(0.5f, QColor(180, 0, 0)),
          stop(1, Qt::white)},
         0.5f,
         100 / 255.0f},
        {{stop(0, Qt::black), stop(0, QColor(50, 0, 0)), stop(0.5f, QColor(100, 0, 0)), stop(0.5f, QColor(180, 0, 0)),
          stop(1, Qt::white)},
         0.0f,
         50 / 255.0f},
        {{stop(0.2f, QColor(30, 0, 0)), stop(0.7f, QColor(90, 0, 0))}, 0.1f, 30 / 255.0f},
        {{stop(0.2f, QColor(30, 0, 0)), stop(0.7f, QColor(90, 0, 0))}, 0.9f, 90 / 255.0f},
        {{stop(0.6f, QColor(77, 0, 0))}, 0.1f, 77 / 255.0f},
        {{stop(0.6f, QColor(77, 0, 0))}, 0.95f, 77 / 255.0f},
    };
    for (const auto& c : cases) {
        PixelPlane p = greyRamp({c.l}, 1);
        applyAll(solid(c.stops, 100), p);
        EXPECT_NEAR(channelOf(p, 2)[0], c.wantR, 1e-5) << c.l << " with " << c.stops.size() << " stops";
    }
    // Just above the hard step the gradient runs from the second of the pair.
    PixelPlane p = greyRamp({0.5001f}, 1);
    applyAll(solid(cases[1].stops, 100), p);
    EXPECT_NEAR(channelOf(p, 2)[0], 180 / 255.0f, 2e-3);
}

TEST(GradientMapSolid, OpacityAndIntegerTruncation)
{
    QList<GradientStop> stops = {stop(0, Qt::black, 20), stop(0.5f, Qt::gray, 0, false), stop(1, Qt::white, 80)};
    for (bool useAlpha : {false, true}) {
        PixelPlane p = greyRamp({0.0f, 0.25f, 1.0f}, 0.5f);
        applyAll(solid(stops, 0, useAlpha), p);
        const auto a = channelOf(p, 13);
        // The opacity stops skip the middle one: 0.2 to 0.8 over the whole ramp.
        const double want[3] = {0.2, 0.2 + 0.6 * eased(0.25, 0, true), 0.8};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[size_t(i)], useAlpha ? 0.5 * want[i] : 0.5, 1e-5) << i;
    }
    // 8-bit: values are truncated, transparency kept without useAlpha.
    const QList<GradientStop> ramp = {stop(0, Qt::black), stop(1, QColor(255, 255, 255))};
    std::vector<Rgb> px;
    for (int v = 0; v < 256; v += 5)
        px.push_back({double(v), double(v), double(v)});
    const auto out = applied(solid(ramp, 0), px, U8);
    for (size_t i = 0; i < px.size(); ++i) {
        const double l = float(0.299f * float(px[i].r / 255) + 0.587f * float(px[i].g / 255) + 0.114f * float(px[i].b / 255));
        EXPECT_EQ(out[i].r, std::trunc(std::min(255.0, 255 * eased(l, 0, true) + 1e-4))) << px[i].r;
    }
}

TEST(GradientMapSolid, EqualityOfStops)
{
    const QList<GradientStop> stops = {stop(0, Qt::black), stop(1, Qt::white)};
    Adjustment_GradientMapSolid a = solid(stops, 40), b = solid(stops, 40);
    EXPECT_TRUE(a.IsEqual(b));
    b.params.gradient.stops[1].position = 1 - 1e-7f;
    EXPECT_TRUE(a.IsEqual(b));
    b.params.gradient.stops[1].position = 0.99f;
    EXPECT_FALSE(a.IsEqual(b));
    b.params = a.params;
    b.params.gradient.stops[0].color = DataStorage::ColorExchange(QColor(1, 0, 0));
    EXPECT_FALSE(a.IsEqual(b));
    b.params = a.params;
    b.params.gradient.smooth = 3;
    EXPECT_FALSE(a.IsEqual(b));
    b.params = a.params;
    b.params.gradient.stops.append(stop(1, Qt::white));
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_TRUE(a.UsesTransparency());
}

TEST(GradientMapNoise, GeneratorAndHelpers)
{
    // The generator's sequence for seed 1 (that of the common C library generator).
    GradientMap::Lcg lcg(1);
    for (int want : {41, 18467, 6334, 26500, 19169})
        EXPECT_EQ(lcg.next(), want);
    std::vector<float> flat(10, 0.3f);
    GradientMap::stretchToRange(flat.data(), 10, 0, 1);
    EXPECT_EQ(flat[4], 0.5f);
    std::vector<float> v = {2, 4, 3};
    GradientMap::stretchToRange(v.data(), 3, 0.2f, 0.4f);
    EXPECT_FLOAT_EQ(v[0], 0.2f);
    EXPECT_FLOAT_EQ(v[1], 0.4f);
    EXPECT_FLOAT_EQ(v[2], 0.3f);
    const struct
    {
        float h, s, b;
        std::array<int, 3> rgb;
    } hsb[] = {{0, 100, 100, {255, 0, 0}}, {120, 100, 100, {0, 255, 0}}, {240, 50, 100, {128, 128, 255}},
               {60, 0, 50, {128, 128, 128}}, {360, 100, 100, {255, 0, 0}}, {300, 100, 40, {102, 0, 102}}};
    for (const auto& c : hsb)
        EXPECT_EQ(GradientMap::hsbToRgb255(c.h, c.s, c.b), c.rgb) << c.h;
    GradientMap::Lcg random;
    GradientMap::cPerlinNoise noise;
    noise.Seed(random, 7);
    for (float x : {0.0f, 1.0f, 5.0f, 200.0f})
        EXPECT_EQ(noise.Noise3(x, 3, 17), 0.0f) << "zero at the lattice";
    EXPECT_NE(noise.Noise3(0.3f, 0.6f, 0.2f), 0.0f);
}

TEST(GradientMapNoise, RangesOverALuminanceRamp)
{
    std::vector<float> ramp;
    for (int k = 0; k < 1024; ++k)
        ramp.push_back(float(k) / 1023);
    Adjustment_GradientMapNoise a;
    a.params.seed = 1234;
    a.params.minimum[0] = 0.2f, a.params.maximum[0] = 0.4f;
    a.params.minimum[1] = 0.5f, a.params.maximum[1] = 0.5f;
    a.params.minimum[2] = 0.9f, a.params.maximum[2] = 0.1f;
    PixelPlane p = greyRamp(ramp, 1);
    applyAll(a, p);
    const auto r = channelOf(p, 2), g = channelOf(p, 3), b = channelOf(p, 4);
    EXPECT_FLOAT_EQ(*std::min_element(r.begin(), r.end()), 0.2f);
    EXPECT_FLOAT_EQ(*std::max_element(r.begin(), r.end()), 0.4f);
    for (float x : g)
        EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_NEAR(*std::min_element(b.begin(), b.end()), 0.1f, 1e-6);
    EXPECT_NEAR(*std::max_element(b.begin(), b.end()), 0.9f, 1e-6);
    // The inverted blue is the upright one turned over.
    Adjustment_GradientMapNoise upright = a;
    upright.params.minimum[2] = 0.1f, upright.params.maximum[2] = 0.9f;
    PixelPlane q = greyRamp(ramp, 1);
    applyAll(upright, q);
    const auto b2 = channelOf(q, 4);
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_NEAR(b[i], 1.0f - b2[i], 1e-5) << i;
    // Repeatable for a seed; another seed gives another gradient.
    PixelPlane again = greyRamp(ramp, 1);
    applyAll(a, again);
    EXPECT_EQ(channelOf(again, 2), r);
    Adjustment_GradientMapNoise other = a;
    other.params.seed = 99;
    PixelPlane o = greyRamp(ramp, 1);
    applyAll(other, o);
    EXPECT_NE(channelOf(o, 2), r);
}

TEST(GradientMapNoise, DitherOpacityAndModels)
{
    std::vector<float> ramp;
    for (int k = 0; k < 300; ++k)
        ramp.push_back(float(k) / 299);
    Adjustment_GradientMapNoise a;
    a.params.seed = 5;
    a.params.roughness = 100;
    PixelPlane plain = greyRamp(ramp, 0.8f);
    applyAll(a, plain);
    EXPECT_EQ(channelOf(plain, 13), std::vector<float>(ramp.size(), 0.8f)) << "transparency kept";
    a.params.dithering = true;
    PixelPlane d1 = greyRamp(ramp, 0.8f), d2 = greyRamp(ramp, 0.8f);
    applyAll(a, d1);
    applyAll(a, d2);
    EXPECT_EQ(channelOf(d1, 2), channelOf(d2, 2)) << "the dither pattern repeats";
    // However the update area is cut: the draws had run on along the area, so a part of the
    // picture updated again (an edit beneath, the view's pieces) took other noise.
    PixelPlane pieces = greyRamp(ramp, 0.8f);
    for (const IRect& half : {IRect(150, 0, 300, 1), IRect(0, 0, 150, 1)}) {
        ChannelRegions regions;
        regions.add(pieces.channelMask(0x7FFFFFFEu), half);
        PrecalcHolder context;
        a.Apply(pieces, pieces, regions, 0, nullptr, context);
    }
    EXPECT_EQ(channelOf(pieces, 2), channelOf(d1, 2)) << "the right half, then the left";
    EXPECT_NE(channelOf(d1, 2), channelOf(plain, 2));
    a.params.dithering = false;
    a.params.useTransparency = true;
    PixelPlane t = greyRamp(ramp, 0.8f);
    applyAll(a, t);
    const auto alpha = channelOf(t, 13);
    EXPECT_LE(*std::max_element(alpha.begin(), alpha.end()), 0.8f);
    EXPECT_LT(*std::min_element(alpha.begin(), alpha.end()), 0.4f);
    // HSB gradients have 256 levels a channel.
    a.params.colorModel = 1;
    a.params.useTransparency = false;
    PixelPlane h = greyRamp(ramp, 1);
    applyAll(a, h);
    for (float x : channelOf(h, 2))
        EXPECT_NEAR(x * 255, std::round(x * 255), 1e-3);
    // An unknown model leaves CMYK inks at zero; grey planes take a grey.
    a.params.colorModel = 7;
    PixelPlane inks(0x1E0u, U8, ISize(4, 1));
    const uint8_t v = 90;
    for (int id = 5; id <= 8; ++id)
        inks.channelRW(id)->fillRect(inks.rect(), &v);
    applyAll(a, inks);
    uint8_t got[4];
    DataStorage::getData(*inks.channel(6), inks.rect(), got, 4);
    EXPECT_EQ(got[2], 0);
    EXPECT_TRUE(a.UsesTransparency());
    Adjustment_GradientMapNoise n1, n2;
    EXPECT_TRUE(n1.IsEqual(n2));
    n2.params.maximum[1] = std::nanf("");
    EXPECT_FALSE(n2.IsEqual(n2)) << "a NaN never equals";
}

TEST(GradientMapSolid, GreyAndLabPlanesTakeTheStopsInTheirModel)
{
    const QList<GradientStop> stops = {stop(0, Qt::black), stop(1, Qt::white)};
    PixelPlane grey(0x2u, U8, ISize(2, 1));
    const uint8_t dark = 0, light = 255;
    grey.channelRW(1)->fillRect(IRect(0, 0, 1, 1), &dark);
    grey.channelRW(1)->fillRect(IRect(1, 0, 2, 1), &light);
    applyAll(solid(stops, 50), grey);
    uint8_t g[2];
    DataStorage::getData(*grey.channel(1), grey.rect(), g, 2);
    EXPECT_EQ(g[0], 0);
    EXPECT_GE(g[1], 254);
    // Lab: L of 0 and of 1 map to black and white, whose a and b are neutral.
    PixelPlane lab(0xE00u, F32, ISize(2, 1));
    const float L0 = 0, L1 = 1, mid = 0.5f;
    lab.channelRW(9)->fillRect(IRect(0, 0, 1, 1), &L0);
    lab.channelRW(9)->fillRect(IRect(1, 0, 2, 1), &L1);
    lab.channelRW(10)->fillRect(lab.rect(), &mid);
    lab.channelRW(11)->fillRect(lab.rect(), &mid);
    applyAll(solid({stop(0, Qt::white), stop(1, Qt::black)}, 0), lab);
    const auto L = channelOf(lab, 9), a = channelOf(lab, 10);
    EXPECT_NEAR(L[0], 1, 0.01);
    EXPECT_NEAR(L[1], 0, 0.01);
    EXPECT_NEAR(a[0], a[1], 0.01);
}
