// The per-block computation of the normal blend's instances with an 8-bit destination.

#include "processing/detail/BlendProcess.h"

#include "processing/detail/KernelInstances.h"

ORVEX_KT_EACH4B_(ORVEX_BLEND_PROCESS_INSTANCE, -1)
