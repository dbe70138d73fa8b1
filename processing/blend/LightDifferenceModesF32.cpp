// The contrast and comparing modes' instances with a float destination.

#include "processing/blend/LightDifferenceModes.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_CONTRAST_MODE(ORVEX_SEPARABLE_INSTANCES_F32)

} // namespace Orvex::DataStorage
