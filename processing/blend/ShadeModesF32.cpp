// Darken, lighten, multiply, screen, color burn and linear burn: their instances with a float
// destination.

#include "processing/blend/ShadeModes.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_SHADE_MODE(ORVEX_SEPARABLE_INSTANCES_F32)

} // namespace Orvex::DataStorage
