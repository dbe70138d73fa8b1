// Every tool's options reach its engine, and bad input is refused or handled without leaving
// anything half-changed: no document, strokes and clicks outside the image, a tool switch while a
// job runs.

#include "filter_test_support.h"

#include "filters/retouch/PenMapHolder.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"
#include "restore/shared/RetouchToolOptions.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QPoint>

#include <cmath>
#include <cstdlib>

using namespace FilterTest;

namespace {

// Checks tool options by their effect on the red channel and the stroke map, not by reading the
// options back. A test chooses a palette entry, sets the form's widgets, posts a click or stroke
// and waits for the worker before it compares anything. Each setting gets a fresh Bench, so no
// marks or undo steps carry over from one to the next. The second test feeds in input that cannot
// be used, or switches tools during a run, and judges the outcome mainly by undo steps and open
// transactions. The buffer helpers index with kW and kH, so photos and marks must have this size.
constexpr int kW = 192, kH = 160;

std::vector<uint8_t> redOf(const WorkSpace& ws) { return layerChannel(ws, DataStorage::ChannelIds::Red); }

// Half side of the smallest square around c that holds every changed pixel (-1: none changed).
int changedReach(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, IPoint c)
{
    // The distance is the larger of the two axis offsets: a change at (100, 77) around (96, 80)
    // gives max(4, 3) = 4. Starting at -1 keeps "nothing changed" apart from 0, a change at c
    // alone.
    int reach = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (a[size_t(y) * kW + size_t(x)] != b[size_t(y) * kW + size_t(x)])
                reach = std::max(reach, std::max(std::abs(x - c.x), std::abs(y - c.y)));
    return reach;
}

// Selects a tool by its palette id. ASSERT_TRUE needs a void function and on failure leaves only
// this helper, not the calling test.
void choose(Pentimore& f, int id)
{
    ToolEntry* e = f.toolEntryById(id);
    ASSERT_TRUE(e);
    e->action->setChecked(true);
    // setChecked() does not emit QAction's triggered signal, so the palette's handler is called
    // directly.
    f.OnToolPaletteTriggered(e->action);
}

// Emits the signal by hand after setting the value, so connected slots receive it even if the
// widget already held that value.
template <class Param>
void setParam(Param* widget, int value)
{
    widget->setValue(value);
    emit widget->valueChanged(value);
}

// QCheckBox emits toggled only on a real change. Going through the opposite state first guarantees
// one that ends at `on`, even if the box was already there.
void setCheck(QCheckBox* box, bool on)
{
    box->setChecked(!on);
    box->setChecked(on);
}

// (x, y) is the event's own point; (px, py) goes into its data, where stroke() passes the press
// point for both of its events.
PenEvent pen(int kind, double x, double y, double px, double py)
{
    PenEvent e;
    e.kind = kind;
    e.point = DPoint(x, y);
    e.data = QPointF(px, py);
    return e;
}

// A stroke without moves: the release follows the press directly. The pen tool must be chosen
// beforehand, and the marks may be read on return because the worker is idle by then.
void stroke(Pentimore& f, DPoint a, DPoint b)
{
    f.PostJob(pen(PenPress, a.x, a.y, a.x, a.y));
    f.PostJob(pen(PenRelease, b.x, b.y, a.x, a.y));
    ASSERT_TRUE(waitIdle(f));
}

class RetouchOptions : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }
};

} // namespace

// Option -> what the engine's result shows, each from the palette entry's widget.
TEST_F(RetouchOptions, OptionsReachTheEngines)
{
    {
        SCOPED_TRACE("Spot Remover: toolsSpotSize bounds the rebuilt area");
        int reach[2];
        const int sizes[2] = {12, 40};
        for (int i = 0; i < 2; ++i) {
            Bench b(makePhoto(kW, kH, {IPoint(96, 80)}, 6));
            choose(*b.filter, 9);
            setParam(b.filter->form().toolsSpotSize, sizes[i]);
            const auto before = redOf(*b.ws);
            b.filter->my_PointSelected(QPoint(96, 80), true);
            ASSERT_TRUE(waitIdle(*b.filter));
            reach[i] = changedReach(before, redOf(*b.ws), IPoint(96, 80));
        }
        EXPECT_GE(reach[0], 2);
        // The option is an upper bound, so the small size may change less than 12 pixels out,
        // while the lower limit of 2 shows that something was rebuilt.
        EXPECT_LE(reach[0], sizes[0]);
        EXPECT_GT(reach[1], reach[0]);
    }
    {
        SCOPED_TRACE("Selection Brush: toolsPenSize is the mark's diameter");
        for (int size : {6, 24}) {
            Bench b(makePhoto(kW, kH));
            choose(*b.filter, 1);
            setParam(b.filter->form().toolsPenSize, size);
            // The ends lie 0.01 pixel apart, so the stroke is practically one stamp and column 96
            // runs through its middle: size 24 must mark 23 to 25 rows there.
            stroke(*b.filter, DPoint(96, 80), DPoint(96.01, 80));
            const auto marks = channelBytes(b.filter->strokeMap());
            int rows = 0;
            for (int y = 0; y < kH; ++y)
                rows += marks[size_t(y) * kW + 96] == kStrokeSelection;
            EXPECT_NEAR(rows, size, 1.5) << size;
        }
    }
    {
        SCOPED_TRACE("Selection Brush: toolsProtectBlue keeps exclusion marks");
        for (bool keep : {false, true}) {
            Bench b(makePhoto(kW, kH));
            DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
            const uint8_t two = kStrokeExclusion;
            marks.fillRect(IRect(90, 74, 102, 86), &two);
            ASSERT_TRUE(b.filter->setStrokeMap(marks));
            choose(*b.filter, 1);
            setCheck(b.filter->form().toolsProtectBlue, keep);
            setParam(b.filter->form().toolsPenSize, 40);
            stroke(*b.filter, DPoint(96, 80), DPoint(97, 80));
            const auto m = channelBytes(b.filter->strokeMap());
            EXPECT_EQ(m[size_t(80) * kW + 96], keep ? kStrokeExclusion : kStrokeSelection) << keep;
            // This pixel is 16 left of the stroke's start, within the pen's radius of 20 but
            // outside the exclusion square, so it is marked whether or not exclusion is kept.
            EXPECT_EQ(m[size_t(80) * kW + 80], kStrokeSelection);
        }
    }
    {
        SCOPED_TRACE("Magic Wand: toolsWandRange widens the selection");
        long counts[2];
        const int ranges[2] = {2, 40};
        for (int i = 0; i < 2; ++i) {
            Bench b(makePhoto(kW, kH));
            choose(*b.filter, 5);
            setParam(b.filter->form().toolsWandRange, ranges[i]);
            b.filter->my_PointSelected(QPoint(96, 80), true);
            ASSERT_TRUE(waitIdle(*b.filter));
            const auto m = channelBytes(b.filter->strokeMap());
            counts[i] = long(std::count(m.begin(), m.end(), kStrokeSelection));
        }
        EXPECT_GT(counts[0], 0);
        EXPECT_GT(counts[1], counts[0]);
    }
    {
        SCOPED_TRACE("Patch Tool: toolsPatchSize bounds the written square, toolsFlipH mirrors the source");
        std::vector<uint8_t> results[3];
        // Runs 0 and 1 differ in size, runs 1 and 2 only in the mirroring, so a difference between
        // the last two results comes from the flip.
        const int sizes[3] = {4, 12, 12};
        for (int i = 0; i < 3; ++i) {
            Bench b(makePhoto(kW, kH, {IPoint(140, 110)}, 6));
            DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
            const uint8_t one = kStrokeSelection;
            // The right and bottom edges are exclusive: the square covers 136 to 144 by 106 to
            // 114, four pixels each way from (140, 110).
            marks.fillRect(IRect(136, 106, 145, 115), &one);
            ASSERT_TRUE(b.filter->setStrokeMap(marks));
            choose(*b.filter, 8);
            setParam(b.filter->form().toolsPatchSize, sizes[i]);
            setCheck(b.filter->form().toolsFlipH, i == 2);
            const auto before = redOf(*b.ws);
            b.filter->my_PointSelected(QPoint(40, 40), true);
            // The source point is set here, before the release at (140, 110) names the destination
            // around which the change is measured.
            b.filter->patchTool.pressPoint = IPoint(40, 40);
            b.filter->my_PointSelected(QPoint(140, 110), false);
            ASSERT_TRUE(waitIdle(*b.filter));
            results[i] = redOf(*b.ws);
            EXPECT_LE(changedReach(before, results[i], IPoint(140, 110)), sizes[i]) << i;
        }
        EXPECT_NE(results[1], results[2]); // the background is not symmetric left to right
    }
}

TEST_F(RetouchOptions, BadInputIsRefusedWithoutChange)
{
    {
        SCOPED_TRACE("no document");
        WorkSpace::ptr_t ws(new WorkSpace());
        Pentimore::ptr_t f(new Pentimore);
        f->showErrors = false;
        // CheckApplicable() answers with a reason, and an empty one would mean the filter can be
        // used. It is attached below all the same, so that the events meet a workspace without a
        // document.
        EXPECT_FALSE(f->CheckApplicable(ws.get()).isEmpty());
        ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        f->setTaskKind(eTaskSpot);
        PenEvent e;
        e.point = DPoint(10, 10);
        f->PostJob(e);
        ASSERT_TRUE(waitIdle(*f));
        f->setTaskKind(eTaskStrokePen);
        stroke(*f, DPoint(1, 1), DPoint(5, 5));
        EXPECT_FALSE(ws->InTransaction());
        EXPECT_FALSE(f->inTransaction());
        // Detached while both objects still exist; f is declared after ws, so its handle is
        // destroyed first.
        ws->SetFilter(nullptr);
    }
    {
        SCOPED_TRACE("events before the filter has a workspace are dropped");
        Pentimore::ptr_t f(new Pentimore);
        f->setTaskKind(eTaskSpot);
        f->PostJob(PenEvent());
        // Without a workspace, posting an event must not even start the worker.
        EXPECT_FALSE(f->IsRunning());
    }
    {
        SCOPED_TRACE("a stroke and a click outside the image");
        Bench b(makePhoto(kW, kH));
        const auto before = redOf(*b.ws);
        choose(*b.filter, 1);
        stroke(*b.filter, DPoint(-80, -60), DPoint(-30, -40));
        EXPECT_EQ(undoSteps(*b.ws), 0); // nothing marked, no step
        const auto m = channelBytes(b.filter->strokeMap());
        EXPECT_EQ(std::count(m.begin(), m.end(), 0), long(m.size()));
        b.filter->setTaskKind(eTaskSpot);
        PenEvent e;
        // x is 212 on a photo 192 wide, so the click falls 20 pixels beyond the right edge.
        e.point = DPoint(kW + 20, 10);
        b.filter->PostJob(e);
        ASSERT_TRUE(waitIdle(*b.filter));
        EXPECT_EQ(undoSteps(*b.ws), 0);
        EXPECT_FALSE(b.ws->InTransaction());
        EXPECT_EQ(redOf(*b.ws), before);
    }
    {
        SCOPED_TRACE("a tool switch while the Run command works");
        Bench b(makePhoto(kW, kH, {IPoint(60, 60), IPoint(130, 100)}, 24));
        DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
        const uint8_t one = kStrokeSelection;
        marks.fillRect(IRect(46, 46, 74, 74), &one);
        marks.fillRect(IRect(116, 86, 144, 114), &one);
        ASSERT_TRUE(b.filter->setStrokeMap(marks));
        choose(*b.filter, 1);
        // There is no waitIdle() before the next tool is chosen, so the switch can meet the run
        // still at work.
        b.filter->OnCalcResult();
        choose(*b.filter, 9); // waits for the job before it switches
        ASSERT_TRUE(waitIdle(*b.filter));
        EXPECT_FALSE(b.ws->InTransaction());
        EXPECT_FALSE(b.filter->inTransaction());
        EXPECT_EQ(b.filter->taskKind(), eTaskSpot);
        EXPECT_EQ(undoSteps(*b.ws), 2); // the run completed as one step
        // The document keeps its own record of the stroke map. After the run it must hold no
        // selection marks and match the filter's live map byte for byte.
        const PenMapHolder* record = FindPenMap(b.ws->GetDocument().get(), kPenMapSectionPath, kPenMapEntry);
        ASSERT_TRUE(record);
        const auto m = channelBytes(record->strokeMapCopy);
        EXPECT_EQ(std::count(m.begin(), m.end(), kStrokeSelection), 0);
        EXPECT_EQ(channelBytes(b.filter->strokeMap()), m);
    }
}
