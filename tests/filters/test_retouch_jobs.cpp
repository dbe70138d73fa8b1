// The hand-over of events to the filter's worker: point tasks keep only the newest of the clicks
// queued behind a job, and cancelling drops pending events only when some are waiting.

#include "filter_test_support.h"

#include <gtest/gtest.h>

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
