// The stroke: the distance pushes it is built from, its coverage against OpenCV's exact
// Euclidean distance transform (within half a pixel), its centre band against the distance to
// the edge on both sides, the fixed cases of its band, bad input,
// its settings and payload, and its drawing by the scene graph.

#include "effect_render_support.h"
#include "effect_test_support.h"

#include "document_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "filters/effects/stroke/DistancePropagation.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QBuffer>

#include <climits>
#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EffectTest;

// ---- Distance pushes

TEST(DistancePropagation, RunsSweepsStopsAndLimits)
{
    const int n = 8;
    auto fresh = [] { return std::vector<float>(64, 1000.0f); };
    std::vector<uint8_t> mask(64, 0);
    // Target at the start: only that pixel, whatever its mask.
    std::vector<float> d = fresh();
    mask[size_t(3 * n + 3)] = 4;
    propagateSquaredDistance(d.data(), mask.data(), 4, 3, 3, 3.5f, 3.0f, n, 3, 3, 100.0f);
    EXPECT_FLOAT_EQ(d[size_t(3 * n + 3)], 0.25f);
    EXPECT_EQ(std::count(d.begin(), d.end(), 1000.0f), 63);
    // A stop pixel next to the start ends the run at once.
    d = fresh();
    mask[size_t(3 * n + 4)] = 4;
    propagateSquaredDistance(d.data(), mask.data(), 4, 3, 3, 3.0f, 3.0f, n, 7, 3, 100.0f);
    EXPECT_EQ(std::count(d.begin(), d.end(), 1000.0f), 64);
    // A run stops after the first pixel beyond the limit.
    d = fresh();
    propagateSquaredDistance(d.data(), mask.data(), 4, 3, 3, 3.0f, 3.0f, n, 0, 3, 1.5f);
    EXPECT_FLOAT_EQ(d[size_t(3 * n + 2)], 1.0f);
    EXPECT_FLOAT_EQ(d[size_t(3 * n + 1)], 4.0f);
    EXPECT_FLOAT_EQ(d[size_t(3 * n + 0)], 1000.0f);
    // A limit below every first pixel: a sweep updates the nearest row of each column only.
    d = fresh();
    std::fill(mask.begin(), mask.end(), 0);
    propagateSquaredDistance(d.data(), mask.data(), 4, 0, 0, 0.0f, 0.0f, n, 4, 4, 0.5f);
    for (int x = 1; x <= 4; ++x) {
        EXPECT_NE(d[size_t(1 * n + x)], 1000.0f) << x;
        EXPECT_EQ(d[size_t(2 * n + x)], 1000.0f) << x;
    }
    // A smaller value already there stays.
    d = fresh();
    d[size_t(1 * n + 1)] = 0.1f;
    propagateSquaredDistance(d.data(), mask.data(), 4, 0, 0, 0.0f, 0.0f, n, 3, 3, 100.0f);
    EXPECT_FLOAT_EQ(d[size_t(1 * n + 1)], 0.1f);
    EXPECT_FLOAT_EQ(d[size_t(3 * n + 3)], 18.0f);
    // Edge variant: an edge at column offset 0, row offset 3 ends the later columns at that row;
    // one at column offset 3, row offset 0 makes that column the last.
    d = fresh();
    mask[size_t(4 * n + 1)] = 2;
    propagateSquaredDistanceEdge(d.data(), mask.data(), 0, 0, 0.0f, 0.0f, n, 7, 7, 1000.0f);
    EXPECT_NE(d[size_t(4 * n + 1)], 1000.0f);  // the edge pixel itself is updated
    EXPECT_NE(d[size_t(4 * n + 2)], 1000.0f);
    EXPECT_EQ(d[size_t(5 * n + 2)], 1000.0f);
    EXPECT_EQ(d[size_t(7 * n + 1)], 1000.0f);
    d = fresh();
    std::fill(mask.begin(), mask.end(), 0);
    mask[size_t(1 * n + 4)] = 2;
    propagateSquaredDistanceEdge(d.data(), mask.data(), 0, 0, 0.0f, 0.0f, n, 7, 7, 1000.0f);
    EXPECT_NE(d[size_t(7 * n + 4)], 1000.0f);
    EXPECT_EQ(d[size_t(1 * n + 5)], 1000.0f);
}

// ---- Coverage

namespace {

cv::Mat strokeAlpha(const ColorStroke& fx, const DataChannel& alpha)
{
    const Rendered r = render(fx, alpha, alpha.rect(), 1.0f, alpha.type());
    return unitMat(*r.plane.channel(ChannelIds::Alpha));
}

ColorStroke stroke(int size, int position, int smooth = 0)
{
    ColorStroke s;
    s.params.size = size;
    s.params.position = position;
    s.params.smooth = smooth;
    return s;
}

// A disc without one-pixel spikes (each edge pixel carries one edge point, so a lone pixel
// sticking out is an edge seen from one side only), and a rectangle.
DataChannel disc(int side, double radius, int type)
{
    cv::Mat m(side, side, CV_8U, cv::Scalar(0));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (std::hypot(x - side / 2, y - side / 2) <= radius)
                m.at<uint8_t>(y, x) = 255;
    cv::rectangle(m, cv::Rect(20, 20, 40, 25), cv::Scalar(255), cv::FILLED);
    return DataChannel(channelOf(m), type);
}

} // namespace

struct BandCase
{
    int size, position, type;
    float tolerance;  // pixels; deep bands sum the pushes' small misses
};

class StrokeBand : public ::testing::TestWithParam<BandCase>
{
};

// Inner and outer bands on a binary shape: the distance the stroke measures from a pixel to the
// edge is within half a pixel of OpenCV's exact distance to the edge pixels (the band's side of
// the edge: the pixels with a neighbour across it, whose centres carry the edge points).
TEST_P(StrokeBand, MatchesTheExactDistanceTransform)
{
    const BandCase c = GetParam();
    const int side = 240;
    const DataChannel alpha = disc(side, 70.5, c.type);
    const cv::Mat ours = strokeAlpha(stroke(c.size, c.position), alpha);
    cv::Mat shape = matOf(DataChannel(alpha, ChannelU8)), across, D;
    // Outer: distances of the transparent pixels to the shape; inner: of the shape to the outside.
    across = c.position == 2 ? (shape == 0) : (shape != 0);
    cv::Mat grownOther;
    cv::dilate(across == 0, grownOther, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)));
    const cv::Mat edge = across & grownOther;
    cv::distanceTransform(edge == 0, D, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    const float w = float(c.size), step = c.type == ChannelU8 ? 1.0f / 255 : 1e-4f;
    int ramps = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            if (!across.at<uint8_t>(y, x))
                continue;  // the other side is left at full coverage
            const float cov = ours.at<float>(y, x), z = D.at<float>(y, x);
            if (z <= w - 1.5f)
                ASSERT_GE(cov, 1.0f - step) << x << "," << y << " z " << z;
            else if (z >= w + 0.5f)
                ASSERT_LE(cov, step) << x << "," << y << " z " << z;
            else if (cov > step && cov < 1.0f - step) {
                ++ramps;
                ASSERT_LE(std::fabs((w - cov) - z), c.tolerance + step) << x << "," << y;
            }
        }
    EXPECT_GT(ramps, 50);
}

INSTANTIATE_TEST_SUITE_P(Bands, StrokeBand,
                         ::testing::Values(BandCase{10, 2, ChannelU8, 0.5f}, BandCase{10, 0, ChannelU8, 0.5f},
                                           BandCase{4, 2, ChannelU16, 0.5f}, BandCase{25, 0, ChannelF32, 0.75f},
                                           BandCase{25, 2, ChannelF32, 0.75f}, BandCase{3, 2, ChannelF32, 0.5f}));

// Distances from every pixel centre to the nearest midpoint between an opaque pixel and a
// transparent 4-neighbour (the edge of a binary shape), by brute force over those midpoints.
cv::Mat distanceToEdgeMidpoints(const cv::Mat& shape)
{
    std::vector<cv::Point2f> edge;
    for (int y = 0; y < shape.rows; ++y)
        for (int x = 0; x < shape.cols; ++x) {
            const bool in = shape.at<uint8_t>(y, x) != 0;
            if (x + 1 < shape.cols && in != (shape.at<uint8_t>(y, x + 1) != 0))
                edge.emplace_back(x + 0.5f, float(y));
            if (y + 1 < shape.rows && in != (shape.at<uint8_t>(y + 1, x) != 0))
                edge.emplace_back(float(x), y + 0.5f);
        }
    cv::Mat D(shape.size(), CV_32F, cv::Scalar(1e9));
    for (int y = 0; y < shape.rows; ++y)
        for (int x = 0; x < shape.cols; ++x)
            for (const cv::Point2f& e : edge)
                D.at<float>(y, x) = std::min(D.at<float>(y, x), std::hypot(e.x - float(x), e.y - float(y)));
    return D;
}

// A centre stroke of size s lays half its width on each side of the edge: coverage
// clamp(s / 2 + 0.5 - z, 0, 1) at the distance z of a pixel centre from the edge, within the
// distance pushes' half pixel, on both sides; sizes 1 and 2 give the thinnest bands.
TEST(StrokeCoverage, CentreBandFollowsTheDistanceToTheEdgeOnBothSides)
{
    const int side = 120;
    struct Case
    {
        int size, type;
        float tolerance;
    };
    for (const Case& c : {Case{1, ChannelU8, 0.5f}, Case{2, ChannelU16, 0.5f}, Case{3, ChannelF32, 0.5f},
                          Case{10, ChannelU8, 0.5f}, Case{25, ChannelF32, 0.75f}}) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", type " + std::to_string(c.type));
        const DataChannel alpha = disc(side, 30.5, c.type);
        const cv::Mat ours = strokeAlpha(stroke(c.size, 1), alpha);
        const cv::Mat D = distanceToEdgeMidpoints(matOf(DataChannel(alpha, ChannelU8)));
        const float f = c.size * 0.5f + 0.5f, step = c.type == ChannelU8 ? 1.0f / 255 : 1e-4f;
        int ramps = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float cov = ours.at<float>(y, x), z = D.at<float>(y, x);
                if (z <= f - 1 - c.tolerance)
                    ASSERT_GE(cov, 1.0f - step) << x << "," << y << " z " << z;
                else if (z >= f + c.tolerance)
                    ASSERT_LE(cov, step) << x << "," << y << " z " << z;
                else if (cov > step && cov < 1.0f - step) {
                    ++ramps;
                    ASSERT_LE(std::fabs((f - cov) - z), c.tolerance + step) << x << "," << y << " z " << z;
                }
            }
        EXPECT_GT(ramps, 20);
    }
}

TEST(StrokeCoverage, FixedCases)
{
    // Size 3, centre: a vertical edge between opaque x < 10 and transparent x >= 10 (the layer's
    // left border is an edge too: beyond it lies nothing).
    cv::Mat m(40, 20, CV_8U, cv::Scalar(0));
    m(cv::Rect(0, 0, 10, 40)) = 255;
    cv::Mat a = strokeAlpha(stroke(3, 1), channelOf(m));
    const float h = 127 / 255.0f;
    const float row[] = {1, h, 0, 0, 0, 0, 0, 0, h, 1, 1, h, 0, 0};
    for (int x = 0; x < 14; ++x)
        EXPECT_NEAR(a.at<float>(20, x), row[x], 1e-6f) << x;
    // Size 3, inner, a layer opaque to its borders: the first three rows and columns.
    const cv::Mat full(30, 30, CV_8U, cv::Scalar(255));
    a = strokeAlpha(stroke(3, 0), channelOf(full));
    for (int x = 0; x < 5; ++x)
        EXPECT_FLOAT_EQ(a.at<float>(15, x), x < 3 ? 1.0f : 0.0f) << x;
    // Outer: the band starts on the first transparent pixel.
    a = strokeAlpha(stroke(3, 2), channelOf(m));
    const float outer[] = {1, 1, 1, 0, 0};
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(a.at<float>(20, 10 + k), outer[k]) << k;
    EXPECT_FLOAT_EQ(a.at<float>(20, 5), 1.0f);  // the shape stays at full coverage
    // Outer with a half-transparent edge pixel: the edge lies half a pixel right of its centre.
    m(cv::Rect(9, 0, 1, 40)) = 128;
    a = strokeAlpha(stroke(2, 2), channelOf(m));
    EXPECT_NEAR(a.at<float>(20, 11), 0.5f, 0.01f);
    // Smooth softens the band.
    const cv::Mat soft = strokeAlpha(stroke(3, 2, 6), channelOf(m));
    EXPECT_GT(soft.at<float>(20, 14), 0.0f);
    // A float sample of 0.999 is partial, not opaque.
    cv::Mat f(20, 20, CV_32F, cv::Scalar(0.999f));
    a = strokeAlpha(stroke(3, 0), channelOf(f));
    EXPECT_FLOAT_EQ(a.at<float>(10, 10), 1.0f);
}

TEST(StrokeGeometry, ScalingMarginsAndAreas)
{
    ColorStroke::EffectParams p;
    EXPECT_EQ(p.margin(), 8);
    p.position = 0;
    EXPECT_EQ(p.margin(), 12);
    p.size = 250;
    p.smooth = 50;
    EXPECT_EQ(p.margin(), 606);
    p.position = 1;
    EXPECT_EQ(p.margin(), 356);
    ColorStroke::EffectParams s;
    s.smooth = 7;
    s.scale(0.1f);
    EXPECT_EQ(s.size, 1);
    EXPECT_EQ(s.smooth, 1);
    s.size = 30;
    s.smooth = 10;
    s.scale(10.0f);
    EXPECT_EQ(s.size, 250);
    EXPECT_EQ(s.smooth, 50);

    ColorStroke fx;
    ChannelRegions none;
    fx.AddAffectedRegion(IRect(0, 0, 100, 100), 0x1cu, none);
    EXPECT_EQ(none.mask(), 0u);
    ChannelRegions r;
    r.add(0x1cu, IRect(40, 40, 50, 50));
    fx.AddAffectedRegion(IRect(0, 0, 100, 100), 0x1cu, r);
    EXPECT_TRUE(r.mask() & 0x2000u);
    EXPECT_EQ(r.region(ChannelIds::Alpha).boundingRect(), IRect(32, 32, 58, 58));
    // The area grows by pad (reach + Smooth + 1), only inwards at the layer's corner.
    const Rendered at = render(fx, squareAlpha(ISize(50, 50), IRect(10, 10, 40, 40), ChannelU8), IRect(0, 0, 10, 10),
                               1.0f, ChannelU8);
    EXPECT_EQ(at.area, IRect(0, 0, 14, 14));
    // Position 3 draws nothing but still grows the area.
    ColorStroke odd;
    odd.params.position = 3;
    const Rendered o = render(odd, squareAlpha(ISize(50, 50), IRect(10, 10, 40, 40), ChannelU8), IRect(20, 20, 30, 30),
                              1.0f, ChannelU8);
    EXPECT_EQ(o.area, IRect(14, 14, 36, 36));
    uint8_t v = 1;
    EXPECT_TRUE(o.plane.channel(ChannelIds::Alpha)->isUniformAll(&v));
    EXPECT_EQ(v, 0);
}

TEST(StrokeCoverage, BadInputRendersSafely)
{
    for (int position : {0, 1, 2}) {
        ColorStroke fx = stroke(10, position);
        Rendered r = render(fx, squareAlpha(ISize(1, 1), IRect(0, 0, 1, 1), ChannelU8), IRect(0, 0, 1, 1), 1.0f,
                            ChannelU8);
        EXPECT_EQ(r.area, IRect(0, 0, 1, 1));
        r = render(fx, squareAlpha(ISize(30000, 6), IRect(29980, 0, 30000, 6), ChannelU8), IRect(29936, 0, 30000, 6),
                   1.0f, ChannelU8);
        EXPECT_FALSE(r.area.isEmpty());
        cv::Mat nan(40, 40, CV_32F, cv::Scalar(std::nanf("")));
        nan(cv::Rect(10, 10, 20, 20)) = 1.0f;
        r = render(fx, channelOf(nan), IRect(0, 0, 40, 40));
        const cv::Mat a = unitMat(*r.plane.channel(ChannelIds::Alpha));
        EXPECT_EQ(cv::countNonZero(a != a), 0);
        ColorStroke wild;
        wild.params.size = INT_MAX;
        wild.params.smooth = INT_MIN;
        wild.params.position = position;
        r = render(wild, squareAlpha(ISize(64, 64), IRect(8, 8, 56, 56), ChannelU8), IRect(0, 0, 64, 64), 1.0f,
                   ChannelU8);
        EXPECT_EQ(r.area, IRect(0, 0, 64, 64));
    }
}

TEST(StrokeStorage, SettingsAndPayload)
{
    ColorStroke fx = stroke(17, 2, 4);
    fx.params.colour = ColorExchange(QColor(9, 8, 7));
    SettingsMap store;
    {
        SettingsGroupRW g(&store, "E");
        fx.SaveSettings(g);
    }
    ColorStroke back;
    back.LoadSettings(SettingsGroupRO(&store, "E"));
    EXPECT_TRUE(back.IsEqual(fx));
    store.setValue("E/ColorStroke/Size", 300);
    back.LoadSettings(SettingsGroupRO(&store, "E"));
    EXPECT_EQ(back.params.size, 300);  // as stored; rendering and scaling bring it into range
    ColorStroke d;
    SettingsMap none;
    d.LoadSettings(SettingsGroupRO(&none, "E"));
    EXPECT_TRUE(d.IsEqual(ColorStroke()));
    EXPECT_EQ(d.params.size, 3);
    EXPECT_EQ(d.GetPosition(), 1);

    for (int position : {0, 1, 2}) {
        fx.params.position = position;
        QByteArray bytes;
        {
            QBuffer b(&bytes);
            b.open(QIODevice::WriteOnly);
            FileFormat::BaseReadWrite w(&b, FileFormat::BaseReadWrite::LittleEndianMark);
            Payloads::writeColorStroke(w, fx);
        }
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        FileFormat::BaseReadWrite parent(&b, FileFormat::BaseReadWrite::LittleEndianMark);
        FileFormat::BlockFileStruct block(parent, 0, bytes.size());
        ColorStroke read;
        Payloads::readColorStroke(block, read, 1);
        EXPECT_TRUE(read.IsEqual(fx)) << position;
    }
}

// ---- Drawing by the scene graph

TEST(StrokeComposite, OuterAndInnerStrokesCompositeToTheEngineOutput)
{
    using namespace SceneTest;
    DocTest::ensureApp();
    const int side = 160;
    const IRect sq(40, 40, 120, 110);
    for (int position : {2, 0}) {
        LayerEffect::ptr_t fx(new ColorStroke(stroke(6, position)));
        static_cast<ColorStroke&>(*fx).params.colour = ColorExchange(QColor(200, 30, 40));
        DocumentData::ptr_t with = newDocument(side, side, 0x1c, ChannelU8);
        add(with, squareLayer(side, IRect(0, 0, side, side), 250, 240, 230));
        RasterLayer::ptr_t top = squareLayer(side, sq, 20, 60, 200);
        top->InsertEffect(fx, -1);
        add(with, top);

        DocumentData::ptr_t plain = newDocument(side, side, 0x1c, ChannelU8);
        add(plain, squareLayer(side, IRect(0, 0, side, side), 250, 240, 230));
        const Rendered r = render(*fx, *top->GetPixelPlane().channel(ChannelIds::Alpha), IRect(0, 0, side, side),
                                  1.0f, ChannelU8);
        RasterLayer::ptr_t layer(new RasterLayer());
        layer->SetPlane(PixelPlane::ptr_t(new PixelPlane(r.plane)));
        layer->SetChannels(kRgba);
        layer->SetCombiner(blend(ModeNormal, 1.0f));
        layer->CalcBounds(nullptr);
        if (position == 2)
            add(plain, layer);
        add(plain, squareLayer(side, sq, 20, 60, 200));
        if (position == 0) {
            layer->SetFlags(layer->GetFlags() | Layer::FlagClipped);
            add(plain, layer);
        }
        Graph a, b;
        std::string where;
        EXPECT_TRUE(samePixels(a.run(with), b.run(plain), kRgba, &where)) << "position " << position << ": " << where;
        uint8_t red = 0;
        getData(*a.run(with).channel(ChannelIds::Red), IRect(sq.right + 2, 70, sq.right + 3, 71), &red, 1);
        EXPECT_EQ(red, position == 2 ? 200 : 250);
    }
}
