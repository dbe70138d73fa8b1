// Small Details inside fur whose direction turns across the hole (a parting between strands
// pointing down-left and down-right, a whorl beside the hole or in it). Deep pixels copy the strip
// of rim nearest to them and carry its lean inwards; unless the fill follows the turn, fronts of
// different lean meet in seams and cross in a hatching of short strokes. The strands' direction
// is measured in the hole's 8 px cells by the structure tensor against the field they were drawn
// along (test_fur_scene.h).

#include "foundation/ProgressData.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RetouchValues.h"
#include "test_fur_plane.h"

#include <gtest/gtest.h>

#include <string>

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
