#pragma once
// The settings the GPU layer reads ("WorkSpace/Viewport/brushError", "SupportEmail" in the
// application's base group): the application's Qt settings unless another store is installed
// (tests, embedding hosts). GUI thread.

#include "foundation/SettingsGroup.h"

namespace Orvex::GPU {

SettingsGroupRW gpuSettingsGroup();
// Installs a store (not owned; must outlive its use); null restores the application's settings.
void setGpuSettingsStore(ISettings* store);

}  // namespace Orvex::GPU
