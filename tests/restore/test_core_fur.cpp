// General Processing inside fur whose direction turns across the hole (a parting between strands
// pointing down-left and down-right, a whorl beside the hole). Copies from the rim lean the rim's
// way; unless the fill follows the turn, fronts of different lean meet in a seam where every
// strand breaks off. The strands' direction is measured in the hole's 8 px cells by the structure
// tensor against the field they were drawn along (test_fur_scene.h).

#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "test_fur_plane.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;
using fur_test::Field;
using fur_test::FurCase;
using fur_test::FurPlane;
using fur_test::FurScene;
using fur_test::StrandReading;

namespace {

std::string caseName(const ::testing::TestParamInfo<FurCase>& i) { return i.param.name; }

class FurTurningAcrossAHole : public ::testing::TestWithParam<FurCase>
{
};

// The drawn fur itself reads 3-3.5 degrees off its field and shows no seam. A fill whose fronts
// leant the rim's ways read 10-15 degrees off, with 10-40 seams between cells; one that follows
// the turn reads 4-7 degrees off without a seam.
TEST_P(FurTurningAcrossAHole, StrandsTurnWithoutASeam)
{
    FurPlane s(GetParam());
    const StrandReading truth = fur_test::readStrands(s.scene, s.scene.rgb);
    ASSERT_GT(truth.cells, 300);
    ASSERT_LT(truth.meanError, 5.0) << "the measure misreads the drawn fur";
    ASSERT_EQ(truth.seams, 0) << "the measure misreads the drawn fur";

    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeLocalRun, s.plane.rect(), nullptr));
    const StrandReading fill = fur_test::readStrands(s.scene, s.rgb());
    EXPECT_LE(fill.seams, 2) << "strands break off where fronts of different lean meet, stepping "
                             << fill.seamToneStep << " levels in tone beyond the fur's own";
    EXPECT_LT(fill.meanError, 9.0) << "the strands do not turn as the rim's do";
    EXPECT_LE(fill.wrongShare, 0.01) << "cells whose strands run 30 degrees or more off the rim's turn";
}

INSTANTIATE_TEST_SUITE_P(Fur, FurTurningAcrossAHole, fur_test::turningFurCases(), caseName);

// A whorl centred in the hole: about its centre the rim's directions wind once round, and the mean
// of their vectors has no direction there at all; the fronts met in 40-80 seams, 16-24 degrees off.
// Taking the winding out of the rim's directions, filling what is left and adding it back gives
// the whorl a course: wound about the hole's middle, 6-14 seams, 9-14 degrees off; about the
// whorl's own centre, at most 4 seams, 6-7 degrees off (the drawn fur itself: 0-2 seams, under 4
// degrees).
class FurWhorlInAHole : public ::testing::TestWithParam<FurCase>
{
};

TEST_P(FurWhorlInAHole, StrandsSpiralWithFewSeams)
{
    FurPlane s(GetParam());
    const StrandReading truth = fur_test::readStrands(s.scene, s.scene.rgb);
    ASSERT_LT(truth.meanError, 5.0) << "the measure misreads the drawn fur";
    ASSERT_LE(truth.seams, 2) << "the measure misreads the drawn fur";

    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeLocalRun, s.plane.rect(), nullptr));
    const StrandReading fill = fur_test::readStrands(s.scene, s.rgb());
    EXPECT_LE(fill.seams, 6) << "strands break off where fronts of different lean meet";
    EXPECT_LT(fill.meanError, 9.0) << "the strands do not spiral as the rim's do";
    EXPECT_LE(fill.wrongShare, 0.03) << "cells whose strands run 30 degrees or more off the whorl";
}

INSTANTIATE_TEST_SUITE_P(Fur, FurWhorlInAHole, fur_test::whorlFurCases(), caseName);

// A whorl centred just outside the hole, among the rim's pixels: unwound about any point of the
// hole, the rim's directions still jumped where the line to the centre crosses the rim, nothing
// was unwound and the fill took the mean of the directions' vectors: 25-32 degrees off, 20-41
// seams, a third of the cells 30 degrees or more off. Unwound about the centre itself, 5-7
// degrees off with at most 2 seams.
INSTANTIATE_TEST_SUITE_P(FurOnTheRim, FurWhorlInAHole, fur_test::rimWhorlFurCases(), caseName);

// The measure itself on holes that reach the picture's corners: it reads the drawn fur as drawn
// (a few degrees off its field) from the cells whose differences stay inside the picture.
TEST(FurMeasure, AHoleAtThePicturesEdgeIsReadWithinThePicture)
{
    for (const FurCase& c : {FurCase{"TopLeft", Field::Parting, 350, 300, 20, 15, 120, 100, 7},
                             FurCase{"BottomRight", Field::Whorl, 400, 300, 690, 590, 110, 90, 5}}) {
        const FurScene scene(c);
        const StrandReading r = fur_test::readStrands(scene, scene.rgb);
        EXPECT_GT(r.cells, 50) << c.name;
        EXPECT_LT(r.meanError, 5.0) << c.name;
    }
}

} // namespace
