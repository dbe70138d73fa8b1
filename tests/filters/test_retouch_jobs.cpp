// The hand-over of events to the filter's worker: point tasks keep only the newest of the clicks
// queued behind a job, and cancelling drops pending events only when some are waiting.

#include "filter_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPointF>

#include <cstdlib>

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
    ToolEntry* e = f.toolEntryById(12);
    ASSERT_TRUE(e);
    e->action->setChecked(true);
    f.OnToolPaletteTriggered(e->action);
    ASSERT_EQ(f.taskKind(), eTaskMorvanePen);
    f.penSize = 12;
    f.sourceDefined = true;
    f.sourcePoint = IPoint(40, 32);
    f.anchorPoint = IPoint(90, 32);
    f.offsetFixed = true;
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
            if (std::abs(x - 90) > 12 || std::abs(y - 32) > 12)
                ASSERT_EQ(after[size_t(y) * kW + size_t(x)], before[size_t(y) * kW + size_t(x)]) << x << "," << y;
    b.ws->Undo();
    EXPECT_EQ(layerChannel(*b.ws, 2), before);
}
