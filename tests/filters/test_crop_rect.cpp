// The rectangle an OK crops against where the frame lies on the image, and frames that a drag
// squeezes to nothing.

#include "filter_test_support.h"

#include "filters/crop/CropEditor.h"
#include "filters/crop/CropEditorForm.h"
#include "filters/crop/CropTransform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QThread>

#include <cmath>

using namespace FilterTest;

namespace {

// Handles events until the editor has finished (its crop reported).
bool waitFinished(CropEditor& editor)
{
    return waitUntil([&] { return editor.finished(); });
}

struct EditorBench
{
    EditorBench(int w, int h, const IRect& frame) : bench(makePhoto(w, h))
    {
        bench.ws->SetFilter(nullptr);
        red = layerChannel(*bench.ws, 2);
        editor = CropEditor::ptr_t(new CropEditor(frame, 0));
        bench.ws->SetFilter(WorkSpaceFilter::ptr_t(editor.get()));
    }
    ~EditorBench() { bench.ws->SetFilter(nullptr); }
    CropTransform& frame() { return *editor->frame(); }
    // The red samples of the current document's layer against the source's from (dx, dy) on.
    void expectCutFrom(int dx, int dy, const ISize& size)
    {
        ASSERT_EQ(bench.ws->GetDocument()->GetSize(), size);
        const std::vector<uint8_t> out = layerChannel(*bench.ws, 2);
        ASSERT_EQ(out.size(), size_t(size.width) * size_t(size.height));
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(out[size_t(y) * size_t(size.width) + size_t(x)], red[size_t(y + dy) * 200 + size_t(x + dx)])
                    << "at " << x << "," << y;
    }
    Bench bench;
    std::vector<uint8_t> red;
    CropEditor::ptr_t editor;
};

} // namespace

TEST(CropRect, FrameBackOnWholePixelsCutsWhereItIsDrawn)
{
    ensureApp();
    // A user pivot off the pixel grid: the placement's translation follows it and comes back
    // with rounding noise when the job moves the pivot to the box centre.
    const struct { double px, py; } pivots[] = {{33.3, 21.7}, {95.83142640993226, 45.727389097394344}, {99.9, 59.9}, {12.345678, 3.3}};
    for (const auto& pv : pivots) {
        SCOPED_TRACE(testing::Message() << "pivot " << pv.px << "," << pv.py);
        EditorBench b(200, 100, IRect(10, 20, 110, 80));
        CropTransform& f = b.frame();
        f.placement.SetCentre(DPoint(pv.px, pv.py));
        f.placement.pivotX += 7; // a move by whole pixels
        f.placement.pivotY += 3;
        f.placement.Update();
        const DPoint o = f.placement.Map(DPoint(0, 0));
        ASSERT_NEAR(o.x, 17, 1e-9);
        ASSERT_NEAR(o.y, 23, 1e-9);
        b.editor->OnOk();
        ASSERT_TRUE(waitFinished(*b.editor));
        EXPECT_EQ(b.editor->cropRect(), IRect(17, 23, 117, 83));
        b.expectCutFrom(17, 23, ISize(100, 60));
    }
}

TEST(CropRect, DragOntoTheAnchorLeavesAFrameToDragOn)
{
    // Frame (10, 20)-(110, 80); without a window view points are image points. Each handle is
    // pulled onto its anchor (the opposite handle), which would squeeze the frame to no width or
    // height, and then on to a point that gives the frame a size again.
    const struct { QPoint grab, onAnchor, release; DPoint tl, br; } cases[] = {
        {{110, 50}, {10, 50}, {60, 50}, {10, 20}, {60, 80}},   // right side
        {{10, 50}, {110, 50}, {70, 50}, {70, 20}, {110, 80}},  // left side
        {{60, 80}, {60, 20}, {60, 50}, {10, 20}, {110, 50}},   // bottom centre
        {{110, 80}, {10, 60}, {40, 70}, {10, 20}, {40, 70}},   // corner, width gone
        {{110, 80}, {70, 20}, {40, 70}, {10, 20}, {40, 70}},   // corner, height gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "grab " << c.grab.x() << "," << c.grab.y());
        CropTransform f;
        f.resetFromRect(IRect(10, 20, 110, 80));
        f.hitTest(c.grab);
        ASSERT_EQ(f.state & 0x1f, unsigned(CropTransform::kResize));
        f.startDrag(c.grab);
        f.dragTo(c.onAnchor);
        const DPoint a = f.imagePoint(0), b = f.imagePoint(4);
        EXPECT_GT(std::fabs(b.x - a.x), 0.5);
        EXPECT_GT(std::fabs(b.y - a.y), 0.5);
        f.dragTo(c.release);
        f.endDrag(c.release);
        const DPoint tl = f.imagePoint(0), br = f.imagePoint(4);
        EXPECT_NEAR(tl.x, c.tl.x, 1e-6);
        EXPECT_NEAR(tl.y, c.tl.y, 1e-6);
        EXPECT_NEAR(br.x, c.br.x, 1e-6);
        EXPECT_NEAR(br.y, c.br.y, 1e-6);
    }
}

TEST(CropRect, FrameReleasedOnTheAnchorCanBeDraggedAgain)
{
    CropTransform f;
    f.resetFromRect(IRect(10, 20, 110, 80));
    for (const auto& [from, to] : {std::pair{QPoint(110, 50), QPoint(10, 50)}, std::pair{QPoint(110, 50), QPoint(150, 50)}}) {
        f.hitTest(from);
        f.startDrag(from);
        f.dragTo(to);
        f.endDrag(to);
    }
    EXPECT_NEAR(f.imagePoint(0).x, 10, 1e-6);
    EXPECT_NEAR(f.imagePoint(4).x, 150, 1e-6);
    EXPECT_NEAR(f.imagePoint(4).y, 80, 1e-6);
}

TEST(CropRect, SizeLabelShowsTheSizeTheCropGives)
{
    ensureApp();
    // Frame (10, 20)-(110, 80) scaled about its centre (60, 50); the crop takes the placed
    // frame's edges rounded one by one: 60 -/+ 50 sx and 50 -/+ 30 sy.
    const struct { double sx, sy; ISize cut; } cases[] = {
        {1.005, 1.0, {100, 60}},  // 9.75 .. 110.25
        {1.011, 1.01, {102, 60}}, // 9.45 .. 110.55, 19.7 .. 80.3
        {0.989, 1.02, {98, 62}},  // 10.55 .. 109.45, 19.4 .. 80.6
        {1.0, 1.0, {100, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scales " << c.sx << "," << c.sy);
        EditorBench b(200, 100, IRect(10, 20, 110, 80));
        b.editor->CreatePanel();
        CropTransform& f = b.frame();
        f.placement.scaleX = c.sx;
        f.placement.scaleY = c.sy;
        f.placement.Update();
        b.editor->updateSizeLabel();
        const QString shown = b.editor->form()->valueCropSize->text();
        EXPECT_EQ(shown.toStdString(), QStringLiteral("%1 x %2").arg(c.cut.width).arg(c.cut.height).toStdString());
        b.editor->OnOk();
        ASSERT_TRUE(waitFinished(*b.editor));
        if (c.sx != 1.0 || c.sy != 1.0)
            EXPECT_EQ(b.bench.ws->GetDocument()->GetSize(), c.cut);
    }
}

namespace {

// The right side of the frame (10, 20)-(110, 80) pulled past the left one mirrors the frame:
// 50 x 60 from x = -40 to 10.
void mirror(CropTransform& f)
{
    f.resetFromRect(IRect(10, 20, 110, 80));
    f.hitTest(QPoint(110, 50));
    f.startDrag(QPoint(110, 50));
    f.dragTo(QPoint(-40, 50));
    f.endDrag(QPoint(-40, 50));
}

} // namespace

TEST(CropRect, MirroredFrameTakesTheChosenRatio)
{
    CropTransform f;
    mirror(f);
    ASSERT_NEAR(f.imagePoint(2).x, -40, 1e-6);
    const DPoint pivot = f.imagePoint(8);
    for (const double r : {1.0, 1.5, 0.5}) {
        SCOPED_TRACE(testing::Message() << "ratio " << r);
        f.setAspectRatio(r);
        const double w = std::fabs(f.imagePoint(2).x - f.imagePoint(0).x);
        const double h = std::fabs(f.imagePoint(4).y - f.imagePoint(2).y);
        EXPECT_NEAR(w / h, r, 1e-9);
        EXPECT_NEAR(w * h, 50 * 60, 1e-6); // the area stays
        EXPECT_LT(f.imagePoint(2).x, f.imagePoint(0).x); // still mirrored
        EXPECT_NEAR(f.imagePoint(8).x, pivot.x, 1e-9);
        EXPECT_NEAR(f.imagePoint(8).y, pivot.y, 1e-9);
    }
}

TEST(CropRect, MirroredFrameWithARatioResizesWithoutFlipping)
{
    // Each handle is pulled 6 pixels outwards on the image: the frame grows, keeps its ratio, and
    // stays mirrored left to right and upright.
    const struct { int handle; QPoint pull; } cases[] = {
        {1, {0, -6}}, {3, {-6, 0}}, {4, {-6, 6}}, {5, {0, 6}}, {7, {6, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "handle " << c.handle);
        CropTransform f;
        mirror(f);
        f.setAspectRatio(1.0);
        const double before = std::fabs(f.imagePoint(2).x - f.imagePoint(0).x);
        const DPoint grip = f.imagePoint(c.handle);
        const QPoint at(int(std::lround(grip.x)), int(std::lround(grip.y)));
        f.hitTest(at);
        ASSERT_EQ(CropTransform::handleIndex(f.state), c.handle);
        f.startDrag(at);
        f.dragTo(at + c.pull);
        f.endDrag(at + c.pull);
        const double width = f.imagePoint(0).x - f.imagePoint(2).x;
        const double height = f.imagePoint(4).y - f.imagePoint(2).y;
        EXPECT_GT(width, before); // still mirrored, and larger
        EXPECT_GT(height, 0.0);   // not turned upside down
        EXPECT_NEAR(width / height, 1.0, 1e-9);
    }
}
