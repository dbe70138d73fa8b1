// The workspace's path overlay against a stand-in for the window's display: which target is
// shown (a document path always, a layer's path only when the filter asks for its outline), the
// view transform times the target's placement, rebuilding only on change when asked, a point map
// that no longer fits cleared, repositioning without a rebuild, and the suppressed and imageless
// cases.

#include "document_test_support.h"

#include "document/layers/ShapesLayer.h"

#include <gtest/gtest.h>

using namespace DocTest;

namespace {

struct FakeOverlay : Orvex::Document::Detail::IPathOverlay
{
    bool image = true;
    DAffineTransform view = DAffineTransform(2, 0, 0, 0, 2, 0, 10, -5, 1);  // zoom 2, panned
    int rebuilds = 0;
    int moves = 0;
    DataStorage::VPaths::ptr_t paths;
    DataStorage::PathPointSelection points;
    DAffineTransform shown;
    bool force = false;

    bool HasImage() const override { return image; }
    DAffineTransform ImageTransform() const override { return view; }
    void Rebuild(const DataStorage::VPaths::ptr_t& p, const DataStorage::PathPointSelection& s,
                 const DAffineTransform& m, bool f) override
    {
        ++rebuilds;
        paths = p;
        points = s;
        shown = m;
        force = f;
    }
    void SetTransform(const DAffineTransform& m, bool) override
    {
        ++moves;
        shown = m;
    }
};

struct OutlineFilter : WorkSpaceFilter
{
    bool outline = true;
    bool ShowsPathOutline() const override { return outline; }
};

// Two closed squares of side `side`, the second one to the right of the first.
DataStorage::VPaths::ptr_t squares(double side)
{
    DataStorage::VPaths::ptr_t set(new DataStorage::VPaths);
    for (int i = 0; i < 2; ++i) {
        DataStorage::VPath::ptr_t p(new DataStorage::VPath);
        const double x = i * 2 * side;
        p->MoveTo(x, 0);
        p->LineTo(x + side, 0);
        p->LineTo(x + side, side);
        p->LineTo(x, side);
        p->LineTo(x, 0);
        set->push_back(p);
    }
    return set;
}

constexpr double kOriginX = 30.0, kOriginY = 12.0;

// Where the overlay must put image point (x, y) of a set placed at the origin: the fake's view
// (x 2 + (10, -5)) after the placement.
DPoint expectedView(double x, double y, const DAffineTransform& view = DAffineTransform(2, 0, 0, 0, 2, 0, 10, -5, 1))
{
    return DPoint((x + kOriginX) * view.m[0] + view.m[6], (y + kOriginY) * view.m[4] + view.m[7]);
}

class PathOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        DocumentData::ptr_t doc = makeDocument(200, 100, 1);
        DocPath::ptr_t path(new DocPath());
        DocPath::sDataHolder& d = *path->GetDataForEdit();
        d.paths = squares(10);
        d.originX = kOriginX;
        d.originY = kOriginY;
        pathId = doc->AddPath(path, 0, 0, false);
        ShapesLayer::DataPtr rec(new ShapesLayer::sDataHolder);
        rec->paths = squares(4);
        rec->originX = kOriginX;
        rec->originY = kOriginY;
        Layer::ptr_t layer(new ShapesLayer);
        static_cast<ShapesLayer&>(*layer).SetDataHolder(rec);
        shapesId = doc->AddLayer(layer, 0, 0, 1);
        doc->SetActivePath(int32_t(pathId));
        install(*ws, doc);
    }
    void TearDown() override
    {
        ws->SetFilter(nullptr);
        ws->SetPathOverlay(nullptr);
    }
    const DataStorage::VPaths::ptr_t& documentPaths() const
    {
        return ws->GetDocument()->FindPath(pathId)->GetData()->paths;
    }
    void expectAt(const DPoint& image, const DPoint& view)
    {
        const DPoint got = overlay.shown.map(image);
        EXPECT_NEAR(got.x, view.x, 1e-9);
        EXPECT_NEAR(got.y, view.y, 1e-9);
    }

    WorkSpace::ptr_t ws;
    FakeOverlay overlay;
    uint32_t pathId = 0;
    uint32_t shapesId = 0;
};

TEST_F(PathOverlay, ADocumentPathIsShownAtTheViewTransformTimesItsPlacement)
{
    ws->SetPathOverlay(&overlay);
    ASSERT_EQ(overlay.rebuilds, 1) << "a new overlay is filled at once";
    EXPECT_EQ(overlay.paths.get(), documentPaths().get());
    EXPECT_EQ(ws->PathOverlayPaths().get(), documentPaths().get());
    EXPECT_TRUE(overlay.force);
    for (const DPoint& p : {DPoint(0, 0), DPoint(10, 10), DPoint(25, 3)})
        expectAt(p, expectedView(p.x, p.y));

    // Zoom and pan: the same set follows the new view without a rebuild.
    overlay.view = DAffineTransform(0.5, 0, 0, 0, 0.5, 0, -40, 7, 1);
    ws->RepositionPathOverlay();
    EXPECT_EQ(overlay.rebuilds, 1);
    EXPECT_EQ(overlay.moves, 1);
    expectAt(DPoint(10, 10), expectedView(10, 10, overlay.view));

    // No path any more: emptied once; asked again only if changed, nothing happens.
    ws->ActiveLayersForEdit().activePathId = 0;
    ws->UpdatePathOverlay(true);
    EXPECT_EQ(overlay.rebuilds, 2);
    EXPECT_FALSE(overlay.paths);
    EXPECT_FALSE(ws->PathOverlayPaths());
    ws->UpdatePathOverlay(true);
    EXPECT_EQ(overlay.rebuilds, 2);
    ws->RepositionPathOverlay();
    EXPECT_EQ(overlay.moves, 1) << "nothing shown, nothing moved";
}

TEST_F(PathOverlay, OnlyIfChangedRebuildsForANewSetOrNewPointsAndUnfitPointsAreCleared)
{
    ws->SetPathOverlay(&overlay);
    ws->UpdatePathOverlay(true);
    EXPECT_EQ(overlay.rebuilds, 1) << "unchanged";
    ws->UpdatePathOverlay(false);
    EXPECT_EQ(overlay.rebuilds, 2) << "asked for unconditionally";

    // Point 1 of the second square is an anchor: it fits and reaches the display.
    ws->ActiveLayersForEdit().pathPoints.points = {{1, {1}}};
    ws->UpdatePathOverlay(true);
    ASSERT_EQ(overlay.rebuilds, 3);
    EXPECT_EQ(overlay.points.entries, (std::map<int, std::set<int>>{{1, {1}}}));
    EXPECT_FALSE(overlay.force);

    // A third path or a sixth point does not exist: the map is cleared before it is shown.
    for (const std::map<int, std::set<int>>& unfit :
         {std::map<int, std::set<int>>{{2, {0}}}, std::map<int, std::set<int>>{{0, {5}}}}) {
        ws->ActiveLayersForEdit().pathPoints.points = unfit;
        ws->UpdatePathOverlay(true);
        EXPECT_TRUE(overlay.points.entries.empty());
        EXPECT_TRUE(ws->GetActiveLayers().pathPoints.points.empty());
        EXPECT_EQ(overlay.paths.get(), documentPaths().get());
    }
}

TEST_F(PathOverlay, ALayersPathIsShownOnlyWhileTheFilterAsksForItsOutline)
{
    ws->SetPathOverlay(&overlay);
    ActiveLayers& a = ws->ActiveLayersForEdit();
    a.activePathId = 0;
    a.SelectLayer(shapesId);
    ws->UpdatePathOverlay(false);
    EXPECT_FALSE(overlay.paths) << "no filter";

    RefPtr<OutlineFilter> filter(new OutlineFilter);
    ws->SetFilter(WorkSpaceFilter::ptr_t(filter.get()));
    const DataStorage::VPaths::ptr_t& shapes =
        static_cast<ShapesLayer&>(*ws->GetDocument()->FindLayer(shapesId)).GetData()->paths;
    ASSERT_TRUE(overlay.paths);
    EXPECT_EQ(overlay.paths.get(), shapes.get());
    // The shapes layer's own placement is multiplied in.
    for (const DPoint& p : {DPoint(0, 0), DPoint(4, 4), DPoint(12, 0)})
        expectAt(p, expectedView(p.x, p.y));

    filter->outline = false;
    ws->UpdatePathOverlay(false);
    EXPECT_FALSE(overlay.paths);

    // Two layers selected: no layer target at all.
    filter->outline = true;
    a.layerIds.push_back(shapesId + 1);
    ws->UpdatePathOverlay(false);
    EXPECT_FALSE(overlay.paths);
}

TEST_F(PathOverlay, SuppressedOrWithoutImageNothingHappens)
{
    overlay.image = false;
    ws->SetPathOverlay(&overlay);
    ws->UpdatePathOverlay(false);
    ws->RepositionPathOverlay();
    EXPECT_EQ(overlay.rebuilds + overlay.moves, 0);

    overlay.image = true;
    ws->SuppressPathOverlay(true);
    ws->UpdatePathOverlay(false);
    EXPECT_EQ(overlay.rebuilds, 0);
    ws->SuppressPathOverlay(false);
    ws->UpdatePathOverlay(false);
    EXPECT_EQ(overlay.rebuilds, 1);
    ws->SuppressPathOverlay(true);
    ws->RepositionPathOverlay();
    EXPECT_EQ(overlay.moves, 0);
}

} // namespace
