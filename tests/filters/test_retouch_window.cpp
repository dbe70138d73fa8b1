// The retouching road from pointer events on the image window: tools chosen from the palette
// entries, QTest input on the window's GPU widget, the job on the filter's worker thread, one
// committed transaction per retouch, undo bit for bit, the marks in the document's metadata.

#include "filter_test_support.h"
#include "view_test_support.h"

#include "filters/retouch/PenMapHolder.h"
#include "gpu/viewport/FastViewport.h"
#include "view/WorkSpaceFilterProxy.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"
#include "restore/shared/RetouchToolOptions.h"
#include "storage/ChannelId.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

using namespace FilterTest;

namespace {

constexpr int kW = 192, kH = 160;

std::vector<uint8_t> pixels(const WorkSpace& ws)
{
    std::vector<uint8_t> all;
    for (int id : {DataStorage::ChannelIds::Red, DataStorage::ChannelIds::Green, DataStorage::ChannelIds::Blue}) {
        const std::vector<uint8_t> c = layerChannel(ws, id);
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

int sample(const std::vector<uint8_t>& p, int ch, int x, int y) { return p[size_t(ch) * kW * kH + size_t(y) * kW + x]; }

double defectError(const std::vector<uint8_t>& p, const std::vector<IPoint>& defects, int side)
{
    double sum = 0;
    int n = 0;
    for (const IPoint& d : defects)
        for (int y = d.y - side / 2 + 1; y < d.y + (side + 1) / 2; ++y)
            for (int x = d.x - side / 2 + 1; x < d.x + (side + 1) / 2; ++x)
                for (int ch = 0; ch < 3; ++ch, ++n)
                    sum += std::abs(sample(p, ch, x, y) - int(background(x, y, ch)));
    return n ? sum / n : 0;
}

int changedOutside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                   const std::function<bool(int, int)>& allowed)
{
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (!allowed(x, y))
                for (int ch = 0; ch < 3; ++ch)
                    changed += sample(a, ch, x, y) != sample(b, ch, x, y);
    return changed;
}

// A user's edit: the value, then the widget's end-of-edit report.
template <class Param>
void setParam(Param* widget, int value)
{
    widget->setValue(value);
    emit widget->valueChanged(value);
}

class RetouchWindow : public ::testing::Test
{
protected:
    void open(const std::vector<IPoint>& defects, int side) { show(makePhoto(kW, kH, defects, side)); }
    // A layer of the given size at the given place on the kW x kH canvas; returns where the
    // workspace put it.
    IPoint openMoved(ISize size, IPoint at)
    {
        DocumentData::ptr_t doc = makePhoto(size.width, size.height);
        doc->SetSize(kW, kH);
        doc->FindLayer(1)->SetPosition(at.x, at.y);
        show(doc);
        const DPoint p = bench->ws->GetDocument()->FindLayer(1)->GetPosition();
        return IPoint(int(std::floor(p.x)), int(std::floor(p.y)));
    }
    // The Selection Brush of the given size on a moved layer (see openMoved); returns the part of
    // the layer the canvas shows, in layer coordinates.
    IRect brushOnMoved(ISize size, IPoint place, int pen, IPoint& at)
    {
        at = openMoved(size, place);
        const DataStorage::PixelPlane& plane = *bench->ws->GetLayerPlane(1);
        choose(1);
        setParam(filter().form().toolsPenSize, pen);
        return IRect(0, 0, plane.width(), plane.height()).intersected(IRect(-at.x, -at.y, kW - at.x, kH - at.y));
    }
    // Layer pixels whose selection mark differs from expected(x, y) inside `visible` (and none
    // outside it); `marked` counts the marks.
    int wrongMarks(const std::function<bool(int, int)>& expected, const IRect& visible, int& marked)
    {
        const DataStorage::PixelPlane& plane = *bench->ws->GetLayerPlane(1);
        const int w = plane.width(), h = plane.height();
        const std::vector<uint8_t> marks = channelBytes(filter().strokeMap());
        if (marks.size() != size_t(w) * size_t(h))
            return -1;
        int wrong = 0;
        marked = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool m = marks[size_t(y) * w + size_t(x)] == kStrokeSelection;
                wrong += m != (expected(x, y) && visible.contains(x, y));
                marked += m;
            }
        return wrong;
    }
    void show(const DocumentData::ptr_t& doc)
    {
        bench = std::make_unique<Bench>(doc);
        shown = std::make_unique<ViewTest::ShownWindow>(400, 300);
        // The view shows the canvas, whatever the layer's size and place.
        view = std::make_unique<DataStorage::DataPyramid>(
            DataStorage::PixelPlane(0x201Cu, DataStorage::ChannelU8, ISize(kW, kH)));
        proxy = std::make_unique<DataView::WorkSpaceFilterProxy>(bench->ws.get());
        proxy->showComposite(view.get());
        win().setFilter(proxy.get());
        QApplication::processEvents();
        win().SetImagePivotZoom(DPoint(kW / 2.0, kH / 2.0), 1.0, false);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (shown) {
            waitIdle(*bench->filter);
            win().setFilter(nullptr);
        }
        proxy.reset();
        shown.reset();
        view.reset();
        bench.reset();
    }
    DataView::ImageWindow& win() { return shown->window(); }
    Pentimore& filter() { return *bench->filter; }
    QPoint at(double x, double y)
    {
        const DPoint v = win().imageToViewport(DPoint(x + 0.5, y + 0.5));
        return QPoint(int(std::floor(v.x)), int(std::floor(v.y)));
    }
    void choose(int id)
    {
        ToolEntry* e = filter().toolEntryById(id);
        ASSERT_TRUE(e);
        e->action->setChecked(true);
        filter().OnToolPaletteTriggered(e->action);
        ASSERT_EQ(win().currentTool(), e->tool);
    }
    void drag(QPoint from, QPoint to, int steps)
    {
        shown->press(from);
        for (int i = 1; i <= steps; ++i)
            shown->move(from + (to - from) * i / steps);
        shown->release(to);
        ASSERT_TRUE(waitIdle(filter()));
    }
    void markSquares(const std::vector<IPoint>& defects, int half)
    {
        DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
        const uint8_t one = kStrokeSelection;
        for (const IPoint& d : defects)
            marks.fillRect(IRect(d.x - half, d.y - half, d.x + half + 1, d.y + half + 1), &one);
        ASSERT_TRUE(filter().setStrokeMap(marks));
    }
    void expectUndoRedo(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)
    {
        bench->ws->Undo();
        EXPECT_EQ(pixels(*bench->ws), before);
        bench->ws->Redo();
        EXPECT_EQ(pixels(*bench->ws), after);
    }

    std::unique_ptr<Bench> bench;
    std::unique_ptr<ViewTest::ShownWindow> shown;
    std::unique_ptr<DataStorage::DataPyramid> view;
    std::unique_ptr<DataView::WorkSpaceFilterProxy> proxy;
};

} // namespace

// Selection Brush drag, then the Run command.
TEST_F(RetouchWindow, SelectionBrushDragThenRun)
{
    const std::vector<IPoint> defects = {IPoint(60, 50), IPoint(80, 50)};
    open(defects, 6);
    choose(1);
    setParam(filter().form().toolsPenSize, 14);
    ASSERT_EQ(filter().penSize, 14);
    const std::vector<uint8_t> before = pixels(*bench->ws);
    drag(at(60, 50), at(80, 50), 10);
    EXPECT_EQ(undoSteps(*bench->ws), 1);
    const PenMapHolder* record = FindPenMap(bench->ws->GetDocument().get(), kPenMapSectionPath, kPenMapEntry);
    ASSERT_TRUE(record);
    const std::vector<uint8_t> marks = channelBytes(record->strokeMapCopy);
    for (int x = 60; x <= 80; ++x)
        EXPECT_EQ(marks[size_t(50) * kW + size_t(x)], kStrokeSelection) << x;
    EXPECT_EQ(marks[size_t(70) * kW + 70], kStrokeUnmarked);
    EXPECT_EQ(pixels(*bench->ws), before);
    // Shown over the image.
    ASSERT_TRUE(filter().selectionOverlay());
    EXPECT_TRUE(win().mainViewport()->IsConnected(filter().selectionOverlay()));

    filter().OnCalcResult();
    ASSERT_TRUE(waitIdle(filter()));
    EXPECT_EQ(undoSteps(*bench->ws), 2);
    const std::vector<uint8_t> after = pixels(*bench->ws);
    // General Processing's seams may cross unmarked pixels within its patch radius (3) of the marks.
    auto nearMark = [&](int x, int y) {
        for (int v = std::max(0, y - 2); v <= std::min(kH - 1, y + 2); ++v)
            for (int u = std::max(0, x - 2); u <= std::min(kW - 1, x + 2); ++u)
                if (marks[size_t(v) * kW + size_t(u)] != 0)
                    return true;
        return false;
    };
    EXPECT_EQ(changedOutside(before, after, nearMark), 0);
    EXPECT_LT(defectError(after, defects, 6), defectError(before, defects, 6) / 4);
    EXPECT_EQ(win().currentTool(), &filter().penTool); // given back after the job
    expectUndoRedo(before, after);
}

TEST_F(RetouchWindow, SpotRemoverClick)
{
    open({IPoint(100, 70)}, 8);
    choose(9);
    setParam(filter().form().toolsSpotSize, 30);
    const std::vector<uint8_t> before = pixels(*bench->ws);
    shown->press(at(100, 70));
    shown->release(at(100, 70));
    ASSERT_TRUE(waitIdle(filter()));
    EXPECT_EQ(undoSteps(*bench->ws), 1);
    const std::vector<uint8_t> after = pixels(*bench->ws);
    EXPECT_EQ(changedOutside(before, after, [](int x, int y) { return std::abs(x - 100) <= 24 && std::abs(y - 70) <= 24; }),
              0);
    EXPECT_LT(defectError(after, {IPoint(100, 70)}, 8), defectError(before, {IPoint(100, 70)}, 8) / 4);
    expectUndoRedo(before, after);
}

TEST_F(RetouchWindow, LinearRetouchDrag)
{
    std::vector<IPoint> defects;
    for (int x = 40; x <= 150; x += 2)
        defects.emplace_back(x, 100);
    open(defects, 4);
    markSquares(defects, 3);
    choose(6);
    const std::vector<uint8_t> before = pixels(*bench->ws);
    drag(at(28, 100), at(162, 100), 20);
    EXPECT_EQ(undoSteps(*bench->ws), 2);
    const std::vector<uint8_t> after = pixels(*bench->ws);
    EXPECT_EQ(changedOutside(before, after, [](int x, int y) { return x >= 10 && x <= 180 && std::abs(y - 100) <= 20; }),
              0);
    EXPECT_LT(defectError(after, defects, 4), defectError(before, defects, 4) / 4);
    expectUndoRedo(before, after);
}

TEST_F(RetouchWindow, PatchToolDrag)
{
    open({IPoint(140, 110)}, 10);
    markSquares({IPoint(140, 110)}, 6);
    choose(8);
    setParam(filter().form().toolsPatchSize, 10);
    const std::vector<uint8_t> before = pixels(*bench->ws);
    shown->press(at(50, 50));
    EXPECT_TRUE(filter().patchTool.hasPatch); // the picked patch follows the pointer
    EXPECT_EQ(filter().patchTool.patch.width(), 21);
    shown->move(at(100, 80));
    shown->release(at(140, 110));
    ASSERT_TRUE(waitIdle(filter()));
    EXPECT_FALSE(filter().patchTool.hasPatch);
    EXPECT_EQ(undoSteps(*bench->ws), 2);
    const std::vector<uint8_t> after = pixels(*bench->ws);
    EXPECT_EQ(changedOutside(before, after, [](int x, int y) { return std::abs(x - 140) <= 11 && std::abs(y - 110) <= 11; }),
              0);
    EXPECT_LT(defectError(after, {IPoint(140, 110)}, 10), defectError(before, {IPoint(140, 110)}, 10) / 4);
    expectUndoRedo(before, after);
}

// Over the view the system cursor is hidden: at every zoom the pointer shows as the brush's
// outline, its cross, or both. A brush 10 view pixels wide or less has no outline, so its cross.
TEST_F(RetouchWindow, BrushCursorShowsAtEveryZoom)
{
    struct Case
    {
        int entry;
        bool ellipse;
        int size;
        double zoom;
        bool outline, cross;
    };
    const Case cases[] = {
        {1, true, 8, 1.0, false, true},      // 8 view pixels: the cross alone
        {1, true, 50, 0.1, false, true},     // a normal brush on a far zoomed-out photo
        {1, true, 40, 1.0, true, false},     // the outline alone
        {1, true, 100, 1.0, true, true},     // large enough for both
        {1, true, 20, 4.0, true, true},      // zoomed in
        {11, false, 8, 1.0, false, true},    // a square clone stamp, too small for its frame
        {11, false, 200, 0.05, false, true}, // the same at 5 %
        {11, false, 60, 1.0, true, false},   // its frame and inner frame
    };
    open({}, 0);
    for (const Case& c : cases) {
        choose(c.entry);
        if (c.entry == 11)
            filter().form().toolsEllipse->setChecked(c.ellipse);
        setParam(filter().form().toolsPenSize, c.size);
        win().SetImagePivotZoom(DPoint(kW / 2.0, kH / 2.0), c.zoom, false);
        QApplication::processEvents();
        shown->move(at(kW / 2.0, kH / 2.0));
        QApplication::processEvents();
        PenTool& pen = filter().penTool;
        const std::string what = "entry " + std::to_string(c.entry) + ", size " + std::to_string(c.size) +
                                 " at zoom " + std::to_string(c.zoom);
        EXPECT_EQ(pen.outline.hasVisibleShapes(), c.outline) << what;
        EXPECT_EQ(pen.showCross, c.cross) << what;
        EXPECT_EQ(pen.cross.hasVisibleShapes(), c.cross) << what;
        EXPECT_TRUE(pen.outline.hasVisibleShapes() || pen.cross.hasVisibleShapes()) << what << ": no cursor at all";
    }
}

// Values edited for one entry are remembered per entry; the defaults button restores the table's.
TEST_F(RetouchWindow, EntriesRememberTheirOptions)
{
    open({}, 0);
    choose(1);
    EXPECT_EQ(filter().form().toolsPenSize->value(), 50);
    setParam(filter().form().toolsPenSize, 120);
    choose(11);
    EXPECT_EQ(filter().form().toolsPenSize->value(), 100);
    EXPECT_TRUE(filter().penTool.needsSource);
    choose(1);
    EXPECT_EQ(filter().penSize, 120);
    filter().OnToolDefaults();
    EXPECT_EQ(filter().form().toolsPenSize->value(), 50);
    EXPECT_EQ(filter().penSize, 50);
}

// A clone stroke without a source is refused, nothing is sent; the image stays as it was.
TEST_F(RetouchWindow, CloneStampWithoutSourceIsRefused)
{
    open({}, 0);
    choose(11);
    const std::vector<uint8_t> before = pixels(*bench->ws);
    drag(at(50, 50), at(90, 50), 5);
    EXPECT_EQ(undoSteps(*bench->ws), 0);
    EXPECT_EQ(pixels(*bench->ws), before);
    // Alt-click picks the source; the next stroke copies from it.
    shown->press(at(120, 120), Qt::LeftButton, Qt::AltModifier);
    shown->release(at(120, 120), Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(filter().sourceDefined);
    drag(at(50, 50), at(90, 50), 5);
    EXPECT_EQ(undoSteps(*bench->ws), 1);
    EXPECT_NE(pixels(*bench->ws), before);
}

// A right click opens copies of the entry's option widgets; Escape gives the values back, any
// other close keeps them; entries without options open nothing.
TEST_F(RetouchWindow, ToolOptionsPopup)
{
    open({}, 0);
    choose(1);
    auto rightClick = [&] {
        const QPoint p = shown->toWidget(at(50, 50));
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, shown->gpu().mapToGlobal(p));
        QApplication::sendEvent(&shown->gpu(), &e);
        QApplication::processEvents();
        return e.isAccepted();
    };
    rightClick();
    QWidget* popup = filter().contextUi();
    ASSERT_TRUE(popup);
    auto* size = popup->findChild<GUI::PowerParam*>(QStringLiteral("toolsPenSize"));
    ASSERT_TRUE(size);
    EXPECT_TRUE(popup->findChild<QWidget*>(QStringLiteral("toolsProtectBlue")));
    EXPECT_TRUE(popup->findChild<QPushButton*>(QStringLiteral("toolDefaults")));
    size->setIntValue(77);
    emit size->sliderChanged(77);
    emit size->valueChanged(77);
    EXPECT_EQ(filter().form().toolsPenSize->value(), 77);
    EXPECT_EQ(filter().penSize, 77);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popup, &escape);
    QApplication::processEvents();
    EXPECT_FALSE(filter().contextUi());
    EXPECT_EQ(filter().form().toolsPenSize->value(), 50);
    EXPECT_EQ(filter().penSize, 50);

    rightClick();
    popup = filter().contextUi();
    ASSERT_TRUE(popup);
    size = popup->findChild<GUI::PowerParam*>(QStringLiteral("toolsPenSize"));
    size->setIntValue(60);
    emit size->sliderChanged(60);
    emit size->valueChanged(60);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(popup, &enter);
    QApplication::processEvents();
    EXPECT_FALSE(filter().contextUi());
    EXPECT_EQ(filter().penSize, 60);

    choose(4); // Selection Bucket: no options
    rightClick();
    EXPECT_FALSE(filter().contextUi());
}

// A tool key pressed while the button is still down ends the stroke there as its own undo step;
// the next tool's job neither joins its transaction nor runs under its task.
TEST_F(RetouchWindow, SwitchingToolsMidStrokeEndsTheStroke)
{
    for (int entry : {1, 11, 12}) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        open({}, 0);
        choose(entry);
        setParam(filter().form().toolsPenSize, 10);
        if (filter().penTool.needsSource) {
            shown->press(at(150, 120), Qt::LeftButton, Qt::AltModifier);
            shown->release(at(150, 120), Qt::LeftButton, Qt::AltModifier);
        }
        const std::vector<uint8_t> before = pixels(*bench->ws);
        shown->press(at(40, 40));
        shown->move(at(55, 40));
        shown->move(at(70, 40));
        ASSERT_TRUE(waitIdle(filter()));
        choose(4); // Selection Bucket, the button still down
        ASSERT_TRUE(waitIdle(filter()));
        EXPECT_FALSE(filter().inTransaction());
        EXPECT_FALSE(bench->ws->InTransaction());
        EXPECT_EQ(filter().taskKind(), eTaskBucket);
        EXPECT_EQ(undoSteps(*bench->ws), 1);
        const std::vector<uint8_t> stroked = pixels(*bench->ws);
        EXPECT_EQ(stroked != before, entry != 1);
        shown->release(at(70, 40)); // the button comes up over the bucket
        shown->press(at(150, 20));
        shown->release(at(150, 20));
        ASSERT_TRUE(waitIdle(filter()));
        EXPECT_EQ(undoSteps(*bench->ws), 2);
        bench->ws->Undo();
        EXPECT_EQ(pixels(*bench->ws), stroked);
        const PenMapHolder* record = FindPenMap(bench->ws->GetDocument().get(), kPenMapSectionPath, kPenMapEntry);
        ASSERT_TRUE(record);
        const std::vector<uint8_t> marks = channelBytes(record->strokeMapCopy);
        EXPECT_EQ(marks[size_t(40) * kW + 55], entry == 1 ? kStrokeSelection : kStrokeUnmarked);
        EXPECT_EQ(marks[size_t(20) * kW + 150], kStrokeUnmarked); // the fill went with its own step
        bench->ws->Undo();
        EXPECT_EQ(pixels(*bench->ws), before);
        TearDown();
    }
}

// A patch dragged off the picture and let go there starts nothing and leaves no patch hanging
// at the pointer: the outline comes back, as after a click.
TEST_F(RetouchWindow, PatchLetGoOffThePictureDropsThePatch)
{
    open({IPoint(140, 110)}, 10);
    markSquares({IPoint(140, 110)}, 6);
    choose(8);
    setParam(filter().form().toolsPatchSize, 10);
    const std::vector<uint8_t> before = pixels(*bench->ws);
    shown->press(at(60, 60));
    ASSERT_TRUE(filter().patchTool.hasPatch);
    shown->move(at(-20, 60));
    shown->release(at(-20, 60));
    ASSERT_TRUE(waitIdle(filter()));
    EXPECT_FALSE(filter().patchTool.hasPatch);
    EXPECT_TRUE(filter().patchTool.outline.flags() & GPU::Decoration::Shown);
    EXPECT_FALSE(filter().patchTool.preview.flags() & GPU::Decoration::Shown);
    EXPECT_EQ(undoSteps(*bench->ws), 1); // the marks alone
    EXPECT_EQ(pixels(*bench->ws), before);
}

// A line left open by a Shift-click is dropped when another tool takes over: the next line drawn
// after coming back starts afresh, and the retouch follows only what was drawn then.
TEST_F(RetouchWindow, AnOpenLineIsDroppedWhenTheToolChanges)
{
    std::vector<IPoint> defects;
    for (int x = 40; x <= 150; x += 2)
        defects.emplace_back(x, 100);
    for (int y = 40; y <= 90; y += 2)
        defects.emplace_back(29, y);
    open(defects, 4);
    markSquares(defects, 3);
    choose(6);
    shown->press(at(29, 30), Qt::LeftButton, Qt::ShiftModifier);
    shown->release(at(29, 30), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(filter().lineTool.drawing);
    choose(1);
    choose(6);
    EXPECT_FALSE(filter().lineTool.drawing);
    const std::vector<uint8_t> before = pixels(*bench->ws);
    drag(at(28, 100), at(162, 100), 20);
    ASSERT_GE(filter().lineTool.vertices.size(), 2u);
    EXPECT_EQ(filter().lineTool.vertices.front(), IPoint(28, 100));
    const std::vector<uint8_t> after = pixels(*bench->ws);
    EXPECT_NE(after, before);
    EXPECT_EQ(changedOutside(before, after, [](int x, int y) { return x >= 10 && x <= 180 && std::abs(y - 100) <= 20; }),
              0);
}

// Ctrl or Alt let go where the view did not see it (Ctrl+S opens the save dialog, Alt+Tab another
// window): the next press, made without them, paints the clone from its source as usual.
TEST_F(RetouchWindow, ModifiersLetGoElsewhereDoNotStickToTheCloneStamp)
{
    for (int key : {int(Qt::Key_Control), int(Qt::Key_Alt)}) {
        SCOPED_TRACE(key == Qt::Key_Control ? "Ctrl" : "Alt");
        open({}, 0);
        choose(11);
        setParam(filter().form().toolsPenSize, 10);
        shown->press(at(120, 120), Qt::LeftButton, Qt::AltModifier);
        shown->release(at(120, 120), Qt::LeftButton, Qt::AltModifier);
        const std::vector<uint8_t> before = pixels(*bench->ws);
        shown->key(key, true, key == Qt::Key_Control ? Qt::ControlModifier : Qt::AltModifier);
        drag(at(50, 50), at(90, 50), 5);
        EXPECT_FALSE(filter().restoreMode);
        EXPECT_FALSE(filter().penTool.altMode);
        EXPECT_TRUE(filter().penTool.outline.flags() & GPU::Decoration::Shown);
        EXPECT_EQ(undoSteps(*bench->ws), 1);
        const std::vector<uint8_t> after = pixels(*bench->ws);
        EXPECT_EQ(sample(after, 0, 70, 50), sample(before, 0, 140, 120)); // copied from the source
        TearDown();
    }
}

// A release the view never got (a window came up over it mid-stroke): the next press ends that
// stroke where it was before starting its own, each an undo step with its marks kept.
TEST_F(RetouchWindow, APressAfterALostReleaseEndsTheFirstStroke)
{
    open({}, 0);
    choose(1);
    setParam(filter().form().toolsPenSize, 6);
    shown->press(at(30, 40));
    shown->move(at(60, 40));
    shown->move(at(90, 40));
    ASSERT_TRUE(waitIdle(filter()));
    shown->press(at(30, 120)); // the first stroke's release was lost
    shown->move(at(60, 120));
    shown->move(at(90, 120));
    shown->release(at(90, 120));
    ASSERT_TRUE(waitIdle(filter()));
    EXPECT_FALSE(filter().inTransaction());
    auto marks = [&] {
        const PenMapHolder* record = FindPenMap(bench->ws->GetDocument().get(), kPenMapSectionPath, kPenMapEntry);
        return record ? channelBytes(record->strokeMapCopy) : std::vector<uint8_t>();
    };
    auto at2 = [&](const std::vector<uint8_t>& m, int x, int y) { return m.empty() ? -1 : int(m[size_t(y) * kW + size_t(x)]); };
    std::vector<uint8_t> m = marks();
    EXPECT_EQ(at2(m, 60, 40), kStrokeSelection);
    EXPECT_EQ(at2(m, 60, 120), kStrokeSelection);
    EXPECT_EQ(undoSteps(*bench->ws), 2);
    bench->ws->Undo();
    m = marks();
    EXPECT_EQ(at2(m, 60, 40), kStrokeSelection);
    EXPECT_NE(at2(m, 60, 120), kStrokeSelection);
    bench->ws->Redo();
    m = marks();
    EXPECT_EQ(at2(m, 60, 40), kStrokeSelection);
    EXPECT_EQ(at2(m, 60, 120), kStrokeSelection);
}

// A Morvane stroke drawn before the last one's healing run has begun waits for that run: each
// stroke is its own undo step, and the pixels are those of the same strokes drawn slowly.
TEST_F(RetouchWindow, QuickMorvaneStrokesEachHealAsTheirOwnStep)
{
    enum Pace { Slow, Quick, LostRelease };
    std::vector<uint8_t> slowFirst, slowBoth;
    for (Pace pace : {Slow, Quick, LostRelease}) {
        SCOPED_TRACE(pace == Slow ? "slow" : pace == Quick ? "quick" : "lost release");
        open({}, 0);
        choose(12);
        setParam(filter().form().toolsPenSize, 10);
        shown->press(at(150, 120), Qt::LeftButton, Qt::AltModifier);
        shown->release(at(150, 120), Qt::LeftButton, Qt::AltModifier);
        const std::vector<uint8_t> before = pixels(*bench->ws);
        shown->press(at(30, 40));
        shown->move(at(60, 40));
        shown->move(at(90, 40));
        if (pace != LostRelease)
            shown->release(at(90, 40));
        if (pace == Slow) {
            ASSERT_TRUE(waitIdle(filter()));
            slowFirst = pixels(*bench->ws);
        }
        shown->press(at(30, 100));
        shown->move(at(60, 100));
        shown->move(at(90, 100));
        shown->release(at(90, 100));
        ASSERT_TRUE(waitIdle(filter()));
        EXPECT_FALSE(bench->ws->InTransaction());
        EXPECT_EQ(filter().taskKind(), eTaskMorvanePen);
        EXPECT_EQ(undoSteps(*bench->ws), 2);
        const std::vector<uint8_t> both = pixels(*bench->ws);
        if (pace == Slow)
            slowBoth = both;
        EXPECT_EQ(both, slowBoth);
        bench->ws->Undo();
        EXPECT_EQ(pixels(*bench->ws), slowFirst);
        bench->ws->Undo();
        EXPECT_EQ(pixels(*bench->ws), before);
        TearDown();
    }
}

// The other button pressed and let go while the pen's is down: the stroke goes on under the pen
// and ends at the pen's own release, one undo step with its whole trace marked.
TEST_F(RetouchWindow, AnotherButtonDuringAStrokeLeavesItGoingOn)
{
    for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(other == Qt::RightButton ? "right" : "middle");
        open({}, 0);
        choose(1);
        setParam(filter().form().toolsPenSize, 6);
        shown->press(at(30, 40));
        shown->move(at(60, 40));
        shown->press(at(60, 40), other);
        shown->release(at(60, 40), other);
        QWidget* popup = filter().contextUi();
        if (popup)
            popup->hide();
        shown->move(at(90, 40));
        shown->move(at(120, 40));
        shown->release(at(120, 40));
        ASSERT_TRUE(waitIdle(filter()));
        EXPECT_FALSE(filter().inTransaction());
        EXPECT_FALSE(bench->ws->InTransaction());
        EXPECT_EQ(undoSteps(*bench->ws), 1);
        const PenMapHolder* record = FindPenMap(bench->ws->GetDocument().get(), kPenMapSectionPath, kPenMapEntry);
        ASSERT_TRUE(record);
        const std::vector<uint8_t> marks = channelBytes(record->strokeMapCopy);
        for (int x : {45, 75, 105})
            EXPECT_EQ(marks[size_t(40) * kW + size_t(x)], kStrokeSelection) << x;
        TearDown();
    }
}

// A press on the last screen pixels before the picture's left or top edge, where a zoomed-in
// view shows a fraction of a picture pixel's width of background, lies outside the picture:
// the bucket starts nothing there; the same distance inside the edge fills.
TEST_F(RetouchWindow, PointToolsIgnorePressesJustOffThePicture)
{
    struct Case {
        double zoom, x, y;
        bool fills;
    };
    const Case cases[] = {
        {4.0, -0.4, 30.5, false}, {4.0, 30.5, -0.4, false}, {4.0, 0.4, 30.5, true}, {4.0, 30.5, 0.4, true},
        {2.0, -0.3, 20.5, false}, {2.0, 20.5, -0.3, false}, {1.0, -1.0, 20.5, false}, {0.5, 0.5, 20.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        open({}, 0);
        choose(4);
        win().SetImagePivotZoom(DPoint(16, 16), c.zoom, false);
        QApplication::processEvents();
        const DPoint v = win().imageToViewport(DPoint(c.x, c.y));
        const QPoint pos(int(std::floor(v.x)), int(std::floor(v.y)));
        const DPoint back = win().viewportToImage(DPoint(pos.x(), pos.y()));
        ASSERT_EQ(std::floor(back.x) >= 0 && std::floor(back.y) >= 0, c.fills) << back.x << ", " << back.y;
        shown->press(pos);
        shown->release(pos);
        ASSERT_TRUE(waitIdle(filter()));
        EXPECT_EQ(undoSteps(*bench->ws), c.fills ? 1 : 0);
        const std::vector<uint8_t> marks = channelBytes(filter().strokeMap());
        EXPECT_EQ(marks[size_t(kH / 2) * kW + kW / 2], c.fills ? kStrokeSelection : kStrokeUnmarked);
        TearDown();
    }
}

// A Selection Brush click marks the disc of the pen's radius around the pixel under the pointer
// (an odd size) or around the pixel corner nearest to it (an even size), also where the disc leaves
// the picture, at every zoom; on a layer moved on the canvas (smaller, or larger and reaching past
// it) the disc is moved into the layer's coordinates and cut to what the canvas shows.
TEST_F(RetouchWindow, SelectionBrushClickMarksTheDiscUnderThePointer)
{
    struct Case {
        double zoom, x, y; // canvas point under the pointer
        ISize size = ISize(kW, kH);
        IPoint at = IPoint(0, 0);
        int pen = 9;
    };
    const ISize small(120, 90), large(260, 210);
    const IPoint right(37, 23), left(-41, -29);
    const Case cases[] = {
        {1.0, 40.5, 30.5},
        {4.0, 20.3, 12.8},
        {0.5, 40.5, 30.5},
        {4.0, 0.2, 0.7},
        {0.5, 1.0, 1.0},
        {1.0, kW - 0.5, kH - 0.5},
        {1.0, 80.5, 60.5, small, right},
        {2.0, 40.3, 25.8, small, right},
        {0.5, 150.5, 110.5, small, right},
        {1.0, 3.5, 2.5, large, left},
        {4.0, 0.3, 100.6, large, left},
        {0.5, 190.5, 158.5, large, left},
        {4.0, 20.3, 12.8, ISize(kW, kH), IPoint(0, 0), 10},
        {4.0, 20.8, 12.2, ISize(kW, kH), IPoint(0, 0), 4},
        {2.0, 40.3, 25.8, small, right, 10},
        {4.0, 0.7, 100.2, large, left, 6},
        {1.0, 3.5, 2.5, large, left, 12},
    };
    for (const Case& c : cases) {
        const int size = c.pen;
        const float r = size / 2.0f;
        SCOPED_TRACE("pen " + std::to_string(size) + ", zoom " + std::to_string(c.zoom) + " at " + std::to_string(c.x) +
                     ", " + std::to_string(c.y) + " on a layer at " + std::to_string(c.at.x) + ", " +
                     std::to_string(c.at.y));
        IPoint at;
        const IRect visible = brushOnMoved(c.size, c.at, size, at);
        win().SetImagePivotZoom(DPoint(c.x, c.y), c.zoom, false);
        QApplication::processEvents();
        const DPoint v = win().imageToViewport(DPoint(c.x, c.y));
        const QPoint pos(int(std::floor(v.x)), int(std::floor(v.y)));
        const DPoint p = win().viewportToImage(DPoint(pos.x(), pos.y()));
        shown->press(pos);
        shown->release(pos);
        ASSERT_TRUE(waitIdle(filter()));
        // An even disc is centred on the pixel corner nearest to the point.
        const auto centre = [&](double v) { return size % 2 ? std::floor(v) : std::round(v) - 0.5; };
        const double cx = centre(p.x) - at.x, cy = centre(p.y) - at.y;
        int marked = 0;
        const int wrong = wrongMarks(
            [&](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, visible, marked);
        EXPECT_EQ(wrong, 0) << marked;
        EXPECT_GT(marked, 0);
        TearDown();
    }
}

// A straight Selection Brush drag marks the band of the pen's radius around the segment between
// the pixels under its ends, at every zoom and on moved layers, cut to what the canvas shows.
TEST_F(RetouchWindow, SelectionBrushDragMarksTheBandAlongThePointer)
{
    struct Case {
        double zoom, x0, x1, y; // canvas points under the pointer at the drag's ends
        ISize size;
        IPoint at;
    };
    const Case cases[] = {
        {1.0, 30.5, 150.5, 80.5, ISize(kW, kH), IPoint(0, 0)},
        {0.5, 10.5, 180.5, 40.5, ISize(120, 90), IPoint(37, 23)},
        {2.0, 20.3, 90.8, 3.5, ISize(260, 210), IPoint(-41, -29)},
        {4.0, 1.2, 40.7, 150.2, ISize(260, 210), IPoint(-41, -29)},
    };
    const int size = 7;
    const double r = size / 2.0;
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + " on a layer at " + std::to_string(c.at.x) + ", " +
                     std::to_string(c.at.y));
        IPoint at;
        const IRect visible = brushOnMoved(c.size, c.at, size, at);
        win().SetImagePivotZoom(DPoint((c.x0 + c.x1) / 2, c.y), c.zoom, false);
        QApplication::processEvents();
        auto screen = [&](double x) {
            const DPoint v = win().imageToViewport(DPoint(x, c.y));
            return QPoint(int(std::floor(v.x)), int(std::floor(v.y)));
        };
        const QPoint from = screen(c.x0), to = screen(c.x1);
        ASSERT_EQ(from.y(), to.y());
        const DPoint a = win().viewportToImage(DPoint(from.x(), from.y()));
        const DPoint b = win().viewportToImage(DPoint(to.x(), to.y()));
        drag(from, to, 9);
        const double ax = std::floor(a.x) - at.x, bx = std::floor(b.x) - at.x, cy = std::floor(a.y) - at.y;
        int marked = 0;
        const int wrong = wrongMarks(
            [&](int x, int y) {
                const double dx = x < ax ? ax - x : x > bx ? x - bx : 0.0, dy = y - cy;
                return dx * dx + dy * dy <= r * r;
            },
            visible, marked);
        EXPECT_EQ(wrong, 0) << marked;
        EXPECT_GT(marked, 0);
        TearDown();
    }
}

// The Clone Stamp on a moved layer: Alt-click the source, drag elsewhere; each changed pixel lies
// within the pen's reach of the drag and between its own old value and the old value at the
// source's offset, which says the source was read where the pointer was.
TEST_F(RetouchWindow, CloneStampOnAMovedLayerReadsTheSourceUnderThePointer)
{
    struct Case {
        ISize size;
        IPoint at;
    };
    const Case cases[] = {{ISize(120, 90), IPoint(37, 23)}, {ISize(260, 210), IPoint(-41, -29)}};
    const IPoint source(130, 100), from(60, 50), to(90, 56); // on the canvas
    const int size = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE("layer at " + std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        const IPoint at = openMoved(c.size, c.at);
        const DataStorage::PixelPlane& plane = *bench->ws->GetLayerPlane(1);
        const int w = plane.width(), h = plane.height();
        choose(11);
        setParam(filter().form().toolsPenSize, size);
        const std::vector<uint8_t> before = layerChannel(*bench->ws, DataStorage::ChannelIds::Green);
        shown->press(this->at(source.x, source.y), Qt::LeftButton, Qt::AltModifier);
        shown->release(this->at(source.x, source.y), Qt::LeftButton, Qt::AltModifier);
        drag(this->at(from.x, from.y), this->at(to.x, to.y), 6);
        ASSERT_EQ(undoSteps(*bench->ws), 1);
        const std::vector<uint8_t> after = layerChannel(*bench->ws, DataStorage::ChannelIds::Green);
        const IPoint shift(source.x - from.x, source.y - from.y);
        auto reach = [&](double x, double y) { // distance from the drag's segment, canvas pixels
            const double dx = to.x - from.x, dy = to.y - from.y;
            const double t = std::clamp(((x - from.x) * dx + (y - from.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            return std::hypot(x - from.x - t * dx, y - from.y - t * dy);
        };
        int changed = 0, far = 0, offSource = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                if (after[i] == before[i])
                    continue;
                ++changed;
                far += reach(x + at.x, y + at.y) > size / 2.0 + 1;
                const int sx = x + shift.x, sy = y + shift.y;
                if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                    ++offSource;
                    continue;
                }
                const int a = before[i], b = before[size_t(sy) * w + sx];
                offSource += after[i] < std::min(a, b) - 1 || after[i] > std::max(a, b) + 1;
            }
        EXPECT_GT(changed, 20);
        EXPECT_EQ(far, 0);
        EXPECT_EQ(offSource, 0);
        bench->ws->Undo();
        EXPECT_EQ(layerChannel(*bench->ws, DataStorage::ChannelIds::Green), before);
        TearDown();
    }
}
