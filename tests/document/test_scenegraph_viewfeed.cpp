// The scene graph on its worker thread feeding the view pyramid, seen through the least viewport
// (its visible rectangle and zoom), the pyramid's own levels and the Validated signal: the level
// follows the zoom, the visible part comes first, and neither an edit during a job, a restart nor
// a cancelled job leaves a stale tile at any level of the pyramid.

#include "scene_test_support.h"

#include "document_test_support.h"

#include "document/compositing/BlendModes.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace SceneTest;

namespace {

constexpr int W = 1200, H = 800;  // levels of 1200, 600 and 300 pixels

class Viewport : public IViewportGeometry
{
public:
    DRect visible{0, 0, double(W), double(H)};
    double zoom = 1.0;
    DRect visibleImageRect(bool) const override { return visible; }
    double zoomFactor() const override { return zoom; }
};

// Records every pass report (its pass number, level and bounding rectangle) and lets a test act
// inside a report, while the worker waits for it.
class RecordingGraph : public SG::cSceneGraph
{
public:
    RecordingGraph() : cSceneGraph(3, false) {}
    struct Report
    {
        int pass;
        int level;
        IRect bounds;
    };
    std::vector<Report> reports;
    std::function<void(int pass)> onReport;

    void SignalFromWorkThread(int pass, const void* userData) override
    {
        if (userData) {
            const RectRegion u = static_cast<const ChannelRegions*>(userData)->unitedRegion();
            reports.push_back({pass, viewLevel(), u.boundingRect()});
        }
        cSceneGraph::SignalFromWorkThread(pass, userData);
        if (userData && onReport)
            onReport(pass);
    }
    int viewLevel() { return ViewPyramid()->currentLevel(); }
};

class ViewFeed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DocTest::ensureApp();
        std::mt19937 rng(11);
        doc = newDocument(W, H, 0x1c, ChannelU8);
        bg = add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
        RasterLayer::ptr_t m = randomLayer(*doc, 900, 700, 100, 50, Alpha::Random, rng);
        m->SetCombiner(blend(ModeMultiply, 0.8f));
        add(doc, m);
        const uint32_t g = addGroup(doc, ModePassThrough, 0.7f, 1);
        RasterLayer::ptr_t s = randomLayer(*doc, 700, 500, 400, 200, Alpha::Blob, rng);
        s->SetCombiner(blend(ModeScreen));
        add(doc, s, g);
        sg.SetMainViewport(&view);
        QObject::connect(&sg, &SG::ISceneGraph::Validated, [this] { ++validations; });
    }
    void TearDown() override
    {
        sg.SetMainViewport(nullptr);
        sg.StopWorker();
    }

    // Runs the event loop until the graph is valid (false after 20 s).
    bool settle()
    {
        return QTest::qWaitFor([&] { return sg.GraphState() == SG::cSceneGraph::StateValid && !sg.MorePasses(); },
                               20000);
    }
    // Zooms in and waits for the finer level (the graph stays valid for the coarser one meanwhile).
    bool zoomIn(double zoom)
    {
        const int before = validations;
        view.zoom = zoom;
        sg.ViewportZoomed(zoom);
        return QTest::qWaitFor([&] { return validations > before; }, 20000) && settle();
    }
    // Every level of the view pyramid against a pyramid made from a fresh synchronous composite.
    void expectNoStaleTile(const char* when)
    {
        Graph fresh;
        const DataPyramid want(fresh.run(doc));
        DataPyramid& have = *sg.ViewPyramid();
        ASSERT_EQ(have.levelCount(), want.levelCount()) << when;
        for (int i = 0; i < have.levelCount(); ++i)
            EXPECT_TRUE(levelBytes(have, i) == levelBytes(want, i)) << when << ": level " << i;
    }
    // Paints one tile of the background and tells the graph.
    void paintTile(int tx, int ty, uint8_t value)
    {
        RasterLayer* l = static_cast<RasterLayer*>(doc->FindLayer(bg).get());
        PixelPlane::ptr_t plane(new PixelPlane(l->GetPixelPlane()));
        DocTest::writeTile(*plane->channelRW(ChannelIds::Red), tx, ty, value);
        l->SetPlane(plane);
        sg.InvalidateLayerRegion(bg, 0x201cu, RectRegion(IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64)));
    }

    DocumentData::ptr_t doc;
    uint32_t bg = 0;
    int validations = 0;
    Viewport view;
    RecordingGraph sg;
};

} // namespace

TEST_F(ViewFeed, TheWorkerFeedsThePyramidAtTheZoomsLevelAndValidatedFollows)
{
    std::vector<const DocumentData*> validated;
    QObject::connect(&sg, &SG::ISceneGraph::Validated, [&](const DocumentData* d) { validated.push_back(d); });
    QSignalSpy updated(sg.ViewPyramid(), &DataPyramid::Updated);
    view.zoom = 0.25;  // level 2
    sg.Update(doc.get(), 0, {}, 1);
    // The first composite of a new document runs synchronously (the pyramid does not fit yet).
    ASSERT_TRUE(settle());
    ASSERT_EQ(int(validated.size()), 1);
    EXPECT_EQ(validated.front(), doc.get());
    EXPECT_EQ(sg.ValidatedDocumentId(), int32_t(doc->tag()));
    expectNoStaleTile("first composite");

    // An edit while zoomed out is computed at the coarse level only, on the worker.
    sg.reports.clear();
    paintTile(3, 2, 7);
    ASSERT_TRUE(settle());
    EXPECT_EQ(int(validated.size()), 2);
    ASSERT_FALSE(sg.reports.empty());
    EXPECT_EQ(sg.viewLevel(), 2);
    EXPECT_TRUE(sg.Levels()[0].dirty().mask() != 0) << "level 0 was computed although the view is zoomed out";
    EXPECT_GT(updated.count(), 0);

    // Zooming out further never starts a job; zooming in asks for the finer level.
    const int before = int(validated.size());
    sg.ViewportZoomed(0.1);
    // a job asked for would be handed to the worker at once: its end and reports come before
    // the worker is idle and the events are through
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sg.IsRunning(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(int(validated.size()), before);
    EXPECT_EQ(sg.RequestedLevel(), -1);
    ASSERT_TRUE(zoomIn(1.0));
    EXPECT_EQ(sg.viewLevel(), 0);
    expectNoStaleTile("zoomed in");
}

TEST_F(ViewFeed, TheVisiblePartComesFirst)
{
    sg.Update(doc.get(), 0, {}, 1);
    ASSERT_TRUE(settle());
    // A quarter of the image is visible: the job has two passes, the first within the visible
    // rectangle rounded out to tiles.
    view.visible = DRect(10, 20, 500, 300);
    sg.reports.clear();
    paintTile(1, 1, 50);   // visible
    paintTile(15, 10, 60); // not visible
    ASSERT_TRUE(settle());
    ASSERT_EQ(sg.reports.size(), 2u);
    const IRect first = sg.reports[0].bounds;
    EXPECT_TRUE(IRect(0, 0, 512, 320).contains(first)) << first.left << "," << first.top << " " << first.right << ","
                                                      << first.bottom;
    EXPECT_TRUE(sg.reports[1].bounds.contains(IRect(960, 640, 1024, 704)));
    expectNoStaleTile("two passes");
}

// Edits that arrive while a job runs (inside its first report), a restart during the second pass
// and a synchronous request that cancels a running job: afterwards every pyramid level equals
// one made from a fresh composite.
TEST_F(ViewFeed, EditsRestartsAndCancelsLeaveNoStaleTile)
{
    sg.Update(doc.get(), 0, {}, 1);
    ASSERT_TRUE(settle());
    view.visible = DRect(0, 0, 400, 300);

    // 1. An edit inside the first report of a two-pass job: the job ends and validates again.
    sg.reports.clear();
    sg.onReport = [&](int pass) {
        if (pass == 1) {
            sg.onReport = nullptr;
            paintTile(2, 2, 200);
            paintTile(17, 11, 201);
        }
    };
    paintTile(0, 0, 1);
    paintTile(16, 11, 2);
    ASSERT_TRUE(settle());
    expectNoStaleTile("edit during a job");

    // 2. A pan onto the dirty area during the second pass restarts the job.
    sg.reports.clear();
    sg.onReport = [&](int pass) {
        if (pass == 1) {
            sg.onReport = nullptr;
            QTimer::singleShot(0, &sg, [&] {
                view.visible = DRect(800, 500, 1200, 800);
                sg.ViewportPanned();
            });
        }
    };
    for (int t = 0; t < 12; ++t)
        paintTile(t + 6, t % 12, uint8_t(30 + t));
    paintTile(1, 1, 3);
    ASSERT_TRUE(settle());
    expectNoStaleTile("restart");

    // 3. A synchronous validation while the worker runs cancels the job and computes at once.
    view.visible = DRect(0, 0, 300, 300);
    sg.onReport = [&](int pass) {
        if (pass == 1) {
            sg.onReport = nullptr;
            QTimer::singleShot(0, &sg, [&] {
                paintTile(10, 10, 99);
                sg.Validate(int(SG::eSGFullSync));
            });
        }
    };
    for (int t = 0; t < 18; ++t)
        paintTile(t, (t * 7) % 12, uint8_t(100 + t));
    ASSERT_TRUE(settle());
    expectNoStaleTile("cancelled by a synchronous request");

    // 4. The same at a coarse level: zoomed out, cancelled, then zoomed in.
    view.zoom = 0.25;
    view.visible = DRect(0, 0, W, H);
    sg.onReport = [&](int) {
        sg.onReport = nullptr;
        QTimer::singleShot(0, &sg, [&] {
            paintTile(12, 3, 7);
            sg.Validate(int(SG::eSGFullSync));
        });
    };
    for (int t = 0; t < 10; ++t)
        paintTile(t * 2, t, uint8_t(140 + t));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(zoomIn(1.0));
    expectNoStaleTile("coarse level cancelled");
}

// Eraser dabs reported, as the pens report them, as the 64-pixel tiles they touch: the view
// pyramid takes the tiles but marks changed only the dab's pixels (for the view to redraw those
// alone), and afterwards holds what a fresh composite gives.
TEST_F(ViewFeed, ADabReportedAsTilesMarksOnlyItsPixelsChanged)
{
    sg.Update(doc.get(), 0, {}, 1);
    ASSERT_TRUE(settle());
    ASSERT_EQ(sg.viewLevel(), 0);
    RectRegion changed, pending;
    QObject::connect(sg.ViewPyramid(), &DataPyramid::Updated, [&] {
        changed.unite(sg.ViewPyramid()->changedRegion());
        pending.unite(sg.ViewPyramid()->pendingRegion());
    });
    // Inside one tile, over a tile corner, cut by the image's right edge.
    const IRect dabs[] = {{70, 80, 82, 92}, {120, 250, 140, 270}, {1190, 400, 1212, 412}};
    for (const IRect& dab : dabs) {
        SCOPED_TRACE(dab.left);
        RasterLayer* l = static_cast<RasterLayer*>(doc->FindLayer(bg).get());
        PixelPlane::ptr_t plane(new PixelPlane(l->GetPixelPlane()));
        const IRect d = dab.intersected(plane->rect());
        const std::vector<uint8_t> zeros(size_t(d.width()) * size_t(d.height()), 0);
        for (ChannelId id : {ChannelIds::Red, ChannelIds::Alpha})
            if (plane->hasChannel(id))
                setData(*plane->channelRW(id), d, zeros.data(), unsigned(d.width()));
        l->SetPlane(plane);
        const IRect tiles(d.left & ~63, d.top & ~63, (d.right + 63) & ~63, (d.bottom + 63) & ~63);
        changed.clear();
        pending.clear();
        sg.InvalidateLayerRegion(bg, 0x201cu, RectRegion(tiles));
        ASSERT_TRUE(settle());
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_TRUE(d.contains(changed.boundingRect()))
            << changed.boundingRect().left << "," << changed.boundingRect().top << " " << changed.boundingRect().right
            << "," << changed.boundingRect().bottom;
        EXPECT_TRUE(pending.boundingRect().contains(d));
        expectNoStaleTile("dab");
    }
}

// The document going away while a job runs: Validated carries null and the ids are 0.
TEST_F(ViewFeed, ADocumentThatGoesAwayIsReportedAsNull)
{
    sg.Update(doc.get(), 0, {}, 1);
    ASSERT_TRUE(settle());
    std::vector<const DocumentData*> validated;
    QObject::connect(&sg, &SG::ISceneGraph::Validated, [&](const DocumentData* d) { validated.push_back(d); });
    view.visible = DRect(0, 0, 300, 300);
    sg.onReport = [&](int) {
        sg.onReport = nullptr;
        doc = nullptr;  // the last holder
    };
    for (int t = 0; t < 6; ++t)
        paintTile(t * 3, t, uint8_t(t));
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(validated.size()) > 0; }, 20000));
    EXPECT_EQ(validated.back(), nullptr);
    EXPECT_EQ(sg.ValidatedDocumentId(), 0);
    EXPECT_EQ(sg.ValidatedRootId(), 0);
}
