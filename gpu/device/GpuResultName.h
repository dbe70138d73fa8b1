#pragma once
// The symbolic name of a result code for log and error texts ("D3DERR_DEVICELOST", "E_FAIL",
// "S_OK"); "Unknown" for codes the table does not hold. Pure; any thread.

#include "gpu/device/GpuConstants.h"

namespace Orvex::GPU {

const char* gpuResultName(GpuResult code);

}  // namespace Orvex::GPU
