// Instances and factories of separable blend modes (split over several files for compile time).
#include "processing/detail/SeparableModesProcess.h"

namespace Orvex::DataStorage {

ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_pin_light, internalFuncPinLight, Simd::VoidFn, PinLight)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_hard_mix, internalFuncHardMix, Simd::VoidFn, HardMix)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_difference, internalFuncDifference, Simd::DifferenceFn, Difference)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_exclusion, internalFuncExclusion, Simd::ExclusionFn, Exclusion)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_subtract, internalFuncSubtract, Simd::SubtractFn, Subtract)

} // namespace Orvex::DataStorage
