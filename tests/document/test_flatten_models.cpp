// Merge All, Merge Visible, merging the lowest pair and merging a clipping group, in every colour
// model and sample type.
// With the view's scene graph the picture after the merge is held against the reference
// compositor's picture of the document before it (double precision, written from the compositing
// formulas), within a rounding step each way; with the one-pass fallback, which rounds its own
// way, against that compositor's picture before the merge, within one step of the type.

#include "document_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/workspace/DocumentCompositor.h"
#include "document/workspace/LayerCommands.h"
#include "document/workspace/SceneGraph.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace SceneTest;

namespace {

constexpr int W = 150, H = 90;

enum class Command { MergeAll, MergeVisible, LowestPair, ClippingGroup };

struct FlattenModel
{
    uint32_t colours;
    int type;
    bool sceneGraph;  // the view's compositing scene graph, else the one-pass fallback
    Command command;
};

std::ostream& operator<<(std::ostream& o, const FlattenModel& m)
{
    const char* names[] = {"merge all", "merge visible", "lowest pair", "clipping group"};
    return o << "colours 0x" << std::hex << m.colours << std::dec << " type " << m.type
             << (m.sceneGraph ? " scene graph " : " one pass ") << names[int(m.command)];
}

// Bottom up: an opaque backdrop, a masked Multiply layer, a hidden layer, a Screen layer clipped
// onto a base at 60 %, a pass-through group with an Overlay child, and (with the scene graph,
// which alone runs adjustments) an inverting adjustment at half opacity on top.
DocumentData::ptr_t tree(const FlattenModel& m)
{
    std::mt19937 rng(m.colours * 31u + unsigned(m.type + 7));
    DocumentData::ptr_t doc = newDocument(W, H, m.colours, m.type);
    add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
    RasterLayer::ptr_t masked = randomLayer(*doc, 90, 60, 20, 10, Alpha::Random, rng);
    masked->SetCombiner(blend(ModeMultiply, 0.8f, 0.7f));
    giveMask(*masked, 90, 60, rng);
    add(doc, masked);
    RasterLayer::ptr_t hidden = randomLayer(*doc, 60, 40, 50, 30, Alpha::Random, rng);
    hidden->SetVisible(false);
    add(doc, hidden);
    RasterLayer::ptr_t base = randomLayer(*doc, 80, 50, 40, 20, Alpha::Blob, rng);
    base->SetCombiner(blend(ModeNormal, 0.6f));
    add(doc, base);
    RasterLayer::ptr_t clipped = randomLayer(*doc, 100, 70, 30, 10, Alpha::Random, rng);
    clipped->SetCombiner(blend(ModeScreen));
    clipped->SetFlags(clipped->GetFlags() | Layer::FlagClipped);
    add(doc, clipped);
    const uint32_t group = addGroup(doc, ModePassThrough, 1.0f, 1.0f);
    RasterLayer::ptr_t inner = randomLayer(*doc, 70, 50, 60, 30, Alpha::Random, rng);
    inner->SetCombiner(blend(ModeOverlay, 0.9f));
    add(doc, inner, group);
    if (m.sceneGraph)
        add(doc, invertLayer(*doc, ModeNormal, 0.5f));
    return doc;
}

class FlattenModels : public ::testing::TestWithParam<FlattenModel>
{
protected:
    void SetUp() override
    {
        DocTest::ensureApp();
        if (GetParam().sceneGraph)
            SG::RegisterCompositingSceneGraph();
        else
            SG::SetSceneGraphFactory({});
    }
    void TearDown() override { SG::SetSceneGraphFactory({}); }

    static PixelPlane picture(WorkSpace& ws)
    {
        if (SG::ISceneGraph* g = ws.GetSceneGraph(); g && GetParam().sceneGraph) {
            g->Validate(2);
            DocTest::drainEvents();
            return g->CompositePlane(2);
        }
        PixelPlane out;
        EXPECT_TRUE(SG::CompositeDocument(*ws.GetDocument(), out, nullptr));
        return out;
    }
};

// The first sample of a and b further apart than one step of the type, or "".
std::string withinAStep(const PixelPlane& a, const PixelPlane& b, int type)
{
    const double step = type == int(ChannelU8) ? 1.0 / 255 : type == int(ChannelU16) ? 1.0 / 65535 : 1e-6;
    if (a.size() != b.size())
        return "sizes differ";
    for (int id = 1; id <= int(ChannelIds::Alpha); ++id) {
        if (!a.channel(id) != !b.channel(id))
            return "channel " + std::to_string(id) + " in one of them only";
        if (!a.channel(id))
            continue;
        const std::vector<double> x = unit(*a.channel(id)), y = unit(*b.channel(id));
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i] - y[i]) > step * 1.001)
                return "channel " + std::to_string(id) + " at " + std::to_string(i % size_t(W)) + "," +
                       std::to_string(i / size_t(W)) + ": " + std::to_string(x[i]) + " vs " + std::to_string(y[i]);
    }
    return "";
}

TEST_P(FlattenModels, KeepThePicture)
{
    const FlattenModel m = GetParam();
    const DocumentData::ptr_t doc = tree(m);
    WorkSpace::ptr_t ws(new WorkSpace(3, 0));
    DocTest::install(*ws, doc);
    DocTest::drainEvents();
    const PixelPlane before = picture(*ws);
    if (m.sceneGraph)
        ASSERT_EQ(compareWithReference(before, *doc, 2.0), "") << "before the merge";

    const bool own = m.command != Command::ClippingGroup;  // that command opens its own step
    if (own)
        ws->BeginTransaction("Merge", "", 9);
    if (m.command == Command::ClippingGroup) {
        // The clipped Screen layer and its base, bottom up the fourth and fifth layers.
        const std::vector<Layer::ptr_t>& children = doc->GetRoot().children();
        const size_t n = children.size();
        ActiveLayers group;
        group.layerIds = {children[n - 5]->GetId(), children[n - 4]->GetId()};
        ASSERT_TRUE(children[n - 5]->IsClipped());
        MergeLayers(*ws, group.layerIds, 2);
    } else if (m.command == Command::LowestPair) {
        const std::vector<Layer::ptr_t>& children = doc->GetRoot().children();
        ActiveLayers pair;
        pair.layerIds = {children[children.size() - 2]->GetId(), children.back()->GetId()};
        ws->MergeLayers(pair, true, false);
    } else {
        ws->MergeLayers(ActiveLayers(), false, m.command == Command::MergeVisible);
    }
    if (own)
        ws->CommitTransaction();
    DocTest::drainEvents();
    EXPECT_LT(ws->GetDocument()->GetRoot().childCount(), doc->GetRoot().childCount());
    if (m.sceneGraph)
        EXPECT_EQ(compareWithReference(picture(*ws), *doc, 2.0), "") << "after the merge";
    else
        EXPECT_EQ(withinAStep(picture(*ws), before, m.type), "") << "after the merge";
    ws->Undo();
    DocTest::drainEvents();
    EXPECT_TRUE(samePixels(picture(*ws), before, before.channelMask(ChannelMasks::RegionIds))) << "undone";
}

std::vector<FlattenModel> models()
{
    std::vector<FlattenModel> all;
    for (uint32_t colours : {0x1cu, 0x2u, 0x1e0u})
        for (int type : {int(ChannelU8), int(ChannelU16), int(ChannelF32)})
            for (bool graph : {false, true})
                for (Command c : {Command::MergeAll, Command::MergeVisible, Command::LowestPair, Command::ClippingGroup})
                    all.push_back({colours, type, graph, c});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Models, FlattenModels, ::testing::ValuesIn(models()));

} // namespace
