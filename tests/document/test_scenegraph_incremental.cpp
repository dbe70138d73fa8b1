// The scene graph kept up to date by a workspace through a scripted sequence of edits (painting
// one tile, a mask tile, blend options, visibility, moves, Blend If, clipping, structure changes,
// undo and redo) under an adjustment layer: after every edit the incrementally updated composite
// equals one built from scratch bit for bit, and only the tiles the edit can change are
// recomputed.

#include "scene_test_support.h"

#include "document_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/layers/LayerGroup.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using namespace SceneTest;

namespace {

constexpr int W = 640, H = 384;  // 10 x 6 tiles

// Counts the 64 x 64 tiles of level 0 that the passes of each validation recompute.
class CountingGraph : public SG::cSceneGraph
{
public:
    using cSceneGraph::cSceneGraph;
    // A set, because several passes report the same tile: its size is the number of distinct
    // tiles, however often each was recomputed.
    std::set<std::pair<int, int>> tiles;
    int reports = 0;

    // Reads the regions a pass reports through userData, which may be null and is then not
    // counted. Levels above 0 are left out because their tiles cover other areas than the limits
    // in the tests. The base class gets the signal in either case, so counting does not change how
    // the graph works.
    void SignalFromWorkThread(int pass, const void* userData) override
    {
        if (userData && RequestedLevel() <= 0) {
            ++reports;
            // Takes the union over the channels, so a tile that changed in just one channel counts
            // like one that changed in all of them.
            const RectRegion u = static_cast<const ChannelRegions*>(userData)->unitedRegion();
            // Left and top round down, right and bottom round up, since the far edges are
            // exclusive. A span from 60 to 130 gives 60 >> 6 = 0 and (130 + 63) >> 6 = 3, so tiles
            // 0, 1 and 2.
            for (const IRect& r : u)
                for (int ty = r.top >> 6; ty < (r.bottom + 63) >> 6; ++ty)
                    for (int tx = r.left >> 6; tx < (r.right + 63) >> 6; ++tx)
                        tiles.insert({tx, ty});
        }
        cSceneGraph::SignalFromWorkThread(pass, userData);
    }
};

// Number of document tiles a rectangle touches, used as the upper limit for edits confined to one
// layer. For (320, 128) to (576, 320) it is (9 - 5) * (5 - 2) = 12.
int tilesOf(const IRect& r)
{
    IRect c = r;
    // Clipping comes first: parts outside the document have no tiles, and without negative
    // coordinates the divisions below round down as intended.
    c.intersect(IRect(0, 0, W, H));
    if (c.isEmpty())
        return 0;
    return ((c.right + 63) / 64 - c.left / 64) * ((c.bottom + 63) / 64 - c.top / 64);
}

// Holds a workspace whose scene graph is a CountingGraph. A test changes layers through edit(),
// which commits the change and lets the graph catch up, then calls expectFresh() to compare the
// result with a graph that has no earlier state.
class Incremental : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DocTest::ensureApp();
        // Must be set before the workspace is made, so that the graph it asks for is a
        // CountingGraph; the cast in graph() relies on that.
        SG::SetSceneGraphFactory([](int a, int b) -> SG::ISceneGraph* { return new CountingGraph(a, (b & 0xff) != 0); });
        // The fixed seed gives the same pixels on each run, so a failing step can be repeated.
        std::mt19937 rng(7);
        DocumentData::ptr_t doc = makeDocument(rng);
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        DocTest::install(*ws, doc);
        DocTest::drainEvents();
    }
    // Called from SetUp() and not from a constructor, so a derived fixture's override takes
    // effect. An override has to fill in the ids its tests use; the others stay 0.
    virtual DocumentData::ptr_t makeDocument(std::mt19937& rng)
    {
        DocumentData::ptr_t doc = newDocument(W, H, 0x1c, ChannelU8);
        bg = add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
        RasterLayer::ptr_t m = randomLayer(*doc, 400, 300, 50, 40, Alpha::Random, rng);
        m->SetCombiner(blend(ModeMultiply, 0.8f));
        giveMask(*m, 400, 300, rng);
        masked = add(doc, m);
        RasterLayer::ptr_t s = randomLayer(*doc, 256, 192, 320, 128, Alpha::Random, rng);
        s->SetCombiner(blend(ModeScreen, 0.6f));
        screen = add(doc, s);
        group = addGroup(doc, ModeNormal, 0.8f, 1);
        base = add(doc, randomLayer(*doc, 300, 200, 100, 100, Alpha::Blob, rng), group);
        RasterLayer::ptr_t c = randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng);
        c->SetCombiner(blend(ModeOverlay));
        // Adds the flag to those already set. The layer is clipped to the base added just before
        // it in the same group, so hiding that base affects this layer as well.
        c->SetFlags(c->GetFlags() | Layer::FlagClipped);
        clipped = add(doc, c, group);
        RasterLayer::ptr_t b = randomLayer(*doc, 200, 128, 0, 256, Alpha::Random, rng);
        LayerCombinerFilter::ptr_t f(new LayerCombinerFilter());
        // With these ranges the layer's own colours decide how much of it shows, so painting a
        // colour also changes its coverage.
        f->ThisLayer = {30, 90, 200, 250};
        b->SetCombinerFilter(f);
        blendIf = add(doc, b);
        adjust = add(doc, invertLayer(*doc, ModeNormal, 0.5f));
        return doc;
    }
    void TearDown() override
    {
        // The workspace is let go before the factory is reset, and the reset keeps later tests
        // from being given a CountingGraph.
        ws = nullptr;
        SG::SetSceneGraphFactory({});
    }

    CountingGraph& graph() { return *static_cast<CountingGraph*>(ws->GetSceneGraph()); }

    // Runs one edit in a transaction and validates; the number of recomputed tiles.
    int edit(const std::function<void(WorkSpace&)>& change)
    {
        // Cleared before the change and not just before validation, so tiles recomputed during the
        // commit or while events are handled count too.
        graph().tiles.clear();
        ws->BeginTransaction("Edit", "", TransactionSingleCommand);
        change(*ws);
        ws->NotifyChanges(Changes::Content);
        ws->CommitTransaction();
        return settle();
    }
    // Handles pending events before validating, so changes they deliver are part of the
    // validation. The count covers everything since tiles was last cleared, so a caller that uses
    // it must clear first.
    int settle()
    {
        DocTest::drainEvents();
        graph().Validate(int(SG::eSGFullSync));
        return int(graph().tiles.size());
    }
    // The second graph is built here from the current document and shares no cached tiles with the
    // first, so a stale tile in the incremental composite shows up as a difference. The checks do
    // not stop the test, so later steps still run after a failure.
    void expectFresh(const char* step)
    {
        const PixelPlane& now = graph().CompositePlane(2);
        Graph fresh;
        const PixelPlane& want = fresh.run(ws->GetDocument());
        std::string where;
        EXPECT_TRUE(samePixels(now, want, 0x201cu, &where)) << step << ": " << where;
        EXPECT_EQ(graph().GraphState(), SG::cSceneGraph::StateValid) << step;
    }
    // Tile (tx, ty) of a layer's plane (or of its mask) in document pixels: installing fits
    // layers to the document, so their planes need not lie where they were made.
    IRect tileInDocument(uint32_t id, int tx, int ty, bool mask = false) const
    {
        // The lookup result is dereferenced at once, so the id must belong to a layer still in the
        // document.
        const Layer& l = *ws->GetDocument()->FindLayer(id);
        const IPoint o = mask ? l.GetMaskPixelOffset() : l.GetPixelOffset();
        // With an offset of (0, 0), tile (6, 3) becomes (384, 192) to (448, 256). With an offset
        // that is not a multiple of 64, one plane tile overlaps up to four document tiles.
        return IRect(o.x + tx * 64, o.y + ty * 64, o.x + tx * 64 + 64, o.y + ty * 64 + 64);
    }
    IRect boundsOf(uint32_t id) const
    {
        const Layer& l = *ws->GetDocument()->FindLayer(id);
        // Positions can be fractional or negative; floor turns -0.5 into -1, where a plain cast
        // would give 0 and shift the rectangle.
        const IPoint p(int(std::floor(l.GetPosition().x)), int(std::floor(l.GetPosition().y)));
        const ISize s = l.GetPixelPlane().size();
        return IRect(p.x, p.y, p.x + s.width, p.y + s.height);
    }

    WorkSpace::ptr_t ws;
    // Ids are kept instead of layer pointers, so each use looks up the layer as it stands in the
    // current document.
    uint32_t bg = 0, masked = 0, screen = 0, group = 0, base = 0, clipped = 0, blendIf = 0, adjust = 0;
};

} // namespace

TEST_F(Incremental, EveryEditOfAScriptEqualsAFreshCompositeAndRecomputesOnlyItsTiles)
{
    expectFresh("installed");
    EXPECT_EQ(graph().CompositePlane(0).size(), ISize(W, H));

    // step, edit, the most tiles it may recompute (-1: any), the least.
    struct Step
    {
        const char* name;
        std::function<void(WorkSpace&)> change;
        // A function and not a number, because it is called after the edit and some limits depend
        // on where the layer lies by then.
        std::function<int()> most;
        // At least one recomputed tile shows that the graph noticed the edit at all.
        int least;
    };
    const uint32_t bg = this->bg, s = screen, m = masked, g = group, bi = blendIf, b = base, c = clipped;
    std::mt19937 rng(3);
    // The steps build on each other: each starts from the document the previous one left, so
    // reordering them changes what the later ones test and may break their limits.
    const std::vector<Step> script = {
        {"paint one tile",
         [&](WorkSpace& w) {
             const IRect t = tileInDocument(s, 6, 3);
             DocTest::writeTile(*w.EditRasterPlane(s)->channelRW(ChannelIds::Red), 6, 3, 200);
             // The rectangle is in document pixels, while writeTile() takes tile indices within
             // the plane; tileInDocument() converts between them.
             w.InvalidateLayerRectsFor(s, 0x201cu, {t}, true);
         },
         [] { return 1; }, 1},
        {"paint one tile of a layer mask",
         [&](WorkSpace& w) {
             Layer::ptr_t& l = w.EditLayer(m, 2);
             // The mask is copied, painted and set anew, so the channel held by the earlier
             // version of the layer is not painted over.
             DataChannel::ptr_t mask(new DataChannel(*l->GetMask()));
             DocTest::writeTile(*mask, 2, 2, 17);
             l->SetMask(mask);
             // A mask has its own offset, hence the last argument. At offset (50, 40), tile (2, 2)
             // covers (178, 168) to (242, 232), which touches two tiles each way and explains the
             // limit of 4.
             w.InvalidateLayerRectsFor(m, Layer::ChannelMaskApplied, {tileInDocument(m, 2, 2, true)}, true);
         },
         [] { return 4; }, 1},
        {"opacity of one layer", [&](WorkSpace& w) { w.EditLayer(s, 2)->SetCombiner(blend(ModeScreen, 0.3f)); },
         [&] { return tilesOf(boundsOf(s)); }, 1},
        {"blend mode of a group", [&](WorkSpace& w) { w.EditLayer(g, 2)->SetCombiner(blend(ModeMultiply, 0.8f)); },
         [] { return -1; }, 1},
        {"hide a layer", [&](WorkSpace& w) { w.EditLayer(s, 2)->SetVisible(false); },
         [&] { return tilesOf(boundsOf(s)); }, 1},
        {"show it again", [&](WorkSpace& w) { w.EditLayer(s, 2)->SetVisible(true); },
         [&] { return tilesOf(boundsOf(s)); }, 1},
        {"hide the clipping base", [&](WorkSpace& w) { w.EditLayer(b, 2)->SetVisible(false); }, [] { return -1; }, 1},
        {"show it again", [&](WorkSpace& w) { w.EditLayer(b, 2)->SetVisible(true); }, [] { return -1; }, 1},
        {"move a layer by a tile",
         [&](WorkSpace& w) {
             Layer::ptr_t& l = w.EditLayer(bi, 2);
             l->SetPosition(l->GetPosition().x + 64, l->GetPosition().y);
             l->CalcBounds(nullptr);
         },
         [] { return -1; }, 1},
        {"move a layer by 10 pixels",
         [&](WorkSpace& w) {
             Layer::ptr_t& l = w.EditLayer(bi, 2);
             // Takes the layer off the tile grid. Starting from offset (0, 0), both moves lead to
             // (74, -10), so its tile (2, 4) covers (202, 246) to (266, 310) and touches four
             // document tiles. The red-only step below allows for that.
             l->SetPosition(l->GetPosition().x + 10, l->GetPosition().y - 10);
             l->CalcBounds(nullptr);
         },
         [] { return -1; }, 1},
        {"Blend If ranges",
         [&](WorkSpace& w) {
             LayerCombinerFilter::ptr_t f(new LayerCombinerFilter());
             f->ThisLayer = {0, 0, 120, 160};
             // From here on the layer also depends on the colours beneath it, so the later step
             // that paints the background has to weigh this layer again.
             f->UnderlyingLayer = {40, 80, 255, 255};
             w.EditLayer(bi, 2)->SetCombinerFilter(f);
         },
         [&] { return tilesOf(boundsOf(bi)); }, 1},
        {"paint only the red of the Blend If layer",
         [&](WorkSpace& w) {
             // Its transparency is weighed by its colours: it must be weighed once, anew.
             DocTest::writeTile(*w.EditRasterPlane(bi)->channelRW(ChannelIds::Red), 2, 4, 90);
             // Names fewer channels than the 0x201c of the other painting steps, so the graph
             // itself has to work out that the layer's transparency is affected as well.
             w.InvalidateLayerRectsFor(bi, 0x4u, {tileInDocument(bi, 2, 4)}, true);
         },
         [] { return 4; }, 1},
        {"paint under the Blend If layer",
         [&](WorkSpace& w) {
             DocTest::writeTile(*w.EditRasterPlane(bg)->channelRW(ChannelIds::Green), 2, 4, 250);
             w.InvalidateLayerRectsFor(bg, 0x201cu, {tileInDocument(bg, 2, 4)}, true);
         },
         [] { return 1; }, 1},
        {"clear the last tile column of the Blend If layer to zero tiles",
         [&](WorkSpace& w) {
             // What the layer's source covers shrinks: the strip it leaves must read as nothing.
             PixelPlane& p = *w.EditRasterPlane(bi);
             // 192 is 3 * 64, a tile boundary in the plane, so the fill starts with a whole tile
             // column.
             const IRect column(192, 0, p.width(), p.height());
             for (ChannelIdIterator it(0x201cu); !it.atEnd(); ++it)
                 p.channelRW(*it)->fillRect(column, nullptr);
             const Layer& l = *w.GetDocument()->FindLayer(bi);
             // The column is in plane pixels and has to be shifted by the layer's offset, since
             // invalidation takes document pixels.
             w.InvalidateLayerRectsFor(bi, 0x201cu, {column.translated(l.GetPixelOffset().x, l.GetPixelOffset().y)},
                                       true);
         },
         [] { return -1; }, 1},
        {"opacity of the adjustment layer",
         [&](WorkSpace& w) { w.EditLayer(adjust, 2)->SetCombiner(blend(ModeNormal, 0.8f)); }, [] { return -1; }, 1},
        {"release the clipped layer",
         [&](WorkSpace& w) {
             Layer::ptr_t& l = w.EditLayer(c, 2);
             l->SetFlags(l->GetFlags() & ~Layer::FlagClipped);
         },
         [] { return -1; }, 1},
        {"add a layer on top",
         [&](WorkSpace& w) {
             RasterLayer::ptr_t n = randomLayer(*w.GetDocument(), 128, 64, 64, 64, Alpha::Random, rng);
             n->SetCombiner(blend(ModeDifference));
             Layer::ptr_t l = n;
             w.EditRootGroup(2);
             w.EditDocument()->AddLayer(l, 0, 0, 0);
             // Reported in addition to the content change that edit() sends after each step.
             w.NotifyChanges(Changes::Structure);
         },
         [] { return -1; }, 1},
        {"delete a layer",
         [&](WorkSpace& w) {
             // After this the id finds no layer until an undo brings it back, so no step after
             // this one may look it up.
             w.EditRootGroup(2).RemoveChild(m);
             w.NotifyChanges(Changes::Structure);
         },
         [] { return -1; }, 1},
    };

    for (const Step& st : script) {
        const int n = edit(st.change);
        expectFresh(st.name);
        // Evaluated only now, so that limits taken from boundsOf() use the layer as the edit left
        // it.
        const int most = st.most();
        EXPECT_GE(n, st.least) << st.name;
        if (most >= 0) {
            std::string tiles;
            for (const auto& t : graph().tiles)
                tiles += " (" + std::to_string(t.first) + "," + std::to_string(t.second) + ")";
            EXPECT_LE(n, most) << st.name << ":" << tiles;
        }
    }

    // Back through the history and forward again: every version composites as from scratch.
    for (int i = 0; i < 4; ++i) {
        // Only pixels and graph state are checked here; no tile limits apply to undo and redo.
        graph().tiles.clear();
        ws->Undo();
        settle();
        expectFresh("undo");
    }
    // Fewer redos than undos, so the test ends at a version in the middle of the history.
    for (int i = 0; i < 2; ++i) {
        ws->Redo();
        settle();
        expectFresh("redo");
    }
}

// Nothing edited: another validation recomputes nothing and the composite stays bit for bit.
TEST_F(Incremental, AValidGraphRecomputesNothing)
{
    // A copy and not a reference as in expectFresh(), since a reference would compare the graph's
    // plane with itself.
    const PixelPlane before = graph().CompositePlane(2);
    graph().tiles.clear();
    // Passes the same document again with an empty list of changes, which must not make any tile
    // count as outdated.
    graph().Update(ws->GetDocument().get(), 0, {}, 0);
    EXPECT_EQ(settle(), 0);
    std::string where;
    EXPECT_TRUE(samePixels(before, graph().CompositePlane(2), 0x201cu, &where)) << where;
}

namespace {

// A pass-through group as a clipping base: its Exclusion layer blends with the backdrop, so an
// edit beneath the group changes the clipping group too.
class IncrementalPassThroughBase : public Incremental
{
protected:
    // Sets only the four ids of this scene. masked, screen, blendIf and adjust remain 0 and must
    // not be used in tests of this fixture.
    DocumentData::ptr_t makeDocument(std::mt19937& rng) override
    {
        DocumentData::ptr_t doc = newDocument(W, H, 0x1c, ChannelU8);
        const PassThroughBaseIds ids = addPassThroughBase(doc, rng, IRect(100, 100, 400, 300), 192, 1.0f);
        bg = ids.backdrop;
        group = ids.group;
        base = ids.child;
        clipped = ids.clipped;
        return doc;
    }
};

} // namespace

// These edits name no rectangles; the graph learns of them only through the notification and
// commit in edit(). The number of tiles is therefore not limited, only the result is checked.
TEST_F(IncrementalPassThroughBase, EditsBeneathAndInsideTheBaseEqualAFreshComposite)
{
    expectFresh("installed");
    const struct
    {
        const char* name;
        std::function<void(WorkSpace&)> change;
    } steps[] = {
        {"paint the backdrop under the group",
         [&](WorkSpace& w) { DocTest::writeTile(*w.EditRasterPlane(bg)->channelRW(ChannelIds::Red), 3, 2, 30); }},
        {"paint the group's layer", [&](WorkSpace& w) {
             DocTest::writeTile(*w.EditRasterPlane(base)->channelRW(ChannelIds::Green), 1, 1, 220);
         }},
        {"the group's layer in another mode",
         [&](WorkSpace& w) { w.EditLayer(base, 2)->SetCombiner(blend(ModeDifference)); }},
        {"the group at half opacity", [&](WorkSpace& w) { w.EditLayer(group, 2)->SetCombiner(blend(ModePassThrough, 0.5f)); }},
    };
    for (const auto& step : steps) {
        edit(step.change);
        expectFresh(step.name);
        // The incremental and the fresh graph run the same compositing code and could be wrong in
        // the same way, so the result is also held against a separate reference, with a tolerance
        // of 4.0 instead of bit for bit.
        EXPECT_EQ(compareWithReference(graph().CompositePlane(2), *ws->GetDocument(), 4.0), "") << step.name;
    }
}
