/*
 * Defines the lcGpu category that the GPU sources log through.
 */
#include "gpu/base/GpuLog.h"

namespace Orvex::GPU {

Q_LOGGING_CATEGORY(lcGpu, "lib.dv")

}  // namespace Orvex::GPU
