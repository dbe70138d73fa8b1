// The contrast and comparing modes' instances with an 16-bit destination.

#include "processing/blend/LightDifferenceModes.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_CONTRAST_MODE(ORVEX_SEPARABLE_INSTANCES_U16)

} // namespace Orvex::DataStorage
