// The crop frame on the image window: pointer drags on the viewport's widget move and resize the
// frame by the image distance under the pointer, arrow keys nudge it, and OK crops what it shows.

#include "filter_test_support.h"
#include "view_test_support.h"

#include "filters/crop/CropEditor.h"
#include "filters/crop/CropEditorForm.h"
#include "gpu/context/D3D.h"
#include "gpu/soft/SoftRenderDevice.h"
#include "gpu/viewport/FastViewport.h"
#include "view/WorkSpaceFilterProxy.h"
#include "gpu/widget/GPUWidget.h"
#include "view/SnapContext.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>

#include <cmath>

using namespace FilterTest;

namespace {

class CropWindow : public ::testing::Test
{
protected:
    void open(int w, int h, double zoom)
    {
        bench = std::make_unique<Bench>(makePhoto(w, h));
        bench->ws->SetFilter(nullptr);
        editor = CropEditor::ptr_t(new CropEditor(CropEditor::initialRect(ISize(w, h)), 0));
        bench->ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
        shown = std::make_unique<ViewTest::ShownWindow>(400, 300);
        view = std::make_unique<DataStorage::DataPyramid>(*bench->ws->GetLayerPlane(1));
        proxy = std::make_unique<DataView::WorkSpaceFilterProxy>(bench->ws.get());
        proxy->showComposite(view.get());
        shown->window().setFilter(proxy.get());
        QApplication::processEvents();
        shown->window().SetImagePivotZoom(DPoint(w / 2.0, h / 2.0), zoom, false);
        // Image edges attract the frame; the tests that want snapping turn it on again.
        shown->window().snapContext()->setSnappingOn(false);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (shown) {
            shown->window().setFilter(nullptr);
        }
        proxy.reset();
        shown.reset();
        view.reset();
        if (editor && !editor->finished())
            editor->OnCancel();
        if (bench)
            bench->ws->SetFilter(nullptr);
        editor = nullptr;
        bench.reset();
    }
    QPoint at(double x, double y)
    {
        const DPoint v = shown->window().imageToViewport(DPoint(x, y));
        return QPoint(int(std::lround(v.x)), int(std::lround(v.y)));
    }
    // A frame of the window as the widget shows it.
    QImage renderedView()
    {
        QApplication::processEvents();
        shown->gpu().RenderFrame();
        auto* device = dynamic_cast<GPU::SoftRenderDevice*>(shown->gpu().context()->device());
        return device ? device->frontBuffer().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // The pixel of a rendered frame at viewport point p.
    QRgb viewPixel(const QImage& img, const QPoint& p)
    {
        const IRect area = editor->frame()->viewport()->area();
        return img.pixel(area.left + p.x(), area.top + p.y()) | 0xff000000u;
    }
    void drag(QPoint from, QPoint to)
    {
        shown->press(from);
        shown->move((from + to) / 2);
        shown->move(to);
        shown->release(to);
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(&shown->gpu(), &e);
    }
    std::unique_ptr<Bench> bench;
    CropEditor::ptr_t editor;
    std::unique_ptr<ViewTest::ShownWindow> shown;
    std::unique_ptr<DataStorage::DataPyramid> view;
    std::unique_ptr<DataView::WorkSpaceFilterProxy> proxy;
};

} // namespace

TEST_F(CropWindow, DragsAndKeysMoveTheFrameByImagePixels)
{
    open(200, 100, 1.0);
    CropTransform& f = *editor->frame();
    ASSERT_EQ(f.imagePoint(0), DPoint(10, 5));
    drag(at(60, 50), at(80, 60)); // inside: a move
    EXPECT_EQ(f.imagePoint(0), DPoint(30, 15));
    drag(at(210, 105), at(200, 100)); // the bottom-right corner, now at (210, 105), moved by (-10, -5)
    EXPECT_NEAR(f.imagePoint(4).x, 200, 1e-6);
    EXPECT_NEAR(f.imagePoint(4).y, 100, 1e-6);
    EXPECT_EQ(f.imagePoint(0), DPoint(30, 15)); // the opposite corner stayed
    key(Qt::Key_Left);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.imagePoint(0), DPoint(29, 25));
}

TEST_F(CropWindow, ArrowKeysAtQuarterZoomMoveFourPixels)
{
    open(400, 300, 0.25);
    CropTransform& f = *editor->frame();
    const DPoint start = f.imagePoint(0);
    key(Qt::Key_Right);
    EXPECT_NEAR(f.imagePoint(0).x - start.x, 4, 1e-9);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(f.imagePoint(0).x - start.x, 44, 1e-9);
}

TEST_F(CropWindow, OkCropsTheMovedFrame)
{
    open(200, 100, 1.0);
    drag(at(60, 50), at(70, 52)); // the frame (10, 5)-(190, 95) moves to (20, 7)-(200, 97)
    const std::vector<uint8_t> red = layerChannel(*bench->ws, 2);
    editor->OnOk();
    ASSERT_TRUE(waitUntil([&] { return editor->finished(); }));
    EXPECT_EQ(bench->ws->GetDocument()->GetSize(), ISize(180, 90));
    EXPECT_EQ(editor->cropRect(), IRect(20, 7, 200, 97));
}

TEST_F(CropWindow, ShieldFollowsItsSwitch)
{
    open(200, 100, 1.0);
    editor->CreatePanel();
    const CropTransform& f = *editor->frame();
    EXPECT_TRUE(f.shield().flags() & GPU::Decoration::Shown);
    EXPECT_TRUE(f.pivotMark().flags() & GPU::Decoration::Shown);
    editor->shieldOn = false;
    editor->redrawShield();
    EXPECT_FALSE(f.shield().flags() & GPU::Decoration::Shown);
    editor->shieldOn = true;
    editor->OnOpacityChanged(50);
    EXPECT_TRUE(f.shield().flags() & GPU::Decoration::Shown);
}

// Alt in the middle of a resize scales about the pivot from the state at the press; releasing it
// goes back to the opposite handle, without a jump.
TEST_F(CropWindow, AltDuringAResizeSwitchesTheAnchor)
{
    open(200, 100, 1.0);
    CropTransform& f = *editor->frame();
    shown->press(at(190, 95));
    shown->move(at(195, 98));
    shown->move(at(200, 100));
    EXPECT_NEAR(f.imagePoint(0).x, 10, 1e-6);
    shown->key(Qt::Key_Alt, true, Qt::AltModifier);
    EXPECT_NEAR(f.imagePoint(0).x, 0, 0.05); // 100 - 90 * 100 / 90
    EXPECT_NEAR(f.imagePoint(0).y, 0, 0.05);
    shown->key(Qt::Key_Alt, false);
    EXPECT_NEAR(f.imagePoint(0).x, 10, 1e-6);
    EXPECT_NEAR(f.imagePoint(4).x, 200, 1e-6);
    shown->release(at(200, 100));
    EXPECT_FALSE(f.dragging);
}

// After a zoom the frame is drawn and hit where the image now is.
TEST_F(CropWindow, ZoomKeepsTheFrameOnTheImage)
{
    open(200, 100, 1.0);
    CropTransform& f = *editor->frame();
    shown->window().SetImagePivotZoom(DPoint(100, 50), 1.5, false);
    QApplication::processEvents();
    EXPECT_EQ(unsigned(f.hitTest(at(190, 95))), 0x480u + CropTransform::kResize);
    drag(at(190, 95), at(180, 90));
    EXPECT_NEAR(f.imagePoint(4).x, 180, 1.0);
    EXPECT_NEAR(f.imagePoint(4).y, 90, 1.0);
}

// A move near a guide puts the frame's edge onto it; a resize snaps the dragged corner.
TEST_F(CropWindow, MovesAndResizesSnapToGuides)
{
    open(200, 100, 1.0);
    DataView::SnapContext* snap = shown->window().snapContext();
    ASSERT_TRUE(snap);
    DataView::GuideRec vertical;
    vertical.x = 50;
    vertical.angle = 90;
    snap->setGuides({vertical});
    snap->setGuidesVisible(true);
    snap->setSnapKinds(DataView::SnapKind::Guides);
    snap->setSnappingOn(true);
    CropTransform& f = *editor->frame();
    drag(at(60, 50), at(98, 50)); // the left edge would land on 48
    EXPECT_NEAR(f.imagePoint(0).x, 50, 1e-6);
    EXPECT_NEAR(f.imagePoint(4).x, 230, 1e-6);
    EXPECT_NEAR(f.imagePoint(0).y, 5, 1e-6);
    DataView::GuideRec second = vertical;
    second.x = 150;
    snap->setGuides({vertical, second});
    drag(at(230, 95), at(152, 95)); // the dragged corner lands on the guide at 150
    EXPECT_NEAR(f.imagePoint(4).x, 150, 1e-6);
    EXPECT_NEAR(f.imagePoint(0).x, 50, 1e-6);
}

// Moving the pointer over the frame shows the frame's pictures on the view: the move cursor inside,
// the horizontal sizing cursor on the right edge, the rotate picture outside.
TEST_F(CropWindow, PointerOverTheFrameShowsItsCursors)
{
    open(200, 100, 1.0);
    shown->move(at(60, 50));
    QCursor c = shown->gpu().cursor();
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), QPoint(6, 5));
    shown->move(at(190, 50));
    c = shown->gpu().cursor();
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), QPoint(16, 16));
    EXPECT_EQ(c.pixmap().toImage(), QImage(QStringLiteral(":/cursors/size_hor_cursor.png"))
                                        .convertToFormat(c.pixmap().toImage().format()));
    shown->move(at(198, 50));
    EXPECT_EQ(shown->gpu().cursor().shape(), Qt::BitmapCursor);
    EXPECT_NE(shown->gpu().cursor().pixmap().toImage(), c.pixmap().toImage()) << "the rotate picture";
}

// The pointer stays where it is while keys move the frame under it: what it is over is asked
// again, so the next press does what the cursor shows.
TEST_F(CropWindow, ArrowKeysReclassifyThePointer)
{
    open(200, 100, 1.0);
    CropTransform& f = *editor->frame(); // (10, 5)-(190, 95)
    shown->move(at(184, 50));
    ASSERT_EQ(f.state, unsigned(CropTransform::kMove));
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier); // right edge now at 170: the pointer is outside
    EXPECT_EQ(f.state & 0x1f, unsigned(CropTransform::kRotate));
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier); // back at 190, the pointer inside again
    EXPECT_EQ(f.state, unsigned(CropTransform::kMove));
}

TEST_F(CropWindow, ReturnOnTheViewCropsOnceWithTheButtonsLocked)
{
    open(200, 100, 1.0);
    editor->CreatePanel();
    const int before = undoSteps(*bench->ws);
    key(Qt::Key_Return);
    EXPECT_FALSE(editor->form()->buttonBox->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return editor->finished(); }));
    EXPECT_EQ(bench->ws->GetDocument()->GetSize(), ISize(180, 90));
    EXPECT_EQ(undoSteps(*bench->ws), before + 1);
}

// Once OK is given, the view's keys no longer reach the frame or the editor: a second Return, an
// Escape or an arrow key sent before the crop has started changes nothing of the one crop.
TEST_F(CropWindow, KeysAfterReturnLeaveTheOneCrop)
{
    for (const int second : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Left)}) {
        SCOPED_TRACE(second);
        open(200, 100, 1.0);
        editor->CreatePanel();
        const int before = undoSteps(*bench->ws);
        key(Qt::Key_Return);
        key(second);
        ASSERT_TRUE(waitUntil([&] { return editor->finished(); }));
        EXPECT_EQ(bench->ws->GetDocument()->GetSize(), ISize(180, 90));
        EXPECT_EQ(undoSteps(*bench->ws), before + 1);
        EXPECT_EQ(editor->cropRect(), IRect(10, 5, 190, 95));
        TearDown();
    }
}

// The view scrolls under a drag (the wheel, the navigator): the frame keeps the grip the press
// took on the image and so follows the pointer onto the image now under it.
TEST_F(CropWindow, ViewScrolledDuringADragKeepsTheGrip)
{
    open(200, 100, 4.0); // the image is larger than the view: it scrolls
    CropTransform& f = *editor->frame(); // (10, 5)-(190, 95)
    const QPoint grip = at(90, 45), held = at(92, 45); // inside, off the pivot mark
    shown->press(grip);
    shown->move(held);
    ASSERT_NEAR(f.imagePoint(0).x, 12, 1e-6);
    const DPoint pivot = shown->window().imagePivot();
    shown->window().SetImagePivot(DPoint(pivot.x + 15, pivot.y + 4));
    QApplication::processEvents();
    shown->move(held); // the platform's own move after the scroll may stand at the press point
    // The pointer stayed at `held`; the grip (image 90, 45) went to the image point now under it.
    const DPoint under = shown->window().viewportToImage(DPoint(held.x(), held.y()));
    ASSERT_GT(under.x, 100); // the view did scroll
    const DPoint want(10 + std::floor(under.x) - 90, 5 + std::floor(under.y) - 45);
    EXPECT_NEAR(f.imagePoint(0).x, want.x, 1e-6);
    EXPECT_NEAR(f.imagePoint(0).y, want.y, 1e-6);
    shown->release(held);
    EXPECT_NEAR(f.imagePoint(0).x, want.x, 1e-6);
    EXPECT_NEAR(f.imagePoint(0).y, want.y, 1e-6);
}

namespace {

// The eight handles of the initial frame (10, 5)-(190, 95) of a 200 x 100 image, with their fill.
struct HandleCase {
    double x, y;
    QRgb fill;
};
const QRgb kCyan = qRgb(0, 255, 255), kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0);
const HandleCase kHandles[8] = {{10, 5, kCyan},   {100, 5, kCyan},   {190, 5, kCyan},  {190, 50, kWhite},
                                {190, 95, kWhite}, {100, 95, kWhite}, {10, 95, kWhite}, {10, 50, kWhite}};

} // namespace

// What the user sees of the frame: each handle a square filled cyan along the top edge and white
// elsewhere inside a black outline 3.5 px out, and the frame's outline in the selection stripes.
TEST_F(CropWindow, FrameAndHandlesAreDrawnOnTheView)
{
    open(200, 100, 1.0);
    const QImage img = renderedView();
    ASSERT_FALSE(img.isNull());
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QPoint c = at(kHandles[i].x, kHandles[i].y);
        // The corners, off the frame's lines through the centre: the outline's pixels run from
        // c - 3.5 to c + 3.5 inclusive, rounded (c - 3 to c + 4), the fill's one pixel inside.
        for (const QPoint& d : {QPoint(-2, -2), QPoint(3, -2), QPoint(-2, 3), QPoint(3, 3)})
            EXPECT_EQ(viewPixel(img, c + d), kHandles[i].fill) << d.x() << "," << d.y();
        for (const QPoint& d : {QPoint(-3, -3), QPoint(4, -3), QPoint(-3, 4), QPoint(4, 4)})
            EXPECT_EQ(viewPixel(img, c + d), kBlack) << d.x() << "," << d.y();
    }
    QColor first, second;
    int size = 0;
    editor->frame()->viewport()->selectionPattern(first, second, size);
    int firsts = 0, seconds = 0;
    auto stripe = [&](const QPoint& p) {
        const QRgb c = viewPixel(img, p);
        firsts += c == first.rgb();
        seconds += c == second.rgb();
        return c == first.rgb() || c == second.rgb();
    };
    // The top edge between the first two handles and the left edge between the top and middle ones.
    const QPoint topLeft = at(10, 5);
    for (int x = topLeft.x() + 6; x < at(100, 5).x() - 5; ++x)
        EXPECT_TRUE(stripe(QPoint(x, topLeft.y()))) << "top edge at " << x;
    for (int y = topLeft.y() + 6; y < at(10, 50).y() - 5; ++y)
        EXPECT_TRUE(stripe(QPoint(topLeft.x(), y))) << "left edge at " << y;
    EXPECT_GT(firsts, 0);
    EXPECT_GT(seconds, 0);
}

// The handles lie over the frame's outline, which runs through their centres: the centre keeps the
// handle's fill and the outline square stays black where the frame's lines cross it.
TEST_F(CropWindow, HandlesLieOverTheFrameOutline)
{
    open(200, 100, 1.0);
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage img = renderedView();
        ASSERT_FALSE(img.isNull());
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const QPoint c = at(kHandles[i].x, kHandles[i].y);
            for (const QPoint& d : {QPoint(0, 0), QPoint(-2, 0), QPoint(3, 0), QPoint(0, -2), QPoint(0, 3)})
                EXPECT_EQ(viewPixel(img, c + d), kHandles[i].fill) << d.x() << "," << d.y();
            for (const QPoint& d : {QPoint(-3, 0), QPoint(4, 0), QPoint(0, -3), QPoint(0, 4)})
                EXPECT_EQ(viewPixel(img, c + d), kBlack) << d.x() << "," << d.y();
        }
    };
    check("attached");
    // The marks are connected again for another interface scale.
    CropTransform& f = *editor->frame();
    const double scale = f.styleScale;
    f.applyStyleScale(scale * 2);
    f.applyStyleScale(scale);
    check("rescaled");
}

// A drag held past the view's right edge scrolls the view at every zoom, also where the 6 view
// pixels of one tick are less than one image pixel.
TEST_F(CropWindow, DragPastTheViewScrollsAtEveryZoom)
{
    for (const double zoom : {4.0, 16.0, 32.0}) {
        SCOPED_TRACE(zoom);
        TearDown();
        open(200, 100, zoom);
        const QPoint grip = at(100, 48); // inside the frame, off the pivot mark
        const QPoint beyond(editor->frame()->viewport()->area().width() + 20, grip.y());
        const double before = shown->window().imagePivot().x;
        shown->press(grip);
        shown->move(QPoint(grip.x() + 5, grip.y()));
        // The pointer stays beyond the edge (the view's own moves after a scroll may report the
        // press point here, so the pointer's position is given again).
        EXPECT_TRUE(waitUntil([&] {
            shown->move(beyond);
            return shown->window().imagePivot().x >= before + 2;
        }));
        shown->release(beyond);
    }
}
