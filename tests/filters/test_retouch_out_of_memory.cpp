// The retouching filter's jobs with one allocation of the job refused, for each allocation the job
// makes in turn: the worker lives on, the document is either as the job leaves it without a
// refusal or as before it (the layer, the stroke map and the steps) with a text, and the worker
// then runs the next job.

#include "filter_test_support.h"
#include "test_alloc_hook.h"
#include "test_alloc_refusal.h"

#include "restore/shared/RetouchValues.h"
#include "storage/ChannelId.h"

#include <QLoggingCategory>
#include <QPointF>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <vector>

namespace {
// Only the job under test counts: the GUI thread and the worker's own loop allocate meanwhile.
thread_local bool t_counted = false;
} // namespace

void* operator new(std::size_t n)
{
    return alloc_test::refuseThisOne(t_counted) ? throw std::bad_alloc() : alloc_test::plainAllocation(n);
}
#include "test_alloc_replacement.h"

using namespace FilterTest;

namespace {

constexpr int kW = 160, kH = 120;

// Refuses the `after`-th allocation of its `job`-th job (counted from 1 as the worker takes them).
class RefusingFilter : public Pentimore
{
public:
    RefusingFilter(int job, long after) : job_(job), after_(after) {}
    void EvalJob() override
    {
        const bool counted = ++jobs_ == job_;
        if (counted)
            alloc_test::refuseAfter(after_);
        t_counted = counted;
        Pentimore::EvalJob();
        t_counted = false;
        alloc_test::refuseNone();
    }
    static bool refused() { return alloc_test::refused(); }

private:
    int job_;
    long after_;
    std::atomic<int> jobs_{0};
};

DataStorage::DataChannel boxMarks()
{
    DataStorage::DataChannel marks(ISize(kW, kH), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(IRect(50, 40, 80, 60), &one);
    return marks;
}

struct JobCase
{
    const char* name;
    int job; // the job refused in
    std::function<void(Pentimore&)> prepare, start;
};

const std::vector<JobCase>& jobCases()
{
    static const std::vector<JobCase> cases{
        {"bucket", 1, [](Pentimore& f) { ASSERT_TRUE(f.setStrokeMap(boxMarks())); f.setTaskKind(eTaskBucket); },
         [](Pentimore& f) { f.PostJob(penEvent(PenPoint, 10, 10)); }},
        {"wand", 1, [](Pentimore& f) { f.setTaskKind(eTaskMagicWand); },
         [](Pentimore& f) { f.PostJob(penEvent(PenPoint, 10, 10, QStringLiteral("40;1;0;0"))); }},
        {"selection pen", 1,
         [](Pentimore& f) {
             f.setTaskKind(eTaskStrokePen);
             f.setStrokeValue(kStrokeSelection);
             f.penSize = 10;
         },
         [](Pentimore& f) {
             f.PostJob(penEvent(PenPress, 30, 30, QPointF(30, 30)));
             f.PostJob(penEvent(PenMove, 60, 34, QPointF(30, 30)));
             f.PostJob(penEvent(PenRelease, 90, 34, QPointF(60, 34)));
         }},
        {"Morvane Brush stroke", 1,
         [](Pentimore& f) { ASSERT_TRUE(takeHealingBrush(f, 12, IPoint(100, 40), IPoint(40, 40))); },
         [](Pentimore& f) {
             f.PostJob(penEvent(PenPress, 38, 40, QPointF(38, 40)));
             f.PostJob(penEvent(PenRelease, 46, 40));
         }},
        {"Morvane Brush run", 2,
         [](Pentimore& f) { ASSERT_TRUE(takeHealingBrush(f, 12, IPoint(100, 40), IPoint(40, 40))); },
         [](Pentimore& f) {
             f.PostJob(penEvent(PenPress, 38, 40, QPointF(38, 40)));
             f.PostJob(penEvent(PenRelease, 46, 40));
         }},
    };
    return cases;
}

struct State
{
    std::vector<uint8_t> red, green, blue, strokes;
    int steps = 0;
    explicit State(Pentimore& f, WorkSpace& ws)
        : red(layerChannel(ws, DataStorage::ChannelIds::Red)), green(layerChannel(ws, DataStorage::ChannelIds::Green)),
          blue(layerChannel(ws, DataStorage::ChannelIds::Blue)), strokes(channelBytes(f.strokeMap())),
          steps(undoSteps(ws))
    {
    }
    bool operator==(const State& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && strokes == o.strokes && steps == o.steps;
    }
};

struct Outcome
{
    State before, after;
    bool refused;
    QString error;
};

// One job with the k-th allocation refused (none for k < 0); the worker then serves the next job.
Outcome runRefused(const JobCase& c, long k)
{
    RefusingFilter* raw = new RefusingFilter(c.job, k);
    raw->showErrors = false;
    Bench b(makePhoto(kW, kH, {IPoint(40, 40)}, 6), raw);
    Pentimore& f = *b.filter;
    c.prepare(f);
    const State before(f, *b.ws);
    // The events wait until all are posted: they make one job.
    f.Stop(false);
    c.start(f);
    f.Stop(true);
    EXPECT_TRUE(waitIdle(f));
    EXPECT_FALSE(f.inTransaction());
    EXPECT_FALSE(b.ws->InTransaction());
    Outcome o{before, State(f, *b.ws), RefusingFilter::refused(), f.lastError()};
    f.setTaskKind(eTaskStrokePen);
    f.setStrokeValue(kStrokeExclusion);
    f.penSize = 6;
    f.PostJob(penEvent(PenPress, 150, 110, QPointF(150, 110)));
    f.PostJob(penEvent(PenRelease, 152, 110, QPointF(150, 110)));
    EXPECT_TRUE(waitIdle(f));
    EXPECT_EQ(undoSteps(*b.ws), o.after.steps + 1) << "the next job";
    return o;
}

} // namespace

TEST(RetouchOutOfMemory, EveryRefusedAllocationOfAJobEndsItCleanly)
{
    ensureApp();
    // Quiet: an allocation refused inside Qt's own message formatting leaks there.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    for (const JobCase& c : jobCases()) {
        SCOPED_TRACE(c.name);
        // The oracle: the document before the job and after it ran without a refusal.
        const Outcome whole = runRefused(c, -1);
        ASSERT_FALSE(whole.after == whole.before);
        const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int failures = result.total_part_count();
        bool ended = false;
        // The first refusal that goes wrong is enough to see.
        for (long k = 0; k < 1000000 && !ended && result.total_part_count() == failures;
             k += k < 200 ? 1 : k / 20) {
            SCOPED_TRACE(::testing::Message() << "allocation " << k << " refused");
            const Outcome o = runRefused(c, k);
            ended = !o.refused;
            EXPECT_TRUE(o.after == whole.after || o.after == o.before);
            if (o.refused && o.after == o.before) {
                EXPECT_FALSE(o.error.isEmpty());
            }
        }
        EXPECT_TRUE(ended || result.total_part_count() > failures) << "the jobs never ended without a refusal";
    }
}
