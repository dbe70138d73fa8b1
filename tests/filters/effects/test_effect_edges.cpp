// The effects at the edges of their input: a layer that fills its rectangle (the inner shadow,
// inner glow and satin in closed form: outside the layer reads as empty, the satin's blur repeats
// the border), partial transparency at size 0 (the moved, inverted or differenced samples
// themselves), an empty layer and opacity 0 (nothing changes), a small layer at an offset or
// partly off the document (the same as a document-sized one), previews at a reduced scale (the
// same as the parameters scaled first), and 16-bit and float documents composited to the engine
// output laid on as a layer. Every case for 8-bit, 16-bit and float transparency.

#include "effect_render_support.h"
#include "effect_test_support.h"

#include "document_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "cmm/manager/ColorExchange.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EffectTest;
using SceneTest::add;
using SceneTest::blend;
using SceneTest::Graph;
using SceneTest::newDocument;

namespace {

const int kTypes[] = {ChannelU8, ChannelU16, ChannelF32};

struct Maker
{
    const char* name;
    std::function<LayerEffect*()> make;
};

// Every effect class with its defaults.
std::vector<Maker> everyEffect()
{
    return {{"DropShadow", [] { return new DropShadow(); }},   {"OuterGlow", [] { return new OuterGlow(); }},
            {"ColorOverlay", [] { return new ColorOverlay(); }}, {"InnerShadow", [] { return new InnerShadow(); }},
            {"Satin", [] { return new Satin(); }},             {"InnerGlow", [] { return new InnerGlow(); }},
            {"ColorStroke", [] { return new ColorStroke(); }}, {"Emboss", [] { return new Emboss(); }},
            {"Bevel", [] { return new Bevel(); }},             {"Scarf", [] { return new Scarf(); }}};
}

// An RGBA layer of the type, one colour, opaque over the square of its own plane.
RasterLayer::ptr_t layerOf(ISize size, const IRect& square, int type)
{
    PixelPlane::ptr_t plane(new PixelPlane(kRgba, type, size));
    const float colour[3] = {20.0f / 255, 60.0f / 255, 200.0f / 255};
    int k = 0;
    for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue}) {
        DataChannel c(channelOf(cv::Mat(size.height, size.width, CV_32F, cv::Scalar(colour[k++]))), type);
        plane->setChannel(id, c);
    }
    plane->setChannel(ChannelIds::Alpha, squareAlpha(size, square, type));
    return rasterLayerOf(plane);
}

// The composite of a transparent document holding the layer (with the effect, when given).
PixelPlane compositeOf(int side, const RasterLayer::ptr_t& layer, LayerEffect* effect, int type)
{
    DocumentData::ptr_t doc = newDocument(side, side, 0x1c, type);
    if (effect)
        layer->InsertEffect(LayerEffect::ptr_t(effect), -1);
    add(doc, layer);
    Graph g;
    return PixelPlane(g.run(doc));
}

// Where two composites differ by more than tol (colour only where either is covered), or "".
std::string difference(const PixelPlane& a, const PixelPlane& b, double tol = 1e-6)
{
    const cv::Mat aa = unitMat(*a.channel(ChannelIds::Alpha)), ba = unitMat(*b.channel(ChannelIds::Alpha));
    for (ChannelIdIterator it(kRgba); !it.atEnd(); ++it) {
        const cv::Mat x = unitMat(*a.channel(*it)), y = unitMat(*b.channel(*it));
        for (int r = 0; r < x.rows; ++r)
            for (int c = 0; c < x.cols; ++c) {
                const bool covered = aa.at<float>(r, c) != 0 || ba.at<float>(r, c) != 0;
                if ((covered || *it == ChannelIds::Alpha) && !(std::abs(x.at<float>(r, c) - y.at<float>(r, c)) <= tol))
                    return "channel " + std::to_string(*it) + " at " + std::to_string(c) + "," + std::to_string(r) +
                           ": " + std::to_string(x.at<float>(r, c)) + " for " + std::to_string(y.at<float>(r, c));
            }
    }
    return "";
}

// The largest difference of two matrices and where it is.
double largest(const cv::Mat& a, const cv::Mat& b, cv::Point* at)
{
    cv::Mat d = cv::abs(a - b);
    double lo = 0, hi = 0;
    cv::minMaxLoc(d, &lo, &hi, nullptr, at);
    return hi;
}

// m moved by (dx, dy), empty where it came from outside.
cv::Mat moved(const cv::Mat& m, int dx, int dy)
{
    return shifted(m, dx, dy);
}

// m surrounded by empty samples, blurred and then moved by (dx, dy): the window of m's size.
cv::Mat blurredInEmpty(const cv::Mat& m, double sigma, int dx = 0, int dy = 0)
{
    const int pad = int(4 * sigma) + 1 + std::max(std::abs(dx), std::abs(dy));
    cv::Mat big, out;
    cv::copyMakeBorder(m, big, pad, pad, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::GaussianBlur(big, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    return out(cv::Rect(pad - dx, pad - dy, m.cols, m.rows)).clone();
}

cv::Mat blurredRepeating(const cv::Mat& m, double sigma)
{
    cv::Mat out;
    cv::GaussianBlur(m, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}

struct FormulaCase
{
    const char* name;
    std::function<LayerEffect*()> make;
    std::function<cv::Mat(const cv::Mat& alpha)> expected;  // the effect's transparency
    double tolerance;
};

void expectFormulas(const cv::Mat& alpha, const std::vector<FormulaCase>& cases)
{
    for (int type : kTypes) {
        const DataChannel layerAlpha(channelOf(alpha), type);
        const cv::Mat a = unitMat(layerAlpha);
        for (const FormulaCase& c : cases) {
            const LayerEffect::ptr_t fx(c.make());
            const Rendered r = render(*fx, layerAlpha, layerAlpha.rect(), 1.0f, type);
            const cv::Mat want = c.expected(a);
            cv::Point at;
            const double d = largest(unitMat(*r.plane.channel(ChannelIds::Alpha)), want, &at);
            const double tol = type == ChannelF32 ? c.tolerance : c.tolerance + 0.6 / 255;
            EXPECT_LE(d, tol) << c.name << ", type " << type << ", at " << at.x << "," << at.y;
        }
    }
}

} // namespace

// A layer opaque over its whole rectangle: the inner shadow is the empty outside moved in by the
// offset (and blurred), the inner glow the blurred empty outside, the satin the difference of
// the two moved copies whose blur repeats the layer's border.
TEST(EffectEdges, LayerFillingItsRectangleMatchesClosedForms)
{
    const cv::Mat full(80, 96, CV_32F, cv::Scalar(1));
    std::vector<FormulaCase> cases;
    for (int angle : {135, 45, -45, -135, 0, 90}) {
        const IPoint d = effectOffset(angle, 10);
        cases.push_back({"inner shadow size 0", [=] {
                             auto* e = new InnerShadow();
                             e->params.size = 0;
                             e->params.choke = 0;
                             e->params.angle = angle;
                             return e;
                         },
                         [=](const cv::Mat& a) { return cv::Mat(1.0 - moved(a, d.x, d.y)); }, 1e-6});
    }
    for (int size : {5, 20})
        cases.push_back({"inner shadow with a size", [=] {
                             auto* e = new InnerShadow();
                             e->params.size = size;
                             e->params.choke = 0;
                             return e;
                         },
                         [=](const cv::Mat& a) {
                             return cv::Mat(1.0 - blurredInEmpty(a, std::max(1.0, size / 2.5), 7, 7));
                         },
                         0.03});
    for (int size : {0, 3, 7, 30})
        cases.push_back({"inner glow", [=] {
                             auto* e = new InnerGlow();
                             e->params.size = size;
                             e->params.range = 100;
                             return e;
                         },
                         [=](const cv::Mat& a) {
                             return cv::Mat(1.0 - (size ? blurredInEmpty(a, std::max(1.0, size / 2.5)) : a));
                         },
                         0.03});
    for (int size : {0, 10})
        cases.push_back({"satin", [=] {
                             auto* e = new Satin();
                             e->params.size = size;
                             e->params.distance = 12;
                             return e;
                         },
                         [=](const cv::Mat& a) {
                             const IPoint d = effectOffset(135, 12);
                             cv::Mat ahead = moved(a, d.x, d.y), behind = moved(a, -d.x, -d.y);
                             if (size) {
                                 ahead = blurredRepeating(ahead, size / 2.5);
                                 behind = blurredRepeating(behind, size / 2.5);
                             }
                             return cv::Mat(cv::abs(ahead - behind));
                         },
                         0.03});
    expectFormulas(full, cases);
}

// Soft transparency at size 0 is taken as it is: moved by the shadows, inverted by the inner
// ones, differenced by the satin, kept by the glows at range 100.
TEST(EffectEdges, PartialTransparencyAtSizeZeroIsTakenAsItIs)
{
    cv::Mat ramp(80, 96, CV_32F, cv::Scalar(0));
    for (int y = 10; y < 70; ++y)
        for (int x = 10; x < 86; ++x)
            ramp.at<float>(y, x) = float((x * 7 + y * 3) % 256) / 255.0f;
    const IPoint d = effectOffset(135, 6);
    const std::vector<FormulaCase> cases{
        {"drop shadow",
         [] {
             auto* e = new DropShadow();
             e->params.size = 0;
             e->params.spread = 0;
             e->params.distance = 6;
             return e;
         },
         [=](const cv::Mat& a) { return moved(a, d.x, d.y); }, 1e-6},
        {"inner shadow",
         [] {
             auto* e = new InnerShadow();
             e->params.size = 0;
             e->params.choke = 0;
             e->params.distance = 6;
             return e;
         },
         [=](const cv::Mat& a) { return cv::Mat(1.0 - moved(a, d.x, d.y)); }, 1e-6},
        {"outer glow",
         [] {
             auto* e = new OuterGlow();
             e->params.size = 0;
             e->params.range = 100;
             return e;
         },
         [](const cv::Mat& a) { return a.clone(); }, 1e-6},
        {"inner glow",
         [] {
             auto* e = new InnerGlow();
             e->params.size = 0;
             e->params.range = 100;
             return e;
         },
         [](const cv::Mat& a) { return cv::Mat(1.0 - a); }, 1e-6},
        {"satin",
         [] {
             auto* e = new Satin();
             e->params.size = 0;
             e->params.distance = 6;
             return e;
         },
         [=](const cv::Mat& a) { return cv::Mat(cv::abs(moved(a, d.x, d.y) - moved(a, -d.x, -d.y))); }, 1e-6},
    };
    expectFormulas(ramp, cases);
}

// An effect on an empty layer draws nothing, and one whose blend options have opacity 0 changes
// nothing, on layers that fill the document, stand in its corner or are one pixel. The stroke is
// drawn even at opacity 0: it lays the backdrop over its band.
TEST(EffectEdges, EmptyLayerAndOpacityZeroChangeNothing)
{
    DocTest::ensureApp();
    struct Shape
    {
        int side;
        IRect square;
    };
    for (int type : kTypes)
        for (const Maker& m : everyEffect())
            for (const Shape& s : {Shape{40, IRect()}, Shape{40, IRect(0, 0, 40, 40)}, Shape{40, IRect(39, 39, 40, 40)},
                                   Shape{1, IRect(0, 0, 1, 1)}, Shape{1, IRect()}}) {
                SCOPED_TRACE(std::string(m.name) + ", type " + std::to_string(type) + ", side " +
                             std::to_string(s.side) + ", square at " + std::to_string(s.square.left));
                const ISize size(s.side, s.side);
                const PixelPlane plain = compositeOf(s.side, layerOf(size, s.square, type), nullptr, type);
                if (s.square.isEmpty())
                    EXPECT_EQ(difference(compositeOf(s.side, layerOf(size, s.square, type), m.make(), type), plain), "");
                LayerEffect* faded = m.make();
                *faded->GetCombinerRef() = blend(faded->GetCombiner()->GetMode(), 0.0f);
                if (auto* e = dynamic_cast<BaseEmboss*>(faded))
                    e->params.ShadowCombiner = blend(e->params.ShadowCombiner->GetMode(), 0.0f);
                const bool stroke = faded->GetEffectType() == LayerEffect::TypeColorStroke;
                const PixelPlane out = compositeOf(s.side, layerOf(size, s.square, type), faded, type);
                if (!stroke || s.square.isEmpty())
                    EXPECT_EQ(difference(out, plain), "");
                else
                    EXPECT_NE(difference(out, plain), "") << "the stroke cuts its band out of the layer";
            }
}

// A layer whose plane is smaller than the document, placed at an offset or partly off the
// document, carries its effects as a document-sized layer with the same pixels does.
TEST(EffectEdges, PlacedLayerEqualsADocumentSizedOne)
{
    DocTest::ensureApp();
    const int side = 64;
    struct Placed
    {
        ISize size;
        IPoint at;
    };
    for (int type : {ChannelU8, ChannelF32})
        for (const Maker& m : everyEffect())
            for (const Placed& p : {Placed{ISize(1, 1), IPoint(30, 30)}, Placed{ISize(10, 8), IPoint(20, 24)},
                                    Placed{ISize(20, 20), IPoint(-5, -5)}, Placed{ISize(20, 20), IPoint(50, 50)}}) {
                SCOPED_TRACE(std::string(m.name) + ", type " + std::to_string(type) + ", at " +
                             std::to_string(p.at.x) + "," + std::to_string(p.at.y));
                const IRect square =
                    IRect(p.at.x, p.at.y, p.at.x + p.size.width, p.at.y + p.size.height).intersected(IRect(0, 0, side, side));
                const PixelPlane want = compositeOf(side, layerOf(ISize(side, side), square, type), m.make(), type);
                RasterLayer::ptr_t small = layerOf(p.size, IRect(0, 0, p.size.width, p.size.height), type);
                small->SetPixelOffset(p.at.x, p.at.y);
                small->CalcBounds(nullptr);
                EXPECT_EQ(difference(compositeOf(side, small, m.make(), type), want), "");
            }
}

// A preview at a reduced scale draws what the effect with its parameters scaled first draws at
// full scale, over the same area and from the same source rectangle.
TEST(EffectEdges, ReducedScaleEqualsTheParametersScaledFirst)
{
    const ISize size(120, 100);
    for (int type : kTypes) {
        const DataChannel alpha = squareAlpha(size, IRect(30, 20, 90, 70), type);
        for (const Maker& m : everyEffect())
            for (float scale : {0.5f, 0.25f, 0.125f}) {
                SCOPED_TRACE(std::string(m.name) + ", type " + std::to_string(type) + ", scale " + std::to_string(scale));
                const LayerEffect::ptr_t fx(m.make());
                const LayerEffect::ptr_t pre(fx->Clone());
                pre->ScaleParams(scale);
                const Rendered a = render(*fx, alpha, alpha.rect(), scale, type);
                const Rendered b = render(*pre, alpha, alpha.rect(), 1.0f, type);
                cv::Point at;
                EXPECT_EQ(largest(unitMat(*a.plane.channel(ChannelIds::Alpha)), unitMat(*b.plane.channel(ChannelIds::Alpha)), &at), 0.0)
                    << "at " << at.x << "," << at.y;
                EXPECT_EQ(a.area, b.area);
                EXPECT_EQ(fx->GetSourceRect(IRect(10, 10, 20, 20), scale), pre->GetSourceRect(IRect(10, 10, 20, 20), 1.0f));
            }
    }
}

// In 8-bit, 16-bit and float documents, and on layers that touch the document's border, the
// composite equals the engine's output laid on as a layer: under the layer for the outer
// effects, clipped to it for the inner ones.
TEST(EffectEdges, EveryDepthCompositesToTheEngineOutput)
{
    DocTest::ensureApp();
    const int side = 128;
    struct Drawn
    {
        const char* name;
        std::function<LayerEffect*()> make;
        int mode;
        float opacity;
    };
    const std::vector<Drawn> effects{
        {"drop shadow", [] {
             auto* e = new DropShadow();
             e->params.layerKnocks = false;
             return e;
         }, ModeMultiply, 0.65f},
        {"hard screen shadow", [] {
             auto* e = new DropShadow();
             e->params.size = 0;
             e->params.layerKnocks = false;
             e->params.combiner = blend(ModeScreen, 0.8f);
             return e;
         }, ModeScreen, 0.8f},
        {"outer glow", [] { return new OuterGlow(); }, ModeNormal, 0.35f},
        {"overlay", [] { return new ColorOverlay(); }, ModeNormal, 1.0f},
        {"difference overlay", [] {
             auto* e = new ColorOverlay();
             e->params.combiner = blend(ModeDifference, 0.5f);
             return e;
         }, ModeDifference, 0.5f},
        {"inner shadow", [] { return new InnerShadow(); }, ModeMultiply, 0.5f},
        {"satin", [] { return new Satin(); }, ModeNormal, 0.6f},
        {"inner glow", [] { return new InnerGlow(); }, ModeNormal, 0.35f},
    };
    for (int type : kTypes)
        for (const IRect& square : {IRect(30, 30, 90, 100), IRect(0, 0, 128, 128), IRect(0, 40, 50, 128)})
            for (const Drawn& e : effects) {
                SCOPED_TRACE(std::string(e.name) + ", type " + std::to_string(type) + ", square at " +
                             std::to_string(square.left) + "," + std::to_string(square.top));
                const LayerEffect::ptr_t fx(e.make());
                const ISize size(side, side);
                DocumentData::ptr_t with = newDocument(side, side, 0x1c, type);
                add(with, layerOf(size, IRect(0, 0, side, side), type));
                RasterLayer::ptr_t top = layerOf(size, square, type);
                top->InsertEffect(fx, -1);
                add(with, top);

                DocumentData::ptr_t plain = newDocument(side, side, 0x1c, type);
                add(plain, layerOf(size, IRect(0, 0, side, side), type));
                const Rendered r = render(*fx, *top->GetPixelPlane().channel(ChannelIds::Alpha), IRect(0, 0, side, side),
                                          1.0f, type);
                RasterLayer::ptr_t drawn(new RasterLayer());
                drawn->SetPlane(PixelPlane::ptr_t(new PixelPlane(r.plane)));
                drawn->SetChannels(kRgba);
                drawn->SetCombiner(blend(e.mode, e.opacity));
                drawn->CalcBounds(nullptr);
                const bool inner = fx->GetEffectKind() == 1;
                if (!inner)
                    add(plain, drawn);
                add(plain, layerOf(size, square, type));
                if (inner) {
                    drawn->SetFlags(drawn->GetFlags() | Layer::FlagClipped);
                    add(plain, drawn);
                }
                Graph a, b;
                EXPECT_EQ(difference(PixelPlane(a.run(with)), PixelPlane(b.run(plain)), 1.5 / 255), "");
            }
}

// A sample of a channel as a number of its own type (not scaled).
double rawSample(const DataChannel& c, int x, int y)
{
    unsigned char b[8] = {};
    getData(c, IRect(x, y, x + 1, y + 1), b, unsigned(c.elementSize()));
    switch (c.type()) {
    case ChannelU8: return b[0];
    case ChannelU16: { uint16_t v; std::memcpy(&v, b, 2); return v; }
    case ChannelF32: { float v; std::memcpy(&v, b, 4); return v; }
    default: { double v; std::memcpy(&v, b, 8); return v; }
    }
}

// The overlay's colour lands in the layer's own sample type, doubles included: each sample is the
// colour's component scaled to the type (x · full + 0.5 truncated, or the float widened).
TEST(EffectEdges, ColourOverlayFillsEverySampleType)
{
    const float rgba[4] = {0.2f, 0.6f, 0.9f, 1.0f};
    const ColorExchange colour(PixelFormat(kRgba, ChannelF32), nullptr, rgba);
    struct Case
    {
        int type;
        float full;
    };
    for (const Case& c : {Case{ChannelU8, 255}, Case{ChannelU16, 65535}, Case{ChannelF32, 0}, Case{ChannelF64, 0}}) {
        SCOPED_TRACE(c.type);
        auto* e = new ColorOverlay();
        e->params.colour = colour;
        const LayerEffect::ptr_t fx(e);
        const Rendered r = render(*fx, squareAlpha(ISize(40, 40), IRect(5, 5, 30, 30), ChannelU8), IRect(0, 0, 40, 40),
                                  1.0f, c.type);
        const int ids[3] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};
        for (int k = 0; k < 3; ++k) {
            const double want = c.full > 0 ? double(int(rgba[k] * c.full + 0.5f)) : double(rgba[k]);
            int wrong = 0;
            for (int y = 5; y < 30; ++y)
                for (int x = 5; x < 30; ++x)
                    wrong += rawSample(*r.plane.channel(ids[k]), x, y) != want;
            EXPECT_EQ(wrong, 0) << ids[k];
        }
    }
}
