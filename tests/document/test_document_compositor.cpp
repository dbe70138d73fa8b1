// The one-pass document composite (merges, flattening saves, the plug-in's composite) against
// the reference compositor of scene_test_support.h and the whole-colour formulas of
// combine_test_support.h: whole-colour modes of layers placed anywhere, pass-through and
// isolated groups with their opacity, fill and mask, fill opacity, hidden, zero-opacity and empty
// layers, clipping groups (in groups, on group bases, with fill), and Blend If with split ranges.

#include "combine_test_support.h"
#include "document_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/layers/LayerGroup.h"
#include "document/workspace/DocumentCompositor.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SceneTest;

namespace {

// Neither side is a multiple of 64, the band height the band test below counts with: 100 rows make
// one full band and a short one of 36.
constexpr int W = 150, H = 100;

// The generator is passed on by reference, so the order of these calls is part of a test: a layer
// inserted early can change the pixels of those made after it. The layer is only built here; the
// caller adds it, at the top level or in a group. Offset comes before size, and either may carry
// the layer past the canvas edge.
Layer::ptr_t lay(DocumentData::ptr_t& doc, std::mt19937& rng, int mode, float opacity, float fill, Alpha alpha,
                 int x = 0, int y = 0, int w = W, int h = H)
{
    RasterLayer::ptr_t l = randomLayer(*doc, w, h, x, y, alpha, rng);
    l->SetCombiner(blend(mode, opacity, fill));
    return l;
}

// A flat opaque RGB 8-bit layer of the colour.
Layer::ptr_t flat(int w, int h, int x, int y, const uint8_t (&rgb)[3], int mode)
{
    RasterLayer::ptr_t l = DocTest::rasterLayer(QStringLiteral("flat"), w, h, 0);
    PixelPlane& p = *l->GetPlaneForEdit();
    const ChannelId ids[3] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};
    // One byte is given per channel, so this fits 8-bit layers only. The rectangle is the plane's
    // own, which is why the offset set afterwards moves the filled square without touching its
    // pixels. The alpha stays as rasterLayer made it.
    for (int k = 0; k < 3; ++k)
        p.channelRW(ids[k])->fillRect(p.rect(), &rgb[k]);
    l->SetPixelOffset(x, y);
    l->SetCombiner(blend(mode));
    return l;
}

PixelPlane composite(const DocumentData& doc)
{
    PixelPlane out;
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. A failed
    // composite is therefore reported, but the caller still goes on with whatever the plane holds.
    EXPECT_TRUE(Orvex::Document::Detail::CompositeDocument(doc, out, nullptr));
    return out;
}

// The layer, clipped to the one below it.
Layer::ptr_t clippedLayer(Layer::ptr_t layer)
{
    // The flag is joined to the others, and the layer passed in is itself changed. What it is
    // clipped to follows from the stack alone, so it has to be added right after its base or after
    // another layer clipped to that base.
    layer->SetFlags(layer->GetFlags() | Layer::FlagClipped);
    return layer;
}

// A layer's colours as unit values, pixel by pixel, the channels in turn.
std::vector<double> unitColours(const Layer& layer, const std::vector<ChannelId>& ids)
{
    std::vector<std::vector<double>> per;
    for (ChannelId id : ids)
        per.push_back(unit(*layer.GetPixelPlane().channel(id)));
    std::vector<double> out;
    // The values lie interleaved: with n channels, channel k of pixel i is at i * n + k, so the
    // second of three channels of pixel 2 is at 7. The count is taken from the first channel, so
    // the id list must not be empty.
    for (size_t i = 0; i < per[0].size(); ++i)
        for (const auto& c : per)
            out.push_back(c[i]);
    return out;
}

// The order matters: the test of moved squares pairs this list by index with its own list of
// formulas, and its loop counts to six. A mode added here needs its partner at the same place
// there.
const int kWholeModes[] = {ModeHue, ModeSaturation, ModeColor, ModeLuminosity, ModeDarkerColor, ModeLighterColor};

} // namespace

// A square in a whole-colour mode at (20, 20) over a flat backdrop takes the mode's blend of the
// two colours, wherever it lies; outside it the backdrop stays.
TEST(DocumentCompositor, WholeColourModesOfAMovedSquareTakeTheirFormula)
{
    DocTest::ensureApp();
    const uint8_t under[3] = {200, 100, 50}, over[3] = {40, 60, 230};
    const double b[3] = {200 / 255.0, 100 / 255.0, 50 / 255.0}, l[3] = {40 / 255.0, 60 / 255.0, 230 / 255.0};
    const DocTest::Whole whole[] = {DocTest::Whole::Hue,        DocTest::Whole::Saturation, DocTest::Whole::Color,
                                    DocTest::Whole::Luminosity, DocTest::Whole::Darker,     DocTest::Whole::Lighter};
    // The last position puts the square on rows 37 to 76, across row 64 where the second band
    // starts, so a blend that depends on the place within a band would show.
    for (int i = 0; i < 6; ++i)
        for (const IPoint at : {IPoint(0, 0), IPoint(20, 20), IPoint(50, 37)}) {
            SCOPED_TRACE(testing::Message() << "mode " << kWholeModes[i] << " at " << at.x << ", " << at.y);
            DocumentData::ptr_t doc = newDocument(W, H, 0x1c, ChannelU8);
            add(doc, flat(W, H, 0, 0, under, ModeNormal));
            add(doc, flat(40, 40, at.x, at.y, over, kWholeModes[i]));
            const PixelPlane out = composite(*doc);
            double want[3];
            DocTest::hslRgb(whole[i], b, l, want);
            const std::vector<uint8_t> channels[3] = {DocTest::channelBytes(*out.channel(ChannelIds::Red)),
                                                      DocTest::channelBytes(*out.channel(ChannelIds::Green)),
                                                      DocTest::channelBytes(*out.channel(ChannelIds::Blue))};
            int wrong = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    // The square's far edges are exclusive: at (20, 20) it covers columns and rows
                    // 20 to 59.
                    const bool inside = x >= at.x && x < at.x + 40 && y >= at.y && y < at.y + 40;
                    for (int k = 0; k < 3; ++k) {
                        const double expected = inside ? std::round(want[k] * 255.0) : under[k];
                        // One 8-bit step of difference is let through for rounding, also outside
                        // the square. Counting the misses gives one failure per mode and position
                        // instead of up to 45000.
                        wrong += std::abs(channels[k][size_t(y * W + x)] - expected) > 1.0;
                    }
                }
            EXPECT_EQ(wrong, 0);
        }
    // By hand: the backdrop's Y 124.2 and chroma length 68.4 with the square's chroma angle give
    // (99.2, 114.2, 241.2).
    double hue[3];
    // The loop above takes its expected colours from hslRgb, so this checks that helper itself
    // against numbers worked out without it. They keep the backdrop's Y: 0.299 * 99.2 + 0.587 *
    // 114.2 + 0.114 * 241.2 is again 124.2.
    DocTest::hslRgb(DocTest::Whole::Hue, b, l, hue);
    EXPECT_NEAR(hue[0] * 255, 99.2, 0.1);
    EXPECT_NEAR(hue[1] * 255, 114.2, 0.1);
    EXPECT_NEAR(hue[2] * 255, 241.2, 0.1);
}

namespace {

// Each entry fills a fresh document from the bottom up: a layer added later lies above the earlier
// ones of the same parent. The id from addGroup, given to add, puts a layer into that group;
// without it the layer goes to the top level.
const TreeCase kTrees[] = {
    {"WholeColourLayersMoved",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         int x = -10;
         for (int mode : kWholeModes) {
             // The columns start at -10, 17, 44, 71, 98 and 125 and the rows at 75, 62, 48, 35, 21
             // and 8. Neighbours overlap by 43 columns, so each mode also blends over the one
             // before; the first runs off the left and bottom edges and the last off the right
             // one.
             add(doc, lay(doc, rng, mode, 0.8f, 0.9f, Alpha::Random, x, 70 - x / 2, 70, 50));
             x += 27;
         }
     }},
    {"WholeColourInsideAGroup",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob));
         const uint32_t g = addGroup(doc, ModeNormal, 1, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Random, 5, 3, 140, 90), g);
         // The group is isolated, so the backdrop of this Hue layer is the partly transparent
         // layer below it in the group, not the layer beneath the group.
         add(doc, lay(doc, rng, ModeHue, 1, 1, Alpha::Opaque, 33, 17, 64, 64), g);
     }},
    {"PassThroughOpacityAndFill",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob));
         const uint32_t half = addGroup(doc, ModePassThrough, 0.5f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque, 10, 10, 90, 60), half);
         add(doc, lay(doc, rng, ModeMultiply, 1, 1, Alpha::Random), half);
         // This group is a sibling above the first one, not a child of it, so its Screen layer
         // blends with what the first group left behind.
         const uint32_t both = addGroup(doc, ModePassThrough, 0.8f, 0.5f);
         add(doc, lay(doc, rng, ModeScreen, 1, 1, Alpha::Random, 40, 30, 100, 70), both);
     }},
    {"PassThroughWithAMask",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t g = addGroup(doc, ModePassThrough, 0.9f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Random), g);
         add(doc, lay(doc, rng, ModeOverlay, 1, 1, Alpha::Opaque), g);
         Layer& group = *doc->FindLayer(g);
         group.SetPosition(20, 15);
         // The mask is 100 by 70 while the children reach over 150 by 100, so part of what they
         // draw lies outside it.
         giveTypedMask(*doc, group, 100, 70, rng);
     }},
    {"NestedPassThroughInAnIsolatedMaskedGroup",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t outer = addGroup(doc, ModeNormal, 0.9f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob), outer);
         // Passing through ends at the isolated parent: the Difference layer below blends with the
         // outer group's own content and never with the background directly.
         const uint32_t inner = addGroup(doc, ModePassThrough, 0.6f, 1, outer);
         add(doc, lay(doc, rng, ModeDifference, 1, 1, Alpha::Random), inner);
         Layer& group = *doc->FindLayer(outer);
         group.SetPosition(-15, 30);
         giveTypedMask(*doc, group, 120, 90, rng);
     }},
    {"GroupWithoutBlendOptions",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t g = addGroup(doc, ModeNormal, 1, 1);
         // The group now has a null combiner, so code that reads a group's mode or opacity has to
         // cope with there being none.
         doc->FindLayer(g)->SetCombiner(LayerCombiner::ptr_t());
         add(doc, lay(doc, rng, ModeMultiply, 1, 1, Alpha::Random), g);
         add(doc, lay(doc, rng, ModeScreen, 0.7f, 1, Alpha::Blob), g);
     }},
    {"FillOpacityHiddenAndZeroOpacity",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob));
         add(doc, lay(doc, rng, ModeMultiply, 0.7f, 0.4f, Alpha::Random, 10, 5, 120, 80));
         add(doc, lay(doc, rng, ModeColorDodge, 1, 0.6f, Alpha::Random, -20, 30, 100, 90));
         Layer::ptr_t hidden = lay(doc, rng, ModeOverlay, 1, 1, Alpha::Opaque);
         // This layer and the zero-opacity one below are opaque and as large as the canvas, so any
         // contribution from them would alter the picture widely rather than at a few pixels.
         hidden->SetVisible(false);
         add(doc, hidden);
         add(doc, lay(doc, rng, ModeSoftLight, 0, 1, Alpha::Opaque));
     }},
    {"HiddenZeroAndEmptyInAPassThroughGroup",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t g = addGroup(doc, ModePassThrough, 0.7f, 0.9f);
         add(doc, lay(doc, rng, ModeScreen, 1, 1, Alpha::Random, 20, 10, 90, 60), g);
         Layer::ptr_t hidden = lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque);
         hidden->SetVisible(false);
         add(doc, hidden, g);
         add(doc, lay(doc, rng, ModeNormal, 0, 1, Alpha::Opaque), g);
         // Here the opacity is 1 and only the fill is 0, the reverse of the layer before it, so
         // skipping on opacity alone would not be enough.
         add(doc, lay(doc, rng, ModeNormal, 1, 0, Alpha::Opaque), g);
         // This layer never gets any pixels or a size, yet it has blend options and a place in the
         // group, so the walk over the children has to get past it.
         RasterLayer::ptr_t empty(new RasterLayer());
         empty->SetCombiner(blend(ModeMultiply));
         add(doc, empty, g);
     }},
    {"ClippingGroups",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         add(doc, lay(doc, rng, ModeNormal, 0.8f, 0.5f, Alpha::Blob, 10, 10, 110, 80));  // base
         add(doc, clippedLayer(lay(doc, rng, ModeMultiply, 1, 1, Alpha::Opaque)));
         // It covers columns -30 to 89, while the base starts at column 10, so what lies left of
         // the base must stay hidden. The Screen layer after it has no clip flag and so ends the
         // clipping group.
         add(doc, clippedLayer(lay(doc, rng, ModeNormal, 0.7f, 0.6f, Alpha::Random, -30, 20, 120, 70)));
         add(doc, lay(doc, rng, ModeScreen, 0.5f, 1, Alpha::Random));
         const uint32_t g = addGroup(doc, ModeNormal, 1, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob, 40, 20, 80, 60), g);
         // Added at the top level, right after the group was filled, so its base is the group as a
         // whole and not the layer inside.
         add(doc, clippedLayer(lay(doc, rng, ModeOverlay, 1, 1, Alpha::Opaque)));
     }},
    {"ClippedLayersInsideGroups",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t pass = addGroup(doc, ModePassThrough, 0.8f, 1);
         add(doc, lay(doc, rng, ModeMultiply, 0.9f, 0.7f, Alpha::Blob, 5, 5, 100, 80), pass);
         // The clipped layer has to go into the same group as its base; at the top level it would
         // be clipped to the group instead.
         add(doc, clippedLayer(lay(doc, rng, ModeScreen, 1, 1, Alpha::Random)), pass);
         const uint32_t iso = addGroup(doc, ModeNormal, 0.6f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Random, 50, 30, 90, 60), iso);
         add(doc, clippedLayer(lay(doc, rng, ModeDifference, 1, 1, Alpha::Opaque)), iso);
         Layer& group = *doc->FindLayer(iso);
         giveTypedMask(*doc, group, 120, 90, rng);
     }},
    {"GroupsClippedToALayer",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         add(doc, lay(doc, rng, ModeNormal, 0.9f, 1, Alpha::Blob, 10, 5, 120, 85));  // base
         const uint32_t iso = addGroup(doc, ModeMultiply, 0.8f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Random, 20, 10, 90, 70), iso);
         // addGroup hands back an id, so the flag is set through a lookup. The pass-through group
         // that follows is flagged too, which makes both groups members of one clipping group over
         // the same base.
         doc->FindLayer(iso)->SetFlags(doc->FindLayer(iso)->GetFlags() | Layer::FlagClipped);
         const uint32_t pass = addGroup(doc, ModePassThrough, 0.7f, 1);
         add(doc, lay(doc, rng, ModeScreen, 1, 1, Alpha::Random), pass);
         doc->FindLayer(pass)->SetFlags(doc->FindLayer(pass)->GetFlags() | Layer::FlagClipped);
     }},
    {"ClippedToAPassThroughGroup",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         // The group's fill does not reach the clipping group; its opacity does.
         const uint32_t g = addGroup(doc, ModePassThrough, 0.8f, 0.6f);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob, 30, 20, 120, 90), g);
         // The layer covers columns 0 to 89 and rows 0 to 59, the group's content starts at column
         // 30 and row 20, so a strip at the left and one at the top have no base under them.
         add(doc, clippedLayer(lay(doc, rng, ModeNormal, 1, 1, Alpha::Random, 0, 0, 90, 60)));
     }},
    {"BlendIfSplitRanges",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         // The underlying range right over the opaque background, moved: a weight ramp turns a
         // stored step of its backdrop into several, so the backdrop must be exact.
         Layer::ptr_t under = lay(doc, rng, ModeScreen, 0.9f, 1, Alpha::Random, -15, 12, 140, 80);
         LayerCombinerFilter::ptr_t u(new LayerCombinerFilter());
         // The four limits rise: the weight climbs between the first two, is full up to the third
         // and falls to the fourth. From 0 to 60 one 8-bit step of the backdrop moves the weight
         // by 1/60, over four steps of the result's scale.
         u->UnderlyingLayer = {0, 60, 200, 255};
         under->SetCombinerFilter(u);
         add(doc, under);
         Layer::ptr_t own = lay(doc, rng, ModeMultiply, 1, 0.8f, Alpha::Random, 10, -5, 120, 100);
         LayerCombinerFilter::ptr_t f(new LayerCombinerFilter());
         f->ThisLayer = {20, 80, 180, 240};
         own->SetCombinerFilter(f);
         add(doc, own);
         const uint32_t g = addGroup(doc, ModeNormal, 0.9f, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob), g);
         LayerCombinerFilter::ptr_t gf(new LayerCombinerFilter());
         // Equal pairs leave no ramp, only hard cuts at 40 and 200, and they judge the group's
         // combined colours because the filter sits on the group.
         gf->ThisLayer = {40, 40, 200, 200};
         doc->FindLayer(g)->SetCombinerFilter(gf);
     }},
    {"IsolatedGroupsWithFillAndAMaskOverOneLayer",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t g = addGroup(doc, ModeMultiply, 0.9f, 0.5f);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Random), g);
         add(doc, lay(doc, rng, ModeScreen, 1, 1, Alpha::Blob, 20, 10, 90, 70), g);
         // One full-size layer alone in a masked group: nothing may show beyond the mask.
         const uint32_t m = addGroup(doc, ModeNormal, 1, 1);
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque), m);
         giveTypedMask(*doc, *doc->FindLayer(m), 100, 60, rng);
     }},
    {"PassThroughAtZero",
     [](DocumentData::ptr_t& doc, std::mt19937& rng) {
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque));
         const uint32_t g = addGroup(doc, ModePassThrough, 1, 0);
         // Opaque, Normal and full size: if the group's zero fill were ignored, this layer would
         // replace the whole background.
         add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque), g);
     }},
};

std::vector<TreeParam> allTrees()
{
    // The parameters refer back to their tree, through which the test calls the build function, so
    // the table has to outlive them; at namespace scope it does.
    return treeParams(std::begin(kTrees), std::end(kTrees));
}

std::string treeName(const ::testing::TestParamInfo<TreeParam>& i)
{
    // GoogleTest wants these names unique within one instantiation and made of letters, digits and
    // underscores.
    return treeParamName(i.param);
}

// The fixture holds no state. It exists so that this table and the two shared ones can be
// instantiated over the same test body.
class Trees : public ::testing::TestWithParam<TreeParam>
{
};

} // namespace

TEST_P(Trees, MatchTheReferenceCompositor)
{
    DocTest::ensureApp();
    const TreeParam p = GetParam();
    // A fixed seed, started anew for each parameter, gives a tree the same pixels in each run,
    // whichever tests ran before.
    std::mt19937 rng(7);
    DocumentData::ptr_t doc = newDocument(W, H, p.colours, p.type);
    p.tree->build(doc, rng);
    const PixelPlane out = composite(*doc);
    // Everything but 32-bit float gets the integer tolerance of 4.0, so another floating-point
    // type would need its own case here.
    const double tol = p.type == ChannelF32 ? 2e-4 : 4.0;
    // The comparison returns a description that is empty on a match, so a failure prints what
    // differed.
    EXPECT_EQ(compareWithReference(out, *doc, tol), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Trees, ::testing::ValuesIn(allTrees()), treeName);
INSTANTIATE_TEST_SUITE_P(EdgePlacement, Trees, ::testing::ValuesIn(edgePlacementTreeParams()), treeName);
INSTANTIATE_TEST_SUITE_P(PassThroughBases, Trees, ::testing::ValuesIn(passThroughBaseTreeParams()), treeName);

// A document of many bands, composited by one thread, by three and by as many as the machine
// has: the bands are handed out out of order, so every one must be drawn once, and the result is
// the same bytes whoever draws which band (and matches the reference).
TEST(DocumentCompositor, BandsGiveTheSameBytesOnAnyNumberOfThreads)
{
    DocTest::ensureApp();
    constexpr int kW = 130, kH = 64 * 11 + 7;  // 12 bands, the last one short
    std::mt19937 rng(11);
    DocumentData::ptr_t doc = newDocument(kW, kH, 0x1Cu, ChannelU8);
    add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Opaque, 0, 0, kW, kH));
    // This layer covers rows 40 to 650 and the group's layer rows 200 to 499, so both start and
    // end in the middle of a band.
    add(doc, lay(doc, rng, ModeNormal, 0.8f, 1, Alpha::Random, 9, 40, kW - 20, kH - 100));
    const uint32_t g = addGroup(doc, ModeNormal, 0.7f, 1);
    add(doc, lay(doc, rng, ModeMultiply, 1, 1, Alpha::Blob, -30, 200, kW, 300), g);
    // The limit is shared by the whole process. It has to be put back before the test ends, so
    // nothing between the change and the restore may return early, as an ASSERT would.
    const int saved = Orvex::parallelChunkLimit;
    Orvex::parallelChunkLimit = 1;
    const PixelPlane one = composite(*doc);
    Orvex::parallelChunkLimit = 3;
    const PixelPlane three = composite(*doc);
    Orvex::parallelChunkLimit = saved;
    const PixelPlane all = composite(*doc);
    // Only the single-threaded result is held against the reference; the other two are tied to it
    // by having the same bytes.
    EXPECT_EQ(compareWithReference(one, *doc, 4.0), "");
    std::string where;
    // The mask names the channels to compare: the document's colour set 0x1C and the alpha bit
    // 0x2000.
    EXPECT_TRUE(samePixels(one, three, 0x201Cu, &where)) << where;
    EXPECT_TRUE(samePixels(one, all, 0x201Cu, &where)) << where;

    // Dissolve patterns, Blend If over the composite beneath and clipping buffers, too.
    const LayerCombinerFilter::ptr_t f(new LayerCombinerFilter());
    f->ThisLayer = {20, 70, 190, 240};
    f->UnderlyingLayer = {0, 50, 255, 255};
    Layer::ptr_t dissolving = lay(doc, rng, ModeDissolve, 0.6f, 0.9f, Alpha::Random, -11, 90, kW, 400);
    dissolving->SetCombinerFilter(f);
    add(doc, dissolving);
    // A dissolve pattern may depend on the pixel's place but not on which thread draws it or in
    // what order, or the runs below would differ.
    const uint32_t d = addGroup(doc, ModeDissolve, 0.5f, 1);
    add(doc, lay(doc, rng, ModeNormal, 1, 1, Alpha::Blob, 0, 300, kW, 300), d);
    // Its base is the Dissolve group just filled, so the clipping buffer has to come out alike on
    // any number of threads as well.
    add(doc, clippedLayer(lay(doc, rng, ModeScreen, 1, 0.7f, Alpha::Random, 5, 0, kW, kH)));
    Orvex::parallelChunkLimit = 1;
    const PixelPlane oneMore = composite(*doc);
    Orvex::parallelChunkLimit = 3;
    const PixelPlane threeMore = composite(*doc);
    Orvex::parallelChunkLimit = saved;
    EXPECT_TRUE(samePixels(oneMore, threeMore, 0x201Cu, &where)) << where;
    EXPECT_TRUE(samePixels(oneMore, composite(*doc), 0x201Cu, &where)) << where;
}

// A Dissolve layer, a Dissolve group holding a Normal layer, or a Dissolve clipping base under an
// opaque Normal layer, over an opaque backdrop: every pixel is either the backdrop's colour or
// the (clipped) layer's, untouched, about fill x opacity of them the layer's (the base's opacity
// alone for a clipping group), and the backdrop stays opaque; the pattern is the one the view
// shows.
TEST(DocumentCompositor, DissolveShowsWholePixelsAtItsDensity)
{
    DocTest::ensureApp();
    const struct
    {
        uint32_t colours;
        int type;
        float opacity, fill;
        int holder;  // 0 the layer itself, 1 a group, 2 a clipping base
    } cases[] = {{0x1c, ChannelU8, 0.5f, 1.0f, 0},  {0x1c, ChannelU16, 0.8f, 0.5f, 0}, {0x1c, ChannelF32, 0.3f, 1.0f, 0},
                 {0x2, ChannelU8, 1.0f, 0.7f, 0},   {0x1e0, ChannelU8, 0.6f, 1.0f, 0}, {0xe00, ChannelU16, 0.5f, 0.5f, 0},
                 {0x1c, ChannelU8, 0.5f, 0.8f, 1},  {0x1c, ChannelF32, 0.6f, 1.0f, 1}, {0x1e0, ChannelU16, 1.0f, 0.3f, 1},
                 {0x1c, ChannelU8, 0.4f, 1.0f, 2},  {0xe00, ChannelF32, 0.7f, 1.0f, 2}};
    for (const auto& d : cases) {
        SCOPED_TRACE("colours " + std::to_string(d.colours) + " type " + std::to_string(d.type) + " holder " +
                     std::to_string(d.holder));
        std::mt19937 rng(11);
        RasterLayer::ptr_t bottom;
        DocumentData::ptr_t doc = overOpaque(W, H, d.colours, d.type, rng, bottom);
        const IPoint at(-17, 9);
        RasterLayer::ptr_t top = randomLayer(*doc, 140, 80, at.x, at.y, Alpha::Opaque, rng);
        const bool inGroup = d.holder == 1;
        top->SetCombiner(inGroup ? blend(ModeNormal) : blend(ModeDissolve, d.opacity, d.fill));
        // For a group the Dissolve mode, opacity and fill sit on the group and the layer inside is
        // plain Normal. The group is made while the arguments are evaluated, so it exists before
        // the layer is added to it.
        add(doc, top, inGroup ? addGroup(doc, ModeDissolve, d.opacity, d.fill) : 0);
        if (d.holder == 2) {
            // The base's colours hidden under an opaque clipped layer, which is what shows.
            RasterLayer::ptr_t over = randomLayer(*doc, 140, 80, at.x, at.y, Alpha::Opaque, rng);
            over->SetCombiner(blend(ModeNormal));
            add(doc, clippedLayer(over));
            // From here on the colours looked for are those of the clipped layer, while the base
            // still decides which pixels show.
            top = over;
        }
        const PixelPlane out = composite(*doc);
        const std::vector<double> own = unitColours(*top, Reference(*doc).colourIds());
        // The number of colour channels follows from the size, three for the set 0x1c, and gives
        // the stride for the lookup below.
        const size_t n = own.size() / (140 * 80);
        const WholePixels w = countWholePixels(
            out, *doc, *bottom,
            [&](int x, int y, const std::vector<double>&, std::vector<double>& c) {
                // Outside the layer only the backdrop is allowed. Inside, the offset is taken off
                // first: document pixel (0, 9) is column 17 of row 0 in the layer, so with three
                // channels its colours start at index 51.
                if (x < at.x || x >= at.x + 140 || y < at.y || y >= at.y + 80)
                    return false;
                for (size_t k = 0; k < n; ++k)
                    c[k] = own[(size_t(y - at.y) * 140 + size_t(x - at.x)) * n + k];
                return true;
            },
            0.0);
        ASSERT_EQ(w.fault, "");
        // Opacity 0.8 and fill 0.5 should show the layer at about 0.4 of the pixels. Both clipping
        // cases have fill 1, so the product is the base's opacity there too. With 123 by 80 pixels
        // on the canvas, a random pattern strays by about 0.005, well within 0.05.
        EXPECT_NEAR(w.share(), double(d.opacity) * d.fill, 0.05);
        Graph g;
        std::string where;
        EXPECT_TRUE(samePixels(out, g.run(doc), d.colours | 0x2000u, &where)) << where;
    }
}

// A group whose channel set leaves a colour channel out, pass-through (at full strength and
// below it) or isolated: that channel stays exactly as it was beneath the group, and the others
// are the view's.
TEST(DocumentCompositor, ChannelsAGroupLeavesOutStayAsBeneathIt)
{
    DocTest::ensureApp();
    const struct
    {
        uint32_t colours, leftOut;
        int type, mode;
        float opacity;
    } cases[] = {{0x1c, 0x10, ChannelU8, ModePassThrough, 1.0f},   {0x1c, 0x10, ChannelU8, ModePassThrough, 0.7f},
                 {0x1c, 0x4, ChannelU16, ModeNormal, 0.8f},        {0x1e0, 0x100, ChannelU8, ModePassThrough, 1.0f},
                 {0x1e0, 0x20, ChannelU8, ModeMultiply, 1.0f},     {0xe00, 0x800, ChannelF32, ModePassThrough, 0.6f}};
    for (const auto& c : cases) {
        std::mt19937 rng(3);
        RasterLayer::ptr_t bottom;
        DocumentData::ptr_t doc = overOpaque(W, H, c.colours, c.type, rng, bottom);
        SCOPED_TRACE("colours " + std::to_string(c.colours) + " mode " + std::to_string(c.mode));
        const uint32_t g = addGroup(doc, c.mode, c.opacity, 1);
        add(doc, lay(doc, rng, ModeMultiply, 1, 1, Alpha::Random), g);
        add(doc, lay(doc, rng, ModeNormal, 0.8f, 1, Alpha::Blob, 20, 10, 100, 70), g);
        Layer& group = *doc->FindLayer(g);
        // Only the group loses the channel; its children keep theirs and still draw into it, so
        // the group itself has to hold that back.
        group.SetChannels(group.GetChannels() & ~c.leftOut);
        const PixelPlane out = composite(*doc);
        // The channel id is the number of the set bit, 4 for 0x10 and 8 for 0x100. Each case must
        // leave out exactly one channel, as only the lowest bit is looked at.
        const ChannelId id = ChannelId(__builtin_ctz(c.leftOut));
        // Exact equality, with no tolerance, since nothing may touch this channel. Comparing
        // inside EXPECT_TRUE keeps a failure from printing two lists of 15000 values.
        EXPECT_TRUE(unit(*out.channel(id)) == unit(*bottom->GetPixelPlane().channel(id))) << "channel " << id;
        Graph view;
        const PixelPlane& shown = view.run(doc);
        // The smallest difference the sample type can store; floats have no such fixed step and
        // get 1e-4.
        const double step = c.type == ChannelU8 ? 1 / 255.0 : c.type == ChannelU16 ? 1 / 65535.0 : 1e-4;
        for (ChannelIdIterator it((c.colours & ~c.leftOut) | 0x2000u); !it.atEnd(); ++it) {
            const std::vector<double> ours = unit(*out.channel(*it)), theirs = unit(*shown.channel(*it));
            double worst = 0;
            for (size_t i = 0; i < ours.size(); ++i)
                worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
            // The extra thousandth absorbs the rounding of the subtraction when two values lie
            // exactly one step apart.
            EXPECT_LE(worst, 1.001 * step) << "channel " << *it;
        }
    }
}
