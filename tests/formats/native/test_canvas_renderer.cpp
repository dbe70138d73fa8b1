// The canvas renderer of the native format's described raster layers: fills, the dithered
// gradient against its formula, the lighting of paint and texture relief against the shading
// formula written out here, and a file holding such a layer read into the rendered pixels.
#include "format_env.h"
#include "format_test_support.h"
#include "orvex_test_support.h"

#include "document/data/DocumentData.h"
#include "formats/native/detail/CanvasRenderer.h"
#include "formats/native/OrvexPayloads.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

using namespace orvextest;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

constexpr unsigned kRgba = 0x201Cu;

QByteArray rgbaOf(const PixelPlane& p)
{
    QByteArray b(p.width() * p.height() * 4, '\0');
    tGetData(p, p.rect(), b.data(), 0, PixelFormat(kRgba, ChannelU8));
    return b;
}

PixelPlane::ptr_t solidPaint(int w, int h, quint8 r, quint8 g, quint8 b, quint8 a)
{
    PixelPlane::ptr_t p(new PixelPlane(kRgba, ChannelU8, ISize(w, h)));
    const quint8 px[4] = {r, g, b, a};
    p->fillRect(p->rect(), px, PixelFormat(kRgba, ChannelU8));
    return p;
}

DataChannel::ptr_t heightField(int w, int h, float (*f)(int, int))
{
    DataChannel::ptr_t c(new DataChannel(ISize(w, h), ChannelF32));
    std::vector<float> v(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y) * size_t(w) + size_t(x)] = f(x, y);
    setData(*c, c->rect(), v.data(), unsigned(w) * sizeof(float));
    return c;
}

// The shading formula, written out independently (double precision).
void shade(double n0, double n1, double n2, double rgb[3])
{
    const double t = 53.0 * M_PI / 180.0, f = 240.0 * M_PI / 180.0;
    const double L[3] = {std::cos(f) * std::sin(t), std::sin(f) * std::sin(t), std::cos(t)};
    const double len = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
    const double N[3] = {n0 / len, n1 / len, n2 / len};
    const double e = std::max(0.0, L[0] * N[0] + L[1] * N[1] + L[2] * N[2]);
    const double r = std::max(0.0, 2 * e * N[2] - L[2]);
    double Y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] + (e - 0.602) * 0.5;
    const double cb = -0.16874 * rgb[0] - 0.33126 * rgb[1] + 0.5 * rgb[2];
    const double cr = 0.5 * rgb[0] - 0.41869 * rgb[1] - 0.08131 * rgb[2];
    if (r > 0)
        Y += std::pow(r, 32) * std::min(1 - Y, 0.8 * Y);
    const double out[3] = {Y + 1.402 * cr, Y - 0.34414 * cb - 0.71414 * cr, Y + 1.772 * cb};
    for (int k = 0; k < 3; ++k)
        rgb[k] = std::min(1.0, std::max(0.0, out[k]));
}

}  // namespace

TEST(CanvasRenderer, NothingToDrawClearsEveryChannel)
{
    PixelPlane target(kRgba, ChannelU8, ISize(70, 30));
    const quint8 px[4] = {9, 9, 9, 9};
    target.fillRect(target.rect(), px, PixelFormat(kRgba, ChannelU8));
    sCanvasParams none;
    none.Render(target);
    EXPECT_EQ(rgbaOf(target), QByteArray(70 * 30 * 4, '\0'));
    // A fill of opacity 0, and a texture relief without a texture, draw nothing either.
    for (int variant = 0; variant < 2; ++variant) {
        target.fillRect(target.rect(), px, PixelFormat(kRgba, ChannelU8));
        sCanvasParams p;
        p.flags = variant == 0 ? sCanvasParams::Fill : sCanvasParams::TextureRelief;
        p.fillOpacity = 0;
        p.Render(target);
        EXPECT_EQ(rgbaOf(target), QByteArray(70 * 30 * 4, '\0')) << variant;
    }
}

TEST(CanvasRenderer, SolidFillsAndTheirOpacity)
{
    for (float balance : {1.0f, -1.0f}) {
        PixelPlane target(kRgba, ChannelU8, ISize(65, 3));
        sCanvasParams p;
        p.flags = sCanvasParams::Fill;
        p.fillOpacity = 0.5f;
        p.gradientBalance = balance;
        p.colourA = QColor(10, 200, 30);
        p.colourB = QColor(250, 1, 99);
        p.Render(target);
        const QByteArray got = rgbaOf(target);
        const QColor& c = balance == 1.0f ? p.colourA : p.colourB;
        for (int i = 0; i < got.size(); i += 4) {
            ASSERT_EQ(quint8(got[i]), c.red());
            ASSERT_EQ(quint8(got[i + 1]), c.green());
            ASSERT_EQ(quint8(got[i + 2]), c.blue());
            ASSERT_EQ(quint8(got[i + 3]), 128) << "0.5 x 255 rounds up";
        }
    }
}

TEST(CanvasRenderer, TheGradientFollowsItsRampWithinTheDitherAndRepeatsExactly)
{
    PixelPlane target(kRgba, ChannelU8, ISize(101, 101));
    sCanvasParams p;
    p.flags = sCanvasParams::Fill;
    p.gradientBalance = 0;
    p.colourA = QColor(20, 100, 250);
    p.colourB = QColor(220, 0, 50);
    p.Render(target);
    const QByteArray first = rgbaOf(target);
    const int a[3] = {20, 100, 250}, b[3] = {220, 0, 50};
    bool someNoise = false;
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x) {
            const double t = 0.5 * (x / 100.0 + y / 100.0);  // x0 = y0 = 0, x1 = y1 = 100
            for (int k = 0; k < 3; ++k) {
                const double want = a[k] * (1 - t) + b[k] * t;
                const int got = quint8(first[(y * 101 + x) * 4 + k]);
                ASSERT_LE(std::fabs(got - want), 1.0) << x << "," << y << " component " << k;
                someNoise |= got != int(std::lround(want));
            }
        }
    EXPECT_TRUE(someNoise) << "the dither shows";
    EXPECT_EQ(quint8(first[0]), 20);
    p.Render(target);
    EXPECT_EQ(rgbaOf(target), first) << "the generator is reseeded for every rendering";
}

TEST(CanvasRenderer, PaintIsLitByItsHeightsAndLaidOverTheCanvas)
{
    const int w = 80, h = 70;
    // Left half: flat paint; right half: a slope rising to the right (facing the light at the
    // upper left); paint only where x < 60, and half transparent below row 35.
    PixelPlane::ptr_t paint = solidPaint(w, h, 120, 140, 160, 255);
    const quint8 clear[4] = {0, 0, 0, 0};
    paint->fillRect(IRect(60, 0, w, h), clear, PixelFormat(kRgba, ChannelU8));
    const quint8 half[4] = {120, 140, 160, 100};
    paint->fillRect(IRect(0, 35, 60, h), half, PixelFormat(kRgba, ChannelU8));
    sCanvasParams p;
    p.flags = sCanvasParams::Fill;
    p.fillOpacity = 1;
    p.colourA = QColor(30, 60, 90);
    p.paint = paint;
    p.paintHeight = heightField(w, h, [](int x, int) { return x < 30 ? 0.0f : float(x - 30) * 0.5f; });
    p.thirdChannel = DataChannel::ptr_t(new DataChannel(ISize(w, h), ChannelF32));
    PixelPlane target(kRgba, ChannelU8, ISize(w, h));
    p.Render(target);
    const QByteArray got = rgbaOf(target);
    const auto px = [&](int x, int y, int k) { return int(quint8(got[(y * w + x) * 4 + k])); };

    // Flat, opaque paint keeps its colour within a step.
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(px(10, 10, k) - (k == 0 ? 120 : k == 1 ? 140 : 160)), 1);
    EXPECT_EQ(px(10, 10, 3), 255);
    // On the slope the neighbours differ by 1: normal (-1, 0, 1), shaded by the formula.
    double rgb[3] = {120 / 255.0, 140 / 255.0, 160 / 255.0};
    shade(-1, 0, 1, rgb);
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(px(45, 10, k) - int(std::lround(rgb[k] * 255))), 1) << k;
    EXPECT_GT(px(45, 10, 0), px(10, 10, 0)) << "a slope facing the light is brighter";
    // No paint: the canvas colour exactly, fully opaque.
    EXPECT_EQ(px(70, 10, 0), 30);
    EXPECT_EQ(px(70, 10, 1), 60);
    EXPECT_EQ(px(70, 10, 2), 90);
    EXPECT_EQ(px(70, 10, 3), 255);
    // Half-transparent flat paint over the opaque canvas, in integers:
    // a = 255 + 100 - 255 * 100 / 255 = 255, colour = (paint * 100 + canvas * 255 * 155 / 255) / 255.
    for (int k = 0; k < 3; ++k) {
        const int paintK = px(10, 10, k);  // the shaded flat paint
        const int canvasK = k == 0 ? 30 : k == 1 ? 60 : 90;
        EXPECT_EQ(px(10, 50, k), (paintK * 100 + canvasK * 255 * 155 / 255) / 255) << k;
    }
    EXPECT_EQ(px(10, 50, 3), 255);
}

TEST(CanvasRenderer, TextureGrainIsLitUnderTheCanvas)
{
    // A texture of vertical stripes: the grain's slopes light the canvas unevenly, a flat texture
    // leaves it as it is.
    DataChannel::ptr_t stripes(new DataChannel(ISize(16, 16), ChannelU8));
    std::vector<quint8> v(256);
    for (int i = 0; i < 256; ++i)
        v[size_t(i)] = quint8((i % 16) < 8 ? 40 : 200);
    setData(*stripes, stripes->rect(), v.data(), 16);
    sCanvasParams p;
    p.flags = sCanvasParams::Fill | sCanvasParams::TextureRelief;
    p.colourA = QColor(128, 128, 128);
    p.reliefDepth = 10;
    p.texture = stripes;
    PixelPlane target(kRgba, ChannelU8, ISize(32, 8));
    p.Render(target);
    const QByteArray got = rgbaOf(target);
    // Column 7 -> 8 steps up: gx = T(6) - T(8) = 40 - 200 at x = 7.
    double rgb[3] = {128 / 255.0, 128 / 255.0, 128 / 255.0};
    const double k = 255.0 / 10;
    shade(-160, 0, k, rgb);
    EXPECT_LE(std::abs(int(quint8(got[(2 * 32 + 7) * 4])) - int(std::lround(rgb[0] * 255))), 1);
    double flat[3] = {128 / 255.0, 128 / 255.0, 128 / 255.0};
    shade(0, 0, 1, flat);
    EXPECT_LE(std::abs(int(quint8(got[(2 * 32 + 3) * 4])) - int(std::lround(flat[0] * 255))), 1);
    EXPECT_EQ(quint8(got[(2 * 32 + 3) * 4 + 3]), 255);
}

TEST(CanvasRenderer, ACanvasLayerOfAFileIsRendered)
{
    // A document whose one layer is described by canvas parameters, assembled from the layout.
    const auto build = [](bool withHeights) {
        return fileWithOneLayer(OrvexTag::Canvas, 40, 20, [&](OrvexFileStruct& f, DirectoryWriter& layer, TileWriter& tiles) {
            f.WriteU32(sCanvasParams::Fill);
            f.WriteFloat(1);
            f.WriteFloat(0);
            f.WriteFloat(1);
            f.WriteFloat(1);
            WriteColorRecord(f, QColor(50, 100, 150));
            WriteColorRecord(f, QColor(0, 0, 0));
            BindCodecByKind(f, 0);
            layer.Add(OrvexTag::CanvasPaint, tiles.WritePlane(*solidPaint(40, 20, 200, 10, 10, 0)));
            if (withHeights)
                layer.Add(OrvexTag::CanvasHeight, tiles.WriteChannel(DataChannel(ISize(40, 20), ChannelF32)));
            layer.Add(OrvexTag::CanvasThird, tiles.WriteChannel(DataChannel(ISize(40, 20), ChannelF32)));
        });
    };
    DocumentList list;
    QString error;
    // The fuzz target's seed of a described layer is this file (ORVEX_SEED_OUT names where).
    if (!qEnvironmentVariableIsEmpty("ORVEX_SEED_OUT")) {
        QFile seed(qEnvironmentVariable("ORVEX_SEED_OUT"));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write(build(true));
    }
    ASSERT_TRUE(loadBytes(build(true), list, &error)) << error.toStdString();
    const DocumentData& doc = *list.entries[0].document;
    ASSERT_EQ(doc.GetRoot().childCount(), 1);
    const Layer& layer = *doc.GetRoot().children()[0];
    EXPECT_EQ(layer.GetLayerType(), Layer::TypeRaster);
    EXPECT_EQ(layer.GetId(), 5u);
    const QByteArray got = rgbaOf(layer.GetPixelPlane());
    ASSERT_EQ(got.size(), 40 * 20 * 4);
    for (int i = 0; i < got.size(); i += 4) {
        ASSERT_EQ(quint8(got[i]), 50);
        ASSERT_EQ(quint8(got[i + 1]), 100);
        ASSERT_EQ(quint8(got[i + 2]), 150);
        ASSERT_EQ(quint8(got[i + 3]), 255);
    }
    DocumentList bad;
    EXPECT_FALSE(loadBytes(build(false), bad, &error));
    EXPECT_EQ(error, "Damaged file!") << "a canvas layer without its paint heights";
}
