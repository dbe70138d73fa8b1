/*
 * Checks how ProgressData turns steps, weighted stages and nested levels into one published
 * fraction and a display number. Most tests drive a fresh object in the order its callers would:
 * choose a stage with NextStage, give a step count, step, then compare value() with a hand-worked
 * figure. BeginSubStage maps a new level onto the current stage of the level around it, and
 * EndSubStage returns to that outer level. Later tests cover tile counts, the scope guard, reset
 * and cancel, rounding, and one object stepped from several threads.
 */
#include "foundation/ProgressData.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Orvex::IRect;
using Orvex::DataStorage::ProgressData;

namespace {

void steps(ProgressData& p, int n)
{
    for (int i = 0; i < n; ++i)
        p.step();
}

} // namespace

TEST(ProgressData, StartState)
{
    ProgressData p;
    EXPECT_EQ(p.value(), 0.0);
    EXPECT_EQ(p.stageWeight(), 1.0);
    EXPECT_EQ(p.scale(), 1.0);
    EXPECT_EQ(p.displayRange(), 100);
    EXPECT_FALSE(p.IsCanceled());
    EXPECT_FALSE(p.isFlat());
    EXPECT_FALSE(p.isIndeterminate());
}

TEST(ProgressData, StepsWithoutCountPublishLevelBase)
{
    ProgressData p;
    p.NextStage(0.3);
    p.SetStepCount(2);
    steps(p, 2);
    p.NextStage(0.5);  // levelBase 0.3
    p.step();          // count stays 2, done 1 of the new stage
    EXPECT_DOUBLE_EQ(p.value(), 0.3 + 0.5 * 0.5);
    // With a count of 0 there is no fraction to form, so the step publishes levelBase alone and
    // the value drops from 0.55 to 0.3.
    p.SetStepCount(0);
    p.step();
    EXPECT_DOUBLE_EQ(p.value(), 0.3);

    ProgressData flat;
    flat.setFlat(true);
    flat.step();
    EXPECT_EQ(flat.value(), 0.0);
    flat.SetStepCount(4);
    steps(flat, 6);
    EXPECT_DOUBLE_EQ(flat.value(), 1.5);  // plain done / count, not capped
}

TEST(ProgressData, StageWeightsAreBookedAndCut)
{
    ProgressData p;
    p.NextStage(0.5);
    p.SetStepCount(10);
    steps(p, 10);
    EXPECT_DOUBLE_EQ(p.value(), 0.5);
    p.NextStage(0.5);
    EXPECT_DOUBLE_EQ(p.levelBase(), 0.5);
    EXPECT_DOUBLE_EQ(p.stageWeight(), 0.5);
    steps(p, 10);  // count is kept across stages
    EXPECT_DOUBLE_EQ(p.value(), 1.0);
    // The level is already booked up to 1.0, so the requested 0.7 is cut to the 0 that is left.
    p.NextStage(0.7);
    EXPECT_DOUBLE_EQ(p.levelBase(), 1.0);
    EXPECT_DOUBLE_EQ(p.stageWeight(), 0.0);

    // A stage left half done books only its finished half.
    ProgressData q;
    q.NextStage(0.4);
    q.SetStepCount(10);
    steps(q, 5);
    // Five of ten steps in a stage of 0.4 book 0.2. The new weight of 0.3 fits into the remaining
    // 0.8 and is taken whole.
    q.NextStage(0.3);
    EXPECT_DOUBLE_EQ(q.levelBase(), 0.2);
    EXPECT_DOUBLE_EQ(q.stageWeight(), 0.3);

    // Extra steps run on into the level (capped only at its end) but book no more than the stage.
    ProgressData r;
    r.NextStage(0.4);
    r.SetStepCount(2);
    // Three steps against a count of 2 give 0.4 * 3 / 2 = 0.6. After eight steps the same sum is
    // 1.6, published as 1.0, yet NextStage books just the stage's own 0.4.
    steps(r, 3);
    EXPECT_DOUBLE_EQ(r.value(), 0.6);
    steps(r, 5);
    EXPECT_DOUBLE_EQ(r.value(), 1.0);
    r.NextStage(0.1);
    EXPECT_DOUBLE_EQ(r.levelBase(), 0.4);
}

TEST(ProgressData, SubStageStartsAtPublishedValue)
{
    ProgressData p;
    p.SetStepCount(4);
    steps(p, 2);
    EXPECT_DOUBLE_EQ(p.value(), 0.5);
    // The new level starts at the published 0.5 but takes its scale from the stage weight around
    // it, still 1.0. One step of two then gives 0.5 + 1.0 * 0.5 = 1.0.
    p.BeginSubStage();
    EXPECT_EQ(p.levelDepth(), 1);
    EXPECT_DOUBLE_EQ(p.base(), 0.5);
    EXPECT_DOUBLE_EQ(p.scale(), 1.0);
    p.SetStepCount(2);
    p.step();
    EXPECT_DOUBLE_EQ(p.value(), 1.0);
}

TEST(ProgressData, SubStageSpansItsStage)
{
    ProgressData p;
    p.NextStage(0.4);
    p.BeginSubStage();
    p.SetStepCount(2);
    p.step();
    EXPECT_DOUBLE_EQ(p.value(), 0.2);
    p.step();
    EXPECT_DOUBLE_EQ(p.value(), 0.4);
    // Ending the level books the parent's stage of 0.4, so the next stage starts there without any
    // step having been made on the parent itself.
    p.EndSubStage();
    EXPECT_EQ(p.levelDepth(), 0);
    EXPECT_DOUBLE_EQ(p.levelBase(), 0.4);
    p.NextStage(0.6);
    EXPECT_DOUBLE_EQ(p.stageWeight(), 0.6);
    p.SetStepCount(3);
    steps(p, 3);
    EXPECT_DOUBLE_EQ(p.value(), 1.0);

    // Nested two deep: the inner level spans its parent's stage of its parent's stage.
    ProgressData n;
    n.NextStage(0.5);
    n.BeginSubStage();
    n.NextStage(0.5);
    n.BeginSubStage();
    n.SetStepCount(4);
    // Two stages of 0.5 multiply to a scale of 0.25, and one step of four gives 0.25 / 4 = 0.0625.
    n.step();
    EXPECT_DOUBLE_EQ(n.value(), 0.0625);
    EXPECT_EQ(n.levelDepth(), 2);
    // Both ends book their stage in full: levelBase becomes 0.5 although the inner level had done
    // a quarter of its steps.
    n.EndSubStage();
    n.EndSubStage();
    EXPECT_DOUBLE_EQ(n.levelBase(), 0.5);
}

// Without a NextStage call the parent is still in its default stage of weight 1.0. Ending a level
// there books nothing, so levelBase stays 0 and the whole weight remains for later stages.
TEST(ProgressData, EndOfSubStageInDefaultStageRewindsLevel)
{
    ProgressData p;
    p.BeginSubStage();
    p.SetStepCount(2);
    steps(p, 2);
    p.EndSubStage();
    EXPECT_EQ(p.levelBase(), 0.0);
    EXPECT_EQ(p.stageWeight(), 1.0);

    // An unpaired end changes nothing.
    p.EndSubStage();
    EXPECT_EQ(p.levelDepth(), 0);
    EXPECT_EQ(p.stageWeight(), 1.0);
}

TEST(ProgressData, SubStageRestoresIndeterminate)
{
    ProgressData p;
    p.BeginSubStage();
    // The flag is changed inside the level only; the end must bring back the value it had at
    // BeginSubStage.
    p.setIndeterminate(true);
    p.EndSubStage();
    EXPECT_FALSE(p.isIndeterminate());
}

TEST(ProgressData, TileSubStageCounts)
{
    // Expected counts are touched columns times touched rows. The square from 10 to 70 crosses the
    // line at 64 both ways, giving 2 * 2 = 4, and a width of 200 needs four columns in one row.
    struct Case
    {
        IRect r;
        int count;
    } cases[] = {
        {IRect(0, 0, 64, 64), 1},
        {IRect(10, 10, 70, 70), 4},
        {IRect(64, 64, 64, 64), 1},
        {IRect(0, 0, 200, 10), 4},
        {IRect(-10, -10, 10, 10), 4},  // arithmetic shifts round towards minus infinity
        {IRect(100, 0, 0, 64), 1},     // inverted: still at least one tile
    };
    for (const Case& c : cases) {
        ProgressData p;
        // Leftover counts from the outer level show that the tile call sets its own step count and
        // starts again from 0 done.
        p.SetStepCount(99);
        p.step();
        ProgressData::BeginTileSubStage(&p, c.r);
        EXPECT_EQ(p.stepCount(), c.count) << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
        EXPECT_EQ(p.doneCount(), 0);
        EXPECT_EQ(p.levelDepth(), 1);
    }
    ProgressData::BeginTileSubStage(nullptr, IRect(0, 0, 64, 64));  // no crash
}

TEST(ProgressData, GuardPairsOnEveryWayOut)
{
    ProgressData p;
    try {
        ProgressData::SubStageGuard guard(&p);
        EXPECT_EQ(p.levelDepth(), 1);
        // Leaving by exception unwinds the guard before the handler runs, so the level must
        // already be closed after the catch.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(p.levelDepth(), 0);
    { ProgressData::SubStageGuard guard(nullptr); }

    ProgressData flat;
    flat.setFlat(true);
    {
        // A flat object opens no level, so the guard leaves the depth at 0.
        ProgressData::SubStageGuard guard(&flat);
        EXPECT_EQ(flat.levelDepth(), 0);
    }
}

TEST(ProgressData, ResetAndCancel)
{
    ProgressData p;
    p.setDisplayRange(10, 50);
    p.setIndeterminate(true);
    p.NextStage(0.5);
    p.BeginSubStage();
    p.SetStepCount(2);
    p.step();
    p.Cancel();
    EXPECT_TRUE(p.IsCanceled());
    // Reset is called with a level still open. It drops levels, stages, steps and the cancel flag,
    // but keeps the display range and the indeterminate setting.
    p.Reset();
    EXPECT_FALSE(p.IsCanceled());
    EXPECT_EQ(p.value(), 0.0);
    EXPECT_EQ(p.levelDepth(), 0);
    EXPECT_EQ(p.stepCount(), 0);
    EXPECT_EQ(p.stageWeight(), 1.0);
    EXPECT_EQ(p.scale(), 1.0);
    EXPECT_EQ(p.displayMinimum(), 10);
    EXPECT_EQ(p.displayRange(), 50);
    EXPECT_TRUE(p.isIndeterminate());

    ProgressData flat;
    flat.setFlat(true);
    flat.Cancel();
    flat.Reset();
    EXPECT_FALSE(flat.IsCanceled());
}

TEST(ProgressData, DisplayValueRoundsHalfAwayFromZero)
{
    ProgressData p;
    // The second argument is a length, not an end value: the result is the minimum 5 plus the
    // rounded share of 4, here 5 + 1 = 6.
    p.setDisplayRange(5, 4);
    p.SetStepCount(8);
    p.step();  // 0.125 * 4 = 0.5 -> 1
    EXPECT_EQ(p.DisplayValue(), 6);
    p.setDisplayRange(0, 100);
    steps(p, 3);
    EXPECT_EQ(p.DisplayValue(), 50);
}

TEST(ProgressData, ConcurrentStepsCountEveryStep)
{
    constexpr int kThreads = 8, kSteps = 20000;
    ProgressData p;
    p.NextStage(0.5);
    p.SetStepCount(kThreads * kSteps);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kSteps; ++i) {
                p.step();
                const double v = p.value();
                // A failed ASSERT returns from this lambda only. That thread then stops stepping,
                // and the total checked after the joins comes out short as well.
                ASSERT_GE(v, 0.0);
                ASSERT_LE(v, 0.5);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(p.doneCount(), kThreads * kSteps);
    p.updateValue();  // a dropped publish only delays the value
    EXPECT_DOUBLE_EQ(p.value(), 0.5);
}
