// The factory and checked entry of color dodge; its instances are made by destination type in
// ColorDodgeModeU8/U16/F32.cpp.

#include "processing/blend/ColorDodgeMode.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_DODGE_MODE(ORVEX_SEPARABLE_INSTANCES_ELSEWHERE)
ORVEX_FOR_EACH_DODGE_MODE(ORVEX_DEFINE_SEPARABLE_MODE)

} // namespace Orvex::DataStorage
