// The image window showing a document of several layers (multiply with a mask, screen, overlay,
// an isolated group) through the compositing scene graph: the viewport's pixels at 100 % equal
// an independent per-pixel reference of the layer tree, at a fit zoom they equal the graph's own
// composite of the level the zoom asks for, an edit in a transaction re-uploads only the texture
// nodes over the changed tile, undo shows the earlier pixels again, a hidden layer and a
// replaced document show at once, the navigator shows the same pyramid, and an edit is computed
// where the window looks first.
#include "document/document_test_support.h"
#include "document/scene_test_support.h"
#include "view_test_support.h"

#include "document/compositing/BlendModes.h"
#include "document/workspace/DocumentCrop.h"
#include "document/workspace/WorkSpace.h"
#include "gpu/context/D3D.h"
#include "gpu/soft/SoftRenderDevice.h"
#include "gpu/viewport/DrawItems.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "storage/ChannelId.h"
#include "view/MultiViewport.h"
#include "view/Navigator.h"
#include "view/WorkSpaceFilterProxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace SceneTest;
using Orvex::DataView::WorkSpaceFilterProxy;
using Orvex::Document::WorkSpace;

namespace {

constexpr int W = 640, H = 480;

class WindowComposite : public ::testing::Test
{
protected:
    virtual void registerGraph() { SG::RegisterCompositingSceneGraph(); }
    // The document the window shows: layers in several blend modes, a mask and a group.
    virtual DocumentData::ptr_t makeDocument(std::mt19937& rng)
    {
        DocumentData::ptr_t doc = newDocument(W, H, 0x1c, ChannelU8);
        add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
        RasterLayer::ptr_t m = randomLayer(*doc, 400, 300, 50, 40, Alpha::Random, rng);
        m->SetCombiner(blend(ModeMultiply, 0.8f));
        giveMask(*m, 400, 300, rng);
        add(doc, m);
        RasterLayer::ptr_t s = randomLayer(*doc, 320, 256, 256, 128, Alpha::Random, rng);
        s->SetCombiner(blend(ModeScreen, 0.6f));
        screen = add(doc, s);
        const uint32_t g = addGroup(doc, ModeNormal, 0.9f, 1.0f);
        RasterLayer::ptr_t o = randomLayer(*doc, 300, 200, 100, 200, Alpha::Blob, rng);
        o->SetCombiner(blend(ModeOverlay));
        add(doc, o, g);
        return doc;
    }
    void SetUp() override
    {
        registerGraph();
        std::mt19937 rng(11);
        DocumentData::ptr_t doc = makeDocument(rng);

        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        proxy = std::make_unique<WorkSpaceFilterProxy>(ws.get());
        window.window().setFilter(proxy.get());
        DocTest::install(*ws, doc);
        ASSERT_NE(graph(), nullptr) << "the workspace composites with the registered scene graph";
        settle();
    }
    void TearDown() override
    {
        window.window().setFilter(nullptr);
        proxy.reset();
        ws = nullptr;
        SG::SetSceneGraphFactory({});
    }

    SG::cSceneGraph* graph() { return dynamic_cast<SG::cSceneGraph*>(ws->GetSceneGraph()); }
    Orvex::GPU::FastViewport& viewport() { return *window.window().mainViewport(); }
    Orvex::GPU::cTextureGrid& grid() { return static_cast<Orvex::GPU::VirtualImage*>(viewport().baseItem())->grid(); }

    // Frames until the graph is valid, its worker idle, every texture node loaded and the frame
    // the same as the one before: the first frame after a zoom may still show the coarser level
    // while the finer one is only being asked for.
    QImage settle()
    {
        Orvex::GPU::GPUWidget& w = window.gpu();
        QElapsedTimer t;
        t.start();
        QImage img, last;
        while (t.elapsed() < 10000) {
            QCoreApplication::processEvents();
            w.RenderFrame();
            auto* device = dynamic_cast<Orvex::GPU::SoftRenderDevice*>(w.context()->device());
            img = device->frontBuffer().convertToFormat(QImage::Format_RGB32);
            const bool idle = graph()->GraphState() == SG::cSceneGraph::StateValid && !graph()->MorePasses() &&
                              !viewport().timerRunning() && viewport().baseItem() && grid().pending() == 0;
            if (idle && img == last)
                break;
            last = idle ? img : QImage();
        }
        return img;
    }
    // Settled, and the graph on the level the zoom shows or a finer one: zooming in past the
    // level it holds starts a job of its own, which the frames right after the zoom do not wait on.
    QImage settleAtZoom()
    {
        QElapsedTimer t;
        t.start();
        QImage img = settle();
        for (;;) {
            double scale = window.window().imageZoom();
            if (graph()->ViewPyramid()->currentLevel() <= graph()->ViewPyramid()->levelForScale(scale) ||
                t.elapsed() > 10000)
                return img;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            img = settle();
        }
    }
    // The viewport's pixel at viewport (x, y) of a frame.
    QRgb at(const QImage& frame, int x, int y)
    {
        const IRect& a = viewport().area();
        return frame.pixel(a.left + x, a.top + y);
    }

    // Fills tile (tx, ty) of one channel of the screen layer in one transaction; the tile in
    // image coordinates.
    IRect paintTile(ChannelId id, int tx, int ty, uint8_t value)
    {
        const IPoint o = ws->GetDocument()->FindLayer(screen)->GetPixelOffset();
        const IRect tile(o.x + tx * 64, o.y + ty * 64, o.x + tx * 64 + 64, o.y + ty * 64 + 64);
        ws->BeginTransaction("Paint", "", Orvex::Document::TransactionSingleCommand);
        DocTest::writeTile(*ws->EditRasterPlane(screen)->channelRW(id), tx, ty, value);
        ws->InvalidateLayerRectsFor(screen, 0x201cu, {tile}, true);
        ws->NotifyChanges(Orvex::Document::Changes::Content);
        ws->CommitTransaction();
        return tile;
    }

    // The first viewport pixel at 100 % that differs from the reference by more than the few
    // stored roundings a stack of layers accumulates (as the compositing tests allow), or "".
    std::string compareAtFullSize(const QImage& frame)
    {
        const Reference ref(*ws->GetDocument());
        for (int y = 0; y < viewport().viewportHeight(); ++y)
            for (int x = 0; x < viewport().viewportWidth(); ++x) {
                const Orvex::IPoint p = viewport().viewportToImageI(Orvex::IPoint(x, y));
                const Px want = ref.at(p.x, p.y);
                const QRgb got = at(frame, x, y);
                const int c[3] = {qRed(got), qGreen(got), qBlue(got)};
                for (int k = 0; k < 3; ++k)
                    if (std::fabs(c[k] - want.c[k] * 255.0) > 4.0)
                        return "channel " + std::to_string(k) + " at image " + std::to_string(p.x) + "," +
                               std::to_string(p.y) + ": shown " + std::to_string(c[k]) + " want " +
                               std::to_string(want.c[k] * 255.0);
            }
        return std::string();
    }

    ViewTest::ShownWindow window{320, 240};
    WorkSpace::ptr_t ws;
    std::unique_ptr<WorkSpaceFilterProxy> proxy;
    uint32_t screen = 0;
};

} // namespace

TEST_F(WindowComposite, AtFullSizeTheViewportShowsTheReferenceComposite)
{
    ASSERT_EQ(proxy->composite(), graph()->ViewPyramid()) << "the window draws the graph's own view pyramid";
    window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), 1.0);
    QImage frame = settle();
    EXPECT_EQ(graph()->ViewPyramid()->currentLevel(), 0);
    EXPECT_EQ(compareAtFullSize(frame), "");
    // Another part of the image, where the masked multiply layer and the group meet.
    window.window().SetImagePivot(Orvex::DPoint(200, 300));
    frame = settle();
    EXPECT_EQ(compareAtFullSize(frame), "");
}

TEST_F(WindowComposite, AtFitZoomTheViewportShowsTheGraphsCompositeOfTheZoomsLevel)
{
    window.window().SetImageZoom(1.0);
    settle();
    window.window().Fit2Viewport(false);
    ASSERT_DOUBLE_EQ(window.window().imageZoom(), 0.5);
    // A reduced level is the graph's business: invalidate everything so it recomputes at the
    // zoom's level rather than reducing its full-resolution result.
    ws->BeginTransaction("Edit", "", Orvex::Document::TransactionSingleCommand);
    ws->EditLayer(screen, 2)->SetCombiner(blend(ModeScreen, 0.5f));
    ws->NotifyChanges(Orvex::Document::Changes::Content);
    ws->CommitTransaction();
    const QImage frame = settle();
    const int level = graph()->ViewPyramid()->currentLevel();
    ASSERT_EQ(level, 1) << "a half-size view composites the half-size level";
    EXPECT_EQ(grid().levelIndex(), 1);
    const PixelPlane& composite = graph()->Levels()[level].plane();
    ASSERT_EQ(composite.size(), ISize(W / 2, H / 2));
    std::vector<uint8_t> rgb[3];
    const ChannelId ids[3] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};
    for (int k = 0; k < 3; ++k)
        rgb[k] = DocTest::channelBytes(*composite.channel(ids[k]));
    int differ = 0;
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x) {
            const QRgb got = at(frame, x, y);
            const size_t i = size_t(y) * size_t(W / 2) + size_t(x);
            differ += std::abs(qRed(got) - rgb[0][i]) > 1 || std::abs(qGreen(got) - rgb[1][i]) > 1 ||
                      std::abs(qBlue(got) - rgb[2][i]) > 1;
        }
    EXPECT_EQ(differ, 0);

    // Zooming in past that level makes the graph compute the finer one for the view (a job of
    // its own, which ends with Validated).
    QSignalSpy validated(graph(), &SG::ISceneGraph::Validated);
    window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), 1.0);
    ASSERT_TRUE(validated.count() > 0 || validated.wait(5000));
    const QImage full = settle();
    EXPECT_EQ(graph()->ViewPyramid()->currentLevel(), 0);
    EXPECT_EQ(compareAtFullSize(full), "");
}

TEST_F(WindowComposite, AnEditUploadsOnlyItsTileAndUndoShowsTheEarlierPixels)
{
    window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), 1.0);
    const QImage before = settle();
    ASSERT_EQ(compareAtFullSize(before), "");
    const int loads = grid().loads();

    // One 64 x 64 tile of the screen layer, painted in one transaction.
    const int tx = 4, ty = 3;  // inside the view and inside the layer's own pixels
    const IRect tile = paintTile(ChannelIds::Red, tx, ty, 250);
    const QImage after = settle();
    // The texture nodes (128 pixels) that hold the tile, and nothing else, are loaded again.
    const int nodesOver = ((tile.right - 1) / 128 - tile.left / 128 + 1) * ((tile.bottom - 1) / 128 - tile.top / 128 + 1);
    EXPECT_EQ(grid().loads() - loads, nodesOver);
    EXPECT_EQ(compareAtFullSize(after), "");
    int changed = 0, outside = 0;
    for (int y = 0; y < viewport().viewportHeight(); ++y)
        for (int x = 0; x < viewport().viewportWidth(); ++x)
            if (at(before, x, y) != at(after, x, y)) {
                ++changed;
                const Orvex::IPoint p = viewport().viewportToImageI(Orvex::IPoint(x, y));
                outside += !tile.contains(p.x, p.y);
            }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);

    ws->Undo();
    const QImage undone = settle();
    int differ = 0;
    for (int y = 0; y < viewport().viewportHeight(); ++y)
        for (int x = 0; x < viewport().viewportWidth(); ++x)
            differ += at(before, x, y) != at(undone, x, y);
    EXPECT_EQ(differ, 0);
}

// Hiding a layer shows the composite without it; undo and redo show each state again, and a
// tile painted afterwards is redone as painted.
TEST_F(WindowComposite, HidingALayerUndoAndRedoShowEachState)
{
    window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), 1.0);
    const QImage shown = settle();
    ASSERT_EQ(compareAtFullSize(shown), "");
    ws->BeginTransaction("Hide", "", Orvex::Document::TransactionSingleCommand);
    ws->EditLayer(screen, 2)->SetVisible(false);
    ws->NotifyChanges(Orvex::Document::Changes::Content | Orvex::Document::Changes::LayerProperties);
    ws->CommitTransaction();
    const QImage hidden = settle();
    EXPECT_EQ(compareAtFullSize(hidden), "");
    EXPECT_NE(hidden, shown) << "the screen layer lies in the view";
    ws->Undo();
    EXPECT_EQ(settle(), shown);
    ws->Redo();
    EXPECT_EQ(settle(), hidden);
    ws->Undo();
    EXPECT_EQ(settle(), shown);

    // A tile of the layer in the view's middle, painted, undone and redone.
    const IPoint o = ws->GetDocument()->FindLayer(screen)->GetPixelOffset();
    const int tx = (W / 2 - 64 - o.x) / 64, ty = (H / 2 - 64 - o.y) / 64;
    paintTile(ChannelIds::Green, tx, ty, 7);
    const QImage painted = settle();
    EXPECT_EQ(compareAtFullSize(painted), "");
    EXPECT_NE(painted, shown);
    ws->Undo();
    EXPECT_EQ(settle(), shown);
    ws->Redo();
    const QImage redone = settle();
    EXPECT_EQ(redone, painted);
    EXPECT_EQ(compareAtFullSize(redone), "");
}

// A document replaced by one of another, odd size shows its own pixels at 100 % (centred and at
// its corners) and the window takes its size.
TEST_F(WindowComposite, AReplacedDocumentShowsItsOwnPixels)
{
    window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), 1.0);
    settle();
    std::mt19937 rng(5);
    const int w = 517, h = 389;
    DocumentData::ptr_t doc = newDocument(w, h, 0x1c, ChannelU8);
    add(doc, randomLayer(*doc, w, h, 0, 0, Alpha::Opaque, rng));
    add(doc, randomLayer(*doc, 150, 100, 101, 57, Alpha::Random, rng));
    DocTest::install(*ws, doc);
    settle();
    EXPECT_EQ(viewport().imageSize(), ISize(w, h));
    const Orvex::DPoint pivots[] = {{w / 2.0, h / 2.0}, {0, 0}, {double(w), double(h)}, {double(w), 0}};
    for (const Orvex::DPoint& p : pivots) {
        SCOPED_TRACE(testing::Message() << "pivot " << p.x << "," << p.y);
        window.window().SetImagePivotZoom(p, 1.0);
        EXPECT_EQ(compareAtFullSize(settleAtZoom()), "");
    }
}

// At 6400 % an eraser dab, reported as the 64-pixel tile it touches (as the pens report), makes
// the texture grid redraw only the dab's texels, and the window then shows the reference
// composite and what a full repaint shows.
TEST_F(WindowComposite, AtHighZoomADabRedrawsOnlyItsTexels)
{
    const Layer& s = *ws->GetDocument()->FindLayer(screen);
    const IPoint o = s.GetPixelOffset();
    const IRect dab(o.x + 290, o.y + 220, o.x + 293, o.y + 223);  // inside the layer's own pixels
    window.window().SetImagePivotZoom(Orvex::DPoint(dab.left + 1.0, dab.top + 1.0), 64.0);
    ASSERT_EQ(compareAtFullSize(settle()), "");
    IRect stale;
    QObject::connect(graph()->ViewPyramid(), &DataPyramid::Updated, [&] {
        const auto& nodes = grid().nodes();
        for (int r = 0; r < nodes.rows(); ++r)
            for (int c = 0; c < nodes.columns(); ++c) {
                const auto& n = nodes(r, c);
                if (n.flags & Orvex::GPU::cTextureGrid::sNodeInfo::KeepsRest)
                    stale = stale.united(n.stale);
            }
    });
    ws->BeginTransaction("Erase", "", Orvex::Document::TransactionSingleCommand);
    PixelPlane* plane = ws->EditRasterPlane(screen);
    const IRect d = dab.translated(-o.x, -o.y);
    const std::vector<uint8_t> zeros(size_t(d.width()) * size_t(d.height()), 0);
    setData(*plane->channelRW(ChannelIds::Alpha), d, zeros.data(), unsigned(d.width()));
    const IRect tile(o.x + (d.left & ~63), o.y + (d.top & ~63), o.x + (d.left & ~63) + 64, o.y + (d.top & ~63) + 64);
    ws->InvalidateLayerRectsFor(screen, 0x201cu, {tile}, true);
    ws->NotifyChanges(Orvex::Document::Changes::Content);
    ws->CommitTransaction();
    const QImage after = settle();
    ASSERT_FALSE(stale.isEmpty());
    EXPECT_TRUE(dab.contains(stale)) << stale.left << "," << stale.top << " " << stale.right << "," << stale.bottom;
    EXPECT_EQ(compareAtFullSize(after), "");
    viewport().OnScreenChanged();
    EXPECT_TRUE(settle() == after) << "a full repaint shows something else";
}

TEST_F(WindowComposite, TheNavigatorShowsTheSamePyramidWhileTheProxyIsInstalled)
{
    window.window().setFilter(nullptr);
    EXPECT_FALSE(viewport().IsConnected(graph()->ViewPyramid()));
    Orvex::DataView::Navigator nav;
    nav.resize(200, 200);
    nav.show();
    window.window().setNavigator(&nav);
    window.window().setFilter(proxy.get());
    EXPECT_TRUE(viewport().IsConnected(graph()->ViewPyramid()));
    EXPECT_TRUE(nav.viewport()->IsConnected(graph()->ViewPyramid()));
    EXPECT_EQ(nav.viewport()->imageSize(), ISize(W, H));
    window.window().setFilter(nullptr);
    EXPECT_FALSE(nav.viewport()->IsConnected(graph()->ViewPyramid()));
    EXPECT_FALSE(viewport().IsConnected(graph()->ViewPyramid()));
    window.window().setNavigator(nullptr);
}

namespace {

// The compositing graph, recording the bounds of every pass it reports.
class RecordingGraph : public SG::cSceneGraph
{
public:
    using cSceneGraph::cSceneGraph;
    std::vector<IRect> passes;
    void SignalFromWorkThread(int pass, const void* userData) override
    {
        if (userData)
            passes.push_back(static_cast<const ChannelRegions*>(userData)->unitedRegion().boundingRect());
        cSceneGraph::SignalFromWorkThread(pass, userData);
    }
};

class VisibleFirst : public WindowComposite
{
protected:
    void registerGraph() override
    {
        SG::SetSceneGraphFactory([](int a, int b) -> SG::ISceneGraph* { return new RecordingGraph(a, (b & 0xff) != 0); });
    }
};

} // namespace

// The window hands the graph its geometry: an edit reaching beyond the visible quarter of the
// image is computed there first, the rest in a second pass.
TEST_F(VisibleFirst, AnEditIsComputedWhereTheWindowLooksFirst)
{
    window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), 1.0);
    settle();
    auto* g = static_cast<RecordingGraph*>(graph());
    g->passes.clear();
    ws->BeginTransaction("Edit", "", Orvex::Document::TransactionSingleCommand);
    ws->EditLayer(screen, 2)->SetCombiner(blend(ModeScreen, 0.3f));
    ws->NotifyChanges(Orvex::Document::Changes::Content);
    ws->CommitTransaction();
    const QImage frame = settle();
    // Visible: (160, 120) to (480, 360), widened to the 64-pixel grid.
    const IRect visible(128, 64, 512, 384);
    ASSERT_GE(g->passes.size(), 2u);
    EXPECT_TRUE(visible.contains(g->passes.front())) << g->passes.front().left << "," << g->passes.front().top << " "
                                                      << g->passes.front().right << "," << g->passes.front().bottom;
    EXPECT_GT(g->passes.back().right, visible.right) << "the screen layer's right part comes after";
    EXPECT_EQ(compareAtFullSize(frame), "");
}

namespace {

// A pass-through group as a clipping base, its Exclusion layer over a white backdrop and a Lighter
// Color layer clipped to it: the Exclusion shows through the clipped layer only where it beats it.
class PassThroughBaseWindow : public WindowComposite
{
protected:
    DocumentData::ptr_t makeDocument(std::mt19937& rng) override
    {
        DocumentData::ptr_t doc = newDocument(W, H, 0x1c, ChannelU8);
        addPassThroughBase(doc, rng, IRect(120, 80, 480, 380), 240, 0.9f);
        return doc;
    }
};

} // namespace

TEST_F(PassThroughBaseWindow, AtFullSizeTheViewportShowsTheBaseBlendedWithTheBackdrop)
{
    // Where the clipped layer ends and where it lies over the group.
    for (const Orvex::DPoint pivot : {Orvex::DPoint(W / 2.0, H / 2.0), Orvex::DPoint(300, 120)}) {
        window.window().SetImagePivotZoom(pivot, 1.0);
        EXPECT_EQ(compareAtFullSize(settle()), "");
    }
}

namespace {

// A CMYK photo: the window converts its inks for the screen through the texture grid's
// converted planes rather than reading the view pyramid directly.
class CmykWindowComposite : public WindowComposite
{
protected:
    DocumentData::ptr_t makeDocument(std::mt19937& rng) override
    {
        DocumentData::ptr_t doc = newDocument(W, H, 0x1e0, ChannelU8);
        photo = add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
        return doc;
    }
    uint32_t photo = 0;
};

} // namespace

// An adjustment layer added over a CMYK photo seen at half size shows, and undo shows the photo
// again (the view went on showing the adjusted inks).
TEST_F(CmykWindowComposite, AnAdjustmentLayerShowsAndUndoTakesItAway)
{
    // Composited afresh at the half-size zoom, the view holds the half-size level (as a photo
    // opened fitted to a smaller window does).
    window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), 0.5);
    settle();
    ws->BeginTransaction("Edit", "", Orvex::Document::TransactionSingleCommand);
    ws->EditLayer(photo, 2)->SetCombiner(blend(ModeNormal));
    ws->NotifyChanges(Orvex::Document::Changes::Content);
    ws->CommitTransaction();
    const QImage before = settle();
    ASSERT_EQ(graph()->ViewPyramid()->currentLevel(), 1);
    ASSERT_EQ(grid().entry()->mode, Orvex::GPU::cTextureGrid::sCacheEntry::ConvertedPlanes);
    const auto differing = [&](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < viewport().viewportHeight(); ++y)
            for (int x = 0; x < viewport().viewportWidth(); ++x)
                n += at(a, x, y) != at(b, x, y);
        return n;
    };
    const int pixels = viewport().viewportWidth() * viewport().viewportHeight();
    ws->BeginTransaction("New Adjustment Layer", "", Orvex::Document::TransactionSingleCommand);
    ASSERT_NE(ws->AddLayer(invertLayer(*ws->GetDocument(), ModeNormal, 1.0f), false, 0, 0, 1), 0u);
    ws->CommitTransaction();
    const QImage inverted = settle();
    EXPECT_GT(differing(before, inverted), pixels * 9 / 10) << "the inverted inks show";
    ws->Undo();
    EXPECT_EQ(differing(before, settle()), 0) << "undo shows the photo again";
    ws->Redo();
    EXPECT_EQ(differing(inverted, settle()), 0) << "redo shows the inverted inks again";
}

namespace {

struct ModeCase
{
    const char* name;
    uint32_t colours;
    int type;
};

const ModeCase modeCases[] = {
    {"rgb8", 0x1cu, ChannelU8},   {"rgb16", 0x1cu, ChannelU16},  {"rgb32", 0x1cu, ChannelF32},
    {"grey8", 0x2u, ChannelU8},   {"grey16", 0x2u, ChannelU16},  {"cmyk8", 0x1e0u, ChannelU8},
    {"cmyk16", 0x1e0u, ChannelU16}, {"lab8", 0xe00u, ChannelU8}, {"lab16", 0xe00u, ChannelU16},
};
void PrintTo(const ModeCase& m, std::ostream* os)
{
    *os << m.name;
}
// 0 stands for the zoom that fits the image into the window.
const double zoomCases[] = {0.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0, 4.0};

// One opaque photo in each colour mode and sample type, seen at each zoom.
class ModeZoomComposite : public WindowComposite,
                          public ::testing::WithParamInterface<std::tuple<ModeCase, double>>
{
protected:
    DocumentData::ptr_t makeDocument(std::mt19937& rng) override
    {
        const ModeCase& m = std::get<0>(GetParam());
        DocumentData::ptr_t doc = newDocument(W, H, m.colours, m.type);
        photo = add(doc, randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng));
        return doc;
    }
    uint32_t photo = 0;
    // Shows the image at the case's zoom, about its middle.
    void look()
    {
        const double zoom = std::get<1>(GetParam());
        const ISize size = ws->GetDocument()->GetSize();
        if (zoom == 0.0)
            window.window().Fit2Viewport(false);
        else
            window.window().SetImagePivotZoom(Orvex::DPoint(size.width / 2.0, size.height / 2.0), zoom);
    }
    // What a window opened afresh on the workspace's current document shows at the case's zoom.
    QImage freshFrame()
    {
        const DocumentData::ptr_t doc = ws->GetDocument();
        window.window().setFilter(nullptr);
        proxy.reset();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        proxy = std::make_unique<WorkSpaceFilterProxy>(ws.get());
        window.window().setFilter(proxy.get());
        DocTest::install(*ws, doc);
        settle();
        look();
        return settleAtZoom();
    }
    // The navigator's frame once the window is settled and every navigator node loaded.
    QImage navigatorFrame(Orvex::DataView::Navigator& nav)
    {
        settle();
        QElapsedTimer t;
        t.start();
        QImage img;
        while (t.elapsed() < 10000) {
            QCoreApplication::processEvents();
            nav.gpuWidget()->RenderFrame();
            auto* device = dynamic_cast<Orvex::GPU::SoftRenderDevice*>(nav.gpuWidget()->context()->device());
            img = device->frontBuffer().convertToFormat(QImage::Format_RGB32);
            auto* base = static_cast<Orvex::GPU::VirtualImage*>(nav.viewport()->baseItem());
            if (base && base->grid().pending() == 0 && !nav.viewport()->timerRunning())
                break;
        }
        return img;
    }
    // Pixels of two frames apart by more than the tolerance in some channel.
    static int differingAll(const QImage& a, const QImage& b, int tolerance = 0)
    {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                n += std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                     std::abs(qBlue(p) - qBlue(q)) > tolerance;
            }
        return n;
    }
    int differing(const QImage& a, const QImage& b)
    {
        int n = 0;
        for (int y = 0; y < viewport().viewportHeight(); ++y)
            for (int x = 0; x < viewport().viewportWidth(); ++x)
                n += at(a, x, y) != at(b, x, y);
        return n;
    }
};

std::string modeZoomName(const ::testing::TestParamInfo<std::tuple<ModeCase, double>>& info)
{
    const double z = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).name) + "_" + (z == 0.0 ? std::string("fit") : std::to_string(int(std::lround(z * 100))));
}

} // namespace

// An adjustment layer made over the photo shows at every zoom, undo shows the photo again and
// redo the adjusted one (the frame before the change is the oracle: an inverted opaque photo
// differs nearly everywhere, the photo restored equals it exactly).
TEST_P(ModeZoomComposite, AnAdjustmentLayerUndoAndRedoShow)
{
    const double zoom = std::get<1>(GetParam());
    if (zoom == 0.0)
        window.window().Fit2Viewport(false);
    else
        window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), zoom);
    const QImage before = settle();
    // Zoomed out, the image covers only part of the window.
    const double z = window.window().imageZoom();
    const int pixels = std::min(viewport().viewportWidth(), int(W * z)) * std::min(viewport().viewportHeight(), int(H * z));
    ws->BeginTransaction("New Adjustment Layer", "", Orvex::Document::TransactionSingleCommand);
    const uint32_t adjustment = ws->AddLayer(invertLayer(*ws->GetDocument(), ModeNormal, 1.0f), false, 0, 0, 1);
    ASSERT_NE(adjustment, 0u);
    ws->CommitTransaction();
    const QImage inverted = settle();
    EXPECT_GT(differing(before, inverted), pixels * 9 / 10) << "the inverted photo shows";
    ws->Undo();
    EXPECT_EQ(differing(before, settle()), 0) << "undo shows the photo again";
    ws->Redo();
    EXPECT_EQ(differing(inverted, settle()), 0) << "redo shows the inverted photo again";
    // Its values edited, as its dialog does, half inverted: neither the photo nor its inverse.
    ws->BeginTransaction("Edit Adjustment Layer", "", Orvex::Document::TransactionSingleCommand);
    ws->EditLayer(adjustment, 2)->SetCombiner(blend(ModeNormal, 0.5f));
    ws->NotifyChanges(Orvex::Document::Changes::Content);
    ws->CommitTransaction();
    const QImage half = settle();
    EXPECT_GT(differing(before, half), pixels * 9 / 10) << "the edited layer shows";
    EXPECT_GT(differing(inverted, half), pixels * 9 / 10) << "the edited layer shows";
    ws->Undo();
    EXPECT_EQ(differing(inverted, settle()), 0) << "undo shows the layer's earlier values";
}

// A crop shows the cropped canvas as a window opened on the cropped document shows it, undo
// the whole photo again.
TEST_P(ModeZoomComposite, ACropShowsAsAFreshWindowShowsItAndUndoTakesItAway)
{
    look();
    const QImage before = settle();
    const Orvex::DPoint pivot = window.window().imagePivot();
    const double zoom = window.window().imageZoom();
    ws->BeginTransaction("Crop", "", Orvex::Document::TransactionSingleCommand);
    const unsigned word = Orvex::Document::CropDocument(nullptr, *ws, IRect(96, 64, 544, 400), XFormUtils::XFormParams(), true);
    ASSERT_NE(word, 0u);
    ws->NotifyChanges(word);
    ws->CommitTransaction();
    settle();
    look();
    const QImage cropped = settle();
    EXPECT_GT(differing(before, cropped), 0) << "the crop shows";
    ws->Undo();
    settle();
    window.window().SetImagePivotZoom(pivot, zoom);
    EXPECT_EQ(differing(before, settle()), 0) << "undo shows the whole photo again";
    ws->Redo();
    settle();
    look();
    EXPECT_EQ(differing(cropped, settle()), 0) << "redo shows the cropped canvas again";
    EXPECT_EQ(differing(cropped, freshFrame()), 0) << "the cropped canvas shows as in a fresh window";
}

// A fill of a few tiles of the photo, as a retouch or restore run writes its result, shows there
// and only there, as a window opened afresh shows it, and undo takes it away.
TEST_P(ModeZoomComposite, ARetouchFillShowsWhereItIsAndUndoTakesItAway)
{
    look();
    const QImage before = settle();
    const IRect tiles(256, 192, 384, 320);
    ws->BeginTransaction("Spot Restore", "", Orvex::Document::TransactionSingleCommand);
    PixelPlane* plane = ws->EditRasterPlane(photo);
    for (ChannelIdIterator it(std::get<0>(GetParam()).colours); !it.atEnd(); ++it)
        for (int ty = tiles.top / 64; ty < tiles.bottom / 64; ++ty)
            for (int tx = tiles.left / 64; tx < tiles.right / 64; ++tx)
                DocTest::writeTile(*plane->channelRW(*it), tx, ty, uint8_t(40 + 20 * *it));
    ws->InvalidateLayerRectsFor(photo, std::get<0>(GetParam()).colours | 0x2000u, {tiles}, true);
    ws->NotifyChanges(Orvex::Document::Changes::Content);
    ws->CommitTransaction();
    const QImage filled = settle();
    int changed = 0, outside = 0;
    for (int y = 0; y < viewport().viewportHeight(); ++y)
        for (int x = 0; x < viewport().viewportWidth(); ++x)
            if (at(before, x, y) != at(filled, x, y)) {
                ++changed;
                const Orvex::IPoint p = viewport().viewportToImageI(Orvex::IPoint(x, y));
                // Zoomed out, a shown pixel reduces a few image pixels about its own.
                outside += !IRect(tiles.left - 8, tiles.top - 8, tiles.right + 8, tiles.bottom + 8).contains(p.x, p.y);
            }
    EXPECT_GT(changed, 0) << "the fill shows";
    EXPECT_EQ(outside, 0) << "and only where it is";
    ws->Undo();
    EXPECT_EQ(differing(before, settle()), 0) << "undo takes it away";
    ws->Redo();
    EXPECT_EQ(differing(filled, settle()), 0) << "redo shows it again";
    EXPECT_EQ(differing(filled, freshFrame()), 0) << "the fill shows as in a fresh window";
}

// A fill made while the window shows a coarser level, the view then zoomed to each case's zoom,
// shows as a window opened afresh shows it there: no level keeps the pixels from before the fill.
TEST_P(ModeZoomComposite, AFillMadeZoomedOutShowsAtEveryZoomAsAFreshWindowShowsIt)
{
    window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), 0.25);
    const QImage before = settle();
    // Across tile edges and at odd coordinates, so that no level's blocks line up with it, and
    // across the middle, so that every zoom shows a part of it.
    const IRect r(233, 177, 341, 251);
    ws->BeginTransaction("Spot Restore", "", Orvex::Document::TransactionSingleCommand);
    PixelPlane* plane = ws->EditRasterPlane(photo);
    for (ChannelIdIterator it(std::get<0>(GetParam()).colours); !it.atEnd(); ++it) {
        DataChannel& c = *plane->channelRW(*it);
        std::vector<uint8_t> bytes(size_t(r.width()) * size_t(r.height()) * size_t(c.elementSize()));
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = uint8_t(k * 37 + *it * 11);
        if (std::get<0>(GetParam()).type == ChannelF32) {
            float* f = reinterpret_cast<float*>(bytes.data());
            for (size_t k = 0; k < bytes.size() / 4; ++k)
                f[k] = float((k * 37) % 255) / 255.f;
        }
        setData(c, r, bytes.data(), unsigned(r.width() * c.elementSize()));
    }
    ws->InvalidateLayerRectsFor(photo, std::get<0>(GetParam()).colours | 0x2000u, {r}, true);
    ws->NotifyChanges(Orvex::Document::Changes::Content);
    ws->CommitTransaction();
    EXPECT_GT(differing(before, settle()), 0) << "the fill shows where it is made";
    look();
    const QImage shown = settleAtZoom();
    EXPECT_EQ(differing(shown, freshFrame()), 0) << "and at the case's zoom as in a fresh window";
}

// The navigator beside the window, which shows the same pyramid at its own small zoom, follows
// an adjustment layer, its undo and redo and a fill, and shows what it shows beside a window
// opened afresh.
TEST_P(ModeZoomComposite, TheNavigatorFollowsEveryChange)
{
    Orvex::DataView::Navigator nav;
    nav.resize(200, 200);
    nav.show();
    window.window().setNavigator(&nav);
    window.window().setFilter(nullptr);
    window.window().setFilter(proxy.get());
    look();
    const QImage before = navigatorFrame(nav);
    ws->BeginTransaction("New Adjustment Layer", "", Orvex::Document::TransactionSingleCommand);
    ASSERT_NE(ws->AddLayer(invertLayer(*ws->GetDocument(), ModeNormal, 1.0f), false, 0, 0, 1), 0u);
    ws->CommitTransaction();
    const QImage inverted = navigatorFrame(nav);
    EXPECT_GT(differingAll(before, inverted), 1000) << "the inverted photo shows";
    ws->Undo();
    EXPECT_EQ(differingAll(before, navigatorFrame(nav)), 0) << "undo shows the photo again";
    ws->Redo();
    EXPECT_EQ(differingAll(inverted, navigatorFrame(nav)), 0) << "redo shows the inverted photo again";
    ws->BeginTransaction("Spot Restore", "", Orvex::Document::TransactionSingleCommand);
    PixelPlane* plane = ws->EditRasterPlane(photo);
    for (ChannelIdIterator it(std::get<0>(GetParam()).colours); !it.atEnd(); ++it)
        DocTest::writeTile(*plane->channelRW(*it), 4, 3, uint8_t(40 + 20 * *it));
    ws->InvalidateLayerRectsFor(photo, std::get<0>(GetParam()).colours | 0x2000u, {IRect(256, 192, 320, 256)}, true);
    ws->NotifyChanges(Orvex::Document::Changes::Content);
    ws->CommitTransaction();
    const QImage filled = navigatorFrame(nav);
    EXPECT_GT(differingAll(inverted, filled), 0) << "the fill shows";
    // Its coarser levels, reduced from the view's along another history, round apart by one,
    // which the screen conversion of 8-bit inks or Lab widens to a few steps; a stale picture
    // is apart by the fill's whole contrast.
    freshFrame();
    EXPECT_EQ(differingAll(filled, navigatorFrame(nav), 12), 0) << "as beside a fresh window";
    window.window().setNavigator(nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryModeAndZoom, ModeZoomComposite,
                         ::testing::Combine(::testing::ValuesIn(modeCases), ::testing::ValuesIn(zoomCases)),
                         modeZoomName);

namespace {

// The photo in the modes the screen shows without a colour transform (RGB and grey, 8 and 16
// bits and float) at zooms of 100 % and up, where each screen pixel shows one composite pixel.
class ShownSamples : public ModeZoomComposite
{
protected:
    // The composite sample of a channel at (x, y) on the 8-bit scale, unrounded.
    double sample8(const DataChannel& c, int x, int y) const
    {
        uint8_t raw[8] = {};
        getData(c, IRect(x, y, x + 1, y + 1), raw, unsigned(c.elementSize()));
        switch (c.type()) {
        case ChannelU8:
            return raw[0];
        case ChannelU16: {
            uint16_t v;
            std::memcpy(&v, raw, 2);
            return v / 257.0;
        }
        default: {
            float v;
            std::memcpy(&v, raw, 4);
            return std::clamp(double(v), 0.0, 1.0) * 255.0;
        }
        }
    }
};

const ModeCase directCases[] = {{"rgb8", 0x1cu, ChannelU8},  {"rgb16", 0x1cu, ChannelU16}, {"rgb32", 0x1cu, ChannelF32},
                                {"grey8", 0x2u, ChannelU8},  {"grey16", 0x2u, ChannelU16}};

} // namespace

// Centred and panned to both corners, every screen pixel over the image shows the composite
// pixel under its centre, rounded to 8 bits.
TEST_P(ShownSamples, EveryScreenPixelIsTheCompositeRoundedTo8Bits)
{
    const double zoom = std::get<1>(GetParam());
    const bool grey = std::get<0>(GetParam()).colours == 0x2u;
    const ChannelId ids[3] = {grey ? ChannelIds::Gray : ChannelIds::Red, grey ? ChannelIds::Gray : ChannelIds::Green,
                              grey ? ChannelIds::Gray : ChannelIds::Blue};
    const Orvex::DPoint pivots[] = {{W / 2.0, H / 2.0}, {0, 0}, {double(W), double(H)}};
    for (const Orvex::DPoint& pivot : pivots) {
        SCOPED_TRACE(testing::Message() << "pivot " << pivot.x << "," << pivot.y);
        window.window().SetImagePivotZoom(pivot, zoom);
        const QImage frame = settleAtZoom();
        ASSERT_EQ(graph()->ViewPyramid()->currentLevel(), 0);
        const PixelPlane& composite = graph()->Levels()[0].plane();
        int checked = 0;
        for (int y = 0; y < viewport().viewportHeight(); ++y)
            for (int x = 0; x < viewport().viewportWidth(); ++x) {
                const Orvex::DPoint p = viewport().viewportToImage(Orvex::DPoint(x + 0.5, y + 0.5));
                const int ix = int(std::floor(p.x)), iy = int(std::floor(p.y));
                if (ix < 0 || iy < 0 || ix >= W || iy >= H)
                    continue;
                ++checked;
                const QRgb got = at(frame, x, y);
                const int shown[3] = {qRed(got), qGreen(got), qBlue(got)};
                for (int k = 0; k < 3; ++k) {
                    const double want = sample8(*composite.channel(ids[k]), ix, iy);
                    ASSERT_LE(std::fabs(shown[k] - want), 0.51)
                        << "screen " << x << "," << y << " image " << ix << "," << iy << " channel " << k;
                }
            }
        EXPECT_GT(checked, viewport().viewportWidth() * viewport().viewportHeight() / 5);
    }
}

INSTANTIATE_TEST_SUITE_P(DirectModes, ShownSamples,
                         ::testing::Combine(::testing::ValuesIn(directCases), ::testing::Values(1.0, 2.0, 3.0, 8.0)),
                         modeZoomName);

namespace {

// A float photo whose red runs from -0.5 to 1.5 across the image (as a 32-bit file may hold).
class FloatBeyondScale : public WindowComposite
{
protected:
    DocumentData::ptr_t makeDocument(std::mt19937& rng) override
    {
        DocumentData::ptr_t doc = newDocument(W, H, 0x1c, ChannelF32);
        RasterLayer::ptr_t photo = randomLayer(*doc, W, H, 0, 0, Alpha::Opaque, rng);
        std::vector<float> red(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                red[size_t(y) * W + x] = redAt(x);
        PixelPlane* plane = photo->GetPlaneForEdit().get();
        setData(*plane->channelRW(ChannelIds::Red), plane->rect(), red.data(), unsigned(W * 4));
        add(doc, photo);
        return doc;
    }
    static float redAt(int x) { return -0.5f + 2.0f * float(x) / float(W - 1); }
};

} // namespace

// The composite's red beyond 0 .. 1 shows clamped at 100 % and at 50 %: black below, full red
// above, never wrapped round the scale.
TEST_F(FloatBeyondScale, RedBeyondTheScaleShowsClamped)
{
    for (double zoom : {1.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << zoom * 100 << " %");
        window.window().SetImagePivotZoom(Orvex::DPoint(W / 2.0, H / 2.0), zoom);
        const QImage frame = settleAtZoom();
        int checked = 0;
        for (int x = 0; x < viewport().viewportWidth(); x += 3) {
            const Orvex::DPoint p = viewport().viewportToImage(Orvex::DPoint(x + 0.5, H / 2.0));
            const int ix = int(std::floor(p.x));
            if (ix < 2 || ix >= W - 2)
                continue;
            ++checked;
            const Orvex::DPoint v = viewport().imageToViewport(Orvex::DPoint(ix + 0.5, H / 2.0));
            const double want = std::clamp(double(redAt(ix)), 0.0, 1.0) * 255.0;
            // A reduced level averages two columns 2 / (W - 1) apart: at most a step of 0.8.
            EXPECT_NEAR(qRed(at(frame, int(v.x), int(v.y))), want, 1.5) << "image column " << ix;
        }
        EXPECT_GT(checked, 50);
    }
}
