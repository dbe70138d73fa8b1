// The separable blend modes' instances with an 8-bit destination, every mode of the registry.

#include "processing/SeparableModes.h"

#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

ORVEX_FOR_EACH_SEPARABLE_MODE(ORVEX_SEPARABLE_INSTANCES_U8)

} // namespace Orvex::DataStorage
