// Layers with effects kept up to date by a workspace: a one-tile edit of a layer with an effect
// recomputes only the tiles the effect can reach from that tile, the result equals a composite
// built from scratch, and undo brings the composite back bit for bit. One case per kind of reach.
// Then the type, kind, drawing rank and combiner every effect class reports to the compositor.

#include "effect_render_support.h"

#include "document_test_support.h"
#include "scene_test_support.h"

#include "filters/effects/EffectFrame.h"
#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <set>

using namespace SceneTest;
using EffectTest::kRgba;
using EffectTest::squareLayer;

namespace {

// Counts the 64 x 64 tiles of level 0 that the passes of each validation recompute.
class CountingGraph : public SG::cSceneGraph
{
public:
    using cSceneGraph::cSceneGraph;
    std::set<std::pair<int, int>> tiles;

    void SignalFromWorkThread(int pass, const void* userData) override
    {
        if (userData && RequestedLevel() <= 0) {
            const RectRegion u = static_cast<const ChannelRegions*>(userData)->unitedRegion();
            for (const IRect& r : u)
                for (int ty = r.top >> 6; ty < (r.bottom + 63) >> 6; ++ty)
                    for (int tx = r.left >> 6; tx < (r.right + 63) >> 6; ++tx)
                        tiles.insert({tx, ty});
        }
        cSceneGraph::SignalFromWorkThread(pass, userData);
    }
};

struct IncrementalCase
{
    const char* name;
    std::function<LayerEffect*()> make;
};

class EffectIncremental : public ::testing::TestWithParam<IncrementalCase>
{
protected:
    void SetUp() override
    {
        DocTest::ensureApp();
        SG::SetSceneGraphFactory([](int a, int b) -> SG::ISceneGraph* { return new CountingGraph(a, (b & 0xff) != 0); });
    }
    void TearDown() override { SG::SetSceneGraphFactory({}); }
};

} // namespace

TEST_P(EffectIncremental, OneTileEditRedrawsOnlyWhatTheEffectReachesAndUndoRestores)
{
    const int side = 640;  // 10 x 10 tiles
    DocumentData::ptr_t doc = newDocument(side, side, 0x1c, ChannelU8);
    add(doc, squareLayer(side, IRect(0, 0, side, side), 250, 240, 230));
    RasterLayer::ptr_t top = squareLayer(side, IRect(64, 64, 576, 576), 20, 60, 200);
    const LayerEffect::ptr_t fx(GetParam().make());
    top->InsertEffect(fx, -1);
    const uint32_t id = add(doc, top);
    WorkSpace::ptr_t ws(new WorkSpace(3, 0));
    DocTest::install(*ws, doc);
    DocTest::drainEvents();
    auto& graph = *static_cast<CountingGraph*>(ws->GetSceneGraph());
    graph.Validate(int(SG::eSGFullSync));
    const PixelPlane before(graph.CompositePlane(2));

    graph.tiles.clear();
    ws->BeginTransaction("Edit", "", TransactionSingleCommand);
    const IPoint o = ws->GetDocument()->FindLayer(id)->GetPixelOffset();
    const IRect edited(o.x + 320, o.y + 320, o.x + 384, o.y + 384);
    DocTest::writeTile(*ws->EditRasterPlane(id)->channelRW(ChannelIds::Alpha), 5, 5, 0);
    ws->InvalidateLayerRectsFor(id, kRgba, {edited}, true);
    ws->NotifyChanges(Changes::Content);
    ws->CommitTransaction();
    DocTest::drainEvents();
    graph.Validate(int(SG::eSGFullSync));
    // The tiles the effect redraws from the edited one: the edit spread as the effect spreads it.
    ChannelRegions spread;
    spread.add(kRgba, edited);
    fx->AddAffectedRegion(IRect(-(1 << 20), -(1 << 20), 1 << 20, 1 << 20), kRgba, spread);
    const IRect reach = spread.unitedRegion().boundingRect();
    EXPECT_GE(graph.tiles.size(), 1u);
    for (const auto& t : graph.tiles) {
        const IRect tile(t.first * 64, t.second * 64, t.first * 64 + 64, t.second * 64 + 64);
        EXPECT_TRUE(tile.intersects(reach)) << GetParam().name << " tile " << t.first << "," << t.second;
    }
    EXPECT_LT(graph.tiles.size(), 100u) << GetParam().name;
    {
        Graph fresh;
        std::string where;
        EXPECT_TRUE(samePixels(graph.CompositePlane(2), fresh.run(ws->GetDocument()), kRgba, &where))
            << GetParam().name << ": " << where;
    }
    ws->Undo();
    DocTest::drainEvents();
    graph.Validate(int(SG::eSGFullSync));
    std::string where;
    EXPECT_TRUE(samePixels(graph.CompositePlane(2), before, kRgba, &where)) << GetParam().name << ": " << where;
    ws = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Effects, EffectIncremental,
    ::testing::Values(IncrementalCase{"DropShadow", [] { return new DropShadow(); }},
                      IncrementalCase{"OuterGlow", [] { return new OuterGlow(); }},
                      IncrementalCase{"ColorOverlay", [] { return new ColorOverlay(); }},
                      IncrementalCase{"InnerShadow", [] { return new InnerShadow(); }},
                      // Offset (106, 106) past a margin of 4: the moved reach misses the edited tile.
                      IncrementalCase{"InnerShadowFar",
                                      [] {
                                          auto* s = new InnerShadow();
                                          s->params.distance = 150;
                                          s->params.size = 3;
                                          return s;
                                      }},
                      IncrementalCase{"Satin", [] { return new Satin(); }},
                      IncrementalCase{"InnerGlow", [] { return new InnerGlow(); }},
                      IncrementalCase{"ColorStroke",
                                      [] {
                                          auto* s = new ColorStroke();
                                          s->params.position = 2;
                                          s->params.size = 8;
                                          return s;
                                      }},
                      IncrementalCase{"Bevel", [] { return new Bevel(); }},
                      IncrementalCase{"Emboss", [] { return new Emboss(); }}),
    [](const ::testing::TestParamInfo<IncrementalCase>& i) { return std::string(i.param.name); });

// ---- A shadow cast into the visible area from outside it

namespace {

class Viewport : public IViewportGeometry
{
public:
    DRect visible;
    DRect visibleImageRect(bool) const override { return visible; }
    double zoomFactor() const override { return 1.0; }
};

class PassCountingGraph : public SG::cSceneGraph
{
public:
    PassCountingGraph() : cSceneGraph(3, false) {}
    std::atomic<int> reports{0};
    void SignalFromWorkThread(int pass, const void* userData) override
    {
        if (userData)
            ++reports;
        cSceneGraph::SignalFromWorkThread(pass, userData);
    }
};

} // namespace

// The visible area is drawn first, from the layer area its effects read: a shadow that falls into
// the view from a caster outside it follows an edit of the caster in that first pass, and the
// second pass leaves no stale shadow behind.
TEST(EffectVisibleArea, AShadowFromOutsideTheViewFollowsAnEditOfItsCaster)
{
    DocTest::ensureApp();
    const int side = 1024;
    DocumentData::ptr_t doc = newDocument(side, side, 0x1c, ChannelU8);
    add(doc, squareLayer(side, IRect(0, 0, side, side), 250, 240, 230));
    RasterLayer::ptr_t caster = squareLayer(side, IRect(64, 64, 192, 192), 20, 60, 200);
    auto* shadow = new DropShadow();
    shadow->params.distance = 300;  // offset (212, 212): the shadow lies at (276, 276)-(404, 404)
    caster->InsertEffect(LayerEffect::ptr_t(shadow), -1);
    const uint32_t id = add(doc, caster);

    Viewport view;
    PassCountingGraph sg;
    view.visible = DRect(300, 300, 700, 700);  // holds the shadow, not the caster
    sg.SetMainViewport(&view);
    auto settle = [&] {
        return QTest::qWaitFor([&] { return sg.GraphState() == SG::cSceneGraph::StateValid && !sg.MorePasses(); },
                               20000);
    };
    sg.Update(doc.get(), 0, {}, 1);
    ASSERT_TRUE(settle());

    // Clear the caster's top-left tile: its shadow goes from the visible area.
    auto* layer = static_cast<RasterLayer*>(doc->FindLayer(id).get());
    PixelPlane::ptr_t plane(new PixelPlane(layer->GetPixelPlane()));
    DocTest::writeTile(*plane->channelRW(ChannelIds::Alpha), 1, 1, 0);
    layer->SetPlane(plane);
    sg.reports = 0;
    sg.InvalidateLayerRegion(id, 0x201cu, RectRegion(IRect(64, 64, 128, 128)));
    ASSERT_TRUE(settle());
    EXPECT_EQ(sg.reports.load(), 2) << "the visible area first, then the rest";

    Graph fresh;
    const DataPyramid want(fresh.run(doc));
    DataPyramid& have = *sg.ViewPyramid();
    ASSERT_EQ(have.levelCount(), want.levelCount());
    for (int i = 0; i < have.levelCount(); ++i)
        EXPECT_TRUE(levelBytes(have, i) == levelBytes(want, i)) << "level " << i;
    sg.SetMainViewport(nullptr);
    sg.StopWorker();
}

// ---- What the compositor asks of every effect class: type, kind, drawing rank, instances, combiner

TEST(EffectInterface, TypesKindsRanksAndCombinerOfEveryClass)
{
    struct Row
    {
        std::function<LayerEffect*()> make;
        int type, kind, rank;
        bool multi;
    };
    const Row rows[] = {
        {[] { return new Emboss(); }, 0, 2, 12, false},     {[] { return new ColorOverlay(); }, 1, 1, 5, true},
        {[] { return new DropShadow(); }, 2, 0, 1, true},   {[] { return new InnerShadow(); }, 3, 1, 8, true},
        {[] { return new Satin(); }, 4, 1, 6, false},       {[] { return new OuterGlow(); }, 5, 0, 2, false},
        {[] { return new InnerGlow(); }, 6, 1, 7, false},   {[] { return new ColorStroke(); }, 7, 1, 9, true},
        {[] { return new Bevel(); }, 8, 2, 11, false},      {[] { return new Scarf(); }, 9, 2, 10, false},
    };
    for (const Row& row : rows) {
        const LayerEffect::ptr_t fx(row.make());
        const char* name = fx->metaObject()->className();
        EXPECT_EQ(fx->GetEffectType(), row.type) << name;
        EXPECT_EQ(fx->GetEffectKind(), row.kind) << name;
        EXPECT_EQ(effectTypeOrder(row.type), row.rank) << name;
        EXPECT_EQ(isMultiInstanceEffectType(row.type), row.multi) << name;
        // The reference is the record's own combiner: what is put there is what the effect blends with.
        LayerCombiner::ptr_t* ref = fx->GetCombinerRef();
        ASSERT_TRUE(ref && *ref) << name;
        EXPECT_EQ(ref->get(), fx->GetCombiner().get()) << name;
        const LayerCombiner::ptr_t other(new LayerCombiner());
        *ref = other;
        EXPECT_EQ(fx->GetCombiner().get(), other.get()) << name;
    }
    // The two reserved types have ranks but no class; everything else has none.
    EXPECT_EQ(effectTypeOrder(10), 4);
    EXPECT_EQ(effectTypeOrder(11), 3);
    EXPECT_TRUE(isMultiInstanceEffectType(10));
    EXPECT_FALSE(isMultiInstanceEffectType(11));
    for (int t : {-1, 12, 1000}) {
        EXPECT_EQ(effectTypeOrder(t), -1) << t;
        EXPECT_FALSE(isMultiInstanceEffectType(t)) << t;
    }
}

// ---- A shadow edited the way its panel edits it, inside the open transaction

// From the default soft shadow down to size 0: each step redraws what the old and the new
// shadow reach, so the composite ends equal to one built from scratch, with a hard black edge
// right beside the layer.
TEST(EffectPanelEdit, ShadowEditedToSizeZeroEqualsAFreshComposite)
{
    DocTest::ensureApp();
    SG::SetSceneGraphFactory([](int a, int b) -> SG::ISceneGraph* { return new CountingGraph(a, (b & 0xff) != 0); });
    struct Case
    {
        int distance, angle, mode;
    };
    for (const Case& c : {Case{15, 135, ModeMultiply}, Case{15, 135, ModeNormal}, Case{9, 90, ModeNormal}}) {
        const int side = 400;
        DocumentData::ptr_t doc = newDocument(side, side, 0x1c, ChannelU8);
        const uint32_t id = add(doc, squareLayer(side, IRect(100, 100, 300, 300), 0, 0, 255));
        WorkSpace::ptr_t ws(new WorkSpace(3, 0));
        DocTest::install(*ws, doc);
        DocTest::drainEvents();
        auto& graph = *static_cast<CountingGraph*>(ws->GetSceneGraph());
        graph.Validate(int(SG::eSGFullSync));
        auto show = [&] {
            ws->NotifyChanges(Changes::Content | Changes::ApplyOnly);
            DocTest::drainEvents();
            graph.Validate(int(SG::eSGFullSync));
        };
        auto edit = [&](const std::function<void(DropShadow&)>& change) {
            change(*static_cast<DropShadow*>(ws->EditLayerEffect(id, 0)));
            ws->InvalidateLayer(id, 0);
            show();
        };
        ws->BeginTransaction("Edit", "", TransactionSingleCommand);
        ws->EditDocument();
        Layer* layer = Layer::ptr_t::Detach(ws->EditLayer(id, 2));
        ws->InvalidateLayer(id, layer->InsertEffect(LayerEffect::ptr_t(new DropShadow()), -1));
        show();
        edit([&](DropShadow& fx) { fx.params.size = 10; });
        edit([&](DropShadow& fx) { fx.params.size = 0; });
        edit([&](DropShadow& fx) {
            fx.params.distance = c.distance;
            fx.params.angle = c.angle;
        });
        edit([&](DropShadow& fx) { fx.params.combiner = blend(c.mode, 1.0f); });
        ws->CommitTransaction();
        DocTest::drainEvents();
        graph.Validate(int(SG::eSGFullSync));

        const PixelPlane& A = graph.CompositePlane(2);
        Graph fresh;
        std::string where;
        EXPECT_TRUE(samePixels(A, fresh.run(ws->GetDocument()), kRgba, &where)) << c.angle << ": " << where;
        // The first shadow pixel below the layer's bottom edge, in the shadow's middle column.
        const IPoint d = Orvex::Document::effectOffset(c.angle, c.distance);
        uint8_t px[4] = {1, 1, 1, 0};
        int k = 0;
        for (auto ch : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha})
            getData(*A.channel(ch), IRect(200 + d.x, 300, 201 + d.x, 301), &px[k++], 1);
        EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{0, 0, 0, 255})) << c.angle;
        ws = nullptr;
    }
    SG::SetSceneGraphFactory({});
}
