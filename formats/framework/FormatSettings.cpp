#include "formats/framework/FormatSettings.h"

#include "cmm/manager/ColorSettings.h"

#include <atomic>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
std::atomic<ISettings*> g_store{nullptr};
}  // namespace

SettingsGroupRW formatSettingsGroup(const QString& name)
{
    ISettings* store = g_store.load(std::memory_order_acquire);
    // The colour manager's accessor opens the application's store (as the styles' does).
    return SettingsGroupRW(store ? store : DataStorage::colorSettingsGroup(QString()).store(), name);
}

void setFormatSettingsStore(ISettings* store)
{
    g_store.store(store, std::memory_order_release);
}

int screenResolution()
{
    bool ok = false;
    const int value = formatSettingsGroup(QStringLiteral("Units")).value(QStringLiteral("ScreenResolution"), 72).toInt(&ok);
    return ok && value > 0 ? value : 72;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
