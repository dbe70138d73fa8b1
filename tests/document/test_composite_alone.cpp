// A document composited by a workspace of its own (what the window saves while its view shows a
// mask or a channel): with the compositing scene graph it holds the adjustment layers as the
// reference compositor of scene_test_support.h has them and matches the view's scene graph;
// without one it is the one-pass composite.

#include "document_test_support.h"
#include "scene_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/workspace/DocumentCompositor.h"
#include "document/workspace/SceneGraph.h"
#include "document/workspace/WorkSpace.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

using namespace SceneTest;

namespace {

constexpr int W = 150, H = 100;
constexpr unsigned kRgba = 0x201Cu;

// A photo, a half-strength inversion over it, and a screen layer above both.
DocumentData::ptr_t adjusted(int type)
{
    std::mt19937 rng(3);
    DocumentData::ptr_t doc = newDocument(W, H, 0x1c, type);
    add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
    add(doc, invertLayer(*doc, ModeNormal, 0.5f));
    RasterLayer::ptr_t top = randomLayer(*doc, 60, 40, 30, 20, Alpha::Random, rng);
    top->SetCombiner(blend(ModeScreen, 0.8f));
    add(doc, top);
    return doc;
}

struct FactoryGuard
{
    ~FactoryGuard() { SG::SetSceneGraphFactory({}); }
};

} // namespace

TEST(CompositeAlone, HoldsTheAdjustmentsWithTheCompositingSceneGraph)
{
    DocTest::ensureApp();
    const FactoryGuard guard;
    SG::RegisterCompositingSceneGraph();
    for (const int type : {int(ChannelU8), int(ChannelU16)}) {
        SCOPED_TRACE(type);
        const DocumentData::ptr_t doc = adjusted(type);
        const PixelPlane alone = WorkSpace::CompositeAlone(doc);
        ASSERT_EQ(alone.size(), ISize(W, H));
        EXPECT_EQ(compareWithReference(alone, *doc, 2.0), "");  // one unit of rounding each way
        Graph view;
        std::string where;
        EXPECT_TRUE(samePixels(alone, view.run(doc), kRgba, &where)) << where;
    }
}

TEST(CompositeAlone, IsTheOnePassCompositeWithoutASceneGraph)
{
    DocTest::ensureApp();
    SG::SetSceneGraphFactory({});
    const DocumentData::ptr_t doc = adjusted(ChannelU8);
    const PixelPlane alone = WorkSpace::CompositeAlone(doc);
    PixelPlane direct;
    ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*doc, direct, nullptr));
    std::string where;
    EXPECT_TRUE(samePixels(alone, direct, kRgba, &where)) << where;
    EXPECT_TRUE(WorkSpace::CompositeAlone(DocumentData::ptr_t()).size().isEmpty());
}
