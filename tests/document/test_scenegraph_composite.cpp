// The composite of the scene graph against the reference compositor of scene_test_support.h:
// every blend mode over an opaque backdrop, then a table of layer trees (masks, opacity and fill,
// isolated and pass-through groups, pass-through groups with masks, clipping groups, nesting,
// Blend If, on adjustment layers too, hidden layers) in grey, RGB, CMYK and Lab, 8-bit, 16-bit
// and float; dissolved adjustments; and the same bytes from the composite in bands on any number
// of threads.

#include "scene_test_support.h"

#include "combine_test_support.h"
#include "document_test_support.h"
#include "processing/blend_mode_references.h"

#include "document/compositing/BlendModes.h"
#include "document/layers/LayerGroup.h"
#include "document/scenegraph/detail/NodeKernels.h"
#include "storage/ChannelId.h"
#include "storage/StoredBounds.h"

#include <gtest/gtest.h>

#include <limits>

#include <functional>

using namespace SceneTest;

namespace {

constexpr int W = 150, H = 100;

struct ModeCase
{
    int mode;
    const char* name;
};

const ModeCase kModes[] = {
    {ModeNormal, "Normal"},         {ModeDarken, "Darken"},           {ModeMultiply, "Multiply"},
    {ModeColorBurn, "ColorBurn"},   {ModeLinearBurn, "LinearBurn"},   {ModeDarkerColor, "DarkerColor"},
    {ModeLighten, "Lighten"},       {ModeScreen, "Screen"},           {ModeColorDodge, "ColorDodge"},
    {ModeLinearDodge, "LinearDodge"}, {ModeLighterColor, "LighterColor"}, {ModeOverlay, "Overlay"},
    {ModeSoftLight, "SoftLight"},   {ModeHardLight, "HardLight"},     {ModeLinearLight, "LinearLight"},
    {ModeVividLight, "VividLight"}, {ModePinLight, "PinLight"},       {ModeHardMix, "HardMix"},
    {ModeDifference, "Difference"}, {ModeExclusion, "Exclusion"},     {ModeSubtract, "Subtract"},
    {ModeDivide, "Divide"},         {ModeHue, "Hue"},                 {ModeSaturation, "Saturation"},
    {ModeColor, "Color"},           {ModeLuminosity, "Luminosity"},
};

class EveryMode : public ::testing::TestWithParam<ModeCase>
{
};

std::string modeName(const ::testing::TestParamInfo<ModeCase>& i)
{
    return i.param.name;
}

} // namespace

// One layer in the mode over an opaque backdrop, at opacity 0.8 and fill 0.7: every composite
// pixel is the source-over of the mode's blend function at 0.56 times the layer's transparency
// (blend inputs moved by a hair where a step of the function falls between them).
TEST_P(EveryMode, OverAnOpaqueBackdropMatchesItsBlendFunction)
{
    const ModeCase m = GetParam();
    struct Model
    {
        uint32_t colours;
        int type;
    };
    for (const Model model : {Model{0x1c, ChannelU8}, Model{0x1c, ChannelU16}, Model{0x1c, ChannelF32},
                              Model{0x1e0, ChannelU8}, Model{0xe00, ChannelU16}, Model{0x2, ChannelU8}}) {
        std::mt19937 rng(unsigned(m.mode) * 7u + unsigned(model.colours));
        DocumentData::ptr_t doc = newDocument(W, H, model.colours, model.type);
        add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
        RasterLayer::ptr_t top = randomLayer(*doc, W - 20, H - 10, 13, 7, Alpha::Random, rng);
        top->SetCombiner(blend(m.mode, 0.8f, 0.7f));
        add(doc, top);
        Graph g;
        const PixelPlane& out = g.run(doc);
        const Reference ref(*doc);
        const double tol = 1.5 * DocTest::sampleTolerance(model.type);
        int mismatches = 0;
        std::string first;
        const std::vector<double> alpha = unit(*out.channel(ChannelIds::Alpha));
        for (size_t k = 0; k < ref.colourIds().size(); ++k) {
            const std::vector<double> got = unit(*out.channel(ref.colourIds()[k]));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const size_t i = size_t(y) * W + size_t(x);
                    const Px want = ref.at(x, y);
                    ASSERT_NEAR(alpha[i], want.a, tol) << m.name << " alpha at " << x << "," << y;
                    if (std::fabs(got[i] - want.c[k]) > tol && ++mismatches == 1)
                        first = "channel " + std::to_string(ref.colourIds()[k]) + " at " + std::to_string(x) + "," +
                                std::to_string(y) + " got " + std::to_string(got[i]) + " want " + std::to_string(want.c[k]);
                }
        }
        // Blend functions with steps (and the whole-colour choices) may fall on the other side of
        // a step under single-precision arithmetic for a handful of pixels.
        const bool stepped = m.mode == ModeHardMix || m.mode == ModeVividLight || m.mode == ModeDivide ||
                             m.mode == ModeColorBurn || m.mode == ModeColorDodge || m.mode == ModePinLight ||
                             m.mode == ModeDarkerColor || m.mode == ModeLighterColor;
        EXPECT_LE(mismatches, stepped ? W * H / 200 : 0)
            << m.name << " colours " << model.colours << " type " << model.type << ": " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryMode, ::testing::ValuesIn(kModes), modeName);

namespace {

Layer::ptr_t lay(DocumentData::ptr_t& doc, std::mt19937& rng, int mode, float opacity, float fill, Alpha alpha,
                 int x = 0, int y = 0, int w = 0, int h = 0)
{
    // Without a size: the document's.
    RasterLayer::ptr_t l = randomLayer(*doc, w > 0 ? w : doc->GetSize().width, h > 0 ? h : doc->GetSize().height, x,
                                       y, alpha, rng);
    l->SetCombiner(blend(mode, opacity, fill));
    return l;
}

// An inverting adjustment layer with Blend If ranges.
Layer::ptr_t invertIf(const DocumentData& doc, int mode, float opacity, LayerCombinerFilter::sRange own,
                      LayerCombinerFilter::sRange under)
{
    Layer::ptr_t l = invertLayer(doc, mode, opacity);
    LayerCombinerFilter::ptr_t f(new LayerCombinerFilter());
    f->ThisLayer = own;
    f->UnderlyingLayer = under;
    l->SetCombinerFilter(f);
    return l;
}

const TreeCase kTrees[] = {
    {"MasksOpacityFillAndHidden",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob));
         Layer::ptr_t m = lay(doc, rng, ModeMultiply, 0.7f, 0.9f, Alpha::Random, 10, 5, 120, 80);
         giveMask(*m, 120, 80, rng);
         add(doc, m);
         add(doc, lay(doc, rng, ModeScreen, 0.6f, 1, Alpha::Random, -20, 30, 100, 90));
         Layer::ptr_t hidden = lay(doc, rng, ModeOverlay, 1, 1, Alpha::Opaque);
         hidden->SetVisible(false);
         add(doc, hidden);
         add(doc, lay(doc, rng, ModeSoftLight, 0, 1, Alpha::Opaque));  // opacity 0
     }},
    {"IsolatedGroup",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Random));
         const uint32_t g = addGroup(doc, ModeNormal, 0.6f, 0.8f);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob, 5, 5, 100, 70), g);
         add(doc, lay(doc, rng, ModeMultiply, 0.9f, 1, Alpha::Random), g);
         const uint32_t g2 = addGroup(doc, ModeScreen, 1, 0.5f);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob), g2);
     }},
    {"PassThroughGroups",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t g = addGroup(doc, ModePassThrough, 0.5f, 1);
         add(doc, lay(doc, rng, ModeScreen, 1, 1, Alpha::Random), g);
         add(doc, lay(doc, rng, ModeNormal, 0.8f, 1, Alpha::Blob), g);
         const uint32_t full = addGroup(doc, ModePassThrough, 1, 1);
         add(doc, lay(doc, rng, ModeMultiply, 1, 1, Alpha::Random), full);
     }},
    {"PassThroughGroupWithMask",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t g = addGroup(doc, ModePassThrough, 0.9f, 0.8f);
         add(doc, lay(doc, rng, ModeMultiply, 1, 1, Alpha::Random), g);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob), g);
         Layer* group = doc->FindLayer(g).get();
         std::mt19937 maskRng(5);
         DataChannel::ptr_t mask(new DataChannel(ISize(W - 30, H - 20), ChannelU8));
         DocTest::fillRandom(*mask, maskRng);
         group->SetMask(mask);
         group->SetMaskPosition(15, 10);
         group->SetChannels(group->GetChannels() | Layer::ChannelMaskApplied);
         group->UpdateMaskBounds(nullptr);
     }},
    {"ClippingGroups",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         add(doc, lay(doc, rng, ModeNormal, 0.8f, 0.5f, Alpha::Blob, 10, 10, 110, 80));  // base
         Layer::ptr_t c1 = lay(doc, rng, ModeMultiply, 1, 1, Alpha::Opaque);
         c1->SetFlags(c1->GetFlags() | Layer::FlagClipped);
         add(doc, c1);
         Layer::ptr_t c2 = lay(doc, rng, ModeNormal, 0.7f, 1, Alpha::Random);
         c2->SetFlags(c2->GetFlags() | Layer::FlagClipped);
         add(doc, c2);
         add(doc, lay(doc, rng, ModeScreen, 0.5f, 1, Alpha::Random));
         // A second run whose base is a group.
         const uint32_t g = addGroup(doc, ModeNormal, 1, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob, 40, 20, 80, 60), g);
         Layer::ptr_t c3 = lay(doc, rng, ModeOverlay, 1, 1, Alpha::Opaque);
         c3->SetFlags(c3->GetFlags() | Layer::FlagClipped);
         add(doc, c3);
     }},
    {"ClippedToAPassThroughGroup",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         // The group as a base takes the clipped layers with it at its opacity.
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t g = addGroup(doc, ModePassThrough, 0.8f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob, 30, 20, 120, 90), g);
         Layer::ptr_t c = lay(doc, rng, ModeNormal, 1, 1, Alpha::Random, 0, 0, 90, 60);
         c->SetFlags(c->GetFlags() | Layer::FlagClipped);
         add(doc, c);
     }},
    {"ClippedToNothingStaysOrdinary",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         Layer::ptr_t c = lay(doc, rng, ModeNormal, 1, 1, Alpha::Random);
         c->SetFlags(c->GetFlags() | Layer::FlagClipped);
         add(doc, c);
         add(doc, lay(doc, rng, ModeScreen, 1, 1, Alpha::Random));
     }},
    {"NestedGroupsWithBlendIf",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         // The underlying range right over the opaque background: a weight ramp turns a stored
         // step of its backdrop into several, so the backdrop must be exact.
         Layer::ptr_t under = lay(doc, rng, ModeScreen, 1, 1, Alpha::Random);
         LayerCombinerFilter::ptr_t u(new LayerCombinerFilter());
         u->UnderlyingLayer = {0, 60, 200, 255};
         u->ThisLayer = {10, 10, 255, 255};
         under->SetCombinerFilter(u);
         add(doc, under);
         const uint32_t outer = addGroup(doc, ModeNormal, 0.9f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Random), outer);
         const uint32_t inner = addGroup(doc, ModePassThrough, 0.7f, 1, outer);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob), inner);
         Layer::ptr_t clipped = lay(doc, rng, ModeMultiply, 1, 1, Alpha::Opaque);
         clipped->SetFlags(clipped->GetFlags() | Layer::FlagClipped);
         add(doc, clipped, inner);
         Layer::ptr_t bi = lay(doc, rng, ModeNormal, 1, 0.8f, Alpha::Opaque);
         LayerCombinerFilter::ptr_t f(new LayerCombinerFilter());
         f->ThisLayer = {20, 80, 180, 240};
         bi->SetCombinerFilter(f);
         add(doc, bi, outer);
         addGroup(doc, ModeNormal, 1, 1);  // empty: no node
         (void)0;
     }},
    {"AdjustmentLayers",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         add(doc, lay(doc, rng, ModeMultiply, 0.8f, 1, Alpha::Random, 20, 10, 100, 70));
         add(doc, invertLayer(*doc, ModeNormal, 0.6f));
         add(doc, lay(doc, rng, ModeScreen, 1, 1, Alpha::Blob));
         Layer::ptr_t masked = invertLayer(*doc, ModeMultiply, 0.8f);
         giveMask(*masked, 120, 70, rng);
         masked->SetMaskPosition(10, 20);
         masked->UpdateMaskBounds(nullptr);
         add(doc, masked);
         // Inside an isolated group it changes only the group's own content.
         const uint32_t g = addGroup(doc, ModeNormal, 0.9f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob, 30, 0, 100, 100), g);
         add(doc, invertLayer(*doc, ModeNormal, 0.5f), g);
         Layer::ptr_t hidden = invertLayer(*doc, ModeNormal, 1);
         hidden->SetVisible(false);
         add(doc, hidden);
     }},
    // Blend If right over an exact backdrop (a weight ramp turns a stored step into several):
    // the adjustment shows by the backdrop's brightness, with a mask or without one.
    {"AdjustmentLayerWithBlendIf",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         add(doc, invertIf(*doc, ModeNormal, 0.8f, {0, 60, 150, 210}, {0, 0, 255, 255}));
     }},
    {"MaskedAdjustmentLayerWithBlendIf",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         Layer::ptr_t l = invertIf(*doc, ModeMultiply, 1, {0, 0, 255, 255}, {90, 90, 255, 255});
         giveMask(*l, 120, 70, rng);
         l->SetMaskPosition(10, 20);
         l->UpdateMaskBounds(nullptr);
         add(doc, l);
     }},
    {"TheBenchmarkTree",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         Layer::ptr_t masked = lay(doc, rng, ModeNormal, 0.9f, 1, Alpha::Random);
         giveMask(*masked, W, H, rng);
         add(doc, masked);
         add(doc, lay(doc, rng, ModeMultiply, 0.8f, 1, Alpha::Random));
         add(doc, lay(doc, rng, ModeScreen, 0.6f, 1, Alpha::Random));
         add(doc, lay(doc, rng, ModeOverlay, 0.7f, 1, Alpha::Random));
         add(doc, lay(doc, rng, ModeSoftLight, 1, 0.8f, Alpha::Random));
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob));
         Layer::ptr_t clipped = lay(doc, rng, ModeMultiply, 1, 1, Alpha::Opaque);
         clipped->SetFlags(clipped->GetFlags() | Layer::FlagClipped);
         add(doc, clipped);
         const uint32_t g = addGroup(doc, ModeNormal, 0.8f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Random), g);
         Layer::ptr_t bi = lay(doc, rng, ModeNormal, 1, 1, Alpha::Random);
         LayerCombinerFilter::ptr_t f(new LayerCombinerFilter());
         f->ThisLayer = {30, 90, 200, 250};
         bi->SetCombinerFilter(f);
         add(doc, bi);
     }},
};

std::vector<TreeParam> allTrees()
{
    return treeParams(std::begin(kTrees), std::end(kTrees));
}

class Trees : public ::testing::TestWithParam<TreeParam>
{
};

std::string treeName(const ::testing::TestParamInfo<TreeParam>& i)
{
    return treeParamName(i.param);
}

} // namespace

TEST_P(Trees, MatchTheReferenceCompositor)
{
    const TreeParam p = GetParam();
    std::mt19937 rng(99);
    DocumentData::ptr_t doc = newDocument(W, H, p.colours, p.type);
    p.tree->build(doc, rng);
    Graph g;
    const PixelPlane& out = g.run(doc);
    // A few stored steps of rounding accumulate along the stack.
    const double tol = p.type == ChannelF32 ? 2e-4 : 4.0;
    EXPECT_EQ(compareWithReference(out, *doc, tol), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Trees, ::testing::ValuesIn(allTrees()), treeName);
INSTANTIATE_TEST_SUITE_P(EdgePlacement, Trees, ::testing::ValuesIn(edgePlacementTreeParams()), treeName);
INSTANTIATE_TEST_SUITE_P(PassThroughBases, Trees, ::testing::ValuesIn(passThroughBaseTreeParams()), treeName);
INSTANTIATE_TEST_SUITE_P(AdjustmentMasks, Trees, ::testing::ValuesIn(adjustmentMaskTreeParams()), treeName);

// Masked adjustment layers on documents of one pixel, one row, one column and odd sizes that
// end inside a tile: a mask on the last pixel only, one hanging over the far corner, an all-clear
// one (an empty selection) and a soft one over everything, in every sample type.
TEST(SceneGraphComposite, MaskedAdjustmentsOnTinyAndOddDocumentsMatchTheReference)
{
    const ISize sizes[] = {{1, 1}, {1, 37}, {37, 1}, {65, 3}, {67, 129}};
    for (const ISize size : sizes)
        for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " type " << type);
            std::mt19937 rng(3);
            DocumentData::ptr_t doc = newDocument(size.width, size.height, 0x1c, type);
            add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Random));
            const int w = size.width, h = size.height;
            const struct
            {
                int x, y, w, h, mode;
                bool clear;
            } masks[] = {{w - 1, h - 1, 1, 1, ModeNormal, false},
                         {w / 2, h / 2, w, h, ModeMultiply, false},
                         {0, 0, w, h, ModeNormal, true},
                         {0, 0, w, h, ModeScreen, false}};
            for (const auto& m : masks) {
                Layer::ptr_t l = invertLayer(*doc, m.mode, 0.8f);
                giveMask(*l, m.w, m.h, rng);
                if (m.clear)
                    l->GetMask()->fillRect(l->GetMask()->rect(), nullptr);
                l->SetMaskPosition(m.x, m.y);
                l->UpdateMaskBounds(nullptr);
                add(doc, l);
            }
            Graph g;
            const PixelPlane& out = g.run(doc);
            const double tol = type == ChannelF32 ? 2e-4 : 4.0;
            EXPECT_EQ(compareWithReference(out, *doc, tol), "");
        }
}

// A float document may hold NaN, infinities and samples outside 0..1. Blended in every mode over
// a backdrop that holds them too, each stays in its pixel: the composite of the plain document
// and of the one with odd samples agree, bit for bit, at every pixel where neither layer has one.
TEST(SceneGraphComposite, OddFloatSamplesStayInTheirPixelInEveryMode)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -0.5f, 1.5f, 1e30f, 1e-40f};
    constexpr int n = int(sizeof(odd) / sizeof(odd[0]));
    // The odd sample of pixel i of a layer, or none: every fifth pixel of the backdrop and every
    // seventh of the layer, at places of their own.
    const auto spoil = [&](Layer& layer, int every, int shift) {
        PixelPlane& p = *static_cast<RasterLayer&>(layer).GetPlaneForEdit();
        int k = 0;
        for (ChannelIdIterator it(p.channelMask(ChannelMasks::AllIds)); !it.atEnd(); ++it, ++k) {
            DataChannel& c = *p.channelRW(*it);
            std::vector<float> v(size_t(c.width()) * size_t(c.height()));
            getData(c, c.rect(), v.data(), unsigned(c.width() * 4));
            for (size_t i = size_t(shift); i < v.size(); i += size_t(every))
                v[i] = odd[(i / size_t(every) + size_t(k)) % n];
            setData(c, c.rect(), v.data(), unsigned(c.width() * 4));
        }
    };
    const auto spoilt = [](int x, int y, int every, int shift) {
        return y * W + x >= shift && (y * W + x - shift) % every == 0;
    };
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        PixelPlane result[2];
        for (int pass = 0; pass < 2; ++pass) {
            std::mt19937 rng(21);
            DocumentData::ptr_t doc = newDocument(W, H, 0x1c, ChannelF32);
            Layer::ptr_t under = lay(doc, rng, ModeNormal, 1, 1, Alpha::Random);
            Layer::ptr_t over = lay(doc, rng, m.mode, 0.8f, 1, Alpha::Random);
            if (pass == 1)
                spoil(*under, 5, 1), spoil(*over, 7, 3);
            add(doc, under);
            add(doc, over);
            Graph g;
            result[pass] = g.run(doc);
        }
        int wrong = 0, moved = 0;
        for (ChannelIdIterator it(result[0].channelMask(ChannelMasks::AllIds)); !it.atEnd(); ++it) {
            const std::vector<double> a = unit(*result[0].channel(*it)), b = unit(*result[1].channel(*it));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const size_t i = size_t(y * W + x);
                    const bool own = spoilt(x, y, 5, 1) || spoilt(x, y, 7, 3);
                    moved += own && !(a[i] == b[i]);
                    if (!own && !(a[i] == b[i]) && wrong++ < 3)
                        ADD_FAILURE() << "channel " << *it << " at " << x << "," << y << ": " << b[i] << " for "
                                      << a[i];
                }
        }
        EXPECT_GT(moved, 0) << "the odd samples must reach the composite";
    }
}

// Large enough for the composite to run in bands: one thread, three, and every worker give the
// same bytes for every tree (8-bit, 16-bit and float RGB).
TEST(SceneGraphComposite, AnyNumberOfThreadsGivesTheSameBytes)
{
    auto bytesOf = [](const PixelPlane& p) {
        std::vector<uint8_t> all;
        for (ChannelIdIterator it(p.channelMask(ChannelMasks::AllIds)); !it.atEnd(); ++it) {
            const DataChannel& c = *p.channel(*it);
            std::vector<uint8_t> v(size_t(c.width()) * size_t(c.height()) * size_t(c.elementSize()));
            getData(c, c.rect(), v.data(), unsigned(c.width() * c.elementSize()));
            all.insert(all.end(), v.begin(), v.end());
        }
        return all;
    };
    const int saved = SG::CompositingBandLimit();
    for (const TreeCase& t : kTrees)
        for (int type : {ChannelU8, ChannelU16, ChannelF32}) {
            SCOPED_TRACE(std::string(t.name) + " type " + std::to_string(type));
            std::vector<uint8_t> first;
            for (int limit : {1, 3, 0}) {
                std::mt19937 rng(7);
                DocumentData::ptr_t doc = newDocument(450, 520, 0x1c, type);
                t.build(doc, rng);
                SG::SetCompositingBandLimit(limit);
                Graph g;
                const std::vector<uint8_t> bytes = bytesOf(g.run(doc));
                if (limit == 1)
                    first = bytes;
                else
                    EXPECT_TRUE(bytes == first) << "band limit " << limit;
            }
        }
    SG::SetCompositingBandLimit(saved);
}

TEST(SceneGraphComposite, EmptyAndZeroSizedDocuments)
{
    Graph g;
    DocumentData::ptr_t none = newDocument(0, 0, 0x1c, ChannelU8);
    g.sg->Update(none.get(), 0, {}, 1);
    EXPECT_EQ(g.sg->GraphState(), SG::cSceneGraph::StateNoNodes);
    g.sg->Validate(2);
    EXPECT_EQ(g.sg->GraphState(), SG::cSceneGraph::StateNoNodes);
    EXPECT_TRUE(g.sg->Nodes().empty());

    // Only an empty root group: no nodes either; a document with layers afterwards composites.
    Graph h;
    DocumentData::ptr_t empty = newDocument(64, 64, 0x1c, ChannelU8);
    h.sg->Update(empty.get(), 0, {}, 1);
    EXPECT_EQ(h.sg->GraphState(), SG::cSceneGraph::StateNoNodes);
    std::mt19937 rng(1);
    add(empty, randomLayer(*empty, 64, 64, 0, 0, Alpha::Random, rng));
    const PixelPlane& out = h.run(empty);
    EXPECT_EQ(compareWithReference(out, *empty, 1.0), "");
}



// A layer wholly clear on its left part: over nothing the composite takes the layer's colour
// there (the blend over a clear backdrop is the layer itself), over an opaque layer it keeps
// that layer's colour; the transparency is the union either way.
struct ClearStretchCase
{
    const char* name;
    int type;
    bool overOpaque;
};

void PrintTo(const ClearStretchCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClearStretch : public ::testing::TestWithParam<ClearStretchCase>
{
};

TEST_P(ClearStretch, TheColourUnderItIsWhatTheBlendGives)
{
    const ClearStretchCase c = GetParam();
    std::mt19937 rng(5);
    DocumentData::ptr_t doc = newDocument(W, H, 0x1c, c.type);
    RasterLayer::ptr_t below = randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng);
    if (c.overOpaque)
        add(doc, below);
    RasterLayer::ptr_t layer = randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng);
    DataChannel& a = *layer->GetPlaneForEdit()->channelRW(ChannelIds::Alpha);
    std::vector<uint8_t> zero(16, 0);
    a.fillRect(IRect(0, 0, 70, H), zero.data());  // a whole tile column and a part of the next
    add(doc, layer);
    // Expected: the lower layer (or the clear layer itself) on the left, the top layer elsewhere.
    PixelPlane expected(c.overOpaque ? below->GetPixelPlane() : layer->GetPixelPlane());
    expected.copyRect(layer->GetPixelPlane(), IRect(70, 0, W, H), IPoint(70, 0));
    Graph g;
    const PixelPlane& out = g.run(doc);
    std::string where;
    EXPECT_TRUE(samePixels(out, expected, 0x201c, &where)) << where;
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearStretch,
                         ::testing::Values(ClearStretchCase{"Alone8", ChannelU8, false},
                                           ClearStretchCase{"Alone16", ChannelU16, false},
                                           ClearStretchCase{"AloneFloat", ChannelF32, false},
                                           ClearStretchCase{"OverOpaque8", ChannelU8, true},
                                           ClearStretchCase{"OverOpaque16", ChannelU16, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// A layer whose plane reaches far outside the document and is mostly shared zero tiles, with an
// opaque block and a stretch of stored clear tiles (colour kept, transparency 0). The composite
// is the whole plane's: over nothing the layer itself wherever it covers the document (its
// colour under the clear tiles, 0 on the zero tiles) and nothing beyond it; over an opaque
// layer that layer but for the block.
struct FarPlaneCase
{
    const char* name;
    uint32_t colours;
    int type;
    IPoint position;
    bool overOpaque;
};

void PrintTo(const FarPlaneCase& c, std::ostream* os)
{
    *os << c.name;
}

class FarPlane : public ::testing::TestWithParam<FarPlaneCase>
{
};

TEST_P(FarPlane, CompositesAsTheWholePlaneDoes)
{
    const FarPlaneCase c = GetParam();
    std::mt19937 rng(11);
    constexpr int DW = 300, DH = 200;  // wider than the other tests: zero tiles inside the document
    DocumentData::ptr_t doc = newDocument(DW, DH, c.colours, c.type);
    const unsigned ids = c.colours | 0x2000u;
    RasterLayer::ptr_t below = randomLayer(*doc, DW, DH, 0, 0, Alpha::Opaque, rng);
    if (c.overOpaque)
        add(doc, below);
    const ISize size(DW + 200, DH + 150);
    PixelPlane::ptr_t plane(new PixelPlane(ids, c.type, size));
    const IRect block(210, 150, 290, 215), clear(300, 100, 390, 250);
    const RasterLayer::ptr_t opaque = randomLayer(*doc, block.width(), block.height(), 0, 0, Alpha::Opaque, rng);
    plane->copyRect(opaque->GetPixelPlane(), opaque->GetPixelPlane().rect(), IPoint(block.left, block.top));
    const RasterLayer::ptr_t coloured = randomLayer(*doc, clear.width(), clear.height(), 0, 0, Alpha::Opaque, rng);
    for (ChannelIdIterator it(c.colours); !it.atEnd(); ++it)
        plane->channelRW(*it)->copyRect(*coloured->GetPixelPlane().channel(*it), IRect(0, 0, clear.width(), clear.height()),
                                        IPoint(clear.left, clear.top));
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(plane);
    layer->SetChannels(ids);
    layer->SetPosition(c.position.x, c.position.y);
    layer->SetCombiner(blend(ModeNormal));
    layer->CalcBounds(nullptr);
    add(doc, layer);

    // The layer plane's part inside the document, moved there.
    const IRect inDoc = IRect(0, 0, DW, DH).translated(-c.position.x, -c.position.y).intersected(plane->rect());
    const IPoint to(inDoc.left + c.position.x, inDoc.top + c.position.y);
    PixelPlane expected(c.overOpaque ? below->GetPixelPlane() : PixelPlane(ids, c.type, ISize(DW, DH)));
    if (c.overOpaque) {
        const IRect b = block.intersected(inDoc);
        expected.copyRect(*plane, b, IPoint(b.left + c.position.x, b.top + c.position.y));
    } else {
        expected.copyRect(*plane, inDoc, to);
    }
    ASSERT_FALSE(inDoc.contains(clear)) << "the stored clear tiles reach past the document";
    ASSERT_TRUE(inDoc.intersects(clear) && inDoc.intersects(block));
    ASSERT_FALSE(storedBounds(*plane, ids).contains(inDoc)) << "no shared zero tile inside the document";

    Graph g;
    const PixelPlane& out = g.run(doc);
    std::string where;
    EXPECT_TRUE(samePixels(out, expected, ids, &where)) << where;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FarPlane,
    ::testing::Values(FarPlaneCase{"Alone8", 0x1c, ChannelU8, IPoint(-237, -141), false},
                      FarPlaneCase{"Alone16OnTheGrid", 0x1c, ChannelU16, IPoint(-192, -128), false},
                      FarPlaneCase{"AloneFloat", 0x1c, ChannelF32, IPoint(-237, -141), false},
                      FarPlaneCase{"AloneCmyk8", 0x1e0, ChannelU8, IPoint(-237, -141), false},
                      FarPlaneCase{"OverOpaque8", 0x1c, ChannelU8, IPoint(-237, -141), true},
                      FarPlaneCase{"OverOpaque16OnTheGrid", 0x1c, ChannelU16, IPoint(-192, -128), true}),
    [](const auto& i) { return std::string(i.param.name); });

// An adjustment layer in Dissolve over an opaque backdrop, with a full mask over part of the
// canvas or without one: every pixel is the backdrop's colour or the inverted one, about the
// opacity of them inverted where the adjustment reaches, and the backdrop stays opaque.
TEST(SceneGraphComposite, DissolvedAdjustmentShowsWholePixelsAtItsOpacity)
{
    const struct
    {
        uint32_t colours;
        int type;
        bool masked;
    } cases[] = {{0x1c, ChannelU8, false}, {0x1c, ChannelU16, true}, {0x1c, ChannelF32, false},
                 {0x2, ChannelU8, true},   {0x1e0, ChannelU8, false}, {0xe00, ChannelU16, false}};
    const IRect maskPlace(20, 10, 130, 90);
    for (const auto& c : cases) {
        std::mt19937 rng(5);
        RasterLayer::ptr_t bottom;
        DocumentData::ptr_t doc = overOpaque(W, H, c.colours, c.type, rng, bottom);
        SCOPED_TRACE("colours " + std::to_string(c.colours) + " type " + std::to_string(c.type) +
                     (c.masked ? " masked" : ""));
        Layer::ptr_t adjust = invertLayer(*doc, ModeDissolve, 0.4f);
        if (c.masked) {
            DataChannel::ptr_t m(new DataChannel(maskPlace.size(), c.type));
            m->fillRectMax(m->rect());
            adjust->SetMask(m);
            adjust->SetMaskPosition(maskPlace.left, maskPlace.top);
            adjust->SetChannels(adjust->GetChannels() | Layer::ChannelMaskApplied);
            adjust->UpdateMaskBounds(nullptr);
        }
        add(doc, adjust);
        Graph g;
        const PixelPlane& out = g.run(doc);
        const double top = c.type == ChannelU8 ? 255.0 : c.type == ChannelU16 ? 65535.0 : 1.0;
        const WholePixels w = countWholePixels(
            out, *doc, *bottom,
            [&](int x, int y, const std::vector<double>& b, std::vector<double>& inverted) {
                for (size_t k = 0; k < b.size(); ++k)
                    inverted[k] = 1.0 - b[k];
                return !c.masked || maskPlace.contains(x, y);
            },
            1e-3 / top);
        ASSERT_EQ(w.fault, "");
        EXPECT_NEAR(w.share(), 0.4, 0.05);
    }
}
