// Merging and rasterising: the merged pixels against the "over" formula written here (and the
// single-pass composite against copy-then-combine), the result's id, name and place, what Merge
// All and Merge Visible leave behind, the blend options a clipping group passes on, and
// rasterising with its kept and dropped properties; every case one undo step that undo takes back.

#include "document_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/compositing/LayerCombiner.h"
#include "document/workspace/DocumentCompositor.h"
#include "document/workspace/LayerCommands.h"
#include "processing/Dissolve.h"
#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// Gives each test a workspace with four raster layers. Tests prepare layers with edit(), run the
// command under test through step() or a transaction of their own, and then inspect the result
// with order() and raster().
class Merge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        install(*ws, makeDocument(96, 70, 4));  // root, top first: L4, L3, L2, L1
    }
    // Lists the direct children of the root from top to bottom; layers inside groups do not
    // appear.
    std::vector<uint32_t> order() const
    {
        std::vector<uint32_t> ids;
        for (const Layer::ptr_t& c : ws->GetDocument()->GetRoot().children())
            ids.push_back(c->GetId());
        return ids;
    }
    // Runs the command as one transaction and compares text descriptions of the document around
    // it. Undo must restore the first description and redo the second. It ends in the redone
    // state, so a test can check the result of the command straight afterwards, and a further
    // Undo() takes the command back.
    template <class Command>
    void step(const char* label, Command command)
    {
        before = describe(*ws->GetDocument());
        ws->BeginTransaction(label, "", 9);
        command();
        ws->CommitTransaction();
        const std::string after = describe(*ws->GetDocument());
        ws->Undo();
        EXPECT_EQ(describe(*ws->GetDocument()), before) << label << " undone";
        ws->Redo();
        EXPECT_EQ(describe(*ws->GetDocument()), after) << label << " redone";
    }
    // Makes a preparing change as an undo step of its own. A later Undo() of the command under
    // test therefore leaves this change in place.
    void edit(uint32_t id, const std::function<void(Layer&)>& change)
    {
        ws->BeginTransaction("Change", "", TransactionSingleCommand);
        change(*ws->EditLayer(id));
        ws->CommitTransaction();
    }
    // The id must name an existing raster layer, since the cast result is dereferenced unchecked.
    // The document owns the layer, so fetch the reference again after a command that may replace
    // it.
    const RasterLayer& raster(uint32_t id) const
    {
        return *qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(id).get());
    }

    WorkSpace::ptr_t ws;
    std::string before;
};

TEST_F(Merge, SelectedLayersCompositeIntoOneAtTheShallowestPlace)
{
    // L3 half transparent over the opaque L2.
    ws->BeginTransaction("Alpha", "", TransactionSingleCommand);
    const uint8_t half = 128;
    DataChannel* alpha = ws->EditRasterPlane(3)->channelRW(ChannelIds::Alpha);
    alpha->fillRect(alpha->rect(), &half);
    ws->CommitTransaction();
    // Both inputs are copied out before the merge, because the result takes over id 2 and the
    // original pixels can no longer be reached through it.
    const std::vector<uint8_t> topRed = channelBytes(*raster(3).GetPlane()->channel(ChannelIds::Red));
    const std::vector<uint8_t> lowRed = channelBytes(*raster(2).GetPlane()->channel(ChannelIds::Red));

    ActiveLayers record;
    // The second argument of MergeLayers, true in the call below, makes it work on this record;
    // the tests for merging everything pass false there and an empty record.
    record.layerIds = {3, 2};
    step("Merge Layers", [&] { ws->MergeLayers(record, true, false); });
    EXPECT_EQ(order(), (std::vector<uint32_t>{4, 2, 1})) << "the later id of the record, below L4";
    const RasterLayer& r = raster(2);
    EXPECT_EQ(r.GetName(), "L2");
    // The merged layer becomes the selection, so a following command acts on it.
    EXPECT_EQ(ws->GetActiveLayers().layerIds, std::vector<uint32_t>{2});
    const PixelPlane& p = *r.GetPlane();
    ASSERT_EQ(p.size(), ISize(96, 70));
    const std::vector<uint8_t> red = channelBytes(*p.channel(ChannelIds::Red));
    const std::vector<uint8_t> a = channelBytes(*p.channel(ChannelIds::Alpha));
    int worst = 0, alphaWrong = 0;
    for (size_t i = 0; i < red.size(); ++i) {
        // The top layer weighs 128/255 and the opaque layer below it the remaining 127/255. With
        // red 200 over 100 this gives (25600 + 12700) / 255, about 150.2.
        const double expected = (topRed[i] * 128.0 + lowRed[i] * 127.0) / 255.0;
        worst = std::max(worst, int(std::lround(std::fabs(red[i] - expected))));
        // Half coverage over an opaque layer leaves no transparency, so the alpha has to be
        // exactly 255 while the colour may be off by one from rounding.
        alphaWrong += a[i] != 255;
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(alphaWrong, 0);
}

TEST_F(Merge, AcrossGroupsTheShallowestLayerWins)
{
    // L3 inside a group: merging it with L1 puts the result in the root at L1's id.
    ws->BeginTransaction("Group", "", TransactionSingleCommand);
    // AddLayer returns the id given to the new group, which is needed to find the group again for
    // editing.
    const uint32_t gid = ws->AddLayer(Layer::ptr_t(new LayerGroup()), false, 0, 4, 2);
    DocumentData::ptr_t& holder = ws->EditDocument();
    // Between leaving the root and entering the group, the layer belongs to neither, and this
    // pointer keeps it alive. All of it happens in one transaction, so undo cannot stop halfway.
    Layer::ptr_t moved = ws->EditRootGroup(2).RemoveChild(3);
    ws->EditLayerAs<LayerGroup>(holder, gid, 2)->InsertChild(moved, 0, 1);
    ws->CommitTransaction();
    ActiveLayers record;
    // Layer 3 is the later id here, yet the result takes id 1. Depth is decided first, and the
    // order of the record matters between layers of equal depth, as in the test before.
    record.layerIds = {1, 3};
    step("Merge Layers", [&] { ws->MergeLayers(record, true, false); });
    EXPECT_TRUE(ws->GetDocument()->FindLayer(1));
    EXPECT_FALSE(ws->GetDocument()->FindLayer(3));
    EXPECT_EQ(ws->GetDocument()->FindParent(1).get(), &ws->GetDocument()->GetRoot());
    // The group that held the merged layer is not removed when it becomes empty.
    EXPECT_EQ(ws->GetDocument()->FindLayerGroup(gid)->childCount(), 0);
}

// When the merged layers form one clipping group, the result takes over the combiner of the base,
// so the group blends with what lies below as it did before. When a layer from outside the group
// is included, the result gets plain blend options instead.
TEST_F(Merge, ClippingGroupPassesOnItsBaseBlendOptions)
{
    edit(3, [](Layer& l) { l.SetFlags(l.GetFlags() | Layer::FlagClipped); });  // L3 clipped onto L2
    LayerCombiner::ptr_t baseCombiner(new LayerCombiner());
    // Half opacity tells this combiner apart from a default one, which the last check expects to
    // have opacity 1.
    baseCombiner->SetOpacity(0.5f);
    edit(2, [&](Layer& l) { l.SetCombiner(baseCombiner); });
    ActiveLayers record;
    record.layerIds = {3, 2};
    ws->BeginTransaction("Merge Layers", "", 9);
    ws->MergeLayers(record, true, false);
    ws->CommitTransaction();
    // Compares the pointers: the result holds the same combiner object, not an equal copy.
    EXPECT_EQ(raster(2).GetCombiner(), baseCombiner);

    // Takes back just the merge. The clipping flag and the base combiner were set in steps of
    // their own and are still there for the second case.
    ws->Undo();
    record.layerIds = {3, 1};  // a clipped layer with one outside its group
    ws->BeginTransaction("Merge Layers", "", 9);
    ws->MergeLayers(record, true, false);
    ws->CommitTransaction();
    // The id is read from the selection, so this case does not depend on which of the two ids the
    // result keeps.
    const uint32_t id = ws->GetActiveLayers().layerIds.front();
    EXPECT_NE(raster(id).GetCombiner(), baseCombiner);
    EXPECT_FLOAT_EQ(raster(id).GetCombiner()->GetOpacity(), 1.0f);
}

// With L1 hidden, the lowest layer on display is L2, which gives the result its id and name. The
// hidden layer does not survive, since a single child is left.
TEST_F(Merge, MergeAllLeavesOneLayerNamedAfterTheLowestDisplayed)
{
    edit(1, [](Layer& l) { l.SetFlags(l.GetFlags() & ~Layer::FlagVisible); });
    // Two false arguments merge the whole document whatever is selected; with true as the third,
    // as in the next test, hidden layers are spared.
    step("Merge All", [&] { ws->MergeLayers(ActiveLayers(), false, false); });
    ASSERT_EQ(ws->GetDocument()->GetRoot().childCount(), 1);
    EXPECT_EQ(order(), std::vector<uint32_t>{2});
    EXPECT_EQ(raster(2).GetName(), "L2");
    EXPECT_EQ(raster(2).GetPlane()->size(), ISize(96, 70));

    // Merging every child of the root through the selection does the same.
    ws->Undo();
    // L1 is still hidden at this point and is part of the selection, so it is dropped here too and
    // the result again has id 2.
    ActiveLayers all;
    all.layerIds = {4, 3, 2, 1};
    ws->BeginTransaction("Merge Layers", "", 9);
    ws->MergeLayers(all, true, false);
    ws->CommitTransaction();
    EXPECT_EQ(order(), std::vector<uint32_t>{2});
}

// Hides a layer in the middle of the stack, so the displayed layers lie on both sides of it. Those
// three become one, which together with the hidden layer makes two.
TEST_F(Merge, MergeVisibleKeepsHiddenLayers)
{
    edit(3, [](Layer& l) { l.SetFlags(l.GetFlags() & ~Layer::FlagVisible); });
    step("Merge Visible", [&] { ws->MergeLayers(ActiveLayers(), false, true); });
    const std::vector<uint32_t> ids = order();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), 3) != ids.end()) << "the hidden layer stays";
    EXPECT_EQ(raster(1).GetName(), "L1") << "named after the lowest displayed layer";
}

TEST_F(Merge, RasterizeKeepsPropertiesAndDropsBlendIfRanges)
{
    // Gives the layer properties that have to survive, namely its place and locks, together with
    // two that must not: the blend-if filter and the bounds update flag.
    edit(2, [](Layer& l) {
        l.SetPosition(3, 4);
        l.SetLocks(0x2);
        l.SetCombinerFilter(LayerCombinerFilter::ptr_t(new LayerCombinerFilter()));
        l.SetFlags(l.GetFlags() | Layer::FlagBoundsUpdate);
    });
    // Serves as an address to compare with afterwards and is not dereferenced. Rasterising puts a
    // new layer object in place of this one under the same id.
    const Layer* old = ws->GetDocument()->FindLayer(2).get();
    ActiveLayers record;
    record.layerIds = {2};
    step("Rasterize Layer", [&] { ws->RasterizeLayer(record); });
    const RasterLayer& r = raster(2);
    EXPECT_NE(&r, old);
    EXPECT_EQ(r.GetName(), "L2");
    // The pixels stay where they were (the plane refitted to the document around them).
    RasterLayer& rw = const_cast<RasterLayer&>(r);
    // Bounds are relative to the plane, so the sum is the place in the document. A plane at 0 must
    // have its content begin at 3, and one at 3 must have it begin at 0; both give the expected
    // left edge.
    EXPECT_EQ(r.GetPosition().x + rw.GetBounds().left, 3);
    EXPECT_EQ(r.GetPosition().y + rw.GetBounds().top, 4);
    EXPECT_EQ(r.GetLocks(), 0x2u);
    EXPECT_FALSE(r.GetCombinerFilter());
    EXPECT_FALSE(r.GetFlags() & Layer::FlagBoundsUpdate);
    EXPECT_EQ(order(), (std::vector<uint32_t>{4, 3, 2, 1}));

    ws->BeginTransaction("Rasterize Layer", "", 9);
    ActiveLayers two;
    two.layerIds = {1, 2};
    // Taken inside the open transaction, right before the call, so a difference could come from
    // nothing but the call.
    const std::string same = describe(*ws->GetDocument());
    ws->RasterizeLayer(two);
    EXPECT_EQ(describe(*ws->GetDocument()), same) << "only a single layer is rasterised";
    // Closes the transaction without adding an undo step, as the refused command changed nothing.
    ws->EndTransaction(Changes::EndedWithoutStep);
}

// Uses the commands that open their own transaction, so the calls are not wrapped here and the
// undo tree itself is checked for the steps they add.
TEST_F(Merge, ClippingMaskCommandMergesEachGroupOnceAndWhole)
{
    // L4 and L3 clipped onto L2: selecting one clipped layer merges all three.
    for (uint32_t id : {4u, 3u})
        edit(id, [](Layer& l) { l.SetFlags(l.GetFlags() | Layer::FlagClipped); });
    const int before = int(ws->GetUndoTree().Current().root->steps.size());
    // Ids 3 and 4 belong to the same clipping group, so it must be merged once and not twice. The
    // base, layer 2, is not named but is drawn in through the clipped layers. Layer 1 is neither
    // clipped nor a base.
    Orvex::Document::MergeLayers(*ws, {3, 4, 1}, 2);
    EXPECT_EQ(int(ws->GetUndoTree().Current().root->steps.size()), before + 1) << "one undo step";
    // Three of the four layers became one, which leaves that one and L1.
    EXPECT_EQ(order().size(), 2u);
    EXPECT_TRUE(ws->GetDocument()->FindLayer(1)) << "a layer outside clipping groups is left alone";
    EXPECT_FALSE(ws->GetDocument()->FindLayer(3));
    EXPECT_FALSE(ws->GetDocument()->FindLayer(4));

    // Brings the four layers back, so that L2 exists as a layer of its own for the next command.
    ws->Undo();
    RasterizeLayers(*ws, {2}, QString());
    EXPECT_EQ(ws->GetUndoTree().Current().root->steps.back().label, "Rasterize Layer");
    const DocumentData& d = *ws->GetDocument();
    ActiveLayers sel;
    sel.layerIds = {1, 2};
    // The answer is 2 while both layers are shown, and 3 once one is hidden and the other is not.
    EXPECT_EQ(GetSelectionVisibility(d, sel), 2);
    edit(1, [](Layer& l) { l.SetFlags(l.GetFlags() & ~Layer::FlagVisible); });
    // Fetches the document again instead of using d, because an edit may put another document
    // object in place of the one d refers to.
    EXPECT_EQ(GetSelectionVisibility(*ws->GetDocument(), sel), 3);
}

// A layer drawn onto an empty document must keep its colour, with the opacity going into the alpha
// alone: 100 at opacity 0.5 becomes 50. Were the colour scaled as well, the comparison of red with
// the layer's own values would fail.
TEST(DocumentComposite, OneLayerOverNothingIsTheLayerItself)
{
    ensureApp();
    struct Case
    {
        float opacity;
        double expectedAlpha;  // of the layer's 100
    };
    for (const Case& c : {Case{1.0f, 100}, Case{0.5f, 50}}) {
        DocumentData::ptr_t doc = makeDocument(130, 70, 1);
        RasterLayer& layer = *qobject_cast<RasterLayer*>(doc->FindLayer(1).get());
        const uint8_t a = 100;
        DataChannel* alpha = layer.GetPlaneForEdit()->channelRW(ChannelIds::Alpha);
        alpha->fillRect(alpha->rect(), &a);
        LayerCombiner::ptr_t combiner(new LayerCombiner());
        combiner->SetOpacity(c.opacity);
        layer.SetCombiner(combiner);
        PixelPlane out;
        ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*doc, out, nullptr));
        const std::vector<uint8_t> got = channelBytes(*out.channel(ChannelIds::Alpha));
        const std::vector<uint8_t> red = channelBytes(*out.channel(ChannelIds::Red));
        const std::vector<uint8_t> own = channelBytes(*layer.GetPlane()->channel(ChannelIds::Red));
        int wrong = 0;
        // A pixel counts as wrong if its alpha or its red is more than one step off, which leaves
        // room for rounding when 100 is multiplied by the opacity.
        for (size_t i = 0; i < got.size(); ++i)
            wrong += std::abs(got[i] - c.expectedAlpha) > 1 || std::abs(int(red[i]) - int(own[i])) > 1;
        EXPECT_EQ(wrong, 0) << "opacity " << c.opacity;
    }
}

TEST(DocumentComposite, ALayerOverOneDrawnOntoNothingGivesTheTwoPassResult)
{
    // The lowest layer drawn onto nothing is read as the backdrop of the next one instead of
    // being copied first; the result must be the copy and the combine, bit for bit, whether or
    // not the case allows the single pass (modes, channel limits, opacity 0, offsets, sizes).
    ensureApp();
    // One setup of the upper layer and the place of the lower one. The rows after the first depart
    // from a plain full-size layer mostly in one respect at a time, so a failure points to the
    // condition that was mishandled.
    struct Case
    {
        int mode;
        float opacity;
        unsigned upperChannels;  // 0: all
        IPoint upperOffset;
        ISize upperSize;
        IPoint lowerOffset;
        const char* what;
    };
    const ISize doc(150, 90);  // edge tiles on both sides
    const Case cases[] = {
        {ModeNormal, 1.0f, 0, {0, 0}, doc, {0, 0}, "normal"},
        {ModeNormal, 0.6f, 0, {0, 0}, doc, {0, 0}, "normal at 0.6"},
        {ModeMultiply, 1.0f, 0, {0, 0}, doc, {0, 0}, "multiply"},
        {ModeScreen, 0.8f, 0, {0, 0}, doc, {0, 0}, "screen"},
        {ModeDifference, 1.0f, 0, {0, 0}, doc, {0, 0}, "difference"},
        {ModeHue, 1.0f, 0, {0, 0}, doc, {0, 0}, "hue"},
        {ModeDissolve, 1.0f, 0, {0, 0}, doc, {0, 0}, "dissolve leaves pixels alone"},
        {ModeNormal, 1.0f, 0x4u, {0, 0}, doc, {0, 0}, "upper limited to red"},
        {ModeNormal, 0.0f, 0, {0, 0}, doc, {0, 0}, "upper at opacity 0"},
        {ModeNormal, 1.0f, 0, {64, 3}, doc, {0, 0}, "upper moved"},
        {ModeNormal, 1.0f, 0, {0, 0}, ISize(70, 40), {0, 0}, "upper smaller"},
        {ModeNormal, 1.0f, 0, {0, 0}, doc, {-5, 7}, "lower moved"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DocumentData::ptr_t d(new DocumentData());
        d->SetSize(doc.width, doc.height);
        d->SetChannelSet(0x201C);
        d->SetMetaData(MetaData::ptr_t(new MetaData()));
        // The lower layer partly transparent, the upper one's transparency over every value.
        RasterLayer::ptr_t lower = rasterLayer("low", doc.width, doc.height, 3);
        {
            DataChannel& a = *lower->GetPlaneForEdit()->channelRW(ChannelIds::Alpha);
            std::vector<uint8_t> v(size_t(doc.width) * size_t(doc.height));
            // Every seventh pixel is fully transparent and the others run from 128 to 255, so the
            // upper layer meets an empty, a partly covered and an opaque backdrop. Pixel 7 gets 0,
            // pixel 8 gets 136 and pixel 127 gets 255.
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = uint8_t(i % 7 == 0 ? 0 : 128 + i % 128);
            setData(a, a.rect(), v.data(), unsigned(doc.width));
        }
        lower->SetPixelOffset(k.lowerOffset.x, k.lowerOffset.y);
        RasterLayer::ptr_t upper = rasterLayer("up", k.upperSize.width, k.upperSize.height, 40);
        {
            DataChannel& a = *upper->GetPlaneForEdit()->channelRW(ChannelIds::Alpha);
            std::vector<uint8_t> v(size_t(k.upperSize.width) * size_t(k.upperSize.height));
            // Since 37 is odd, any 256 pixels in a row take each byte value once: pixel 6 gets 222
            // and pixel 7 wraps from 259 to 3. Neighbouring pixels thus differ strongly in
            // transparency.
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = uint8_t(i * 37);
            setData(a, a.rect(), v.data(), unsigned(k.upperSize.width));
        }
        upper->SetPixelOffset(k.upperOffset.x, k.upperOffset.y);
        LayerCombiner::ptr_t combiner(new LayerCombiner());
        combiner->SetMode(k.mode);
        combiner->SetOpacity(k.opacity);
        upper->SetCombiner(combiner);
        // Replaces the three colour bits and keeps the rest, so 0x201C limited to 0x4 becomes
        // 0x2004. A value of 0 leaves the channels of the layer as they are.
        if (k.upperChannels)
            upper->SetChannels((upper->GetChannels() & ~0x1Cu) | k.upperChannels);
        Layer::ptr_t l1(lower), l2(upper);
        // The layer added second ends up above the first, so the order of these two calls decides
        // which one is the backdrop.
        d->AddLayer(l1, 0, 0, 0);
        d->AddLayer(l2, 0, 0, 0);

        PixelPlane out;
        ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*d, out, nullptr));

        // Two passes: the lower layer copied onto a transparent plane, the upper one combined.
        PixelPlane expected(0x201Cu, ChannelU8, doc);
        const PixelPlane& lp = *lower->GetPlane();
        // With the lower layer at -5, 7, its first five columns fall outside the document, while
        // the top seven rows and the last five columns stay transparent. The upper layer there
        // lies over nothing.
        expected.copyRect(lp, lp.rect(), k.lowerOffset);
        // A separate channel object, because the dissolve case below puts another channel in its
        // place while the plane of the layer must keep its own.
        DataChannel upperAlpha(*upper->GetPlane()->channel(ChannelIds::Alpha));
        const IPoint at = upper->GetPixelOffset();
        // Tells Combine which coordinates the alpha is in: those of the layer, shifted by its
        // offset, or, after dissolving, those of the document.
        bool alphaAtLayer = true;
        if (k.mode == ModeDissolve) {
            // Dissolve shows whole pixels: the transparency dissolved in document pixels, over
            // the document's tiles.
            DataChannel placed(doc, ChannelU8);
            // Moves the alpha to its place in the document before dissolving, since the pattern
            // depends on document pixels. Dissolving at the layer's origin would give another
            // pattern for a moved layer.
            placed.copyRect(upperAlpha, upperAlpha.rect(), at);
            const BaseDataProcessing::ptr_t dissolve = createAlphaDissolveProcessing(ChannelU8, ChannelU8, 0);
            dissolve->setOpacity(k.opacity);
            ProcessingTarget t;
            t.channel = &placed;
            t.area = RectRegion(placed.rect());
            // Source and target are the same channel, so the alpha is dissolved in place.
            runProcessing2(*dissolve, t, ProcessingSource{&placed, IPoint(0, 0)});
            upperAlpha = placed;
            alphaAtLayer = false;
        }
        // Keeps the colour channels the upper layer may change, with all three as the fallback
        // when none is set. Alpha is added afterwards because the coverage of the result changes
        // even when a single colour is drawn.
        uint32_t channels = 0x1Cu & upper->GetChannels();
        if (!channels)
            channels = 0x1Cu;
        channels |= channelBit(ChannelIds::Alpha);
        // Clips the upper layer to the document, as its offset can push it over the edge. At 64, 3
        // with the size of the document it reaches 214, 93 and is cut to 64,3 to 150,90.
        const IRect area = IRect(at.x, at.y, at.x + k.upperSize.width, at.y + k.upperSize.height)
                               .intersected(IRect(0, 0, doc.width, doc.height));
        ScratchPlaneCache cache;
        // Draws into the plane that already holds the copied lower layer, which makes this the
        // second of the two passes.
        combiner->Combine(expected, RectRegion(area), &channels, *upper->GetPlane(), upperAlpha, &at, alphaAtLayer,
                          &cache, 1.0f, true);
        for (int id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
            const std::vector<uint8_t> got = channelBytes(*out.channel(id));
            const std::vector<uint8_t> want = channelBytes(*expected.channel(id));
            ASSERT_EQ(got.size(), want.size());
            // No tolerance here, unlike in the tests against a formula. Colour bytes are compared
            // under fully transparent pixels too, so the single pass has to leave the same values
            // there.
            size_t wrong = 0;
            for (size_t i = 0; i < got.size(); ++i)
                wrong += got[i] != want[i];
            EXPECT_EQ(wrong, 0u) << "channel " << id;
        }
    }
}

} // namespace
