// Color dodge: its instances with an 8-bit destination.

#include "processing/blend/ColorDodgeMode.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_DODGE_MODE(ORVEX_SEPARABLE_INSTANCES_U8)

} // namespace Orvex::DataStorage
