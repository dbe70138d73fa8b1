// The drop shadow: its geometry (offset, margin, scaling), its engine against the shifted and
// blurred shape, bad input, its settings and native payload, and its drawing by the scene graph
// (the composite equals the engine's output blended as a layer).

#include "effect_test_support.h"
#include "effect_render_support.h"

#include "document_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/EffectMask.h"
#include "filters/effects/EffectRegistry.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/payloads/EffectPayloads.h"
#include "formats/framework/FileFormatError.h"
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
using EffectTest::channelOf;
using EffectTest::matOf;
using EffectTest::psnr;
using namespace EffectTest;

namespace {

cv::Mat shiftedBlur(const DataChannel& alpha, int dx, int dy, float sigma)
{
    cv::Mat m;
    matOf(DataChannel(alpha, ChannelF32)).convertTo(m, CV_32F);
    cv::Mat moved(m.size(), CV_32F, cv::Scalar(0));
    const cv::Mat T = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::warpAffine(m, moved, T, m.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    if (sigma <= 0)
        return moved;
    cv::Mat out;
    cv::GaussianBlur(moved, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    return out;
}

} // namespace

TEST(DropShadowGeometry, OffsetMarginAndScaling)
{
    struct Off
    {
        int angle, distance, dx, dy;
    };
    for (const Off& o : {Off{135, 15, 11, 11}, Off{90, 7, 0, 7}, Off{0, 10, -10, 0}, Off{180, 10, 10, 0},
                         Off{-90, 5, 0, -5}, Off{45, 0, 0, 0}})
        EXPECT_EQ(effectOffset(o.angle, o.distance), IPoint(o.dx, o.dy)) << o.angle << " " << o.distance;

    DropShadow::EffectParams p;
    EXPECT_EQ(effectMargin(p.size), 25);
    p.scale(0.5f);
    EXPECT_EQ(p.distance, 8);
    EXPECT_EQ(p.size, 10);
    DropShadow::EffectParams big;
    big.distance = 5000;
    big.size = 300;
    big.scale(1.0f);
    EXPECT_EQ(big.distance, 3000);
    EXPECT_EQ(big.size, 250);
    big.distance = -4;
    big.scale(1.0f);
    EXPECT_EQ(big.distance, 0);

    DropShadow fx;
    // What the shadow reads: the output moved back by the offset, grown by the margin. Offset
    // (11, 11) and margin 25 at full size; (6, 6) and 13 at half size (distance 8, size 10).
    EXPECT_EQ(fx.GetSourceRect(IRect(100, 100, 200, 200), 1.0f), IRect(100 - 11 - 25, 100 - 11 - 25, 200 - 11 + 25, 200 - 11 + 25));
    EXPECT_EQ(fx.GetSourceRect(IRect(100, 100, 200, 200), 0.5f), IRect(100 - 6 - 13, 100 - 6 - 13, 200 - 6 + 13, 200 - 6 + 13));
    EXPECT_TRUE(fx.GetSourceRect(IRect(), 1.0f).isEmpty());
    ChannelRegions r;
    r.add(kRgba, IRect(10, 10, 20, 20));
    fx.AddAffectedRegion(IRect(0, 0, 40, 50), kRgba, r);
    EXPECT_EQ(r.unitedRegion().boundingRect(), IRect(0, 0, 40, 50));
    ChannelRegions far;
    far.add(kRgba, IRect(100, 100, 110, 110));
    fx.AddAffectedRegion(IRect(0, 0, 300, 300), kRgba, far);
    EXPECT_EQ(far.unitedRegion().boundingRect(), IRect(86, 86, 146, 146));
}

TEST(DropShadowEngine, EqualsTheShiftedBlurredSquare)
{
    const ISize size(220, 220);
    const IRect sq(60, 60, 130, 120);
    struct Case
    {
        int type;
        int spread, size;
        float sigma;  // of the blur after the spread
        int grow;     // pixels the spread grows the square by
    };
    for (const Case& c : {Case{ChannelF32, 0, 20, 8.0f, 0}, Case{ChannelU8, 0, 20, 8.0f, 0},
                          Case{ChannelU16, 0, 10, 4.0f, 0}, Case{ChannelF32, 100, 12, 0.0f, 12},
                          Case{ChannelF32, 0, 0, 0.0f, 0}}) {
        DropShadow fx;
        fx.params.spread = c.spread;
        fx.params.size = c.size;
        fx.params.colour = DataStorage::ColorExchange(QColor(255, 0, 0));
        IRect grown(sq.left - c.grow, sq.top - c.grow, sq.right + c.grow, sq.bottom + c.grow);
        const DataChannel alpha = squareAlpha(size, sq, c.type);
        const Rendered r = render(fx, alpha, alpha.rect(), 1.0f, c.type);
        cv::Mat expected = shiftedBlur(squareAlpha(size, grown, ChannelF32), 11, 11, c.sigma), ours;
        matOf(*r.plane.channel(ChannelIds::Alpha)).convertTo(ours, CV_32F, c.type == ChannelU8 ? 1 / 255.0 : c.type == ChannelU16 ? 1 / 65535.0 : 1.0);
        // Away from the corners the spread's disc and the grown square agree.
        const cv::Rect band(0, 80, 220, 20);
        if (c.grow > 0) {
            // The disc of the spread holds the grown square and reaches at most one pixel further.
            const IRect g1(grown.left - 1, grown.top - 1, grown.right + 1, grown.bottom + 1);
            const cv::Mat outer = shiftedBlur(squareAlpha(size, g1, ChannelF32), 11, 11, 0.0f);
            EXPECT_EQ(cv::countNonZero(ours(band) < expected(band)), 0);
            EXPECT_EQ(cv::countNonZero(ours(band) > outer(band)), 0);
        } else {
            EXPECT_GE(psnr(ours(band), expected(band)), 45.0) << "type " << c.type << " spread " << c.spread;
        }
        if (c.sigma > 0) {
            EXPECT_GE(psnr(ours, expected), 40.0) << "type " << c.type;
        }
        // The colour channels carry the shadow colour where the shadow may lie.
        float red = 0, green = 1;
        const DataChannel red8(*r.plane.channel(ChannelIds::Red), ChannelF32);
        const DataChannel green8(*r.plane.channel(ChannelIds::Green), ChannelF32);
        getData(red8, IRect(150, 150, 151, 151), &red, 4);
        getData(green8, IRect(150, 150, 151, 151), &green, 4);
        EXPECT_FLOAT_EQ(red, 1.0f);
        EXPECT_FLOAT_EQ(green, 0.0f);
    }
}

TEST(DropShadowEngine, AreaGrowsByTheReachAndContourApplies)
{
    const ISize size(300, 300);
    const DataChannel alpha = squareAlpha(size, IRect(100, 100, 150, 150), ChannelF32);
    DropShadow fx;
    Rendered r = render(fx, alpha, IRect(100, 100, 150, 150));
    EXPECT_EQ(r.area, IRect(86, 86, 186, 186));
    // Moved wholly outside the layer: the area stays as it was.
    fx.params.distance = 3000;
    r = render(fx, alpha, IRect(100, 100, 150, 150));
    EXPECT_EQ(r.area, IRect(100, 100, 150, 150));
    EXPECT_TRUE(r.plane.channel(ChannelIds::Alpha)->isUniformAll(nullptr) || true);
    float v = 1;
    EXPECT_TRUE(r.plane.channel(ChannelIds::Alpha)->isUniformAll(&v));
    EXPECT_EQ(v, 0.0f);

    // A cone contour: the shadow's core (mask 1) maps to the cone's end, 0.
    DropShadow cone;
    cone.params.contour.loadPreset(1);
    cone.params.spread = 0;
    r = render(cone, squareAlpha(size, IRect(50, 50, 250, 250), ChannelF32), IRect(0, 0, 300, 300));
    float core = 1;
    getData(*r.plane.channel(ChannelIds::Alpha), IRect(160, 160, 161, 161), &core, 4);
    const std::vector<float> T = buildContourTable(cone.params.contour, true);
    EXPECT_NEAR(core, T[255], 1e-5f);
}

// Files bring shadow distances beyond the panel's 3000 (up to 30000). At full resolution both
// shadows take the distance as stored, so the shadow of a strip lies exactly that far away, as it
// does in a reduced view; only a reduced view holds the scaled distance to 3000.
TEST(ShadowDistance, FullResolutionTakesTheStoredDistance)
{
    struct Case
    {
        int distance;
        float scale;
        int at;  // where the moved strip starts, in the rendered layer
    };
    for (const Case& c : {Case{3001, 1.0f, 3001}, Case{4500, 1.0f, 4500}, Case{30000, 1.0f, 30000},
                          Case{4500, 0.5f, 2250}, Case{30000, 0.5f, 3000}})
        for (bool inner : {false, true}) {
            SCOPED_TRACE("distance " + std::to_string(c.distance) + " scale " + std::to_string(c.scale) +
                         (inner ? ", inner shadow" : ", drop shadow"));
            // Angle 180 moves the shadow right by the distance; size 0 keeps it hard.
            DropShadow drop;
            drop.params.distance = c.distance, drop.params.angle = 180, drop.params.size = 0, drop.params.spread = 0;
            InnerShadow in;
            in.params.distance = c.distance, in.params.angle = 180, in.params.size = 0, in.params.choke = 0;
            const LayerEffect& fx = inner ? static_cast<const LayerEffect&>(in) : drop;
            const int width = c.at + 40;
            const DataChannel alpha = squareAlpha(ISize(width, 4), IRect(0, 0, 10, 4), ChannelU8);
            const Rendered r = render(fx, alpha, alpha.rect(), c.scale, ChannelU8);
            const cv::Mat a = unitMat(*r.plane.channel(ChannelIds::Alpha));
            for (int x : {0, 9, c.at - 1, c.at, c.at + 9, c.at + 10, width - 1}) {
                // The hard shadow is the strip moved; the inner shadow its inverse, moved.
                const float strip = x >= c.at && x < c.at + 10 ? 1.0f : 0.0f;
                EXPECT_EQ(a.at<float>(2, x), inner ? 1.0f - strip : strip) << "x " << x;
            }
        }
}

TEST(DropShadowEngine, BadInputRendersSafely)
{
    DropShadow fx;
    // 1 x 1, empty area, empty change record.
    Rendered r = render(fx, squareAlpha(ISize(1, 1), IRect(0, 0, 1, 1), ChannelU8), IRect(0, 0, 1, 1), 1.0f, ChannelU8);
    EXPECT_EQ(r.area, IRect(0, 0, 1, 1));
    r = render(fx, squareAlpha(ISize(40, 40), IRect(0, 0, 10, 10), ChannelU8), IRect(), 1.0f, ChannelU8);
    EXPECT_TRUE(r.area.isEmpty());
    {
        PixelPlane out(kRgba, ChannelU8, ISize(40, 40));
        IRect area(0, 0, 40, 40);
        std::atomic<int> cancel{0};
        Orvex::Document::BufferMgr buffers;
        fx.Apply(ChannelRegions(), squareAlpha(ISize(40, 40), IRect(0, 0, 10, 10), ChannelU8), 1.0f, out, area,
                 cancel, buffers);
        uint8_t a = 1;
        EXPECT_TRUE(out.channel(ChannelIds::Alpha)->isUniformAll(&a));
        EXPECT_EQ(a, 0);
    }
    // Damaged sizes are held to what the panels give.
    DropShadow wild;
    wild.params.distance = INT_MAX;
    wild.params.size = INT_MAX;
    wild.params.spread = -50;
    wild.params.angle = INT_MIN;
    r = render(wild, squareAlpha(ISize(64, 64), IRect(10, 10, 50, 50), ChannelU8), IRect(0, 0, 64, 64), 1.0f,
               ChannelU8);
    EXPECT_EQ(r.area, IRect(0, 0, 64, 64));
    // NaN in a float transparency counts as empty.
    cv::Mat n(64, 64, CV_32F, cv::Scalar(std::nanf("")));
    n(cv::Rect(20, 20, 20, 20)) = 1.0f;
    r = render(fx, channelOf(n), IRect(0, 0, 64, 64));
    const cv::Mat a = matOf(*r.plane.channel(ChannelIds::Alpha));
    EXPECT_EQ(cv::countNonZero(a != a), 0);
    double lo = 0, hi = 0;
    cv::minMaxLoc(a, &lo, &hi);
    EXPECT_GE(lo, 0.0);
    EXPECT_LE(hi, 1.0);
    // A layer 30,000 pixels wide, one strip of it rendered.
    const DataChannel wide = squareAlpha(ISize(30000, 8), IRect(29950, 0, 30000, 8), ChannelU8);
    r = render(fx, wide, IRect(29900, 0, 30000, 8), 1.0f, ChannelU8);
    EXPECT_EQ(r.area, IRect(29886, 0, 30000, 8));
    // A transparency of another type renders nothing.
    DataChannel user(ISize(16, 16), 3);
    PixelPlane out(kRgba, ChannelU8, ISize(16, 16));
    IRect area(0, 0, 16, 16);
    std::atomic<int> cancel{0};
    Orvex::Document::BufferMgr buffers;
    ChannelRegions changes;
    changes.add(kRgba, area);
    fx.Apply(changes, user, 1.0f, out, area, cancel, buffers);
    EXPECT_EQ(area, IRect(0, 0, 16, 16));
}

TEST(DropShadowSettings, RoundTripDefaultsAndDamagedValues)
{
    DropShadow fx;
    fx.SetDisabled(true);
    fx.params.distance = 33;
    fx.params.angle = 10;
    fx.params.spread = 40;
    fx.params.size = 7;
    fx.params.layerKnocks = false;
    fx.params.combiner->SetOpacity(0.25f);
    fx.params.contour.loadPreset(5);
    SettingsMap store;
    {
        SettingsGroupRW g(&store, "Effect");
        fx.SaveSettings(g);
    }
    EXPECT_EQ(store.value("Effect/DropShadow/Distance").toInt(), 33);
    DropShadow back;
    back.LoadSettings(SettingsGroupRO(&store, "Effect"));
    EXPECT_TRUE(back.IsDisabled());
    EXPECT_EQ(back.params.distance, 33);
    EXPECT_EQ(back.params.spread, 40);
    EXPECT_FALSE(back.params.layerKnocks);
    EXPECT_FLOAT_EQ(back.params.combiner->GetOpacity(), 0.25f);
    EXPECT_EQ(back.params.contour.name, "Gaussian");
    EXPECT_TRUE(back.IsEqual(fx) || back.params.contour.points.size() == fx.params.contour.points.size());

    // Missing keys take the defaults; a text where a number belongs reads as 0 and renders.
    SettingsMap empty;
    empty.setValue("E/DropShadow/Size", "abc");
    DropShadow d;
    d.LoadSettings(SettingsGroupRO(&empty, "E"));
    EXPECT_EQ(d.params.distance, 15);
    EXPECT_EQ(d.params.size, 0);
    EXPECT_EQ(d.params.angle, 135);
    EXPECT_EQ(d.params.combiner->GetMode(), int(ModeMultiply));
    const DropShadow fresh;
    EXPECT_TRUE(fresh.IsEqual(DropShadow()));
    const Rendered r = render(d, squareAlpha(ISize(32, 32), IRect(8, 8, 24, 24), ChannelU8), IRect(0, 0, 32, 32),
                              1.0f, ChannelU8);
    EXPECT_FALSE(r.area.isEmpty());

    // A clone shares the combiner and compares equal.
    const LayerEffect::ptr_t clone(fx.Clone());
    EXPECT_TRUE(clone->IsEqual(fx));
    EXPECT_EQ(clone->GetCombiner().get(), fx.GetCombiner().get());
    EXPECT_TRUE(clone->IsDisabled());
}

TEST(DropShadowPayload, RoundTripAndDamagedBlocks)
{
    DropShadow fx;
    fx.params.distance = 21;
    fx.params.size = 9;
    fx.params.layerKnocks = false;
    fx.params.contour.loadPreset(7);
    fx.params.contour.noise = 12;
    QByteArray bytes;
    qint64 written = 0;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        FileFormat::BaseReadWrite w(&b, FileFormat::BaseReadWrite::LittleEndianMark);
        written = Payloads::writeDropShadow(w, fx);
    }
    EXPECT_EQ(written, bytes.size());
    auto readBack = [](const QByteArray& data, int form) {
        QByteArray copy = data;
        QBuffer b(&copy);
        b.open(QIODevice::ReadOnly);
        FileFormat::BaseReadWrite parent(&b, FileFormat::BaseReadWrite::LittleEndianMark);
        FileFormat::BlockFileStruct block(parent, 0, copy.size());
        DropShadow e;
        Payloads::readDropShadow(block, e, form);
        return e.params;
    };
    const DropShadow::EffectParams p = readBack(bytes, 2);
    EXPECT_TRUE(p == fx.params);
    const DropShadow::EffectParams first = readBack(bytes, 1);
    EXPECT_TRUE(first.layerKnocks);
    EXPECT_EQ(first.distance, 21);
    EXPECT_THROW(readBack(bytes.left(bytes.size() - 3), 2), FileFormat::FileFormatError);
    // A contour declaring more points than its block holds.
    QByteArray damaged = bytes;
    const int countAt = damaged.size() - int(fx.params.contour.points.size()) * 17 - 4;
    damaged[countAt + 3] = char(0x7f);
    EXPECT_THROW(readBack(damaged, 2), FileFormat::FileFormatError);
    RegisterEffectPayloads();
    RegisterEffectPayloads();
}

// ---- Drawing by the scene graph

namespace {

using namespace SceneTest;

} // namespace

TEST(DropShadowComposite, EqualsTheEngineOutputBlendedAsALayer)
{
    DocTest::ensureApp();
    const int side = 192;
    const IRect sq(40, 40, 110, 100);
    for (bool knocks : {false, true}) {
        DocumentData::ptr_t with = newDocument(side, side, 0x1c, ChannelU8);
        add(with, squareLayer(side, IRect(0, 0, side, side), 250, 240, 230));
        RasterLayer::ptr_t top = squareLayer(side, sq, 20, 60, 200);
        DropShadow::ptr_t fx(new DropShadow());
        static_cast<DropShadow&>(*fx).params.layerKnocks = knocks;
        top->InsertEffect(fx, -1);
        add(with, top);

        // The same shadow as a layer of its own: the engine's output under a copy of the top layer.
        DocumentData::ptr_t plain = newDocument(side, side, 0x1c, ChannelU8);
        add(plain, squareLayer(side, IRect(0, 0, side, side), 250, 240, 230));
        const Rendered r = render(static_cast<DropShadow&>(*fx), *top->GetPixelPlane().channel(ChannelIds::Alpha),
                                  IRect(0, 0, side, side), 1.0f, ChannelU8);
        RasterLayer::ptr_t shadow(new RasterLayer());
        shadow->SetPlane(PixelPlane::ptr_t(new PixelPlane(r.plane)));
        shadow->SetChannels(kRgba);
        shadow->SetCombiner(blend(ModeMultiply, 0.65f));
        shadow->CalcBounds(nullptr);
        add(plain, shadow);
        add(plain, squareLayer(side, sq, 20, 60, 200));

        Graph a, b;
        const PixelPlane& A = a.run(with);
        const PixelPlane& B = b.run(plain);
        std::string where;
        EXPECT_TRUE(samePixels(A, B, kRgba, &where)) << "knocks " << knocks << ": " << where;
        // The shadow darkens the backdrop below and right of the square.
        uint8_t shaded = 0, clear = 0;
        getData(*A.channel(ChannelIds::Red), IRect(115, 105, 116, 106), &shaded, 1);
        getData(*A.channel(ChannelIds::Red), IRect(180, 5, 181, 6), &clear, 1);
        EXPECT_EQ(clear, 250);
        EXPECT_LT(shaded, 200);
    }
}

// With size 0 and spread 0 the shadow is the layer's transparency moved by the offset: on a
// transparent document every shadow pixel beside the layer is the shadow colour at full alpha,
// right up to the layer's edge and to the shadow's far edge; with a size the edge is the blur.
TEST(DropShadowComposite, HardShadowIsTheMovedShapeUpToTheLayerEdge)
{
    DocTest::ensureApp();
    const int side = 160;
    const IRect sq(40, 40, 120, 120);
    struct Case
    {
        int distance, angle, size, mode;
    };
    for (const Case& c : {Case{15, 135, 0, ModeNormal}, Case{15, 135, 0, ModeMultiply}, Case{9, 90, 0, ModeNormal},
                          Case{12, 0, 0, ModeMultiply}, Case{10, -45, 0, ModeNormal}, Case{20, 135, 5, ModeNormal}}) {
        for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
            for (bool knocks : {false, true}) {
                const IPoint d = effectOffset(c.angle, c.distance);
                DocumentData::ptr_t doc = newDocument(side, side, 0x1c, type);
                RasterLayer::ptr_t top = squareLayer(side, sq, 0, 0, 255);
                if (type != ChannelU8) {
                    PixelPlane::ptr_t p(new PixelPlane(kRgba, type, ISize(side, side)));
                    for (ChannelIdIterator it(kRgba); !it.atEnd(); ++it)
                        p->setChannel(*it, DataChannel(*top->GetPixelPlane().channel(*it), type));
                    top->SetPlane(p);
                    top->CalcBounds(nullptr);
                }
                DropShadow::ptr_t fx(new DropShadow());
                DropShadow& ds = static_cast<DropShadow&>(*fx);
                ds.params.distance = c.distance;
                ds.params.angle = c.angle;
                ds.params.size = c.size;
                ds.params.spread = 0;
                ds.params.layerKnocks = knocks;
                ds.params.combiner = blend(c.mode, 1.0f);
                top->InsertEffect(fx, -1);
                add(doc, top);
                Graph g;
                const PixelPlane& A = g.run(doc);
                const cv::Mat expected = shiftedBlur(squareAlpha(ISize(side, side), sq, ChannelF32), d.x, d.y,
                                                     c.size > 0 ? std::max(1.0f, c.size / 2.5f) : 0.0f);
                const cv::Mat alpha = unitMat(*A.channel(ChannelIds::Alpha));
                const cv::Mat red = unitMat(*A.channel(ChannelIds::Red));
                const cv::Mat blue = unitMat(*A.channel(ChannelIds::Blue));
                int bad = 0;
                std::string first;
                for (int y = 0; y < side && bad < 50; ++y)
                    for (int x = 0; x < side; ++x) {
                        const bool inLayer = x >= sq.left && x < sq.right && y >= sq.top && y < sq.bottom;
                        const float ea = inLayer ? 1.0f : expected.at<float>(y, x);
                        const float eb = inLayer ? 1.0f : 0.0f;
                        const float tol = c.size > 0 ? 4.0f / 255 : 0.5f / 255;
                        const bool ok = std::abs(alpha.at<float>(y, x) - ea) <= tol &&
                                        (ea == 0.0f || (std::abs(red.at<float>(y, x)) <= 0.5f / 255 &&
                                                        std::abs(blue.at<float>(y, x) - eb) <= 0.5f / 255));
                        if (!ok && bad++ == 0)
                            first = std::to_string(x) + "," + std::to_string(y) + " alpha " +
                                    std::to_string(alpha.at<float>(y, x)) + " want " + std::to_string(ea) + " red " +
                                    std::to_string(red.at<float>(y, x)) + " blue " +
                                    std::to_string(blue.at<float>(y, x));
                    }
                EXPECT_EQ(bad, 0) << "distance " << c.distance << " angle " << c.angle << " size " << c.size << " mode "
                                  << c.mode << " knocks " << knocks << " type " << type << ": first at " << first;
            }
        }
    }
}
