// Instances and factories of separable blend modes (split over several files for compile time).
#include "processing/detail/SeparableModesProcess.h"

namespace Orvex::DataStorage {

ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_color_burn, internalFuncColorBurn, Simd::ColorBurnFn, ColorBurn)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_color_dodge, internalFuncColorDodge, Simd::ColorDodgeFn, ColorDodge)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_linear_burn, internalFuncLinearBurn, Simd::VoidFn, LinearBurn)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_plus, internalFuncPlus, Simd::PlusFn, Plus)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_divide, internalFuncDivide, Simd::DivideFn, Divide)

} // namespace Orvex::DataStorage
