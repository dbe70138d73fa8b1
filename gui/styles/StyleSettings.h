#pragma once

#include "foundation/SettingsGroup.h"

// The settings the styles read ("Style", "UIScale" in the application's base group): the
// application's Qt settings unless another store is installed (tests, embedding hosts).

namespace Orvex::Style {

SettingsGroupRW styleSettingsGroup();
// Installs a store (not owned; must outlive its use); null restores the application's settings.
void setStyleSettingsStore(ISettings* store);

} // namespace Orvex::Style
