// The workspace's guide tool in a real window: the context menu on a guide (its actions, delete,
// clear and lock as undo steps and through the lock), and the snapping of a guide dragged from a
// ruler to the anchor points of the path being edited (a document path, a shapes layer's shapes,
// a text-on-path layer's path).
#include "document/document_test_support.h"
#include "view_test_support.h"

#include "document/layers/ShapesLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "document/workspace/WorkSpace.h"
#include "view/GuideToolWS.h"
#include "view/GuidelinesUI.h"
#include "view/Ruler.h"
#include "view/SnapContext.h"
#include "view/WorkSpaceFilterProxy.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <functional>
#include <tuple>

using namespace Orvex;
using namespace Orvex::DataView;
using Orvex::Document::DocPath;
using Orvex::Document::DocumentData;
using Orvex::Document::GuideToolWS;
using Orvex::Document::sGuide;
using Orvex::Document::WorkSpace;
using ViewTest::ShownWindow;

namespace {

// A window at 100 % showing a workspace whose 800 x 600 document stores `guides`; the workspace's
// guide tool is the window's tool.
struct GuideWindow
{
    // The guides and whatever `prepare` adds are written into the document before it is installed,
    // so the window first sees it complete. With an empty `guides` the "/ORVEX" section is left
    // untouched, and an empty `prepare` is skipped.
    explicit GuideWindow(const std::vector<sGuide>& guides, const std::function<void(DocumentData&)>& prepare = {})
        : ws(new WorkSpace(3, 1)), proxy(ws.get())
    {
        DocumentData::ptr_t doc = DocTest::makeDocument(800, 600, 1);
        if (!guides.empty())
            doc->GetMetaSectionForEdit("/ORVEX")->SetValue("Guidelines", Orvex::Document::GuidesText(guides));
        if (prepare)
            prepare(*doc);
        DocTest::install(*ws, doc);
        s.window().setFilter(&proxy);
        s.window().SetImagePivotZoom(DPoint(200, 150), 1.0);
        context()->setGuidesVisible(true);
        context()->setGuidesShown(true);
        // The hook belongs to the class, not to one window: a second GuideWindow alive at the same
        // time takes it over, and clears it when it goes. Messages then no longer reach the first
        // window's list.
        SnapContext::setMessageBox([this](QWidget*, const QString&, const QString& text) { messages << text; });
    }
    ~GuideWindow()
    {
        // The hook captured `this`, so it has to go before the object does. The tool and filter
        // are detached here because `proxy` is destroyed before `s`, and the window would
        // otherwise keep pointers to a dead proxy.
        SnapContext::setMessageBox({});
        s.window().setTool(nullptr);
        s.window().setFilter(nullptr);
    }
    SnapContext* context() { return s.window().snapContext(); }
    GuideToolWS& tool() { return proxy.guideTool(); }
    // Reads the guides back through the workspace, not from the window's snap context, so a test
    // can check the document and the window's copy separately.
    std::vector<sGuide> stored() const
    {
        std::vector<sGuide> g;
        ws->LoadGuides(g);
        return g;
    }
    // Converts an image point to the nearest whole viewport pixel. The result depends on the
    // current view, so compute it after anything that moves or resizes the viewport.
    QPoint at(double x, double y)
    {
        const DPoint v = s.window().mainViewport()->imageToViewport(DPoint(x, y));
        return QPoint(int(std::lround(v.x)), int(std::lround(v.y)));
    }
    // Right-clicks at the viewport point; `inMenu` sees the menu that opens (or null) and may
    // trigger one of its actions; the menu is closed afterwards.
    void rightClick(const QPoint& p, Qt::KeyboardModifiers m, const std::function<void(QMenu*)>& inMenu)
    {
        bool seen = false;
        // Queued before the press, so it fires even if the menu runs its own event loop inside the
        // press. When no menu opens, `activePopupWidget` gives null and `inMenu` is called with
        // that.
        QTimer::singleShot(0, [&] {
            seen = true;
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            inMenu(menu);
            if (menu)
                menu->close();
        });
        s.press(p, Qt::RightButton, m);
        s.release(p, Qt::RightButton, m);
        // Without a menu nothing may have run the timer yet. Pumping events here makes it fire
        // while `seen` and `inMenu`, which it holds by reference, still exist; 20 rounds bound the
        // wait.
        for (int i = 0; i < 20 && !seen; ++i)
            QApplication::processEvents();
        ASSERT_TRUE(seen);
    }
    // The undo steps behind the current position (walked back and forth again).
    int steps()
    {
        int n = 0, i = 0, count = 0;
        WorkSpace& w = *ws;
        // Counts by really undoing, then redoes the same number so the document ends where it
        // began. Steps that were already undone are not counted, and the result stops at 100.
        while (w.CanUndo(n, i) && count < 100) {
            w.Undo();
            ++count;
        }
        for (int k = 0; k < count; ++k)
            w.Redo();
        return count;
    }

    // The order of these members matters: `proxy` is built from `ws`, so `ws` must come before it,
    // and `s` comes first so that the window outlives both.
    ShownWindow s{400, 300};
    WorkSpace::ptr_t ws;
    WorkSpaceFilterProxy proxy;
    QStringList messages;
};

// Lists the action texts in menu order. The tests pick actions by index (0 dialog, 1 delete, 2
// clear, 3 lock), so the comparison made with this list also pins those indices.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text();
    return out;
}

// Each entry is a point on the guide and its angle in degrees: the first is the vertical line x =
// 150, the second the horizontal line y = 120.
const std::vector<sGuide> kTwo{{150, 300, 90}, {400, 120, 0}};

} // namespace

TEST(WorkSpaceGuideMenu, ARightClickOnAGuideOpensItsMenuAndDeleteIsOneUndoStep)
{
    GuideWindow w(kTwo);
    w.s.window().setTool(&w.tool());
    ASSERT_EQ(w.context()->guides().size(), 2u) << "the window follows the installed document";
    // Taken as a baseline because the set-up may have left steps of its own; the test then checks
    // the difference, not an absolute count.
    const int before = w.steps();
    w.rightClick(w.at(152, 200), Qt::NoModifier, [&](QMenu* menu) {
        // A failing ASSERT here leaves just the lambda: `rightClick` still closes the menu and the
        // test body carries on.
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(texts(menu), (QStringList{"Guidelines Dialog...", "Guideline Delete", "Clear Guidelines",
                                            "Lock Guidelines"}));
        EXPECT_TRUE(menu->actions()[3]->isCheckable());
        EXPECT_FALSE(menu->actions()[3]->isChecked());
        EXPECT_EQ(menu->actions()[1]->statusTip(), "GuidelineDelete_HINT");
        menu->actions()[1]->trigger();
    });
    EXPECT_EQ(w.stored(), (std::vector<sGuide>{kTwo[1]})) << "the guide under the pointer went, the other moved up";
    EXPECT_EQ(w.tool().hoveredGuide(), -1) << "the changed list drops the hover";
    ASSERT_EQ(w.context()->guides().size(), 1u);
    EXPECT_EQ(w.steps(), before + 1);
    int node = 0, index = 0;
    ASSERT_TRUE(w.ws->CanUndo(node, index));
    w.ws->Undo();
    EXPECT_EQ(w.context()->guides().size(), 2u) << "undo brings the guide back into the window";
    EXPECT_EQ(w.stored(), kTwo);
}

TEST(WorkSpaceGuideMenu, NoMenuWithAModifierOrAwayFromTheGuides)
{
    GuideWindow w(kTwo);
    w.s.window().setTool(&w.tool());
    struct Case
    {
        // The first three points lie exactly on the vertical guide, so the modifier alone must
        // keep the menu away. The last is 6 pixels below the horizontal guide at y = 120, while
        // the click at y = 123 further down must hit it.
        QPoint at;
        Qt::KeyboardModifiers held;
    } cases[] = {{w.at(150, 200), Qt::ShiftModifier},
                 {w.at(150, 200), Qt::ControlModifier},
                 {w.at(150, 200), Qt::AltModifier},
                 {w.at(170, 200), Qt::NoModifier},  // 20 screen pixels from the vertical guide
                 {w.at(300, 126), Qt::NoModifier}};
    for (const Case& c : cases)
        w.rightClick(c.at, c.held, [&](QMenu* menu) { EXPECT_EQ(menu, nullptr) << c.at.x() << "," << c.at.y(); });
    EXPECT_EQ(w.stored(), kTwo);
    // A slanted guide is found by its distance on screen: 3 pixels off its line, not 8.
    {
        GuideWindow slanted({{200, 150, 45}});
        slanted.s.window().setTool(&slanted.tool());
        const double off[2] = {3.0, 8.0};
        for (double d : off) {
            // (250, 200) lies on the line; step off it along the normal (-0.7071, 0.7071).
            const QPoint p = slanted.at(250 - d * M_SQRT1_2, 200 + d * M_SQRT1_2);
            slanted.rightClick(p, Qt::NoModifier, [&](QMenu* menu) { EXPECT_EQ(menu != nullptr, d < 5) << d; });
        }
    }
    // The horizontal guide is found too, and the menu's lock follows the window's.
    w.context()->setGuidesLocked(true);
    w.rightClick(w.at(300, 123), Qt::NoModifier, [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions()[3]->isChecked());
    });
}

// The menu still opens on a locked guide, since unlocking goes through it. Delete and clear must
// each report one message and leave the document, the window and the undo history as they were.
TEST(WorkSpaceGuideMenu, LockRefusesDeleteAndClearUntilUnlocked)
{
    GuideWindow w(kTwo);
    w.s.window().setTool(&w.tool());
    const int before = w.steps();
    w.rightClick(w.at(150, 200), Qt::NoModifier, [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        menu->actions()[3]->trigger();  // "Lock Guidelines"
    });
    EXPECT_TRUE(w.context()->guidesLocked());
    w.rightClick(w.at(150, 200), Qt::NoModifier, [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        menu->actions()[1]->trigger();
    });
    w.rightClick(w.at(150, 200), Qt::NoModifier, [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        menu->actions()[2]->trigger();
    });
    EXPECT_EQ(w.messages, (QStringList{"Guidelines is locked", "Guidelines is locked"}));
    EXPECT_EQ(w.stored(), kTwo);
    EXPECT_EQ(w.context()->guides().size(), 2u);
    EXPECT_EQ(w.steps(), before) << "locking is no step, refused edits make none";

    w.rightClick(w.at(150, 200), Qt::NoModifier, [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        // Both actions are triggered in one opening of the menu, and the order counts: clearing
        // before the unlock would be refused like the attempts above.
        menu->actions()[3]->trigger();  // unlocks
        menu->actions()[2]->trigger();  // "Clear Guidelines"
    });
    EXPECT_FALSE(w.context()->guidesLocked());
    EXPECT_TRUE(w.stored().empty());
    EXPECT_FALSE(w.ws->GetDocument()->GetMetaSection("/ORVEX")) << "nothing else was in the section";
    EXPECT_TRUE(w.context()->guides().empty());
    // Clearing both guides is a single step, so the one Undo below brings the two back together.
    EXPECT_EQ(w.steps(), before + 1);
    w.ws->Undo();
    EXPECT_EQ(w.context()->guides().size(), 2u);
}

TEST(WorkSpaceGuideMenu, TheDialogActionOpensTheGuidelinesDialog)
{
    GuideWindow w(kTwo);
    w.s.window().setTool(&w.tool());
    w.rightClick(w.at(150, 200), Qt::NoModifier, [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr);
        menu->actions()[0]->trigger();
    });
    GuidelinesUI& ui = w.tool().guidelines();
    ASSERT_NE(ui.popup(), nullptr);
    // The dialog is driven by calling its slots directly: angle 90 and x = 700 describe a vertical
    // guide, `on_add` adds it and `on_accepted` closes the edit. The document is read after that,
    // with the new guide expected last, at index 2.
    ui.on_currentRowChanged(-2);
    ui.on_finalized_A(90);
    ui.on_finalized_X(700);
    ui.on_add();
    ui.on_accepted();
    ASSERT_EQ(w.stored().size(), 3u);
    EXPECT_DOUBLE_EQ(w.stored()[2].x, 700.0);
}

namespace {
// Takes a global position and maps it into the target, so a drag can go on being sent to the ruler
// after the pointer has left it. `b` is the button that changed and `held` the buttons down
// afterwards: a move has no `b`, a release no `held`.
void sendTo(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButton b, Qt::MouseButtons held)
{
    QMouseEvent e(type, target->mapFromGlobal(global), global, b, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// A closed rectangle from (0, 0) to (w, h) as a path set.
Orvex::DataStorage::VPaths::ptr_t rectangle(double w, double h)
{
    Orvex::DataStorage::VPath::ptr_t p(new Orvex::DataStorage::VPath);
    p->MoveTo(0, 0);
    p->LineTo(w, 0);
    p->LineTo(w, h);
    p->LineTo(0, h);
    p->LineTo(0, 0);
    Orvex::DataStorage::VPaths::ptr_t set(new Orvex::DataStorage::VPaths);
    set->push_back(p);
    return set;
}

// The points stay relative to (0, 0) and the position goes into the origin fields. With origin
// (220, 133) and size 40 x 20 the far corner lies at (260, 153) in the image.
DocPath::ptr_t placedRectangle(double w, double h, const DPoint& origin)
{
    DocPath::ptr_t path(new DocPath());
    DocPath::sDataHolder& d = *path->GetDataForEdit();
    d.paths = rectangle(w, h);
    d.originX = origin.x;
    d.originY = origin.y;
    return path;
}
} // namespace

// A guide dragged from the top ruler to 3 image pixels below a corner of the path being edited
// snaps onto it (at 100 %, within the 5 screen pixels of snapping) and the path's points are
// forgotten after the release; without such a path it lands where the pointer is.
TEST(WorkSpaceGuideSnap, ADraggedGuideSnapsToTheAnchorsOfThePathBeingEdited)
{
    // The top edge's anchors are at y = 133 and the pointer is released at y = 136, 3 pixels away;
    // the bottom edge at 153 is out of reach. The release at x = 300 is 40 pixels right of the
    // rectangle, so the snap has to come from y alone.
    const DPoint origin(220.0, 133.0);
    struct Case
    {
        const char* name;
        std::function<void(DocumentData&)> prepare;
        double expected;
    } cases[] = {
        {"document path",
         [&](DocumentData& doc) {
             DocPath::ptr_t p = placedRectangle(40, 20, origin);
             const uint32_t id = doc.AddPath(p, 0, 0, false);
             // Adding the path is not enough: it must be the active one to count as being edited.
             // The two layer cases select their layer for the same reason.
             doc.SetActivePath(int32_t(id));
         },
         133.0},
        {"text-on-path layer",
         [&](DocumentData& doc) {
             Orvex::Document::TextOnPathLayer::DataPtr rec(new Orvex::Document::TextOnPathLayer::sDataHolder);
             rec->path = placedRectangle(40, 20, origin);
             Orvex::Document::Layer::ptr_t layer(new Orvex::Document::TextOnPathLayer);
             static_cast<Orvex::Document::TextOnPathLayer&>(*layer).SetDataHolder(rec);
             const uint32_t id = doc.AddLayer(layer, 0, 0, 1);
             doc.ActiveLayersForEdit().SelectLayer(id);
         },
         133.0},
        {"shapes layer",
         [&](DocumentData& doc) {
             Orvex::Document::ShapesLayer::DataPtr rec(new Orvex::Document::ShapesLayer::sDataHolder);
             // Unlike the text layer, which holds a whole DocPath, this record has the path set
             // and its origin as fields of its own.
             rec->paths = rectangle(40, 20);
             rec->originX = origin.x;
             rec->originY = origin.y;
             Orvex::Document::Layer::ptr_t layer(new Orvex::Document::ShapesLayer);
             static_cast<Orvex::Document::ShapesLayer&>(*layer).SetDataHolder(rec);
             const uint32_t id = doc.AddLayer(layer, 0, 0, 1);
             doc.ActiveLayersForEdit().SelectLayer(id);
         },
         133.0},
        {"nothing edited", {}, 136.0},
    };
    for (const Case& c : cases) {
        GuideWindow w({}, c.prepare);
        SnapContext* ctx = w.context();
        ctx->setRulersVisible(true);
        // Showing the rulers can change the layout, so events are processed before the ruler is
        // fetched and `end` is computed from the viewport's position.
        QApplication::processEvents();
        Ruler* r = ctx->horizontalRuler();
        ASSERT_NE(r, nullptr);
        const QPoint end = w.s.gpu().mapToGlobal(w.s.toWidget(w.at(300, 136)));
        sendTo(r, QEvent::MouseButtonPress, r->mapToGlobal(QPoint(50, 5)), Qt::LeftButton, Qt::LeftButton);
        // Copied between the press and the move: the points must be there as soon as the drag
        // starts, and the release empties the context's own list.
        const std::vector<DPoint> during = ctx->extraSnapPoints();
        sendTo(r, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        sendTo(r, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        if (c.prepare) {
            // The rectangle's five anchors (closing point included), placed by its origin.
            ASSERT_EQ(during.size(), 5u) << c.name;
            EXPECT_EQ(during[0], origin) << c.name;
            EXPECT_EQ(during[2], DPoint(origin.x + 40, origin.y + 20)) << c.name;
        } else {
            EXPECT_TRUE(during.empty());
        }
        EXPECT_TRUE(ctx->extraSnapPoints().empty()) << c.name << ": forgotten after the release";
        const std::vector<sGuide> g = w.stored();
        ASSERT_EQ(g.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(g[0].y, c.expected) << c.name;
    }
}

TEST(WorkSpaceLayerSnap, ObjectsSnapToTheEdgesOfTheDocumentsLayers)
{
    GuideWindow w({}, [](DocumentData& doc) {
        Orvex::Document::Layer::ptr_t layer(DocTest::rasterLayer(QStringLiteral("Box"), 100, 50, 7));
        // A 100 x 50 layer at (300, 200) spans x 300 to 400 and y 200 to 250, the rectangle
        // expected below.
        layer->SetPixelOffset(300, 200);
        doc.AddLayer(layer, 0, 0, 0);
    });
    const std::vector<SnapRect>& rects = w.context()->snapRects();
    ASSERT_EQ(rects.size(), 1u) << "the layer covering the document is not offered";
    EXPECT_EQ(std::make_tuple(rects[0].x1, rects[0].y1, rects[0].x2, rects[0].y2),
              std::make_tuple(300.0, 200.0, 400.0, 250.0));
    int locked[2] = {0, 0};
    // The result is the offset to add, not the snapped position: 300 - 303 = -3. At y = 225 the
    // point is 25 pixels from both the top and bottom edges, so the left edge is the near one, and
    // `locked[0]` reports the catch in x.
    const DPoint c = w.context()->snapPoint(DPoint(303, 225), locked, SnapKind::Rects);
    EXPECT_EQ(locked[0], 1);
    EXPECT_DOUBLE_EQ(c.x, -3.0) << "a point 3 pixels right of the layer's left edge is moved onto it";
}
