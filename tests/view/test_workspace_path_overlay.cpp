// The workspace's path overlay through a real window: the active document path is drawn by the
// window's path outline at the view transform, follows zoom and pan, and goes with the window.
#include "document/document_test_support.h"
#include "view_test_support.h"

#include "document/workspace/WorkSpace.h"
#include "document/workspace/WorkSpaceFilter.h"
#include "gpu/decoration/Decoration.h"
#include "gpu/viewport/FastViewport.h"
#include "view/WorkSpaceFilterProxy.h"

#include <QApplication>

using namespace Orvex;
using Orvex::Document::DocPath;
using Orvex::Document::DocumentData;
using Orvex::Document::WorkSpace;

namespace {

TEST(WorkSpacePathOverlay, TheActivePathIsDrawnAtTheViewTransformAndFollowsTheView)
{
    const DPoint origin(220.0, 133.0);
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    DataView::WorkSpaceFilterProxy proxy(ws.get());
    ViewTest::ShownWindow s;
    DocumentData::ptr_t doc = DocTest::makeDocument(800, 600, 1);
    DocPath::ptr_t path(new DocPath());
    {
        DocPath::sDataHolder& d = *path->GetDataForEdit();
        DataStorage::VPath::ptr_t p(new DataStorage::VPath);
        p->MoveTo(0, 0);
        p->LineTo(40, 0);
        p->LineTo(40, 20);
        p->LineTo(0, 20);
        p->LineTo(0, 0);
        d.paths = DataStorage::VPaths::ptr_t(new DataStorage::VPaths);
        d.paths->push_back(p);
        d.originX = origin.x;
        d.originY = origin.y;
    }
    const uint32_t id = doc->AddPath(path, 0, 0, false);
    doc->SetActivePath(int32_t(id));
    doc->ActiveLayersForEdit().pathPoints.points = {{0, {-1}}};  // every point of the path
    DocTest::install(*ws, doc);
    s.window().setFilter(&proxy);
    QApplication::processEvents();

    GPU::PathOutlineDecoration& outline = proxy.pathOutline();
    GPU::FastViewport* v = s.window().mainViewport();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ws->GetPathOverlay(), &proxy);
    EXPECT_EQ(outline.paths().get(), ws->GetDocument()->FindPath(id)->GetData()->paths.get());
    EXPECT_TRUE(outline.outline().isConnected());
    EXPECT_TRUE(outline.outline().flags() & GPU::Decoration::Shown);
    EXPECT_EQ(outline.handleCount(), 5) << "a handle on every anchor";

    // Pivots well inside the 800 x 600 image: the pivot sits at the centre of the 400 x 300
    // viewport and path point q (image point origin + q) at (origin + q - pivot) x zoom + centre.
    struct View
    {
        double zoom;
        DPoint pivot;
    } views[] = {{1.0, {400, 300}}, {2.0, {380, 310}}, {0.5, {400, 300}}, {3.0, {250, 140}}};
    for (const View& c : views) {
        s.window().SetImagePivotZoom(c.pivot, c.zoom);
        QApplication::processEvents();
        const DAffineTransform& m = outline.outline().transform();
        for (const DPoint& q : {DPoint(0, 0), DPoint(40, 20), DPoint(40, 0)}) {
            const DPoint got = m.map(q);
            EXPECT_NEAR(got.x, (origin.x + q.x - c.pivot.x) * c.zoom + 200, 1e-6) << c.zoom << " " << q.x;
            EXPECT_NEAR(got.y, (origin.y + q.y - c.pivot.y) * c.zoom + 150, 1e-6) << c.zoom << " " << q.y;
        }
    }

    // Without a path the outline is hidden; with the window gone it is detached.
    ws->ActiveLayersForEdit().activePathId = 0;
    ws->UpdatePathOverlay(false);
    EXPECT_FALSE(outline.paths());
    EXPECT_FALSE(outline.outline().flags() & GPU::Decoration::Shown);
    s.window().setFilter(nullptr);
    EXPECT_EQ(ws->GetPathOverlay(), nullptr);
    EXPECT_FALSE(outline.outline().isConnected());
}

// The current filter hears of each new base image with the window's image rectangle.
class BaseImageFilter : public Orvex::Document::WorkSpaceFilter
{
public:
    void OnSetBaseImage(const IRect& r) override { seen.push_back(r); }
    std::vector<IRect> seen;
};

TEST(WorkSpacePathOverlay, ANewBaseImageReachesTheCurrentFilterWithItsRectangle)
{
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    DataView::WorkSpaceFilterProxy proxy(ws.get());
    ViewTest::ShownWindow s;
    DocTest::install(*ws, DocTest::makeDocument(320, 200, 1));
    s.window().setFilter(&proxy);
    QApplication::processEvents();
    auto* filter = new BaseImageFilter();
    ws->SetFilter(Orvex::Document::WorkSpaceFilter::ptr_t(filter));
    ASSERT_EQ(ws->GetFilter().get(), filter);
    filter->seen.clear();
    emit s.window().SetBaseImage();
    ASSERT_EQ(filter->seen.size(), 1u);
    EXPECT_EQ(filter->seen[0], s.window().imageRect());
    EXPECT_EQ(filter->seen[0].width(), 320);
    EXPECT_EQ(filter->seen[0].height(), 200);
    ws->SetFilter(Orvex::Document::WorkSpaceFilter::ptr_t());
    s.window().setFilter(nullptr);
}

} // namespace
