// Effects on layers inside a layer tree: a masked layer, a layer in an isolated or a pass-through
// group, a clipped layer, a layer at half opacity or fill, a group carrying the effect. The scene
// graph's composite is checked against the compositing tests' reference run on a document without
// effects, where each effect is an ordinary layer holding what the effect draws: a hard drop
// shadow is the masked shape moved by its offset, in its colour, under the layer; a hard inner
// shadow or a colour overlay recolours the layer's own pixels. 8-bit, 16-bit and float documents.
// Saved in the native format and as PSD and read back, every place keeps the composite of each
// effect kind at its defaults, and psd-tools composites a saved colour overlay as we do.

#include "effect_render_support.h"
#include "effect_test_support.h"
#include "psd_save_support.h"

#include "document_test_support.h"
#include "formats/native/orvex_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/layers/LayerGroup.h"
#include "filters/effects/EffectFrame.h"
#include "filters/effects/EffectRegistry.h"
#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "formats/psd/FileFormatPSD.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EffectTest;
using namespace SceneTest;
using namespace Orvex::Document::FileFormat;

namespace {

const int kSide = 64;
const IRect kSquare(18, 14, 44, 40);
const cv::Vec3f kLayerColour(20.0f / 255, 60.0f / 255, 200.0f / 255);
const cv::Vec3f kEffectColour(1.0f, 40.0f / 255, 0.0f);

// A raster layer of the type whose colour and transparency are the matrices (unit scale).
RasterLayer::ptr_t layerFrom(const cv::Mat& colour, const cv::Mat& alpha, int type)
{
    PixelPlane::ptr_t plane(new PixelPlane(kRgba, type, ISize(alpha.cols, alpha.rows)));
    std::vector<cv::Mat> parts;
    cv::split(colour, parts);
    int k = 0;
    for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue})
        plane->setChannel(id, DataChannel(channelOf(parts[size_t(k++)]), type));
    plane->setChannel(ChannelIds::Alpha, DataChannel(channelOf(alpha), type));
    return rasterLayerOf(plane);
}

cv::Mat plain(const cv::Vec3f& c)
{
    return cv::Mat(kSide, kSide, CV_32FC3, cv::Scalar(c[0], c[1], c[2]));
}

cv::Mat squareMask()
{
    cv::Mat m(kSide, kSide, CV_32F, cv::Scalar(0));
    m(cv::Rect(kSquare.left, kSquare.top, kSquare.width(), kSquare.height())) = 1.0f;
    return m;
}

// The layer's mask: opaque left of x = 30, half transparent to the right of it.
cv::Mat layerMask()
{
    cv::Mat m(kSide, kSide, CV_32F, cv::Scalar(0.5));
    m(cv::Rect(0, 0, 30, kSide)) = 1.0f;
    return m;
}

void maskLayer(Layer& layer, const cv::Mat& mask, int type)
{
    layer.SetMask(DataChannel::ptr_t(new DataChannel(DataChannel(channelOf(mask), type))));
    layer.SetMaskPosition(0, 0);
    layer.SetChannels(layer.GetChannels() | Layer::ChannelMaskApplied);
    layer.UpdateMaskBounds(nullptr);
}

// A sample matrix rounded to the steps of the type, as the layer stores it.
cv::Mat stored(const cv::Mat& m, int type)
{
    return unitMat(DataChannel(channelOf(m), type));
}

// What an effect adds to the document without effects, given the shape it reads (the layer's
// transparency times its mask).
struct Drawn
{
    const char* name;
    std::function<LayerEffect*()> make;
    bool under;                                        // a layer under the layer (else a recolouring)
    std::function<cv::Mat(const cv::Mat& shape)> mask;  // where its colour goes, unit scale
};

const IPoint kOffset(4, 4);  // angle 135, distance 6

std::vector<Drawn> drawnEffects()
{
    return {
        {"hard drop shadow",
         [] {
             auto* e = new DropShadow();
             e->params.size = 0;
             e->params.spread = 0;
             e->params.distance = 6;
             e->params.layerKnocks = false;
             e->params.colour = ColorExchange(QColor(255, 40, 0));
             e->params.combiner = blend(ModeNormal, 1.0f);
             return e;
         },
         true, [](const cv::Mat& shape) { return shifted(shape, kOffset.x, kOffset.y); }},
        {"colour overlay",
         [] {
             auto* e = new ColorOverlay();
             e->params.colour = ColorExchange(QColor(255, 40, 0));
             e->params.combiner = blend(ModeNormal, 1.0f);
             return e;
         },
         false, [](const cv::Mat& shape) { return cv::Mat(shape.size(), CV_32F, cv::Scalar(1)); }},
        {"hard inner shadow",
         [] {
             auto* e = new InnerShadow();
             e->params.size = 0;
             e->params.choke = 0;
             e->params.distance = 6;
             e->params.colour = ColorExchange(QColor(255, 40, 0));
             e->params.combiner = blend(ModeNormal, 1.0f);
             return e;
         },
         false, [](const cv::Mat& shape) { return 1.0 - shifted(shape, kOffset.x, kOffset.y); }},
    };
}

// Where the effect's layer goes and what holds the effect.
struct Place
{
    const char* name;
    bool masked = false;
    int groupMode = 0;  // 0: no group
    float groupOpacity = 1.0f;
    bool clipped = false;
    bool onGroup = false;  // the group carries the effect, not the layer
    float opacity = 1.0f, fill = 1.0f;  // of the layer
};

const Place kPlaces[] = {
    {"plain"},
    {"masked", true},
    {"isolated group", false, ModeNormal, 0.7f},
    {"pass-through group", false, ModePassThrough, 0.6f},
    {"masked in a pass-through group", true, ModePassThrough, 1.0f},
    {"clipped", false, 0, 1.0f, true},
    {"masked and clipped", true, 0, 1.0f, true},
    {"effect on the group", false, ModeNormal, 1.0f, false, true},
    {"effect on a pass-through group", false, ModePassThrough, 1.0f, false, true},
    {"effect on a masked layer's faded group", true, ModeNormal, 0.6f, false, true},
    {"layer at opacity 0.5", false, 0, 1.0f, false, false, 0.5f},
    {"layer at fill 0.4", false, 0, 1.0f, false, false, 1.0f, 0.4f},
    {"clipped layer at fill 0.4", false, 0, 1.0f, true, false, 1.0f, 0.4f},
};

// A grey opaque backdrop, a yellow base square under the layer (the base of the clipped cases),
// then the layer (placed as the place says) with the effect, or with the effect's layer.
// The layer's id goes to `layerId` when given.
DocumentData::ptr_t build(const Place& p, const Drawn& d, int type, bool withEffect, uint32_t* layerId = nullptr)
{
    DocumentData::ptr_t doc = newDocument(kSide, kSide, 0x1c, type);
    add(doc, layerFrom(plain({0.5f, 0.5f, 0.5f}), cv::Mat(kSide, kSide, CV_32F, cv::Scalar(1)), type));
    cv::Mat base(kSide, kSide, CV_32F, cv::Scalar(0));
    base(cv::Rect(10, 20, 40, 36)) = 1.0f;
    add(doc, layerFrom(plain({0.9f, 0.8f, 0.1f}), base, type));
    uint32_t parent = 0;
    // The layer's opacity fades what its effects drew with it: the oracle's group.
    const bool fade = !withEffect && p.opacity < 1;
    if (p.groupMode || fade) {
        Layer::ptr_t g(new LayerGroup());
        g->SetCombiner(fade ? blend(ModeNormal, p.opacity) : blend(p.groupMode, p.groupOpacity));
        g->SetChannels(doc->GetChannelSet());
        if (LayerEffect* e = withEffect && p.onGroup ? d.make() : nullptr)
            g->InsertEffect(LayerEffect::ptr_t(e), -1);
        parent = add(doc, g);
    }

    const cv::Mat alpha = squareMask();
    const cv::Mat shape = p.masked ? stored(alpha.mul(stored(layerMask(), type)), type) : alpha;
    const cv::Mat where = withEffect ? cv::Mat() : stored(d.mask(shape), type);
    const auto place = [&](const RasterLayer::ptr_t& l) {
        if (p.clipped)
            l->SetFlags(l->GetFlags() | Layer::FlagClipped);
        return add(doc, l, parent);
    };
    RasterLayer::ptr_t layer;
    // The fill fades the layer's own pixels only; its inner effects are drawn over them.
    const bool overFill = !withEffect && !d.under && p.fill < 1;
    if (withEffect || d.under || overFill) {
        layer = layerFrom(plain(kLayerColour), alpha, type);
    } else {
        // The recolouring: the effect's colour over the layer's own by the effect's mask.
        std::vector<cv::Mat> w(3, where);
        cv::Mat w3;
        cv::merge(w, w3);
        cv::Mat mixed = plain(kLayerColour).mul(cv::Scalar::all(1.0) - w3) + plain(kEffectColour).mul(w3);
        layer = layerFrom(mixed, alpha, type);
    }
    if (p.masked)
        maskLayer(*layer, layerMask(), type);
    if (!withEffect && d.under)
        place(layerFrom(plain(kEffectColour), where, type));
    // Effects go on before the layer joins the document, which keeps its own copy.
    if (LayerEffect* e = withEffect && !p.onGroup ? d.make() : nullptr)
        layer->InsertEffect(LayerEffect::ptr_t(e), -1);
    layer->SetCombiner(blend(ModeNormal, withEffect ? p.opacity : 1.0f, p.fill));
    const uint32_t id = place(layer);
    if (layerId)
        *layerId = id;
    if (overFill)
        place(layerFrom(plain(kEffectColour), where.mul(alpha), type));
    return doc;
}

} // namespace

TEST(EffectsInTheLayerTree, CompositeEqualsTheEffectAsALayer)
{
    DocTest::ensureApp();
    for (int type : {ChannelU8, ChannelU16, ChannelF32})
        for (const Place& p : kPlaces)
            for (const Drawn& d : drawnEffects()) {
                SCOPED_TRACE(std::string(d.name) + ", " + p.name + ", type " + std::to_string(type));
                const double tol = type == ChannelU8 ? 1.5 : type == ChannelU16 ? 1.5 * 257 : 1.5 / 255;
                const DocumentData::ptr_t with = build(p, d, type, true);
                const DocumentData::ptr_t oracle = build(p, d, type, false);
                Graph g;
                const PixelPlane composite(g.run(with));
                EXPECT_EQ(SceneTest::compareWithReference(composite, *oracle, tol), "");
            }
}

namespace {

// The document saved as an 8-bit RGB PSD file with layers and read back.
DocumentData::ptr_t throughPsd(const DocumentData::ptr_t& doc, const PixelPlane& composite)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_TRUE(FilterTest::saveLayeredPsd(doc, composite, buffer, "PsdTree"));
    buffer.seek(0);
    DocumentList back;
    FileFormatPSD reader;
    EXPECT_TRUE(reader.LoadData(&buffer, back, nullptr)) << reader.GetLastError().toStdString();
    return back.entries.empty() ? DocumentData::ptr_t() : back.entries.front().document;
}

DocumentData::ptr_t throughNative(const DocumentData::ptr_t& doc, const PixelPlane& composite)
{
    DocumentList list, back;
    list.entries.push_back({doc, QStringLiteral("tree")});
    QString error;
    EXPECT_TRUE(orvextest::loadBytes(orvextest::saveList(list, composite), back, &error)) << error.toStdString();
    return back.entries.empty() ? DocumentData::ptr_t() : back.entries.front().document;
}

// The largest difference of two composites over the colour and transparency channels, in steps of
// 8 bits, and where it is.
double largestSteps(const PixelPlane& a, const PixelPlane& b, std::string* where)
{
    double worst = 0;
    for (ChannelIdIterator it(kRgba); !it.atEnd(); ++it) {
        const cv::Mat d = cv::abs(unitMat(*a.channel(*it)) - unitMat(*b.channel(*it))) * 255.0;
        double hi = 0;
        cv::Point at;
        cv::minMaxLoc(d, nullptr, &hi, nullptr, &at);
        if (hi > worst) {
            worst = hi;
            *where = "channel " + std::to_string(*it) + " at " + std::to_string(at.x) + "," + std::to_string(at.y);
        }
    }
    return worst;
}

// The first effect met in the tree, the groups before their children.
const LayerEffect* firstEffect(const Layer& layer)
{
    if (!layer.GetEffects().empty())
        return layer.GetEffects().front().get();
    if (const auto* g = qobject_cast<const LayerGroup*>(&layer))
        for (const Layer::ptr_t& child : g->children())
            if (const LayerEffect* e = firstEffect(*child))
                return e;
    return nullptr;
}

template <class E>
Drawn atDefaults(const char* name)
{
    return {name, [] { return new E(); }, true, {}};
}

} // namespace

TEST(EffectsInTheLayerTree, FilesKeepTheCompositeOfEveryPlace)
{
    DocTest::ensureApp();
    RegisterEffectPayloads();
    const std::vector<Drawn> kinds{atDefaults<DropShadow>("drop shadow"),   atDefaults<OuterGlow>("outer glow"),
                                   atDefaults<ColorOverlay>("colour overlay"), atDefaults<InnerShadow>("inner shadow"),
                                   atDefaults<Satin>("satin"),               atDefaults<InnerGlow>("inner glow"),
                                   atDefaults<ColorStroke>("stroke"),        atDefaults<Emboss>("emboss"),
                                   atDefaults<Bevel>("bevel"),               atDefaults<Scarf>("scarf")};
    for (const Place& p : kPlaces)
        for (const Drawn& d : kinds) {
            SCOPED_TRACE(std::string(d.name) + ", " + p.name);
            const DocumentData::ptr_t doc = build(p, d, ChannelU8, true);
            Graph g;
            const PixelPlane composite(g.run(doc));
            // PSD files keep opacity and fill in 8 bits (0.7 comes back as 179 / 255), and store a
            // group's children trimmed to their pixels, where the blur of the group's effect starts
            // its running sums elsewhere: one step either way.
            const bool exact = p.groupOpacity == 1 && p.opacity == 1 && p.fill == 1 && !p.onGroup;
            const double psdSteps = exact ? 0 : 1.001;
            for (const auto& [format, back, steps] : {std::tuple{"native", throughNative(doc, composite), 0.0},
                                                      std::tuple{"PSD", throughPsd(doc, composite), psdSteps}}) {
                ASSERT_TRUE(back) << format;
                const LayerEffect* read = firstEffect(back->GetRoot());
                ASSERT_TRUE(read) << format;
                EXPECT_TRUE(read->IsEqual(*firstEffect(doc->GetRoot()))) << format;
                // The native layer header holds the opacity but no fill opacity.
                if (p.fill != 1 && std::string(format) == "native")
                    continue;
                Graph again;
                std::string where;
                EXPECT_LE(largestSteps(PixelPlane(again.run(back)), composite, &where), steps + 1e-9) << format << ": " << where;
            }
        }
}

namespace {

// psd-tools' own composite of the layers (not the merged image), as RGBA bytes.
const char* const kPsdToolsComposite = R"(
import sys
from psd_tools import PSDImage
image = PSDImage.open(sys.argv[1]).composite(force=True, ignore_preview=True).convert('RGBA')
sys.stdout.buffer.write(image.tobytes())
)";

} // namespace

// psd-tools draws colour overlays itself, laid over the layer as already composited: where the
// layer is opaque or absent that is the layer recoloured, so in every place of the tree whose
// layer has no half-transparent mask or opacity its composite of our file is ours. A second
// overlay multiplies at 60 percent.
TEST(EffectsInTheLayerTree, PsdToolsCompositesTheSavedOverlayAsWeDo)
{
    DocTest::ensureApp();
    RegisterEffectPayloads();
    const std::vector<Drawn> overlays{
        atDefaults<ColorOverlay>("overlay at its defaults"),
        {"multiplying overlay at 60 percent",
         [] {
             auto* e = new ColorOverlay();
             e->params.colour = ColorExchange(QColor(250, 200, 40));
             e->params.combiner = blend(ModeMultiply, 0.6f);
             return e;
         },
         true, {}}};
    QTemporaryDir dir;
    for (const Place& p : kPlaces)
        for (const Drawn& d : overlays) {
            if (p.masked || p.opacity != 1)
                continue;
            SCOPED_TRACE(std::string(d.name) + ", " + p.name);
            const DocumentData::ptr_t doc = build(p, d, ChannelU8, true);
            Graph g;
            const PixelPlane composite(g.run(doc));
            const QString path = dir.filePath("overlay.psd");
            {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
                ASSERT_TRUE(FilterTest::saveLayeredPsd(doc, composite, file, "PsdTree"));
            }
            QProcess tool;
            tool.start("/usr/bin/python3", {"-c", kPsdToolsComposite, path});
            ASSERT_TRUE(tool.waitForFinished(120000));
            const QByteArray rgba = tool.readAllStandardOutput();
            ASSERT_EQ(rgba.size(), kSide * kSide * 4) << tool.readAllStandardError().toStdString();
            int worst = 0;
            std::string where;
            int k = 0;
            for (ChannelId id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
                const cv::Mat ours = unitMat(*composite.channel(id)) * 255.0;
                for (int y = 0; y < kSide; ++y)
                    for (int x = 0; x < kSide; ++x) {
                        const int theirs = uint8_t(rgba[(y * kSide + x) * 4 + k]);
                        const int diff = std::abs(int(std::lround(ours.at<float>(y, x))) - theirs);
                        if (diff > worst) {
                            worst = diff;
                            where = "channel " + std::to_string(id) + " at " + std::to_string(x) + "," + std::to_string(y) +
                                    ": " + std::to_string(theirs) + " for ours " + std::to_string(ours.at<float>(y, x));
                        }
                    }
                ++k;
            }
            EXPECT_LE(worst, 2) << where;
        }
}

// A layer whose plane is small, or lies at the canvas edge, throws a hard shadow far past its own
// rectangle: the shadow is drawn wherever it lands on the canvas.
TEST(EffectsInTheLayerTree, ShadowsFallFarOutsideTheLayersRectangle)
{
    DocTest::ensureApp();
    struct Case
    {
        const char* name;
        IRect layer;  // in document coordinates
        int angle;
    };
    const int distance = 40;
    for (const Case& c : {Case{"small, lower right", IRect(8, 8, 18, 18), 135},
                          Case{"at the lower right edge, upper left", IRect(54, 54, 64, 64), 315},
                          Case{"at the right edge, to the left", IRect(54, 20, 64, 30), 0},
                          Case{"at the top edge, down", IRect(20, 0, 30, 10), 90}})
        for (int type : {ChannelU8, ChannelF32}) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            const double a = c.angle * 0.017453292519943295;
            const double ex = -std::cos(a) * distance, ey = std::sin(a) * distance;
            const IPoint d(int(ex < 0 ? ex - 0.5 : ex + 0.5), int(ey < 0 ? ey - 0.5 : ey + 0.5));
            const cv::Mat own(c.layer.height(), c.layer.width(), CV_32F, cv::Scalar(1));
            const auto placed = [&](const cv::Vec3f& colour, IPoint at) {
                RasterLayer::ptr_t l = layerFrom(cv::Mat(own.size(), CV_32FC3, cv::Scalar(colour[0], colour[1], colour[2])), own, type);
                l->SetPixelOffset(at.x, at.y);
                l->CalcBounds(nullptr);
                return l;
            };
            const auto backdrop = [&] {
                DocumentData::ptr_t doc = newDocument(kSide, kSide, 0x1c, type);
                add(doc, layerFrom(plain({0.5f, 0.5f, 0.5f}), cv::Mat(kSide, kSide, CV_32F, cv::Scalar(1)), type));
                return doc;
            };
            DocumentData::ptr_t with = backdrop();
            RasterLayer::ptr_t layer = placed(kLayerColour, IPoint(c.layer.left, c.layer.top));
            auto* shadow = new DropShadow();
            shadow->params.size = 0, shadow->params.spread = 0, shadow->params.distance = distance;
            shadow->params.angle = c.angle, shadow->params.layerKnocks = false;
            shadow->params.colour = ColorExchange(QColor(255, 40, 0));
            shadow->params.combiner = blend(ModeNormal, 1.0f);
            layer->InsertEffect(LayerEffect::ptr_t(shadow), -1);
            add(with, layer);
            DocumentData::ptr_t oracle = backdrop();
            add(oracle, placed(kEffectColour, IPoint(c.layer.left + d.x, c.layer.top + d.y)));
            add(oracle, placed(kLayerColour, IPoint(c.layer.left, c.layer.top)));
            Graph g;
            EXPECT_EQ(compareWithReference(PixelPlane(g.run(with)), *oracle, type == ChannelU8 ? 1.5 : 1.5 / 255), "");
        }
}

// A shadow the layer knocks out is hidden under the layer's own pixels even where the fill lets
// the backdrop through: in every place of an opaque layer it is the moved shape minus the shape.
TEST(EffectsInTheLayerTree, KnockedOutShadowStaysOutFromUnderTheLayer)
{
    DocTest::ensureApp();
    const Drawn knocked{"knocked-out hard drop shadow",
                        [] {
                            auto* e = static_cast<DropShadow*>(drawnEffects().front().make());
                            e->params.layerKnocks = true;
                            return e;
                        },
                        true, [](const cv::Mat& shape) {
                            return cv::Mat(shifted(shape, kOffset.x, kOffset.y).mul(1.0 - shape));
                        }};
    std::vector<Place> places(std::begin(kPlaces), std::end(kPlaces));
    places.push_back({"layer at fill 0", false, 0, 1.0f, false, false, 1.0f, 0.0f});
    places.push_back({"clipped layer at fill 0", false, 0, 1.0f, true, false, 1.0f, 0.0f});
    for (int type : {ChannelU8, ChannelU16, ChannelF32})
        for (const Place& p : places) {
            if (p.masked || p.opacity != 1)
                continue;  // half-transparent pixels let part of a knocked-out shadow through
            SCOPED_TRACE(std::string(p.name) + ", type " + std::to_string(type));
            const double tol = type == ChannelU8 ? 1.5 : type == ChannelU16 ? 1.5 * 257 : 1.5 / 255;
            Graph g;
            const PixelPlane composite(g.run(build(p, knocked, type, true)));
            EXPECT_EQ(compareWithReference(composite, *build(p, knocked, type, false), tol), "");
        }
}

// Edits kept up to date: a block cleared from the layer's pixels, and for a masked layer a block
// of its mask hidden, redraws the effect where it reaches, in every place of the tree (an effect
// on the group follows its child): the composite equals one built from scratch.
TEST(EffectsInTheLayerTree, EditsRedrawTheEffectInEveryPlace)
{
    DocTest::ensureApp();
    const std::vector<Drawn> kinds{atDefaults<DropShadow>("drop shadow"), atDefaults<InnerGlow>("inner glow"),
                                   atDefaults<ColorStroke>("stroke"), atDefaults<Bevel>("bevel")};
    const IRect block(20, 16, 30, 26);
    for (const Place& p : kPlaces)
        for (const Drawn& d : kinds) {
            SCOPED_TRACE(std::string(d.name) + ", " + p.name);
            uint32_t id = 0;
            DocumentData::ptr_t doc = build(p, d, ChannelU8, true, &id);
            Graph kept;
            const PixelPlane before(kept.run(doc));
            auto* layer = static_cast<RasterLayer*>(doc->FindLayer(id).get());
            PixelPlane::ptr_t plane(new PixelPlane(layer->GetPixelPlane()));
            plane->channelRW(ChannelIds::Alpha)->fillRect(block, nullptr);
            layer->SetPlane(plane);
            kept.sg->InvalidateLayerRegion(id, kRgba, RectRegion(block));
            if (p.masked) {
                DataChannel::ptr_t mask(new DataChannel(*layer->GetMask()));
                mask->fillRect(IRect(36, 30, 44, 38), nullptr);
                layer->SetMask(mask);
                kept.sg->InvalidateLayerRegion(id, 1u << ChannelIds::Mask, RectRegion(IRect(36, 30, 44, 38)));
            }
            kept.sg->Validate(int(SG::eSGFullSync));
            DocTest::drainEvents();
            const PixelPlane after(kept.sg->CompositePlane(2));
            EXPECT_FALSE(samePixels(after, before, kRgba)) << "the edit shows";
            Graph fresh;
            std::string where;
            EXPECT_TRUE(samePixels(after, PixelPlane(fresh.run(doc)), kRgba, &where)) << where;
        }
}

// Effects hidden on the layer (all at once) draw nothing, on a layer or a group, and stay hidden
// through the native format and PSD.
TEST(EffectsInTheLayerTree, HiddenEffectsDrawNothingAndStayHiddenInFiles)
{
    DocTest::ensureApp();
    RegisterEffectPayloads();
    const Drawn shadow = drawnEffects().front();
    for (const Place& p : {kPlaces[0], kPlaces[7]}) {
        SCOPED_TRACE(p.name);
        uint32_t id = 0;
        const DocumentData::ptr_t doc = build(p, shadow, ChannelU8, true, &id);
        Layer& holder = *doc->FindLayer(p.onGroup ? doc->FindParent(id)->GetId() : id);
        holder.SetEffectsHidden(true);
        Graph g;
        const PixelPlane composite(g.run(doc));
        // The same tree without the effect (a maker of none).
        const Drawn none{"none", [] { return static_cast<LayerEffect*>(nullptr); }, true, {}};
        const DocumentData::ptr_t plain = build(p, none, ChannelU8, true);
        Graph h;
        std::string where;
        EXPECT_TRUE(samePixels(composite, PixelPlane(h.run(plain)), kRgba, &where)) << where;
        for (const auto& [format, back] : {std::pair{"native", throughNative(doc, composite)},
                                           std::pair{"PSD", throughPsd(doc, composite)}}) {
            ASSERT_TRUE(back) << format;
            const std::function<bool(const Layer&)> hidden = [&](const Layer& l) {
                if (!l.GetEffects().empty())
                    return (l.GetFlags() & Layer::FlagEffectsOff) != 0;
                if (const auto* grp = qobject_cast<const LayerGroup*>(&l))
                    for (const Layer::ptr_t& c : grp->children())
                        if (!c->GetEffects().empty() || qobject_cast<const LayerGroup*>(c.get()))
                            return hidden(*c);
                return false;
            };
            EXPECT_TRUE(firstEffect(back->GetRoot())) << format;
            EXPECT_TRUE(hidden(back->GetRoot())) << format;
            Graph again;
            EXPECT_TRUE(samePixels(PixelPlane(again.run(back)), composite, kRgba, &where)) << format << ": " << where;
        }
    }
}
