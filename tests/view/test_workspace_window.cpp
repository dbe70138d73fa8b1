// An image window showing a workspace: its current filter learns the window and hears the
// window's view notifications; a filter installed later and a window taken away are followed.
#include "document/document_test_support.h"
#include "recording_tool.h"
#include "view_test_support.h"

#include "document/workspace/WorkSpace.h"
#include "document/workspace/WorkSpaceFilter.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/GuidelinesUI.h"
#include "view/Ruler.h"
#include "view/SnapContext.h"
#include "view/WorkSpaceFilterProxy.h"
#include "view/tools/EyeDropperTool.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Orvex;
using namespace Orvex::DataView;
using Orvex::DataStorage::ColorExchange;
using Orvex::Document::WorkSpace;
using Orvex::Document::WorkSpaceFilter;
using ViewTest::ShownWindow;

namespace {
// Keeps what the workspace reports so that a test can compare it: counters for attach, detach and
// deferred updates, and the last value for zoom, pivot and cursor. The cursor starts at -1, which
// differs from the 1 and 2 expected below, so a cursor call that did not arrive shows up as a
// failure.
class WindowFilter : public WorkSpaceFilter
{
public:
    void OnAttachImageWindow() override { ++attached; }
    void OnDetachImageWindow() override { ++detached; }
    void OnDefferedUpdate() override { ++deferred; }
    void OnImageZoomed(double z) override { zoom = z; }
    void OnViewportMoved(const DPoint& p) override { pivot = p; }
    void UpdateCursor(int state) override { cursor = state; }
    int attached = 0, detached = 0, deferred = 0, cursor = -1;
    double zoom = 0;
    DPoint pivot;
};
} // namespace

// Walks one window through two filters in turn. The first is set on the workspace before there is
// a window, so its window is null until the proxy joins the two.
TEST(WorkSpaceWindow, TheCurrentFilterLearnsItsWindowAndHearsTheView)
{
    ShownWindow s(400, 300);
    s.setImage(1000, 800);
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    WorkSpaceFilter::ptr_t first(new WindowFilter);
    auto* f = static_cast<WindowFilter*>(first.get());
    ws->SetFilter(first);
    EXPECT_EQ(f->GetImageWindow(), nullptr);
    WorkSpaceFilterProxy proxy(ws.get());
    s.window().setFilter(&proxy);
    EXPECT_EQ(ws->GetImageWindow(), &s.window());
    EXPECT_EQ(f->GetImageWindow(), &s.window());
    EXPECT_EQ(f->attached, 1);
    s.window().SetImageZoom(2.0);
    EXPECT_DOUBLE_EQ(f->zoom, 2.0);
    // The deferred update arrives through the event loop, not inside SetImageZoom, so the loop is
    // run until nothing is pending, for ten seconds at the longest. The count of one covers
    // attaching and zooming together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.window().deferredUpdatePending(); }, 10000));
    EXPECT_EQ(f->deferred, 1);
    s.window().SetImagePivot(DPoint(300, 300));
    // Compared with the pivot read back from the window rather than with (300, 300), so the check
    // holds even if the window adjusts the request.
    EXPECT_EQ(f->pivot, s.window().imagePivot());
    s.key(Qt::Key_Space, true);  // the hand takes the pointer from the filter and gives it back
    EXPECT_EQ(f->cursor, 2);
    s.key(Qt::Key_Space, false);
    EXPECT_EQ(f->cursor, 1);

    // A filter installed later finds the window at once; the one it replaces is let go.
    WorkSpaceFilter::ptr_t second(new WindowFilter);
    auto* g = static_cast<WindowFilter*>(second.get());
    ws->SetFilter(second);
    EXPECT_EQ(g->GetImageWindow(), &s.window());
    EXPECT_EQ(g->attached, 1);
    // Reading f is still valid after the replacement because first holds the old filter until the
    // test ends.
    EXPECT_EQ(f->GetImageWindow(), nullptr);
    s.window().SetImageZoom(3.0);
    EXPECT_DOUBLE_EQ(g->zoom, 3.0);
    // The old filter still shows 2.0 after the zoom to 3.0, which proves that notifications
    // stopped and not just that its window pointer was cleared.
    EXPECT_DOUBLE_EQ(f->zoom, 2.0);

    // The proxy is declared after the window and so is destroyed before it; taking it off here
    // keeps the window from pointing at a dead filter.
    s.window().setFilter(nullptr);
    EXPECT_EQ(ws->GetImageWindow(), nullptr);
    EXPECT_EQ(g->GetImageWindow(), nullptr);
    EXPECT_EQ(g->detached, 1);
    ws->SetFilter(nullptr);
}

TEST(WorkSpaceWindow, TheCompositeIsTheWindowsImageAndTheEyedropperReadsIt)
{
    ShownWindow s(400, 300);
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    auto composite = ViewTest::patternPyramid(300, 200);
    WorkSpaceFilterProxy proxy(ws.get());
    // Given before the proxy has a window: the proxy has to remember the composite and hand it
    // over when setFilter installs it.
    proxy.showComposite(composite.get());
    EXPECT_FALSE(s.window().hasViewport());  // not installed yet
    s.window().setFilter(&proxy);
    ASSERT_TRUE(s.window().hasViewport());
    EXPECT_EQ(s.window().imageSize(), ISize(300, 200));
    EyeDropperTool eye;
    eye.setSource(composite.get());
    // A sample of one pixel allows an exact comparison with the pattern, with no neighbours
    // averaged in.
    eye.sampleSize = 1;
    s.window().setTool(&eye);
    QSignalSpy press(&eye, &EyeDropperTool::mousePress);
    s.window().SetImagePivotZoom(DPoint(150, 100), 2.0);
    // Zoom 2 about (150, 100) in 400 x 300: offsets (100, 50), image pixel (180, 115) at (260, 180).
    const QPoint at(260, 180);
    // Asserted before the click, so that a wrong mapping fails here and is not mistaken for a
    // wrong colour from the tool.
    const IPoint pixel = s.window().mainViewport()->viewportToImageI(IPoint(at.x(), at.y()));
    ASSERT_EQ(pixel, IPoint(180, 115));
    s.press(at);
    s.release(at);
    ASSERT_EQ(press.count(), 1);
    const auto c = press.at(0).at(0).value<Orvex::DataStorage::ColorExchange>();
    // The pattern has 8 bits per channel and the colour components run from 0 to 1, hence the
    // division by 255.
    EXPECT_NEAR(c.component(0), qRed(ViewTest::patternAt(180, 115)) / 255.0, 1e-6);
    EXPECT_NEAR(c.component(1), qGreen(ViewTest::patternAt(180, 115)) / 255.0, 1e-6);
    EXPECT_NEAR(c.component(2), qBlue(ViewTest::patternAt(180, 115)) / 255.0, 1e-6);
    s.window().setTool(nullptr);
    // Removing the filter also takes away the image, which must happen while the composite is
    // alive: it is declared after the window and would be destroyed first.
    s.window().setFilter(nullptr);
    EXPECT_FALSE(s.window().hasViewport());
}

// Uses a bare ImageWindow because the destructor of ShownWindow detaches the tool and the filter
// itself, which would hide the case tested here. The proxy and the tool are declared first so that
// they outlive the window and can be asked about it afterwards.
TEST(WorkSpaceWindow, AWindowDestroyedWithItsFilterInstalledLetsTheWorkspaceGo)
{
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    WorkSpaceFilter::ptr_t f(new WindowFilter);
    ws->SetFilter(f);
    WorkSpaceFilterProxy proxy(ws.get());
    ViewTest::RecordingTool tool;
    auto window = std::make_unique<ImageWindow>();
    window->show();
    window->setFilter(&proxy);
    window->setTool(&tool);
    ASSERT_EQ(ws->GetImageWindow(), window.get());
    window.reset();  // nobody detached them first
    // Everything that pointed at the window must now read null; a pointer left behind would
    // dangle.
    EXPECT_EQ(ws->GetImageWindow(), nullptr);
    EXPECT_EQ(f->GetImageWindow(), nullptr);
    EXPECT_EQ(proxy.window(), nullptr);
    EXPECT_EQ(tool.window(), nullptr);
    ws->SetFilter(nullptr);
}

TEST(WorkSpaceWindow, TheWindowShowsTheDocumentsCompositeAndFollowsItsChanges)
{
    ShownWindow s(400, 300);
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    WorkSpaceFilterProxy proxy(ws.get());
    s.window().setFilter(&proxy);
    EXPECT_FALSE(s.window().hasViewport());  // no document yet
    // The filter is already installed, so the new document has to reach the window through the
    // proxy without another setFilter.
    DocTest::install(*ws, DocTest::makeDocument(240, 160, 1));
    ASSERT_TRUE(s.window().hasViewport());
    EXPECT_EQ(s.window().imageSize(), ISize(240, 160));
    // The eyedropper reads the composite: one opaque layer of (x + 3y, y, x ^ y).
    EyeDropperTool eye;
    eye.sampleSize = 1;
    eye.setSource(proxy.composite());
    s.window().setTool(&eye);
    ColorExchange c(2);
    // At (17, 9) the layer formula gives 17 + 3 x 9 = 44, then 9, then 17 ^ 9 = 24, each divided
    // by 255.
    ASSERT_TRUE(eye.pickColor(IPoint(17, 9), c, 1));
    EXPECT_NEAR(c.component(0), ((17 + 27) & 255) / 255.0, 1e-6);
    EXPECT_NEAR(c.component(1), 9 / 255.0, 1e-6);
    EXPECT_NEAR(c.component(2), (17 ^ 9) / 255.0, 1e-6);
    // The tool's source is the composite taken for the first document, so the tool is removed
    // before a second document is installed.
    s.window().setTool(nullptr);
    // A new document of another size replaces the image.
    DocTest::install(*ws, DocTest::makeDocument(500, 100, 2));
    EXPECT_EQ(s.window().imageSize(), ISize(500, 100));
    s.window().setFilter(nullptr);
    EXPECT_FALSE(s.window().hasViewport());
}

namespace {
// Sends straight to the given widget with the position converted to its own coordinates, even when
// the point lies outside it. This is how Qt delivers a drag: the widget that got the press keeps
// getting the moves and the release.
void sendTo(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton b, Qt::MouseButtons held)
{
    QMouseEvent e(type, w->mapFromGlobal(global), global, b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A window showing a workspace with an 800 x 600 document of one layer.
struct DocumentWindow
{
    // Members are built in the order they are declared: window, workspace, proxy. The comma
    // expression installs the document after the workspace exists and before the proxy is built on
    // it.
    DocumentWindow() : ws(new WorkSpace(3, 1)), proxy((DocTest::install(*ws, DocTest::makeDocument(800, 600, 1)), ws.get()))
    {
        s.window().setFilter(&proxy);
    }
    // This body runs before the members are destroyed. The proxy goes first among them, so the
    // window must let go of it here.
    ~DocumentWindow() { s.window().setFilter(nullptr); }
    ShownWindow s{400, 300};
    WorkSpace::ptr_t ws;
    WorkSpaceFilterProxy proxy;
};
} // namespace

TEST(WorkSpaceWindow, AGuideDraggedFromTheRulerIsOneUndoStepOfTheDocument)
{
    DocumentWindow d;
    ShownWindow& s = d.s;
    WorkSpace::ptr_t& ws = d.ws;
    WorkSpaceFilterProxy& proxy = d.proxy;
    SnapContext* c = s.window().snapContext();
    c->setRulersVisible(true);
    c->setGuidesShown(true);
    // Lets the newly shown rulers be laid out before coordinates are read, since they can shift
    // the viewport inside the widget and the end point is computed from its position.
    QApplication::processEvents();
    EXPECT_EQ(c->rulerGuideTool(), &proxy.guideTool());
    Ruler* r = c->horizontalRuler();
    const QPoint end = s.gpu().mapToGlobal(s.toWidget(QPoint(100, 150)));
    const double y = s.window().viewportToImage(DPoint(100, 150)).y;
    // The press lands on the ruler, while the move and release lie over the image but still go to
    // the ruler, as in a real drag.
    sendTo(r, QEvent::MouseButtonPress, r->mapToGlobal(QPoint(50, 5)), Qt::LeftButton, Qt::LeftButton);
    sendTo(r, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    sendTo(r, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(c->guides().size(), 1u);
    std::vector<Orvex::Document::sGuide> stored;
    ws->LoadGuides(stored);
    ASSERT_EQ(stored.size(), 1u);
    // The guide is stored at a whole image pixel: a pointer at y = 230.4 would give 230.
    EXPECT_DOUBLE_EQ(stored[0].y, std::round(y));
    EXPECT_FLOAT_EQ(stored[0].angle, 0.f);
    int node = 0, index = 0;
    ASSERT_TRUE(ws->CanUndo(node, index));
    // A single Undo must empty the list; if the drag recorded its moves as separate steps, a guide
    // would remain.
    ws->Undo();
    EXPECT_TRUE(c->guides().empty());  // the window follows the document
    ws->Redo();
    ASSERT_EQ(c->guides().size(), 1u);
    EXPECT_DOUBLE_EQ(c->guides()[0].y, std::round(y));
    // A busy workspace starts no guide drag.
    ws->SetBusy(true, 1);
    EXPECT_EQ(c->rulerGuideTool(), nullptr);
    ws->SetBusy(false, 1);
    s.window().setFilter(nullptr);
    EXPECT_EQ(c->guideTool(), nullptr);
}

TEST(WorkSpaceWindow, TheGuidelinesDialogRecordsItsChangesAsOneStep)
{
    // The window and document come from the fixture; the slots of the dialog are called directly,
    // in the order a user would trigger them.
    DocumentWindow d;
    ShownWindow& s = d.s;
    WorkSpace::ptr_t& ws = d.ws;
    WorkSpaceFilterProxy& proxy = d.proxy;
    Orvex::Document::GuideToolWS& tool = proxy.guideTool();
    tool.ShowGuidelinesPopupForm(nullptr);
    GuidelinesUI& ui = tool.guidelines();
    ASSERT_NE(ui.popup(), nullptr);
    ui.on_currentRowChanged(-2);
    ui.on_finalized_A(90);
    ui.on_finalized_X(321);
    ui.on_add();  // the fields are cleared after an Add
    ui.on_finalized_A(90);
    ui.on_finalized_X(123);
    ui.on_add();
    ui.on_accepted();
    std::vector<Orvex::Document::sGuide> stored;
    ws->LoadGuides(stored);
    ASSERT_EQ(stored.size(), 2u);
    // The guides come back in the order they were added, 321 before 123, not sorted by position.
    EXPECT_DOUBLE_EQ(stored[0].x, 321.0);
    EXPECT_DOUBLE_EQ(stored[1].x, 123.0);
    ws->Undo();  // both additions in one step
    // Emptied first so that the check rests on what LoadGuides delivers after the undo, not on the
    // two earlier entries.
    stored.clear();
    ws->LoadGuides(stored);
    EXPECT_TRUE(stored.empty());
    s.window().setFilter(nullptr);
}
