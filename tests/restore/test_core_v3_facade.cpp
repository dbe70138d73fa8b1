#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/shared/RestoreContext.h"
#include "foundation/ProgressData.h"
#include "test_front_scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Orvex;
using namespace front_test;
using Orvex::Document::Filters::PentimoreCore_v3;

namespace {

bool smallDetails(Orvex::Document::Filters::RestoreContext& filter, std::uint8_t hole, const IRect& rect)
{
    DataStorage::ProgressData progress;
    return PentimoreCore_v3(filter, hole, rect, &progress);
}

class PentimoreCoreV3OnARepeatingFront : public ::testing::TestWithParam<FrontCase>
{
};

// A front whose windows repeat: the pixel-by-pixel fill lays whole windows (or wall) into the
// hole, not torn pieces of frames and glass, and the band runs on straight through it.
TEST_P(PentimoreCoreV3OnARepeatingFront, WindowsStayWholeAndTheBandStraight)
{
    const FrontCase& c = GetParam();
    const Front front{c.brick};
    FrontFill f(c, 11);
    ASSERT_TRUE(f.run(smallDetails));
    const Outcome drawn = judgeFront(front, FrontFill::kW, FrontFill::kH, f.rgb, f.hole);
    ASSERT_GT(drawn.windows, 0);
    EXPECT_EQ(drawn.halved, 0);
    EXPECT_EQ(drawn.bentColumns, 0);
    const Outcome filled = judgeFront(front, FrontFill::kW, FrontFill::kH, f.filled, f.hole);
    EXPECT_EQ(filled.halved, 0) << c.name << ": of " << filled.windows << " windows";
    EXPECT_EQ(filled.bentColumns, 0) << c.name << ": of " << filled.bandColumns << " columns";
}

INSTANTIATE_TEST_SUITE_P(
    Fronts, PentimoreCoreV3OnARepeatingFront,
    ::testing::Values(FrontCase{"plaster_windows", false, 420, 140, 150, 110, 0.0},
                      FrontCase{"plaster_band", false, 500, 300, 130, 140, 0.0},
                      FrontCase{"brick_windows", true, 420, 140, 150, 110, 0.0}),
    [](const ::testing::TestParamInfo<FrontCase>& i) { return std::string(i.param.name); });

} // namespace
