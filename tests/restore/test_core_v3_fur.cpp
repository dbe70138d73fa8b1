// Small Details inside fur whose direction turns across the hole (a parting between strands
// pointing down-left and down-right, a whorl beside the hole or in it). Deep pixels copy the strip
// of rim nearest to them and carry its lean inwards; unless the fill follows the turn, fronts of
// different lean meet in seams and cross in a hatching of short strokes. The strands' direction
// is measured in the hole's 8 px cells by the structure tensor against the field they were drawn
// along (test_fur_scene.h); how far they run unbroken, by tracing them along that field
// (test_strand_runs.h).

#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RetouchValues.h"
#include "test_fur_plane.h"
#include "test_strand_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document::Filters;
using fur_test::FurCase;
using fur_test::FurPlane;
using fur_test::StrandReading;

namespace {

std::string caseName(const ::testing::TestParamInfo<FurCase>& i) { return i.param.name; }

// The drawn fur reads 3-4 degrees off its field with at most truthSeams seams. Fronts that carried
// the rim's lean read 8-17 degrees off, with up to 28 seams and a tenth of the cells 30 degrees or
// more off; following the rim's turn they read 4-9 degrees off with at most 2 seams.
struct Bounds
{
    int seams = 5;
    double meanError = 10.0, wrongShare = 0.02;
};

void expectStrandsFollowTheTurn(const FurCase& c, int truthSeams, const Bounds& most = Bounds{})
{
    FurPlane s(c);
    const StrandReading truth = fur_test::readStrands(s.scene, s.scene.rgb);
    ASSERT_GT(truth.cells, 300);
    ASSERT_LT(truth.meanError, 5.0) << "the measure misreads the drawn fur";
    ASSERT_LE(truth.seams, truthSeams) << "the measure misreads the drawn fur";

    DataStorage::ProgressData progress;
    ASSERT_TRUE(PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress));
    const StrandReading fill = fur_test::readStrands(s.scene, s.rgb());
    EXPECT_LE(fill.seams, most.seams) << "strands break off where fronts of different lean meet, stepping "
                                      << fill.seamToneStep << " levels in tone beyond the fur's own";
    EXPECT_LT(fill.meanError, most.meanError) << "the strands do not turn as the rim's do";
    EXPECT_LE(fill.wrongShare, most.wrongShare) << "cells whose strands run 30 degrees or more off the rim's turn";
}

class SmallDetailsInTurningFur : public ::testing::TestWithParam<FurCase>
{
};

TEST_P(SmallDetailsInTurningFur, StrandsFollowTheTurn) { expectStrandsFollowTheTurn(GetParam(), 0); }

INSTANTIATE_TEST_SUITE_P(Fur, SmallDetailsInTurningFur, fur_test::turningFurCases(), caseName);

// A whorl centred in the hole, off its middle: the strands spiral into a point inside it. Wound
// about the hole's middle instead of the whorl's centre, the expected directions were 40-45
// degrees off about the centre and the fill read 8-16 degrees off with up to 13 seams. The drawn
// whorl's own centre turns fast enough for the measure to find up to 2 seams there.
class SmallDetailsInAWhorl : public ::testing::TestWithParam<FurCase>
{
};

TEST_P(SmallDetailsInAWhorl, StrandsSpiralAsTheRimsDo) { expectStrandsFollowTheTurn(GetParam(), 2); }

INSTANTIATE_TEST_SUITE_P(Fur, SmallDetailsInAWhorl, fur_test::whorlFurCases(), caseName);

// Where a parting's two strand directions meet deep in the hole, the strands run on instead of
// breaking into dashes or smearing (test_strand_runs.h, read over the hole's middle: its ellipse
// at 0.6 of its half axes). The drawn fur's strands run 27-29 px there, 4 % of them 6 px or
// shorter. Fills re-chosen pixel by pixel came out as dashes: runs of 9-10.5 px, 37-43 % of them
// short; without breaking up the fronts' repeats, a smeared blotch: runs of 7-8 px and up to 27 %
// fewer strand pixels than the fur. Joined along the strands' course once, with the close window
// after: runs of 15.5-16.5 px, 16-22 % short; joined and mended in turn, 19-21 px, 10-12 %.
class SmallDetailsAtAParting : public ::testing::TestWithParam<FurCase>
{
};

TEST_P(SmallDetailsAtAParting, StrandsRunOnThroughTheMiddle)
{
    const FurCase c = GetParam();
    FurPlane s(c);
    const auto middle = [&](int x, int y) {
        const double u = (x - c.holeX) / (0.6 * c.holeRx), v = (y - c.holeY) / (0.6 * c.holeRy);
        return u * u + v * v < 1.0;
    };
    const fur_test::RunReading truth = fur_test::readRuns(s.scene, s.scene.rgb, middle);
    ASSERT_GT(truth.strandPixels, 500);
    ASSERT_GT(truth.meanRun, 20.0) << "the measure misreads the drawn fur";
    ASSERT_LT(truth.shortShare, 0.08) << "the measure misreads the drawn fur";

    DataStorage::ProgressData progress;
    ASSERT_TRUE(PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress));
    const fur_test::RunReading fill = fur_test::readRuns(s.scene, s.rgb(), middle);
    EXPECT_GE(fill.meanRun, 18.0) << "the strands break off where the parting's directions meet";
    EXPECT_LE(fill.shortShare, 0.14) << "strand pixels on dashes of 6 px or less";
    EXPECT_GE(fill.strandShare(), 0.8 * truth.strandShare()) << "the strands smear into a blotch";
}

INSTANTIATE_TEST_SUITE_P(Fur, SmallDetailsAtAParting, fur_test::partingFurCases(), caseName);

// The passes after the fill judge the hole's tiles on several threads; at a parting, where they
// move the most targets, the fill holds the same bytes on any number of them as on one.
TEST(SmallDetailsAtAPartingThreads, FillIsTheSameOnAnyNumberOfThreads)
{
    const auto fillOn = [](int threads) {
        FurPlane s(fur_test::kPartings[0]);
        const int saved = Orvex::parallelChunkLimit;
        Orvex::parallelChunkLimit = threads;
        DataStorage::ProgressData progress;
        const bool done = PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress);
        Orvex::parallelChunkLimit = saved;
        EXPECT_TRUE(done);
        return s.pixels();
    };
    const std::vector<std::uint8_t> one = fillOn(1);
    EXPECT_TRUE(one == fillOn(4));
    EXPECT_TRUE(one == fillOn(15));
}

// Keeps the published value after every step; cancels at a given step (0: never).
class StepValues : public DataStorage::ProgressData
{
public:
    explicit StepValues(std::size_t cancelAt = 0) : m_cancelAt(cancelAt) {}
    void step() override
    {
        ProgressData::step();
        values.push_back(value());
        if (m_cancelAt > 0 && values.size() >= m_cancelAt)
            Cancel();
    }
    std::vector<double> values;

private:
    std::size_t m_cancelAt;
};

// The longest stretch of steps that leave the value where it was.
std::size_t longestStill(const std::vector<double>& v)
{
    std::size_t longest = 0, run = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        run = v[i] == v[i - 1] ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// At a parting the strands are mended in cycles after the close round, over a third of the
// steps after the fill: the bar stood still through all of them (125 000 steps of 345 000). A
// cancel late in the cycles stops the run with the picture as it was.
TEST(SmallDetailsAtAPartingProgress, TheBarMovesToTheEndAndACancelLateStopsCleanly)
{
    FurPlane s(fur_test::kPartings[0]);
    const std::vector<std::uint8_t> before = s.pixels();
    StepValues progress;
    ASSERT_TRUE(PentimoreCore_v3(s.filter, kStrokeLocalRun, s.plane.rect(), &progress));
    const std::vector<double>& v = progress.values;
    ASSERT_GT(v.size(), 1000u);
    for (std::size_t i = 1; i < v.size(); ++i)
        ASSERT_GE(v[i], v[i - 1]) << "step " << i;
    EXPECT_NEAR(v.back(), 1.0, 1e-9);
    EXPECT_LT(longestStill(v), v.size() / 20) << "of " << v.size() << " steps";
    for (const std::size_t at : {v.size() - 2, v.size() - v.size() / 20}) {
        FurPlane again(fur_test::kPartings[0]);
        StepValues cancelling(at);
        EXPECT_FALSE(PentimoreCore_v3(again.filter, kStrokeLocalRun, again.plane.rect(), &cancelling)) << at;
        EXPECT_EQ(cancelling.values.size(), at);
        EXPECT_TRUE(again.pixels() == before) << "cancelled at step " << at;
    }
}

// A whorl centred just outside the hole, among the rim's pixels: no point of the hole unwound the
// rim's directions, and the fill read 22-27 degrees off with 15-20 seams and over a quarter of the
// cells 30 degrees or more off. Unwound about the centre itself, 6-10 degrees off with 5-8 seams
// and a few cells off where the strands converge on the rim.
class SmallDetailsInAWhorlOnTheRim : public ::testing::TestWithParam<FurCase>
{
};

TEST_P(SmallDetailsInAWhorlOnTheRim, StrandsSpiralAsTheRimsDo)
{
    expectStrandsFollowTheTurn(GetParam(), 0, Bounds{10, 11.0, 0.05});
}

INSTANTIATE_TEST_SUITE_P(Fur, SmallDetailsInAWhorlOnTheRim, fur_test::rimWhorlFurCases(), caseName);

} // namespace
