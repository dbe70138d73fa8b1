// Instances and factories of separable blend modes (split over several files for compile time).
#include "processing/detail/SeparableModesProcess.h"

namespace Orvex::DataStorage {

ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_darken, internalFuncDarken, Simd::DarkenFn, Darken)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_lighten, internalFuncLighten, Simd::LightenFn, Lighten)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_multiply, internalFuncMultiply, Simd::MultiplyFn, Multiply)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_screen, internalFuncScreen, Simd::ScreenFn, Screen)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_plus_ab, internalFuncPlusAb, Simd::VoidFn, PlusAb)

} // namespace Orvex::DataStorage
