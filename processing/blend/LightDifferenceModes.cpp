// The factories and checked entries of the contrast and comparing modes; their instances are made
// by destination type in LightDifferenceModesU8/U16/F32.cpp.

#include "processing/blend/LightDifferenceModes.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_CONTRAST_MODE(ORVEX_SEPARABLE_INSTANCES_ELSEWHERE)
ORVEX_FOR_EACH_CONTRAST_MODE(ORVEX_DEFINE_SEPARABLE_MODE)

} // namespace Orvex::DataStorage
