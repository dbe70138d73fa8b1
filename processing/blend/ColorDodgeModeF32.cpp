// Color dodge: its instances with a float destination.

#include "processing/blend/ColorDodgeMode.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_DODGE_MODE(ORVEX_SEPARABLE_INSTANCES_F32)

} // namespace Orvex::DataStorage
