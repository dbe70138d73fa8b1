// The factories and checked entries of every separable blend mode in the registry; the instances
// they create are made by destination type in SeparableModesU8/U16/F32.cpp.

#include "processing/SeparableModes.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_SEPARABLE_MODE(ORVEX_SEPARABLE_INSTANCES_ELSEWHERE)
ORVEX_FOR_EACH_SEPARABLE_MODE(ORVEX_DEFINE_SEPARABLE_MODE)

} // namespace Orvex::DataStorage
