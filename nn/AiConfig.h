#pragma once

#include "nn/GpuAdapterCheck.h"

#include <QString>

#include <string_view>

// The GPU gate of the neural-network engine: the AI configuration file's "GPU=" switch and
// the graphics-adapter check.
//
// "orvex_ai.cfg" is looked up in the shared-documents location. A line switches the GPU off
// when, with blanks and tabs stripped at both ends, it starts with "GPU=" and then '0', 'N',
// 'n', or 'O'/'o' followed by 'F'/'f'. No line switches it back on. Any thread.

namespace Orvex {
namespace NN {

// True when "orvex_ai.cfg" switches the GPU off; false when there is no such file or it is no
// regular file (a FIFO, a device or a folder is not read). A status query failing for a reason
// other than "not found" throws std::filesystem::filesystem_error.
bool configGpuOff();
// The same under the name the framework start uses.
inline bool readAiConfig()
{
    return configGpuOff();
}
// The same for a given file path (empty = no file).
bool aiConfigFileDisablesGpu(const QString& path);
// The rule for one line (without its line end).
bool aiConfigLineDisablesGpu(std::string_view line);

// The GPU-off decision: the configuration file, else the adapter check on the given adapters
// (not run when the file already switched the GPU off). A configuration file that cannot be
// examined is logged and treated as absent.
bool gpuDisabledByConfigOrAdapters(IGpuAdapterApi& adapters);

// The process's GPU-off flag: that decision on this platform's adapters, taken on the first
// call and kept.
bool startupGpuDisabled();

} // namespace NN
} // namespace Orvex
