// Where a layer mask reaches: the view (the scene graph) and the one-pass composite that saving,
// exporting and merging use must show the same for masks that cover little or nothing of their
// layer or group: none, an empty mask (dropped by the layer) with the mask bit set or clear, one
// pixel, a mask off the canvas, an all-clear mask, a mask over the upper band only, and a mask
// that is there but not applied. Both are checked against the reference compositor of
// scene_test_support.h (outside its rectangle a mask is 0) and against each other.

#include "combine_test_support.h"
#include "document_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/layers/LayerGroup.h"
#include "document/workspace/DocumentCompositor.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace SceneTest;

namespace {

constexpr int W = 150, H = 100;  // two bands of the one-pass composite

struct MaskCase
{
    const char* name;
    int x, y, w, h;  // w < 0: no mask; w or h 0: an empty channel
    bool applied;    // the channel set's mask bit
    int value;       // the mask's value, -1 random
};

const MaskCase kMasks[] = {
    {"none", 0, 0, -1, -1, false, 0},
    {"empty, applied", 0, 0, 0, 0, true, 0},
    {"empty, not applied", 0, 0, 0, 0, false, 0},
    {"one pixel inside", 30, 20, 1, 1, true, 255},
    {"one pixel beside", 2, 2, 1, 1, true, 255},
    {"off the canvas", 400, 300, 20, 20, true, 255},
    {"all clear", 10, 10, 30, 30, true, 0},
    {"upper band only", 20, 10, 60, 40, true, -1},
    {"not applied", 20, 10, 60, 40, false, -1},
};

// Where the mask goes in the tree.
enum class Holder { Layer, ClippingBase, ClippedLayer, IsolatedGroup, PassThroughGroup };

struct HolderCase
{
    const char* name;
    Holder holder;
};

const HolderCase kHolders[] = {
    {"layer", Holder::Layer},
    {"clipping base", Holder::ClippingBase},
    {"clipped layer", Holder::ClippedLayer},
    {"isolated group", Holder::IsolatedGroup},
    {"pass-through group", Holder::PassThroughGroup},
};

void giveMaskCase(const DocumentData& doc, Layer& layer, const MaskCase& m, std::mt19937& rng)
{
    if (m.w >= 0) {
        DataChannel::ptr_t mask(new DataChannel(ISize(m.w, m.h), doc.GetSampleType()));
        if (m.value < 0) {
            DocTest::fillRandom(*mask, rng);
        } else if (m.w > 0 && m.h > 0) {
            const uint8_t v8 = uint8_t(m.value);
            const uint16_t v16 = uint16_t(m.value * 257);
            const float vf = float(m.value) / 255.0f;
            const int t = doc.GetSampleType();
            mask->fillRect(mask->rect(), t == ChannelU8 ? static_cast<const void*>(&v8)
                                         : t == ChannelU16 ? static_cast<const void*>(&v16)
                                                           : static_cast<const void*>(&vf));
        }
        layer.SetMask(mask);
        layer.SetMaskOffset(m.x, m.y);
    }
    const uint32_t c = layer.GetChannels() & ~Layer::ChannelMaskApplied;
    layer.SetChannels(m.applied ? c | Layer::ChannelMaskApplied : c);
    layer.UpdateMaskBounds(nullptr);
}

Layer::ptr_t over(const DocumentData& doc, std::mt19937& rng, int mode, int x, int y, int w, int h)
{
    RasterLayer::ptr_t l = randomLayer(doc, w, h, x, y, Alpha::Random, rng);
    l->SetCombiner(blend(mode, 0.9f, 1.0f));
    return l;
}

// An opaque backdrop, and above it the holder of the mask with its layers.
DocumentData::ptr_t build(const HolderCase& h, const MaskCase& m, uint32_t colours, int type)
{
    std::mt19937 rng(31);
    DocumentData::ptr_t doc = newDocument(W, H, colours, type);
    add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
    uint32_t masked = 0;
    switch (h.holder) {
    case Holder::Layer:
        masked = add(doc, over(*doc, rng, ModeNormal, 13, 7, W - 20, H - 10));
        break;
    case Holder::ClippingBase:
    case Holder::ClippedLayer: {
        const uint32_t base = add(doc, over(*doc, rng, ModeNormal, 13, 7, W - 20, H - 10));
        Layer::ptr_t clipped = over(*doc, rng, ModeMultiply, 0, 0, W, H);
        clipped->SetFlags(clipped->GetFlags() | Layer::FlagClipped);
        const uint32_t top = add(doc, clipped);
        masked = h.holder == Holder::ClippingBase ? base : top;
        break;
    }
    case Holder::IsolatedGroup:
    case Holder::PassThroughGroup: {
        const int mode = h.holder == Holder::IsolatedGroup ? ModeNormal : ModePassThrough;
        masked = addGroup(doc, mode, 0.9f, 1.0f);
        add(doc, over(*doc, rng, ModeScreen, 13, 7, W - 20, H - 10), masked);
        break;
    }
    }
    // The document's own copy of the layer takes the mask.
    Layer& holder = *doc->FindLayer(masked);
    giveMaskCase(*doc, holder, m, rng);
    EXPECT_EQ(bool(holder.GetMask()), m.w > 0 && m.h > 0);
    return doc;
}

// The first pixel where two composites differ by more than the tolerance (stored units, colours
// premultiplied by their transparency), or empty.
std::string firstGap(const PixelPlane& a, const PixelPlane& b, uint32_t colours, int type, double tolerance)
{
    const double scale = type == ChannelU8 ? 255.0 : type == ChannelU16 ? 65535.0 : 1.0;
    const std::vector<double> aa = unit(*a.channel(ChannelIds::Alpha)), ba = unit(*b.channel(ChannelIds::Alpha));
    for (ChannelIdIterator it(colours | channelBit(ChannelIds::Alpha)); !it.atEnd(); ++it) {
        const bool alpha = *it == ChannelIds::Alpha;
        const std::vector<double> ac = unit(*a.channel(*it)), bc = unit(*b.channel(*it));
        for (size_t i = 0; i < ac.size(); ++i) {
            const double d = alpha ? ac[i] - bc[i] : ac[i] * aa[i] - bc[i] * ba[i];
            if (std::fabs(d) * scale > tolerance)
                return "channel " + std::to_string(*it) + " at " + std::to_string(i % size_t(a.width())) + "," +
                       std::to_string(i / size_t(a.width()));
        }
    }
    return std::string();
}

} // namespace

TEST(LayerMaskExtents, TheViewAndTheFlattenedImageShowTheSame)
{
    DocTest::ensureApp();
    struct Model
    {
        uint32_t colours;
        int type;
    };
    for (const Model model : {Model{0x1c, ChannelU8}, Model{0x2, ChannelU16}})
        for (const HolderCase& h : kHolders)
            for (const MaskCase& m : kMasks) {
                SCOPED_TRACE(testing::Message() << h.name << ", mask " << m.name << ", type " << model.type);
                const DocumentData::ptr_t doc = build(h, m, model.colours, model.type);
                Graph g;
                const PixelPlane view = g.run(doc);
                PixelPlane flat;
                ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*doc, flat, nullptr));
                const double tol = 4.0;
                EXPECT_EQ(firstGap(view, flat, model.colours, model.type, tol), "") << "view and flattened";
                EXPECT_EQ(compareWithReference(view, *doc, tol), "") << "view";
                EXPECT_EQ(compareWithReference(flat, *doc, tol), "") << "flattened";
            }
}
