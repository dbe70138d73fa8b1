// The per-block computation of the normal blend's instances with a 16-bit destination.

#include "processing/BlendProcess.h"

#include "processing/KernelInstances.h"

ORVEX_KT_EACH4B_(ORVEX_BLEND_PROCESS_INSTANCE, -2)
