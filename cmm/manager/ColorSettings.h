#pragma once
// The settings store that the colour managers read ("Profiles", "Profiles/XFrom" and their
// sub-groups): the application's Qt settings (organisation "Orvex", application "Pentimore")
// unless another store is installed. Reads only; the store must outlive its use.
#include "foundation/SettingsGroup.h"

namespace Orvex::DataStorage {

// The group `name` under the application's base group.
SettingsGroupRW colorSettingsGroup(const QString &name);
// Installs a store (tests, embedding hosts); null restores the application's settings.
void setColorSettingsStore(ISettings *store);

} // namespace Orvex::DataStorage
