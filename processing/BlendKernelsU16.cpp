// The per-block computation of the normal blend's instances with a 16-bit destination.

#include "processing/detail/BlendProcess.h"

#include "processing/detail/KernelInstances.h"

namespace Orvex::DataStorage {

ORVEX_KT_EACH4B_(ORVEX_BLEND_PROCESS_INSTANCE, ChannelU16)

} // namespace Orvex::DataStorage
