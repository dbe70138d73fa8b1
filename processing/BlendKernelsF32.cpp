// The per-block computation of the normal blend's instances with a float destination.

#include "processing/detail/BlendProcess.h"

#include "processing/detail/KernelInstances.h"

namespace Orvex::DataStorage {

ORVEX_KT_EACH4B_(ORVEX_BLEND_PROCESS_INSTANCE, ChannelF32)

} // namespace Orvex::DataStorage
