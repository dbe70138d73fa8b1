// Instances and factories of separable blend modes (split over several files for compile time).
#include "processing/detail/SeparableModesProcess.h"

namespace Orvex::DataStorage {

ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_overlay, internalFuncOverlay, Simd::OverlayFn, Overlay)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_soft_light, internalFuncSoftLight, Simd::SoftLightFn, SoftLight)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_hard_light, internalFuncHardLight, Simd::HardLightFn, HardLight)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_linear_light, internalFuncLinearLight, Simd::VoidFn, LinearLight)
ORVEX_DEFINE_SEPARABLE_MODE(DataProcessing_vivid_light, internalFuncVividLight, Simd::VoidFn, VividLight)

} // namespace Orvex::DataStorage
