#include "gui/styles/StyleSettings.h"

#include "cmm/manager/ColorSettings.h"

namespace Orvex::Style {

namespace {
ISettings* g_store = nullptr;
} // namespace

SettingsGroupRW styleSettingsGroup()
{
    // The colour manager's accessor opens the same application store; its base group is ours.
    ISettings* store = g_store ? g_store : DataStorage::colorSettingsGroup(QString()).store();
    return SettingsGroupRW(store, QString());
}

void setStyleSettingsStore(ISettings* store) { g_store = store; }

} // namespace Orvex::Style
