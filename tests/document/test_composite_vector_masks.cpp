// Vector masks in the one-pass composite (saving, merging and the plug-in's image when no view
// composite is at hand) against the view's scene graph: a layer, a clipping base, an isolated and
// a pass-through group, each with vector masks of several shapes and states, with and without a
// layer mask as well; a whole-pixel vector mask against the same layer mask; the bands' bytes on
// one thread and on several.

#include "document_test_support.h"
#include "scene_test_support.h"

#include "algorithms/paths/VPath.h"
#include "document/compositing/BlendModes.h"
#include "document/layers/DocPath.h"
#include "document/layers/LayerGroup.h"
#include "document/workspace/DocumentCompositor.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace SceneTest;

namespace {

constexpr int W = 150, H = 100;  // two bands of the one-pass composite

// Where the masks go in the tree.
enum class Holder { Layer, ClippingBase, IsolatedGroup, PassThroughGroup };
constexpr Holder kHolders[] = {Holder::Layer, Holder::ClippingBase, Holder::IsolatedGroup, Holder::PassThroughGroup};

const char* nameOf(Holder h)
{
    switch (h) {
    case Holder::Layer: return "layer";
    case Holder::ClippingBase: return "clipping base";
    case Holder::IsolatedGroup: return "isolated group";
    case Holder::PassThroughGroup: return "pass-through group";
    }
    return "";
}

struct VectorCase
{
    const char* name;
    std::vector<DPoint> outline;  // empty: a path set without paths
    std::vector<DPoint> hole;     // subtracted from the outline when given
    DPoint origin;
    bool applied;  // the channel set's vector mask bit
    bool hides;    // the layer shows less than without the vector mask
};

const std::vector<DPoint> kRect = {{0, 0}, {60, 0}, {60, 40}, {0, 40}};
const std::vector<DPoint> kSoft = {{0.5, 3.25}, {70.75, 0.4}, {55.3, 61.6}, {8.2, 45.9}};
const std::vector<DPoint> kAll = {{0, 0}, {W, 0}, {W, H}, {0, H}};

const VectorCase kVectors[] = {
    {"rectangle", kRect, {}, DPoint(20, 30), true, true},
    {"antialiased edges", kSoft, {}, DPoint(30.4, 12.7), true, true},
    {"across the lower band", kRect, {}, DPoint(100, 50), true, true},
    {"no paths", {}, {}, DPoint(0, 0), true, false},
    {"off the canvas", kRect, {}, DPoint(-500, -300), true, true},
    {"beyond the right edge", kRect, {}, DPoint(W + 10, 10), true, true},
    {"inverted (a hole)", kAll, {{20, 20}, {90, 25}, {80, 70}, {25, 60}}, DPoint(0, 0), true, true},
    {"not applied", kRect, {}, DPoint(20, 30), false, false},
};

DocPath::ptr_t vectorMask(const VectorCase& v)
{
    DocPath::ptr_t path;
    if (v.outline.empty()) {
        path = DocPath::ptr_t(new DocPath());
    } else {
        path = DocTest::polygonPath(v.outline, v.origin);
        if (!v.hole.empty()) {
            const DocPath::ptr_t hole = DocTest::polygonPath(v.hole);
            VPath::ptr_t cut(new VPath(*hole->GetData()->paths->front()));
            cut->operation = VPath::OpSubtract;
            VPaths::Detach(path->GetDataForEdit()->paths)->push_back(cut);
        }
    }
    path->GetDataForEdit()->Render(nullptr);
    return path;
}

RasterLayer::ptr_t over(const DocumentData& doc, std::mt19937& rng, int mode, int x, int y, int w, int h)
{
    RasterLayer::ptr_t l = randomLayer(doc, w, h, x, y, Alpha::Random, rng);
    l->SetCombiner(blend(mode, 0.8f));
    return l;
}

// An opaque background and the holder; returns the id of the layer that takes the masks.
uint32_t buildHolder(DocumentData::ptr_t& doc, Holder holder, std::mt19937& rng)
{
    add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
    switch (holder) {
    case Holder::Layer:
        return add(doc, over(*doc, rng, ModeNormal, 13, 7, W - 20, H - 10));
    case Holder::ClippingBase: {
        const uint32_t base = add(doc, over(*doc, rng, ModeNormal, 13, 7, W - 20, H - 10));
        Layer::ptr_t clipped = over(*doc, rng, ModeMultiply, 0, 0, W, H);
        clipped->SetFlags(clipped->GetFlags() | Layer::FlagClipped);
        add(doc, clipped);
        return base;
    }
    case Holder::IsolatedGroup:
    case Holder::PassThroughGroup: {
        const int mode = holder == Holder::IsolatedGroup ? ModeNormal : ModePassThrough;
        const uint32_t g = addGroup(doc, mode, 0.9f, 1.0f);
        add(doc, over(*doc, rng, ModeScreen, 13, 7, W - 20, H - 10), g);
        add(doc, over(*doc, rng, ModeMultiply, 0, 20, W, 50), g);
        return g;
    }
    }
    return 0;
}

// The document of the holder, whose masked layer `dress` gives its masks.
using Dress = std::function<void(Layer&, std::mt19937&)>;
DocumentData::ptr_t build(Holder holder, int type, const Dress& dress)
{
    std::mt19937 rng(7);
    DocumentData::ptr_t doc = newDocument(W, H, 0x1c, type);
    Layer& l = *doc->FindLayer(buildHolder(doc, holder, rng));
    dress(l, rng);
    return doc;
}

Dress withMasks(const VectorCase& v, bool layerMask, bool vectorMaskOn = true)
{
    return [&v, layerMask, vectorMaskOn](Layer& l, std::mt19937& rng) {
        if (layerMask)
            giveMask(l, W - 30, H - 20, rng);
        if (!vectorMaskOn)
            return;
        l.SetVectorMask(vectorMask(v));
        if (v.applied)
            l.SetChannels(l.GetChannels() | Layer::ChannelVectorMaskApplied);
    };
}

// The largest difference of two composites in stored units over colours and transparency.
double largestGap(const PixelPlane& a, const PixelPlane& b, int type, std::string& where)
{
    const double scale = type == ChannelU8 ? 255.0 : type == ChannelU16 ? 65535.0 : 1.0;
    double gap = 0.0;
    for (ChannelIdIterator it(0x1cu | channelBit(ChannelIds::Alpha)); !it.atEnd(); ++it) {
        if (!a.channel(*it) || !b.channel(*it))
            return 1e9;
        const std::vector<double> ac = unit(*a.channel(*it)), bc = unit(*b.channel(*it));
        for (size_t i = 0; i < ac.size() && i < bc.size(); ++i) {
            const double d = std::fabs(ac[i] - bc[i]) * scale;
            if (d > gap) {
                gap = d;
                where = "channel " + std::to_string(*it) + " at " + std::to_string(i % size_t(W)) + "," +
                        std::to_string(i / size_t(W));
            }
        }
    }
    return gap;
}

// 8-bit composites agree exactly; in 16-bit and float the two compositors round their blends
// apart by up to one stored unit, masks or not.
double tolerance(int type)
{
    const double slack = 1e-6;  // units measured in doubles
    return slack + (type == ChannelU8 ? 0.0 : type == ChannelU16 ? 1.0 : 1.0 / 32768.0);
}

PixelPlane direct(const DocumentData& doc)
{
    PixelPlane out;
    EXPECT_TRUE(Orvex::Document::Detail::CompositeDocument(doc, out, nullptr));
    return out;
}

} // namespace

TEST(CompositeVectorMasks, TheOnePassCompositeShowsWhatTheViewShows)
{
    DocTest::ensureApp();
    for (const int type : {int(ChannelU8), int(ChannelU16), int(ChannelF32)})
        for (const Holder h : kHolders)
            for (const VectorCase& v : kVectors)
                for (const bool layerMask : {false, true}) {
                    SCOPED_TRACE(testing::Message() << nameOf(h) << ", " << v.name << (layerMask ? ", layer mask" : "")
                                                    << ", type " << type);
                    const DocumentData::ptr_t doc = build(h, type, withMasks(v, layerMask));
                    Graph g;
                    const PixelPlane view = g.run(doc);
                    const PixelPlane flat = direct(*doc);
                    std::string where;
                    EXPECT_LE(largestGap(view, flat, type, where), tolerance(type)) << where;
                    // Not a case where neither side applies the vector mask.
                    const PixelPlane unmasked = direct(*build(h, type, withMasks(v, layerMask, false)));
                    EXPECT_EQ(largestGap(flat, unmasked, type, where) > 0.0, v.hides);
                }
}

// A vector mask on whole pixels shows what a layer mask of 255 over the same pixels (0 around
// them, and over the rest of the layer) shows.
TEST(CompositeVectorMasks, AWholePixelRectangleActsAsTheSameLayerMask)
{
    DocTest::ensureApp();
    const VectorCase& rect = kVectors[0];
    for (const Holder h : kHolders) {
        SCOPED_TRACE(nameOf(h));
        const DocumentData::ptr_t byPath = build(h, ChannelU8, withMasks(rect, false));
        const DocumentData::ptr_t byMask = build(h, ChannelU8, [](Layer& l, std::mt19937&) {
            DataChannel::ptr_t m(new DataChannel(ISize(W, H), ChannelU8));
            const uint8_t full = 255;
            m->fillRect(IRect(20, 30, 80, 70), &full);
            l.SetMask(m);
            l.SetMaskPosition(0, 0);
            l.SetChannels(l.GetChannels() | Layer::ChannelMaskApplied);
            l.UpdateMaskBounds(nullptr);
        });
        const PixelPlane a = direct(*byPath), b = direct(*byMask);
        std::string where;
        EXPECT_EQ(largestGap(a, b, ChannelU8, where), 0.0) << where;
    }
}

// Bands composited on one thread or on several give the same bytes with vector masks too.
TEST(CompositeVectorMasks, TheSameBytesOnAnyNumberOfThreads)
{
    DocTest::ensureApp();
    const int saved = Orvex::parallelChunkLimit;
    for (const Holder h : kHolders)
        for (const VectorCase* v : {&kVectors[1], &kVectors[2]}) {
            SCOPED_TRACE(testing::Message() << nameOf(h) << ", " << v->name);
            const DocumentData::ptr_t doc = build(h, ChannelU16, withMasks(*v, true));
            Orvex::parallelChunkLimit = 1;
            const PixelPlane one = direct(*doc);
            Orvex::parallelChunkLimit = 4;
            const PixelPlane four = direct(*doc);
            for (ChannelIdIterator it(0x1cu | channelBit(ChannelIds::Alpha)); !it.atEnd(); ++it)
                EXPECT_EQ(DocTest::channelBytes(*one.channel(*it)), DocTest::channelBytes(*four.channel(*it)));
        }
    Orvex::parallelChunkLimit = saved;
}
