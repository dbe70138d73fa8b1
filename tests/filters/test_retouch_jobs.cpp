// The hand-over of events to the filter's worker: point tasks keep only the newest of the clicks
// queued behind a job, and cancelling drops pending events only when some are waiting.

#include "filter_test_support.h"

#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QPointF>
#include <QString>

#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

using namespace FilterTest;

namespace {

constexpr int kW = 128, kH = 64;

PenEvent click(double x, double y)
{
    PenEvent e;
    e.point = DPoint(x, y);
    return e;
}

// Left and right halves separated by an exclusion column.
DataStorage::DataChannel halves()
{
    DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
    const uint8_t two = kStrokeExclusion;
    marks.fillRect(IRect(62, 0, 66, kH), &two);
    return marks;
}

// The Clone Stamp's options: an 80 % hard brush at scale 1 between the two anchors.
void cloneOptions(Pentimore& f, int size, float strength, int flips, const IPoint& source, const IPoint& anchor)
{
    f.penSize = size;
    f.penHardness = 0.8f;
    f.strength = strength;
    f.cloneScale = 1.0f;
    f.flipFlags = flips;
    f.sourceDefined = true;
    f.sourcePoint = source;
    f.anchorPoint = anchor;
}

long countValue(const std::vector<uint8_t>& m, int x0, int x1, uint8_t v)
{
    long n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = x0; x < x1; ++x)
            n += m[size_t(y) * kW + size_t(x)] == v;
    return n;
}

} // namespace

TEST(RetouchJobs, QueuedBucketClicksCollapseIntoTheNewest)
{
    ensureApp();
    Bench b(makePhoto(kW, kH));
    Pentimore& f = *b.filter;
    ASSERT_TRUE(f.setStrokeMap(halves()));
    f.setTaskKind(eTaskBucket);
    f.Stop(false); // as while a long job runs: the clicks wait
    f.PostJob(click(10, 10));
    f.PostJob(click(100, 10));
    f.Stop(true);
    ASSERT_TRUE(waitIdle(f));
    const std::vector<uint8_t> m = channelBytes(f.strokeMap());
    EXPECT_EQ(countValue(m, 0, 62, kStrokeSelection), 0);
    EXPECT_EQ(countValue(m, 66, kW, kStrokeSelection), long(kW - 66) * kH);
    EXPECT_EQ(undoSteps(*b.ws), 2);
}

TEST(RetouchJobs, CancelDropsPendingEventsAndKeepsTheWorker)
{
    ensureApp();
    Bench b(makePhoto(kW, kH));
    Pentimore& f = *b.filter;
    ASSERT_TRUE(f.setStrokeMap(halves()));
    f.setTaskKind(eTaskBucket);
    f.CancelEval(); // nothing pending: only the flag
    EXPECT_TRUE(f.IsEnabled());
    f.Stop(false);
    f.PostJob(click(10, 10));
    f.CancelEval();
    EXPECT_TRUE(f.IsEnabled());
    ASSERT_TRUE(waitIdle(f));
    EXPECT_EQ(undoSteps(*b.ws), 1); // the click was dropped
    f.PostJob(click(10, 10));
    ASSERT_TRUE(waitIdle(f));
    EXPECT_EQ(undoSteps(*b.ws), 2); // and the next one runs
    EXPECT_EQ(countValue(channelBytes(f.strokeMap()), 0, 62, kStrokeSelection), 62L * kH);
}

TEST(RetouchJobs, JoinedPressStartsFromTheStoredStrokeEnd)
{
    ensureApp();
    Bench b(makePhoto(kW, kH));
    Pentimore& f = *b.filter;
    f.setTaskKind(eTaskStrokePen);
    f.setStrokeValue(kStrokeSelection);
    f.penSize = 4;
    // No stroke committed yet: the joined press stamps once at its point.
    PenEvent join;
    join.kind = PenJoin;
    join.point = DPoint(100, 30);
    f.PostJob(join);
    PenEvent up;
    up.kind = PenRelease;
    up.point = DPoint(100, 30);
    up.data = QPointF(100, 30);
    f.PostJob(up);
    ASSERT_TRUE(waitIdle(f));
    std::vector<uint8_t> m = channelBytes(f.strokeMap());
    EXPECT_EQ(m[size_t(30) * kW + 100], kStrokeSelection);
    EXPECT_EQ(m[size_t(30) * kW + 60], kStrokeUnmarked);
    // After it, a joined press draws from the stored end (100, 30) to the new point.
    join.point = DPoint(20, 30);
    up.point = DPoint(20, 30);
    up.data = QPointF(20, 30);
    f.PostJob(join);
    f.PostJob(up);
    ASSERT_TRUE(waitIdle(f));
    m = channelBytes(f.strokeMap());
    for (int x = 20; x <= 100; x += 5)
        EXPECT_EQ(m[size_t(30) * kW + size_t(x)], kStrokeSelection) << x;
}

// The Morvane Brush: the stroke and its healing run are one undo step; the task returns to the
// brush afterwards; pixels away from the stroke keep their samples.
TEST(RetouchJobs, MorvaneStrokeAndRunAreOneStep)
{
    ensureApp();
    Bench b(makePhoto(kW, kH, {IPoint(90, 32)}, 6));
    Pentimore& f = *b.filter;
    ASSERT_TRUE(takeHealingBrush(f, 12, IPoint(40, 32), IPoint(90, 32)));
    const std::vector<uint8_t> before = layerChannel(*b.ws, 2);
    PenEvent down;
    down.kind = PenPress;
    down.point = DPoint(88, 32);
    down.data = QPointF(88, 32);
    PenEvent up = down;
    up.kind = PenRelease;
    up.point = DPoint(92, 32);
    f.PostJob(down);
    f.PostJob(up);
    ASSERT_TRUE(waitIdle(f));
    EXPECT_EQ(f.taskKind(), eTaskMorvanePen);
    EXPECT_FALSE(f.inTransaction());
    EXPECT_FALSE(b.ws->InTransaction());
    EXPECT_EQ(undoSteps(*b.ws), 1);
    const std::vector<uint8_t> after = layerChannel(*b.ws, 2);
    EXPECT_NE(after, before);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (std::abs(x - 90) > 12 || std::abs(y - 32) > 12) {
                ASSERT_EQ(after[size_t(y) * kW + size_t(x)], before[size_t(y) * kW + size_t(x)]) << x << "," << y;
            }
    b.ws->Undo();
    EXPECT_EQ(layerChannel(*b.ws, 2), before);
}

namespace {

// Switches the tool and its options on the GUI thread while the worker waits for the answer to a
// job's start: what a tool switch during a job looks like to that job.
class SwitchingFilter : public Pentimore
{
public:
    bool TransactionBegin(PenEvent* strokeEndOut, int busyMode) override
    {
        const bool begun = Pentimore::TransactionBegin(strokeEndOut, busyMode);
        if (armed) {
            armed = false;
            disturb(*this);
        }
        return begun;
    }
    bool armed = false;
    std::function<void(Pentimore&)> disturb;
};

struct QueuedJobCase
{
    const char* name;
    int task;
    std::function<void(Pentimore&)> setUp; // the options and events of the job
    std::function<void(Pentimore&)> post;
    std::function<void(Pentimore&)> disturb; // another tool, other options
};

std::vector<QueuedJobCase> queuedJobCases()
{
    auto otherOptions = [](Pentimore& f) {
        f.toolOptions.spotSize = 100;
        f.toolOptions.spotEllipse = false;
        f.toolOptions.patchSize = 30;
        f.toolOptions.flipHorizontal = f.toolOptions.flipVertical = true;
        f.toolOptions.zone = 12;
        f.toolOptions.gradient = false;
        f.lineVertices = {IPoint(0, 5), IPoint(127, 60)};
        f.penSize = 40;
        f.penHardness = 0.3f;
        f.penAngle = 45;
        f.penEllipse = false;
        f.protectRed = false;
        f.protectBlue = true;
        f.strength = 1.0f;
        f.cloneScale = 2.0f;
        f.flipFlags = 3;
        f.sourcePoint = IPoint(110, 50);
        f.anchorPoint = IPoint(4, 4);
    };
    auto stroke = [](DPoint a, DPoint b, DPoint c) {
        return [a, b, c](Pentimore& f) {
            PenEvent down;
            down.kind = PenPress;
            down.point = a;
            down.data = QPointF(a.x, a.y);
            PenEvent move = down;
            move.kind = PenMove;
            move.point = b;
            PenEvent up = move;
            up.kind = PenRelease;
            up.point = c;
            f.PostJob(down);
            f.PostJob(move);
            f.PostJob(up);
        };
    };
    const auto pen = stroke(DPoint(20, 20), DPoint(50, 24), DPoint(58, 24));
    return {
        {"spot", eTaskSpot, [](Pentimore& f) { f.toolOptions.spotSize = 12; },
         [](Pentimore& f) { f.PostJob(click(96, 32)); },
         [otherOptions](Pentimore& f) {
             f.setTaskKind(eTaskBucket);
             otherOptions(f);
         }},
        {"patch", eTaskPatch, [](Pentimore& f) { f.toolOptions.patchSize = 6; },
         [](Pentimore& f) {
             PenEvent e = click(96, 32);
             e.data = QPoint(30, 40);
             f.PostJob(e);
         },
         [otherOptions](Pentimore& f) {
             f.setTaskKind(eTaskSpot);
             otherOptions(f);
         }},
        {"line", eTaskLine,
         [](Pentimore& f) {
             f.toolOptions.zone = 2;
             f.lineVertices = {IPoint(80, 32), IPoint(112, 32)};
         },
         [](Pentimore& f) { f.PostJob(click(112, 32)); },
         [otherOptions](Pentimore& f) {
             f.setTaskKind(eTaskMagicWand);
             otherOptions(f);
         }},
        {"selection pen", eTaskStrokePen,
         [](Pentimore& f) {
             f.setStrokeValue(kStrokeSelection);
             f.penSize = 6;
         },
         pen,
         [otherOptions](Pentimore& f) {
             f.setTaskKind(eTaskHistoryPen);
             otherOptions(f);
         }},
        // An exclusion stroke across the selection that the pen keeps.
        {"protecting pen", eTaskStrokePen,
         [](Pentimore& f) {
             f.setStrokeValue(kStrokeExclusion);
             f.penSize = 8;
             f.protectRed = true;
         },
         stroke(DPoint(78, 30), DPoint(96, 32), DPoint(112, 33)),
         [otherOptions](Pentimore& f) { otherOptions(f); }},
        {"clone stamp", eTaskClonePen,
         [](Pentimore& f) { cloneOptions(f, 10, 0.6f, 1, IPoint(40, 40), IPoint(90, 30)); },
         stroke(DPoint(88, 30), DPoint(96, 32), DPoint(104, 32)),
         [otherOptions](Pentimore& f) { otherOptions(f); }},
    };
}

struct JobResult
{
    std::vector<uint8_t> red, strokeMap;
    int steps = 0;
};

// Runs the case's job on a fresh photo; `when`: 0 undisturbed, 1 disturbed while the job waits in
// the queue, 2 disturbed while it runs.
JobResult runJob(const QueuedJobCase& c, int when)
{
    auto* raw = new SwitchingFilter;
    Bench b(makePhoto(kW, kH, {IPoint(96, 32)}, 6), raw);
    Pentimore& f = *b.filter;
    DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(IRect(86, 26, 106, 38), &one);
    EXPECT_TRUE(f.setStrokeMap(marks));
    f.setTaskKind(c.task);
    c.setUp(f);
    raw->disturb = c.disturb;
    if (when == 1) {
        f.Stop(false); // the worker takes nothing: the job waits
        c.post(f);
        c.disturb(f);
        f.Stop(true);
    } else {
        raw->armed = when == 2;
        c.post(f);
    }
    EXPECT_TRUE(waitIdle(f));
    EXPECT_FALSE(raw->armed);
    EXPECT_FALSE(b.ws->InTransaction());
    return {layerChannel(*b.ws, DataStorage::ChannelIds::Red), channelBytes(f.strokeMap()), undoSteps(*b.ws)};
}

} // namespace

// A job runs with the task kind, options and vertices it was queued with: switching the tool or
// changing its options before the worker takes the job, or while it runs, gives the result of the
// undisturbed job, bit for bit.
TEST(RetouchJobs, JobsKeepTheKindAndOptionsTheyWereQueuedWith)
{
    ensureApp();
    for (const QueuedJobCase& c : queuedJobCases()) {
        SCOPED_TRACE(c.name);
        const JobResult reference = runJob(c, 0);
        ASSERT_EQ(reference.steps, 2) << "the job itself must leave a step";
        for (int when : {1, 2}) {
            SCOPED_TRACE(when == 1 ? "disturbed while queued" : "disturbed while running");
            const JobResult r = runJob(c, when);
            EXPECT_EQ(r.steps, reference.steps);
            EXPECT_TRUE(r.red == reference.red);
            EXPECT_TRUE(r.strokeMap == reference.strokeMap);
        }
    }
}

// Clone Stamp strokes with a point that is no number or infinitely far among their moves, or one
// move to a point far beyond the canvas: the worker ends the stroke, the stamps after a bad point
// still fall, and a far move stamps up to the canvas edge. The clone shows the dark spot at the
// source anchor (30, 32) where a stamp reaches the destination anchor (90, 32).
TEST(RetouchJobs, BadOrFarPointsNeitherHangNorLoseTheRestOfTheStroke)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        std::vector<DPoint> moves; // after the press at (20, 32); the last one is the release
        int untouchedFrom, untouchedTo; // a stretch of row 32 that no stamp reaches, or none
    };
    const Case cases[] = {
        {"not a number", {DPoint(40, 32), DPoint(nan, nan), DPoint(75, 32), DPoint(110, 32)}, 50, 62},
        {"infinite", {DPoint(40, 32), DPoint(inf, 32), DPoint(75, 32), DPoint(110, 32)}, 50, 62},
        {"far beyond", {DPoint(1e12, 32), DPoint(1e12, 32)}, 0, 0},
    };
    ensureApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(makePhoto(kW, kH, {IPoint(30, 32)}, 8));
        Pentimore& f = *b.filter;
        f.setTaskKind(eTaskClonePen);
        cloneOptions(f, 12, 1.0f, 0, IPoint(30, 32), IPoint(90, 32));
        f.offsetFixed = true;
        const std::vector<uint8_t> before = layerChannel(*b.ws, DataStorage::ChannelIds::Red);
        PenEvent e;
        e.kind = PenPress;
        e.point = DPoint(20, 32);
        e.data = QPointF(20, 32);
        f.PostJob(e);
        for (size_t i = 0; i < c.moves.size(); ++i) {
            e.data = QPointF(e.point.x, e.point.y);
            e.kind = i + 1 == c.moves.size() ? PenRelease : PenMove;
            e.point = c.moves[i];
            f.PostJob(e);
        }
        ASSERT_TRUE(waitIdle(f));
        const std::vector<uint8_t> after = layerChannel(*b.ws, DataStorage::ChannelIds::Red);
        const size_t at = size_t(32) * kW + 90;
        EXPECT_NE(after[at], before[at]) << "no stamp reached the destination anchor";
        EXPECT_LT(int(after[at]), 60);
        for (int x = c.untouchedFrom; x < c.untouchedTo; ++x)
            EXPECT_EQ(after[size_t(32) * kW + size_t(x)], before[size_t(32) * kW + size_t(x)]) << x;
    }
}

namespace {

JobResult runClick(int task, const PenEvent& e)
{
    Bench b(makePhoto(kW, kH, {IPoint(4, 32), IPoint(124, 32)}, 6));
    Pentimore& f = *b.filter;
    EXPECT_TRUE(f.setStrokeMap(halves()));
    f.setTaskKind(task);
    f.toolOptions.spotSize = 12;
    f.toolOptions.patchSize = 6;
    f.PostJob(e);
    EXPECT_TRUE(waitIdle(f));
    return {layerChannel(*b.ws, DataStorage::ChannelIds::Red), channelBytes(f.strokeMap()), undoSteps(*b.ws)};
}

} // namespace

// A click too far out for an int, or no number at all (a hostile marks file, a huge zoom), is a
// click outside the canvas: the same result as one just beside it, and no undefined conversion.
TEST(RetouchJobs, ClicksPastTheIntRangeAreOutsideTheCanvas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        DPoint far, beside; // the hostile click and a plain one outside on the same side
    };
    const Case cases[] = {
        {"just past INT_MAX", DPoint(2147483648.0, 32), DPoint(kW + 40, 32)},
        {"just past INT_MIN", DPoint(-2147483649.0, 32), DPoint(-40, 32)},
        {"far below", DPoint(64, 1e12), DPoint(64, kH + 40)},
        {"far above", DPoint(64, -1e12), DPoint(64, -40)},
        {"infinite", DPoint(inf, -inf), DPoint(kW + 40, -40)},
        {"not a number", DPoint(nan, nan), DPoint(-40, -40)},
    };
    struct Task
    {
        const char* name;
        int kind;
        QVariant data;
    };
    const Task tasks[] = {
        {"bucket", eTaskBucket, {}},
        {"wand", eTaskMagicWand, QString("255;1;0;0")},
        {"spot", eTaskSpot, {}},
        {"patch", eTaskPatch, QPoint(30, 40)},
    };
    ensureApp();
    for (const Task& t : tasks) {
        SCOPED_TRACE(t.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            PenEvent far = click(c.far.x, c.far.y), beside = click(c.beside.x, c.beside.y);
            far.data = beside.data = t.data;
            const JobResult expected = runClick(t.kind, beside);
            const JobResult r = runClick(t.kind, far);
            EXPECT_EQ(r.steps, expected.steps);
            EXPECT_TRUE(r.red == expected.red);
            EXPECT_TRUE(r.strokeMap == expected.strokeMap);
        }
    }
}
