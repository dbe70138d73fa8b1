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
    expectWholeWindowsAndAStraightBand(GetParam(), smallDetails);
}

INSTANTIATE_TEST_SUITE_P(Fronts, PentimoreCoreV3OnARepeatingFront, repeatingFronts(), frontName);

} // namespace
