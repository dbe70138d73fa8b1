// The retouching road in process: a photo in a workspace, pen strokes and clicks as events posted
// to the retouching filter, the job on its worker thread, one committed transaction per retouch,
// undo and redo, the stroke map in the document's metadata, and the failures that roll back.

#include "filter_test_support.h"
#include "report_gate.h"

#include "document/layers/RasterLayer.h"
#include "filters/retouch/PenMapHolder.h"
#include "foundation/JobsPool.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RetouchToolOptions.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSemaphore>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>

using namespace FilterTest;
using Orvex::DataStorage::ChannelIds::Blue;
using Orvex::DataStorage::ChannelIds::Green;
using Orvex::DataStorage::ChannelIds::Red;

namespace {

constexpr int kW = 192, kH = 160;

struct Snapshot
{
    std::vector<uint8_t> c[3];
    explicit Snapshot(const WorkSpace& ws)
    {
        const int ids[3] = {Red, Green, Blue};
        for (int i = 0; i < 3; ++i)
            c[i] = layerChannel(ws, ids[i]);
    }
    bool operator==(const Snapshot& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
    int at(int ch, int x, int y) const { return c[ch][size_t(y) * kW + size_t(x)]; }
};

// Mean distance from the background formula over the pixels the predicate selects.
double meanError(const Snapshot& s, const std::function<bool(int, int)>& inside)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (inside(x, y))
                for (int ch = 0; ch < 3; ++ch, ++n)
                    sum += std::abs(s.at(ch, x, y) - int(background(x, y, ch)));
    return n ? sum / n : 0;
}

// Pixels outside the predicate that differ between the two snapshots.
int changedOutside(const Snapshot& a, const Snapshot& b, const std::function<bool(int, int)>& allowed)
{
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (!allowed(x, y))
                for (int ch = 0; ch < 3; ++ch)
                    changed += a.at(ch, x, y) != b.at(ch, x, y);
    return changed;
}

std::function<bool(int, int)> square(IPoint c, int side)
{
    return [c, side](int x, int y) { return std::abs(x - c.x) * 2 < side && std::abs(y - c.y) * 2 < side; };
}

// Undo gives the document back bit for bit, redo the result.
void expectUndoRedo(Bench& b, const Snapshot& before, const Snapshot& after)
{
    b.ws->Undo();
    EXPECT_TRUE(Snapshot(*b.ws) == before) << "undo";
    b.ws->Redo();
    EXPECT_TRUE(Snapshot(*b.ws) == after) << "redo";
}

class RetouchRoad : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }
};

} // namespace

// A point task of each restoring tool: the defect is rebuilt, every pixel away from the tool's
// reach keeps its samples, and the retouch is one undo step.
TEST_F(RetouchRoad, PointTasksRebuildTheDefectAsOneUndoStep)
{
    struct Case
    {
        const char* name;
        int task;
        IPoint defect;
        int defectSide;
        int reach; // half side of the square the tool may change
    } cases[] = {
        {"spot", eTaskSpot, IPoint(96, 80), 8, 24},
        {"patch", eTaskPatch, IPoint(140, 110), 10, 20},
        {"line", eTaskLine, IPoint(96, 100), 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RetouchToolOptions opt;
        opt.spotSize = 30;
        opt.spotEllipse = true;
        opt.patchSize = 10;

        std::vector<IPoint> defects;
        if (c.task == eTaskLine)
            for (int x = 40; x <= 150; x += 2)
                defects.emplace_back(x, c.defect.y);
        else
            defects.push_back(c.defect);
        Bench b(makePhoto(kW, kH, defects, c.defectSide));
        const Snapshot before(*b.ws);
        auto inDefect = [&](int x, int y) {
            for (const IPoint& d : defects)
                if (square(d, c.defectSide)(x, y))
                    return true;
            return false;
        };
        const double errorBefore = meanError(before, inDefect);
        // The patch and line tools rebuild the selection marks they reach: mark the defects first.
        int steps = 1;
        if (c.task != eTaskSpot) {
            DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
            const uint8_t one = kStrokeSelection;
            for (const IPoint& d : defects)
                marks.fillRect(IRect(d.x - c.defectSide / 2 - 1, d.y - c.defectSide / 2 - 1, d.x + c.defectSide / 2 + 1,
                                     d.y + c.defectSide / 2 + 1),
                               &one);
            ASSERT_TRUE(b.filter->setStrokeMap(marks));
            ++steps;
        }

        b.filter->setTaskKind(c.task);
        b.filter->toolOptions = opt;
        std::function<bool(int, int)> reach;
        if (c.task == eTaskLine) {
            b.filter->lineVertices = {IPoint(28, c.defect.y), IPoint(162, c.defect.y)};
            b.filter->PostJob(penEvent(PenPoint, 162, c.defect.y));
            reach = [&](int x, int y) { return x >= 10 && x <= 180 && std::abs(y - c.defect.y) <= 20; };
        } else if (c.task == eTaskPatch) {
            b.filter->PostJob(penEvent(PenPoint, c.defect.x, c.defect.y, QPoint(50, 50)));
            reach = square(c.defect, 2 * c.reach + 2);
        } else {
            b.filter->PostJob(penEvent(PenPoint, c.defect.x, c.defect.y));
            reach = square(c.defect, 2 * c.reach);
        }
        ASSERT_TRUE(waitIdle(*b.filter));
        EXPECT_FALSE(b.filter->inTransaction());
        EXPECT_FALSE(b.ws->InTransaction());
        EXPECT_EQ(undoSteps(*b.ws), steps);
        const Snapshot after(*b.ws);
        EXPECT_EQ(changedOutside(before, after, reach), 0);
        EXPECT_LT(meanError(after, inDefect), errorBefore / 4) << "before " << errorBefore;
        expectUndoRedo(b, before, after);
    }
}

// Selection Brush stroke (marks only, kept in the metadata), then the Run command: the marked
// pixels are rebuilt, the unmarked ones keep their samples, each step is undoable.
TEST_F(RetouchRoad, PenStrokeThenAreaRun)
{
    const std::vector<IPoint> defects = {IPoint(60, 50), IPoint(70, 50), IPoint(80, 50)};
    Bench b(makePhoto(kW, kH, defects, 6));
    const Snapshot before(*b.ws);
    Pentimore& f = *b.filter;
    f.setTaskKind(eTaskStrokePen);
    f.setStrokeValue(kStrokeSelection);
    f.checkedTaskKind = eTaskStrokePen;
    f.penSize = 14;
    f.PostJob(penEvent(PenPress, 60, 50, QPointF(60, 50)));
    f.PostJob(penEvent(PenMove, 70, 50, QPointF(60, 50)));
    f.PostJob(penEvent(PenRelease, 80, 50, QPointF(70, 50)));
    ASSERT_TRUE(waitIdle(f));
    EXPECT_EQ(undoSteps(*b.ws), 1);
    EXPECT_TRUE(Snapshot(*b.ws) == before); // marks only

    const PenMapHolder* record = FindPenMap(b.ws->GetDocument().get(), kPenMapSectionPath, kPenMapEntry);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->eventKind, PenRelease);
    EXPECT_EQ(record->eventPoint.x, 80);
    const std::vector<uint8_t> marks = channelBytes(record->strokeMapCopy);
    ASSERT_EQ(marks.size(), size_t(kW) * kH);
    auto mark = [&](int x, int y) { return marks[size_t(y) * kW + size_t(x)]; };
    // The round-capped segment of radius 7 from (60, 50) to (80, 50).
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double dx = x + 0.5 - std::clamp(x + 0.5, 60.0, 80.0), dy = y + 0.5 - 50;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < 6) {
                ASSERT_EQ(mark(x, y), kStrokeSelection) << x << "," << y;
            }
            if (d > 8.5) {
                ASSERT_EQ(mark(x, y), kStrokeUnmarked) << x << "," << y;
            }
        }
    EXPECT_EQ(channelBytes(f.strokeMap()), marks);

    f.OnCalcResult();
    ASSERT_TRUE(waitIdle(f));
    EXPECT_EQ(f.lastError(), QString());
    EXPECT_EQ(undoSteps(*b.ws), 2);
    EXPECT_EQ(f.taskKind(), eTaskStrokePen); // back to the checked entry's task
    const Snapshot after(*b.ws);
    // General Processing's seams may cross unmarked pixels within its patch radius (3) of the marks.
    auto nearMark = [&](int x, int y) {
        for (int v = std::max(0, y - 2); v <= std::min(kH - 1, y + 2); ++v)
            for (int u = std::max(0, x - 2); u <= std::min(kW - 1, x + 2); ++u)
                if (mark(u, v) != 0)
                    return true;
        return false;
    };
    EXPECT_EQ(changedOutside(before, after, nearMark), 0);
    auto inDefect = [&](int x, int y) {
        for (const IPoint& d : defects)
            if (square(d, 6)(x, y))
                return true;
        return false;
    };
    EXPECT_LT(meanError(after, inDefect), meanError(before, inDefect) / 4);
    const PenMapHolder* rebuilt = FindPenMap(b.ws->GetDocument().get(), kPenMapSectionPath, kPenMapEntry);
    ASSERT_TRUE(rebuilt);
    const std::vector<uint8_t> left = channelBytes(rebuilt->strokeMapCopy);
    EXPECT_EQ(std::count(left.begin(), left.end(), kStrokeSelection), 0);

    // Undo twice: pixels first, then the marks; the filter follows the document's record.
    b.ws->Undo();
    f.OnWorkSpaceChanges(Changes::UndoState);
    EXPECT_TRUE(Snapshot(*b.ws) == before);
    EXPECT_EQ(channelBytes(f.strokeMap()), marks);
    b.ws->Undo();
    f.OnWorkSpaceChanges(Changes::UndoState);
    const std::vector<uint8_t> none = channelBytes(f.strokeMap());
    EXPECT_EQ(std::count(none.begin(), none.end(), 0), long(none.size()));
    b.ws->Redo();
    b.ws->Redo();
    EXPECT_TRUE(Snapshot(*b.ws) == after);
}

namespace {
// Cancels the run as soon as the first group's result has reached the layer.
class CancellingFilter : public Pentimore
{
public:
    void FlushDirtyRects() override
    {
        Pentimore::FlushDirtyRects();
        if (taskKind() == eTaskAreaRun && ++flushes == 1)
            CancelEval();
    }
    int flushes = 0;
};
} // namespace

TEST_F(RetouchRoad, FailedAndCancelledRunsRollBack)
{
    {
        SCOPED_TRACE("no selection");
        Bench b(makePhoto(kW, kH));
        const Snapshot before(*b.ws);
        b.filter->OnCalcResult();
        ASSERT_TRUE(waitIdle(*b.filter));
        EXPECT_EQ(b.filter->lastError(), QStringLiteral("No selection, please check the area for retouching"));
        EXPECT_EQ(undoSteps(*b.ws), 0);
        EXPECT_FALSE(b.ws->InTransaction());
        EXPECT_TRUE(Snapshot(*b.ws) == before);
    }
    for (bool wideSelection : {true, false}) {
        SCOPED_TRACE(wideSelection ? "marks over half the layer" : "a speck beside a large exclusion");
        Bench b(makePhoto(kW, kH, {IPoint(170, 30)}, 4));
        const Snapshot before(*b.ws);
        DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
        const uint8_t one = kStrokeSelection, two = kStrokeExclusion;
        marks.fillRect(IRect(0, 0, kW * 6 / 10, kH), &two);
        if (wideSelection) {
            // One L-shaped region whose bounding box is the whole layer.
            marks.fillRect(IRect(kW - 2, 0, kW, kH), &one);
            marks.fillRect(IRect(0, kH - 2, kW, kH), &one);
        } else {
            marks.fillRect(IRect(166, 26, 174, 34), &one);
        }
        ASSERT_TRUE(b.filter->setStrokeMap(marks));
        b.filter->OnCalcResult();
        ASSERT_TRUE(waitIdle(*b.filter));
        if (wideSelection) {
            EXPECT_EQ(b.filter->lastError(), QStringLiteral("Free area is too small, please reduce the checks or protects"));
            EXPECT_EQ(undoSteps(*b.ws), 1);
            EXPECT_TRUE(Snapshot(*b.ws) == before);
        } else {
            EXPECT_EQ(b.filter->lastError(), QString());
            EXPECT_EQ(undoSteps(*b.ws), 2);
        }
    }
    {
        SCOPED_TRACE("local run outside the marks");
        Bench b(makePhoto(kW, kH));
        const Snapshot before(*b.ws);
        b.filter->setTaskKind(eTaskLocalRun);
        b.filter->PostJob(penEvent(PenPoint, 20, 20));
        ASSERT_TRUE(waitIdle(*b.filter));
        EXPECT_EQ(undoSteps(*b.ws), 0);
        EXPECT_TRUE(Snapshot(*b.ws) == before);
    }
    {
        // A line that starts inside the marks enters no run: it says how to draw the line and
        // leaves no undo step behind.
        SCOPED_TRACE("line starting inside the marks");
        Bench b(makePhoto(kW, kH, {IPoint(96, 100)}, 12));
        const Snapshot before(*b.ws);
        DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
        const uint8_t one = kStrokeSelection;
        marks.fillRect(IRect(40, 94, 150, 106), &one);
        ASSERT_TRUE(b.filter->setStrokeMap(marks));
        const std::vector<uint8_t> marked = channelBytes(b.filter->strokeMap());
        b.filter->setTaskKind(eTaskLine);
        b.filter->lineVertices = {IPoint(96, 100), IPoint(96, 140)};
        b.filter->PostJob(penEvent(PenPoint, 96, 140));
        ASSERT_TRUE(waitIdle(*b.filter));
        EXPECT_EQ(b.filter->lastError(), QStringLiteral("Draw the line from intact image across the defect to intact image"));
        EXPECT_EQ(undoSteps(*b.ws), 1);
        EXPECT_FALSE(b.ws->InTransaction());
        EXPECT_TRUE(Snapshot(*b.ws) == before);
        EXPECT_EQ(channelBytes(b.filter->strokeMap()), marked);
    }
    {
        SCOPED_TRACE("cancelled after the first group");
        const std::vector<IPoint> defects = {IPoint(40, 40), IPoint(150, 120)};
        ensureApp();
        WorkSpace::ptr_t ws(new WorkSpace());
        sDocumentSnapshots s;
        s.entries.push_back({makePhoto(kW, kH, defects, 8), QString()});
        ws->SetDocument(s, QString(), true);
        CancellingFilter* raw = new CancellingFilter;
        Pentimore::ptr_t f(raw);
        f->showErrors = false;
        ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        const Snapshot before(*ws);
        // Two far apart marks: two groups.
        DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
        const uint8_t one = kStrokeSelection;
        for (const IPoint& d : defects)
            marks.fillRect(IRect(d.x - 6, d.y - 6, d.x + 6, d.y + 6), &one);
        ASSERT_TRUE(f->setStrokeMap(marks));
        EXPECT_EQ(undoSteps(*ws), 1);
        const std::vector<uint8_t> marked = channelBytes(f->strokeMap());
        f->OnCalcResult();
        ASSERT_TRUE(waitIdle(*f));
        EXPECT_EQ(raw->flushes, 1);
        EXPECT_EQ(undoSteps(*ws), 1);
        EXPECT_FALSE(ws->InTransaction());
        EXPECT_TRUE(Snapshot(*ws) == before);
        EXPECT_EQ(channelBytes(f->strokeMap()), marked);
        // The filter runs again after a cancel, to the end this time.
        f->OnCalcResult();
        ASSERT_TRUE(waitIdle(*f));
        EXPECT_EQ(undoSteps(*ws), 2);
        EXPECT_FALSE(Snapshot(*ws) == before);
        ws->SetFilter(nullptr);
    }
}

namespace {
const std::vector<IPoint> kTwoDefects = {IPoint(40, 40), IPoint(150, 120)};

WorkSpace::ptr_t photoWorkSpace()
{
    WorkSpace::ptr_t ws(new WorkSpace());
    sDocumentSnapshots s;
    s.entries.push_back({makePhoto(kW, kH, kTwoDefects, 8), QString()});
    ws->SetDocument(s, QString(), true);
    return ws;
}

// Marks over both defects (two far apart groups), as one step.
void markTheDefects(Pentimore& f)
{
    DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    for (const IPoint& d : kTwoDefects)
        marks.fillRect(IRect(d.x - 6, d.y - 6, d.x + 6, d.y + 6), &one);
    ASSERT_TRUE(f.setStrokeMap(marks));
}
} // namespace

// Asking for the run twice before the first has ended gives what one run gives, byte for byte and
// step for step, and one undo gives back the marked document.
TEST_F(RetouchRoad, RunAskedTwiceIsOneRun)
{
    std::vector<Snapshot> results;
    std::vector<int> steps;
    for (const int asks : {1, 2}) {
        SCOPED_TRACE(testing::Message() << asks << " asks");
        WorkSpace::ptr_t ws = photoWorkSpace();
        Pentimore::ptr_t f(new Pentimore);
        f->showErrors = false;
        ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        markTheDefects(*f);
        const Snapshot marked(*ws);
        for (int i = 0; i < asks; ++i)
            f->OnCalcResult();
        ASSERT_TRUE(waitIdle(*f));
        EXPECT_FALSE(ws->InTransaction());
        results.push_back(Snapshot(*ws));
        steps.push_back(undoSteps(*ws));
        EXPECT_FALSE(results.back() == marked) << "the defects are rebuilt";
        ws->Undo();
        EXPECT_TRUE(Snapshot(*ws) == marked);
        ws->SetFilter(nullptr);
    }
    EXPECT_TRUE(results[1] == results[0]);
    EXPECT_EQ(steps[1], steps[0]);
}

namespace {
// Switches documents (leaves its workspace for another one, as the main window does) while a job
// runs. With a held job, the worker waits before that job's first report, so that the switch can
// be queued ahead of the report and is handled while the worker waits on it. Without one, the
// switch is queued from the first report that reaches the layer (an area run's first group, a
// healing stroke before its run), while the job goes on.
class SwitchingFilter : public Pentimore
{
public:
    void EvalJob() override
    {
        if (++jobs == holdJob) {
            held.release();
            go.acquire();
        }
        Pentimore::EvalJob();
    }
    void FlushDirtyRects() override
    {
        Pentimore::FlushDirtyRects();
        const bool running = taskKind() == eTaskAreaRun || taskKind() == eTaskMorvanePen;
        if (holdJob == 0 && running && ++flushes == 1)
            queueSwitch();
    }
    void queueSwitch()
    {
        QMetaObject::invokeMethod(
            &window, [this] {
                from->SetFilter(nullptr);
                to->SetFilter(WorkSpaceFilter::ptr_t(this));
                switched = true;
            },
            Qt::QueuedConnection);
    }
    // Handles events until the held job waits, queues the switch, lets the job go and handles
    // the next round of events once the job's first report is queued behind the switch.
    bool switchAheadOfTheReport()
    {
        if (!waitUntil([this] { return held.tryAcquire(); }))
            return false;
        queueSwitch();
        const unsigned queued = TestGate::queuedEvents();
        go.release();
        if (!TestGate::reportQueuedBehind(*this, queued))
            return false;
        TestGate::Deadline deadline;
        QCoreApplication::processEvents();
        return switched;
    }
    bool switchDuringTheRun()
    {
        TestGate::Deadline deadline;
        return waitUntil([this] { return switched; });
    }
    QObject window;
    bool switched = false;
    int flushes = 0;
    int holdJob = 0;  // counted from 1 in the order the worker takes them; 0 holds none
    std::atomic<int> jobs{0};
    QSemaphore held, go;
    WorkSpace* from = nullptr;
    WorkSpace* to = nullptr;
};

void takeTheHealingBrush(Pentimore& f)
{
    ASSERT_TRUE(takeHealingBrush(f, 12, IPoint(100, 40), IPoint(40, 40)));
}

void healTheFirstDefect(Pentimore& f)
{
    f.PostJob(penEvent(PenPress, 38, 40, QPointF(38, 40)));
    f.PostJob(penEvent(PenRelease, 42, 40));
}

struct SwitchCase
{
    const char* name;
    std::function<void(Pentimore&)> prepare, start;
    int heldJob;  // the area run is the first job, a healing run follows its stroke's; 0: none
};
} // namespace

// A document switch in the middle of a job never locks the two threads against each other, and
// the job is rolled back on its own document: the first document keeps its bytes from before the
// job, has no open transaction and no step beyond those of leaving it idle. The filter then serves
// the second document.
TEST_F(RetouchRoad, SwitchingDocumentsDuringAJobRollsItBack)
{
    const std::vector<SwitchCase> cases{
        {"area run", markTheDefects, [](Pentimore& f) { f.OnCalcResult(); }, 1},
        {"area run after its first group", markTheDefects, [](Pentimore& f) { f.OnCalcResult(); }, 0},
        {"healing stroke's run", takeTheHealingBrush, healTheFirstDefect, 2},
        {"healing stroke before its run", takeTheHealingBrush, healTheFirstDefect, 0}};
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The steps a document keeps when the filter leaves it idle after the preparation.
        WorkSpace::ptr_t idle = photoWorkSpace();
        {
            Pentimore::ptr_t f(new Pentimore);
            idle->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
            c.prepare(*f);
            idle->SetFilter(nullptr);
        }
        WorkSpace::ptr_t first = photoWorkSpace(), second = photoWorkSpace();
        SwitchingFilter* raw = new SwitchingFilter;
        Pentimore::ptr_t f(raw);
        f->showErrors = false;
        raw->from = first.get();
        raw->to = second.get();
        raw->holdJob = c.heldJob;
        first->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        c.prepare(*f);
        const Snapshot before(*first);
        c.start(*f);
        ASSERT_TRUE(c.heldJob ? raw->switchAheadOfTheReport() : raw->switchDuringTheRun());
        ASSERT_EQ(f->GetWorkSpace(), second.get());
        ASSERT_TRUE(waitIdle(*f));
        EXPECT_FALSE(first->InTransaction());
        EXPECT_FALSE(f->inTransaction());
        EXPECT_EQ(undoSteps(*first), undoSteps(*idle));
        EXPECT_TRUE(Snapshot(*first) == before);

        const Snapshot untouched(*second);
        c.prepare(*f);
        c.start(*f);
        ASSERT_TRUE(waitIdle(*f));
        EXPECT_FALSE(second->InTransaction());
        EXPECT_FALSE(Snapshot(*second) == untouched) << "the second document is retouched";
        EXPECT_TRUE(Snapshot(*first) == before);
        second->SetFilter(nullptr);
    }
}

// Strokes file marks are centred on the layer and installed as one undo step.
TEST_F(RetouchRoad, StrokeMapFromFileIsCentred)
{
    Bench b(makePhoto(200, 100));
    DataStorage::DataChannel small(ISize(100, 80), DataStorage::ChannelU8);
    const uint8_t one = 1;
    small.fillRect(IRect(0, 0, 100, 80), &one);
    ASSERT_TRUE(b.filter->setStrokeMap(small));
    EXPECT_EQ(undoSteps(*b.ws), 1);
    const std::vector<uint8_t> m = channelBytes(b.filter->strokeMap());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(m[size_t(y) * 200 + size_t(x)], (x >= 50 && x < 150 && y >= 10 && y < 90) ? 1 : 0)
                << x << "," << y;
    DataStorage::DataChannel wide(ISize(300, 100), DataStorage::ChannelU8);
    const uint8_t two = 2;
    wide.fillRect(IRect(0, 0, 50, 100), &two);
    wide.fillRect(IRect(50, 0, 250, 100), &one);
    ASSERT_TRUE(b.filter->setStrokeMap(wide));
    const std::vector<uint8_t> w = channelBytes(b.filter->strokeMap());
    EXPECT_EQ(std::count(w.begin(), w.end(), 1), 200 * 100);
    EXPECT_FALSE(b.filter->setStrokeMap(DataStorage::DataChannel(ISize(0, 0), DataStorage::ChannelU8)));
    EXPECT_EQ(undoSteps(*b.ws), 2);
}

// The History Brush paints the layer as the filter's isolation group found it back over a
// retouch; its stamps fall at fixed distances along the stroke, so the result does not depend on
// how often the pointer reported.
TEST_F(RetouchRoad, HistoryBrushStampsDoNotDependOnEventCount)
{
    Snapshot results[2] = {Snapshot(WorkSpace()), Snapshot(WorkSpace())};
    Snapshot original(WorkSpace{});
    for (int run = 0; run < 2; ++run) {
        Bench b(makePhoto(kW, kH, {IPoint(96, 80)}, 8));
        original = Snapshot(*b.ws);
        Pentimore& f = *b.filter;
        f.setTaskKind(eTaskSpot);
        f.PostJob(penEvent(PenPoint, 96, 80));
        ASSERT_TRUE(waitIdle(f));
        ASSERT_FALSE(Snapshot(*b.ws) == original);

        f.setTaskKind(eTaskHistoryPen);
        f.penSize = 20;
        f.penHardness = 0.8f;
        f.strength = 1.0f;
        const int moves = run == 0 ? 1 : 40;
        f.PostJob(penEvent(PenPress, 70, 80, QPointF(70, 80)));
        double last = 70;
        for (int i = 1; i <= moves; ++i) {
            const double x = 70 + 50.0 * i / moves;
            f.PostJob(penEvent(i == moves ? PenRelease : PenMove, x, 80, QPointF(last, 80)));
            last = x;
        }
        ASSERT_TRUE(waitIdle(f));
        EXPECT_EQ(undoSteps(*b.ws), 2);
        results[run] = Snapshot(*b.ws);
        // Full coverage along the stroke's core: the history's samples exactly.
        for (int x = 80; x <= 110; ++x)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(results[run].at(ch, x, 80), original.at(ch, x, 80)) << x;
        // Nothing beyond the brush's reach changed against the spot result.
        b.ws->Undo();
        const Snapshot spotted(*b.ws);
        b.ws->Redo();
        EXPECT_EQ(changedOutside(spotted, results[run],
                                 [](int x, int y) { return x >= 58 && x <= 132 && std::abs(y - 80) <= 12; }),
                  0);
    }
    EXPECT_TRUE(results[0] == results[1]);
}

// The batch entry: a filter of its own, without a workspace, rebuilds the marks of a stroke map
// in a plane in place; refusals leave the plane as it was and say why.
TEST(RetouchBatch, RunBatchRebuildsTheMarksInPlaceAndRefusesBadInput)
{
    ensureApp();
    const IPoint centre(96, 80);
    const DocumentData::ptr_t doc = makePhoto(kW, kH, {centre}, 8);
    auto* layer = qobject_cast<RasterLayer*>(doc->FindLayer(1).get());
    ASSERT_TRUE(layer && layer->GetPlane());
    const DataStorage::PixelPlane original = *layer->GetPlane();
    auto bytes = [](const DataStorage::PixelPlane& p, int id) { return channelBytes(*p.channel(DataStorage::ChannelId(id))); };
    auto distance = [&](const DataStorage::PixelPlane& p, const std::function<bool(int, int)>& inside) {
        double sum = 0;
        int n = 0;
        const int ids[3] = {Red, Green, Blue};
        for (int ch = 0; ch < 3; ++ch) {
            const std::vector<uint8_t> v = bytes(p, ids[ch]);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (inside(x, y))
                        sum += std::abs(int(v[size_t(y) * kW + size_t(x)]) - int(background(x, y, ch))), ++n;
        }
        return n ? sum / n : 0.0;
    };
    const IRect markRect(centre.x - 7, centre.y - 7, centre.x + 7, centre.y + 7);
    const auto marked = [&](int x, int y) {
        return x >= markRect.left && x < markRect.right && y >= markRect.top && y < markRect.bottom;
    };
    DataStorage::DataChannel strokes(ISize(kW, kH), DataStorage::ChannelU8);
    const uint8_t mark = kStrokeSelection;
    strokes.fillRect(markRect, &mark);

    Pentimore::ptr_t filter(new Pentimore());
    filter->showErrors = false;
    DataStorage::ProgressData progress;
    struct Refusal
    {
        const char* name;
        DataStorage::DataChannel map;
        const char* error;
    } refusals[] = {
        {"no marks", DataStorage::DataChannel(ISize(kW, kH), DataStorage::ChannelU8),
         "No selection, please check the area for retouching"},
        {"map of another size", DataStorage::DataChannel(ISize(kW / 2, kH), DataStorage::ChannelU8),
         "Invalid input data"},
    };
    for (const Refusal& r : refusals) {
        DataStorage::PixelPlane plane = original;
        EXPECT_FALSE(filter->RunBatch(plane, r.map, progress)) << r.name;
        EXPECT_EQ(filter->lastError(), QLatin1String(r.error)) << r.name;
        EXPECT_EQ(bytes(plane, Red), bytes(original, Red)) << r.name;
    }

    DataStorage::PixelPlane plane = original;
    ASSERT_TRUE(filter->RunBatch(plane, strokes, progress)) << filter->lastError().toStdString();
    EXPECT_TRUE(filter->lastError().isEmpty());
    EXPECT_GT(distance(original, square(centre, 8)), 40.0) << "the fixture's defect";
    EXPECT_LT(distance(plane, marked), 12.0) << "the defect is rebuilt from its surroundings";
    const auto outside = [&](int x, int y) { return !marked(x, y); };
    const int ids[3] = {Red, Green, Blue};
    for (int id : ids) {
        const std::vector<uint8_t> before = bytes(original, id), after = bytes(plane, id);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (outside(x, y)) {
                    ASSERT_EQ(after[size_t(y) * kW + size_t(x)], before[size_t(y) * kW + size_t(x)]) << x << "," << y;
                }
    }
    // the source plane the caller kept is not written through the shared tiles
    EXPECT_GT(distance(original, square(centre, 8)), 40.0);

    // a filter that works in a workspace keeps its own planes: the batch entry refuses it
    Bench bench(makePhoto(kW, kH));
    DataStorage::PixelPlane again = original;
    EXPECT_FALSE(bench.filter->RunBatch(again, strokes, progress));
    EXPECT_EQ(bytes(again, Red), bytes(original, Red));
}

// Many spots in batch: the groups that cannot see each other are rebuilt side by side, and the
// pixels are those of the area run by hand, group after group.
TEST(RetouchBatch, ManySpotsGiveTheHandRetouchPixels)
{
    ensureApp();
    const int w = 1280, h = 960;
    // Columns of spots far apart, spots within a column close enough to wait for each other.
    std::vector<IPoint> centres;
    for (int y = 90; y < h; y += 140)
        for (int x = 90; x < w; x += 360)
            centres.push_back(IPoint(x, y));
    centres.push_back(IPoint(130, 120));
    centres.push_back(IPoint(470, 380));
    const DocumentData::ptr_t doc = makePhoto(w, h, centres, 10);
    auto* layer = qobject_cast<RasterLayer*>(doc->FindLayer(1).get());
    ASSERT_TRUE(layer && layer->GetPlane());
    const DataStorage::PixelPlane original = *layer->GetPlane();

    DataStorage::DataChannel strokes(ISize(w, h), DataStorage::ChannelU8);
    const uint8_t mark = kStrokeSelection;
    for (const IPoint& c : centres)
        strokes.fillRect(IRect(c.x - 7, c.y - 7, c.x + 7, c.y + 7), &mark);

    Pentimore::ptr_t filter(new Pentimore());
    filter->showErrors = false;
    DataStorage::ProgressData progress;
    DataStorage::PixelPlane plane = original;
    ASSERT_TRUE(filter->RunBatch(plane, strokes, progress)) << filter->lastError().toStdString();
    EXPECT_NEAR(progress.value(), 1.0, 1e-6);

    Bench b(doc);
    ASSERT_TRUE(b.filter->setStrokeMap(strokes));
    b.filter->OnCalcResult();
    ASSERT_TRUE(waitIdle(*b.filter));
    const int ids[3] = {Red, Green, Blue};
    for (int id : ids) {
        const std::vector<uint8_t> byHand = layerChannel(*b.ws, id);
        const std::vector<uint8_t> batch = channelBytes(*plane.channel(DataStorage::ChannelId(id)));
        ASSERT_EQ(byHand.size(), batch.size());
        EXPECT_TRUE(byHand == batch) << "channel " << id;
        EXPECT_FALSE(batch == channelBytes(*original.channel(DataStorage::ChannelId(id)))) << "the spots are rebuilt";
    }
}

namespace {

// libjpeg-turbo's test photo mirrored into a 2 x 2 mosaic, 8-bit RGB row by row.
struct Mosaic
{
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    Mosaic()
    {
        const QImage tile = QImage(QStringLiteral(ORVEX_TESTDATA_DIR "/jpeg/libjpeg-turbo/testorig.ppm"))
                                .convertToFormat(QImage::Format_RGB888);
        if (tile.isNull())
            return;
        w = tile.width() * 2;
        h = tile.height() * 2;
        rgb.resize(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int tx = x < tile.width() ? x : w - 1 - x, ty = y < tile.height() ? y : h - 1 - y;
                std::copy_n(tile.constScanLine(ty) + tx * 3, 3, &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]);
            }
    }
};

// Mean step between rows y - 1 and y over the columns [x0, x1), red, green and blue.
double rowStep(const std::vector<std::vector<uint8_t>>& c, int w, int y, int x0, int x1)
{
    double sum = 0;
    for (const std::vector<uint8_t>& ch : c)
        for (int x = x0; x < x1; ++x)
            sum += std::abs(int(ch[size_t(y) * size_t(w) + size_t(x)]) - int(ch[size_t(y - 1) * size_t(w) + size_t(x)]));
    return sum / (3.0 * (x1 - x0));
}

} // namespace

// Strokes whose edges lie on the tile grid (the top edge of one on row 64, the bottom edge of the
// other on row 256), rebuilt by the Run command: their seams may leave them there as they do at
// the other edges. Given the groups' tile-aligned rectangles alone, the rows beyond those edges
// were out of the engine's reach and the fill met the photo along a straight line. The bytes do
// not depend on how many parts the engine's loops run in.
TEST_F(RetouchRoad, AreaRunSeamsLeaveHoleEdgesOnTheTileGrid)
{
    const Mosaic photo;
    ASSERT_GE(photo.h, 290) << "test photo missing";
    const int w = photo.w, h = photo.h, x0 = 30, x1 = w - 30;
    const int edges[4] = {64, 84, 236, 256}; // top and bottom of each stroke; 64 and 256 on the grid
    DataStorage::DataChannel marks(ISize(w, h), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(IRect(x0, edges[0], x1, edges[1]), &one);
    marks.fillRect(IRect(x0, edges[2], x1, edges[3]), &one);
    const int ids[3] = {Red, Green, Blue};
    int reach = 0;
    const auto run = [&](int parts) {
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = parts;
        Bench b(makePhotoOf(w, h, photo.rgb));
        EXPECT_TRUE(b.filter->setStrokeMap(marks));
        b.filter->OnCalcResult();
        EXPECT_TRUE(waitIdle(*b.filter));
        Orvex::parallelChunkLimit = saved;
        EXPECT_EQ(b.filter->lastError(), QString());
        reach = PentimoreCoreSeamReach(b.filter->engineContext());
        std::vector<std::vector<uint8_t>> c;
        for (int id : ids)
            c.push_back(layerChannel(*b.ws, id));
        // Undo takes back the seams outside the groups' tiles too.
        b.ws->Undo();
        for (int ch = 0; ch < 3; ++ch) {
            const std::vector<uint8_t> undone = layerChannel(*b.ws, ids[ch]);
            for (size_t i = 0; i < undone.size(); ++i)
                if (undone[i] != photo.rgb[i * 3 + size_t(ch)]) {
                    ADD_FAILURE() << "undo left pixel " << i << " of channel " << ch;
                    break;
                }
        }
        return c;
    };
    const std::vector<std::vector<uint8_t>> after = run(Orvex::parallelChunkLimit);
    ASSERT_EQ(after[0].size(), size_t(w) * size_t(h));
    EXPECT_TRUE(after == run(1)) << "one part";
    ASSERT_GT(reach, 0);

    std::vector<std::vector<uint8_t>> before(3, std::vector<uint8_t>(after[0].size()));
    for (size_t i = 0; i < after[0].size(); ++i)
        for (size_t ch = 0; ch < 3; ++ch)
            before[ch][i] = photo.rgb[i * 3 + ch];
    const auto changedRows = [&](int y0, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (size_t i = size_t(y) * size_t(w); i < size_t(y + 1) * size_t(w); ++i)
                for (size_t ch = 0; ch < 3; ++ch)
                    n += after[ch][i] != before[ch][i];
        return n;
    };
    EXPECT_GT(changedRows(edges[0] - reach, edges[0]), 0) << "no seam left the upper stroke upwards";
    EXPECT_GT(changedRows(edges[3], edges[3] + reach), 0) << "no seam left the lower stroke downwards";
    EXPECT_EQ(changedRows(0, edges[0] - reach) + changedRows(edges[1] + reach, edges[2] - reach) +
                  changedRows(edges[3] + reach, h),
              0);
    // The step across a grid edge against the photo's own there is no larger than at the others.
    double ratio[4];
    for (int e = 0; e < 4; ++e)
        ratio[e] = rowStep(after, w, edges[e], x0 + 10, x1 - 10) / rowStep(before, w, edges[e], x0 + 10, x1 - 10);
    EXPECT_LE(std::max(ratio[0], ratio[3]), std::max(ratio[1], ratio[2]))
        << ratio[0] << " " << ratio[1] << " " << ratio[2] << " " << ratio[3];
}

// A click that leaves every pixel as it was commits nothing: no undo step, no open transaction.
TEST_F(RetouchRoad, APointTaskThatChangesNothingLeavesNoStep)
{
    struct Case
    {
        const char* name;
        int w, h;
        IPoint click;
        int spotSize;
    } cases[] = {
        {"one pixel", 1, 1, IPoint(0, 0), 30},
        {"one pixel, least spot", 1, 1, IPoint(0, 0), 1},
        {"one row", 3, 1, IPoint(1, 0), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(makePhoto(c.w, c.h));
        const int ids[3] = {Red, Green, Blue};
        std::vector<uint8_t> before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = layerChannel(*b.ws, ids[i]);
        RetouchToolOptions opt;
        opt.spotSize = c.spotSize;
        b.filter->setTaskKind(eTaskSpot);
        b.filter->toolOptions = opt;
        b.filter->PostJob(penEvent(PenPoint, c.click.x, c.click.y));
        ASSERT_TRUE(waitIdle(*b.filter));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(layerChannel(*b.ws, ids[i]), before[i]) << "the click changed channel " << i;
        EXPECT_EQ(undoSteps(*b.ws), 0);
        EXPECT_FALSE(b.ws->InTransaction());
        EXPECT_FALSE(b.filter->inTransaction());
    }
}

namespace {
// Cancels the area run from the GUI thread's handler of its start report, as leaving the
// document then does.
class CancelOnStartFilter : public Pentimore
{
public:
    void SignalFromWorkThread(int code, const void* userData) override
    {
        Pentimore::SignalFromWorkThread(code, userData);
        if (cancel && code == kReportStarted && taskKind() == eTaskAreaRun) {
            ++cancels;
            CancelEval();
        }
    }
    bool cancel = true;
    int cancels = 0;
};
} // namespace

// A cancel asked for while the GUI thread handles the run's start report stops the run: it rolls
// back instead of running to its end. The next run, not cancelled, is a step.
TEST_F(RetouchRoad, ACancelDuringTheStartReportStopsTheRun)
{
    CancelOnStartFilter* raw = new CancelOnStartFilter;
    Bench b(makePhoto(kW, kH, kTwoDefects, 8), raw);
    Pentimore& f = *b.filter;
    f.showErrors = false;
    markTheDefects(f);
    const Snapshot before(*b.ws);
    const int steps = undoSteps(*b.ws);
    f.OnCalcResult();
    ASSERT_TRUE(waitIdle(f));
    EXPECT_EQ(raw->cancels, 1);
    EXPECT_FALSE(f.inTransaction());
    EXPECT_FALSE(b.ws->InTransaction());
    EXPECT_EQ(undoSteps(*b.ws), steps);
    EXPECT_TRUE(Snapshot(*b.ws) == before);

    raw->cancel = false;
    f.OnCalcResult();
    ASSERT_TRUE(waitIdle(f));
    EXPECT_EQ(undoSteps(*b.ws), steps + 1);
    EXPECT_FALSE(Snapshot(*b.ws) == before);
}
