/*
 * Resolves the settings store anew on each gpuSettingsGroup call: the installed g_store if set,
 * else the application's colour settings store.
 */
#include "gpu/base/GpuSettings.h"

#include "cmm/manager/ColorSettings.h"

namespace Orvex::GPU {

namespace {
ISettings* g_store = nullptr;
}

SettingsGroupRW gpuSettingsGroup()
{
    ISettings* store = g_store ? g_store : DataStorage::colorSettingsGroup(QString()).store();
    return SettingsGroupRW(store, QString());
}

void setGpuSettingsStore(ISettings* store) { g_store = store; }

}  // namespace Orvex::GPU
