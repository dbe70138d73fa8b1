#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "test_front_scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;
using namespace front_test;

namespace {

bool generalProcessing(Orvex::Document::Filters::RestoreContext& filter, std::uint8_t hole, const IRect& rect)
{
    return PentimoreCore(filter, hole, rect, nullptr);
}

class PentimoreCoreOnAFront : public ::testing::TestWithParam<FrontCase>
{
};

// Where the fill lays pieces of windows against the wall, the pieces keep their colours: the
// seams between them are not blended into smears of glass over plaster.
TEST_P(PentimoreCoreOnAFront, WindowsAreNotWashedIntoTheWall)
{
    const FrontCase& c = GetParam();
    const Front front{c.brick};
    FrontFill f(c, 7);
    ASSERT_TRUE(f.run(generalProcessing));
    const double washed = washedShare(f.filled, f.hole, front.palette());
    // The front itself, noise and all, has none.
    EXPECT_EQ(washedShare(f.rgb, f.hole, front.palette()), 0.0);
    EXPECT_LT(washed, c.most) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Fronts, PentimoreCoreOnAFront,
    ::testing::Values(FrontCase{"plaster_windows", false, 420, 140, 150, 110, 0.11},
                      FrontCase{"plaster_band", false, 500, 300, 130, 140, 0.065},
                      FrontCase{"brick_windows", true, 420, 140, 150, 110, 0.27},
                      FrontCase{"brick_band", true, 500, 300, 130, 140, 0.24}),
    [](const ::testing::TestParamInfo<FrontCase>& i) { return std::string(i.param.name); });

class PentimoreCoreOnARepeatingFront : public ::testing::TestWithParam<FrontCase>
{
};

// A front whose windows repeat: the fill lays whole windows (or wall) into the hole, not halves
// of them, and the band runs on straight through it.
TEST_P(PentimoreCoreOnARepeatingFront, WindowsStayWholeAndTheBandStraight)
{
    expectWholeWindowsAndAStraightBand(GetParam(), generalProcessing);
}

INSTANTIATE_TEST_SUITE_P(Fronts, PentimoreCoreOnARepeatingFront, repeatingFronts(), frontName);

} // namespace
