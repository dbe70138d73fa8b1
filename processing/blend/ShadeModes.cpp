// The factories and checked entries of darken, lighten, multiply, screen, color burn and linear
// burn; their instances are made by destination type in ShadeModesU8/U16/F32.cpp.

#include "processing/blend/ShadeModes.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_SHADE_MODE(ORVEX_SEPARABLE_INSTANCES_ELSEWHERE)
ORVEX_FOR_EACH_SHADE_MODE(ORVEX_DEFINE_SEPARABLE_MODE)

} // namespace Orvex::DataStorage
