// The layer rectangles the workspace hands to the window's snapping context: displayed layers
// at their offsets, without the ones covering the whole document or those of the record left
// out, and an empty list only when the context had rectangles to drop.

#include "document_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace DocTest;

namespace {

struct RecordingSnapping : Orvex::Document::Detail::IGuideSnapping
{
    void SetGuidesLocked(bool) override {}
    void SetGuides(const std::vector<sGuide>&) override {}
    bool HasSnapBounds() const override { return !bounds.empty(); }
    void SetSnapBounds(const std::vector<DRect>& b) override
    {
        bounds = b;
        ++updates;
    }
    std::vector<DRect> bounds;
    int updates = 0;
};

// A 64 x 64 document: L1 covers it, then a 20 x 10 layer A at (5, 7) and a 4 x 4 one at (40, 30).
DocumentData::ptr_t layeredDocument(bool hideSmall, uint32_t* idOfA = nullptr)
{
    DocumentData::ptr_t doc = makeDocument(64, 64, 1);
    Layer::ptr_t a(rasterLayer(QStringLiteral("A"), 20, 10, 3));
    a->SetPixelOffset(5, 7);
    const uint32_t id = doc->AddLayer(a, 0, 0, 0);
    if (idOfA)
        *idOfA = id;
    Layer::ptr_t b(rasterLayer(QStringLiteral("B"), 4, 4, 5));
    b->SetPixelOffset(40, 30);
    b->SetVisible(!hideSmall);
    doc->AddLayer(b, 0, 0, 0);
    return doc;
}

bool sameRects(std::vector<DRect> a, std::vector<DRect> b)
{
    auto less = [](const DRect& x, const DRect& y) {
        return std::tie(x.left, x.top, x.right, x.bottom) < std::tie(y.left, y.top, y.right, y.bottom);
    };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a == b;
}

TEST(SnapBounds, InstallingADocumentHandsItsLayerRectanglesOver)
{
    ensureApp();
    WorkSpace ws(3, 0);
    RecordingSnapping snap;
    ws.SetGuideSnapping(&snap);

    install(ws, layeredDocument(false));
    EXPECT_TRUE(sameRects(snap.bounds, {DRect(5, 7, 25, 17), DRect(40, 30, 44, 34)}))
        << "the whole-document layer is left out, the others at their offsets";

    install(ws, layeredDocument(true));
    EXPECT_TRUE(sameRects(snap.bounds, {DRect(5, 7, 25, 17)})) << "a hidden layer does not snap";

    // One layer over the whole document: the old rectangles are dropped once, then nothing is sent.
    install(ws, makeDocument(64, 64, 1));
    EXPECT_TRUE(snap.bounds.empty());
    const int updates = snap.updates;
    install(ws, makeDocument(64, 64, 1));
    EXPECT_EQ(snap.updates, updates);
    ws.SetGuideSnapping(nullptr);
}

TEST(SnapBounds, TheRecordsLayersAreLeftOut)
{
    ensureApp();
    WorkSpace ws(3, 0);
    uint32_t idOfA = 0;
    install(ws, layeredDocument(false, &idOfA));
    ws.UpdateSnapBounds();  // no window: nobody to tell
    RecordingSnapping snap;
    ws.SetGuideSnapping(&snap);
    ActiveLayers moving;
    moving.layerIds = {idOfA};
    ws.UpdateSnapBounds(moving);
    EXPECT_TRUE(sameRects(snap.bounds, {DRect(40, 30, 44, 34)}));
    ws.SetGuideSnapping(nullptr);
}

} // namespace
