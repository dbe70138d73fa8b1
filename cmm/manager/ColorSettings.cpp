/*
 * Hands out settings groups from a replaceable store, falling back to a QSettings store built on
 * first need when none is installed.
 */
#include "cmm/manager/ColorSettings.h"

#include "foundation/TSettings.h"

#include <QSettings>
#include <atomic>
#include <memory>
#include <mutex>

namespace Orvex::DataStorage {

namespace {
std::atomic<ISettings *> g_store{nullptr};

ISettings *applicationStore()
{
    static std::once_flag once;
    static std::unique_ptr<QSettings> settings;
    static std::unique_ptr<TSettings<QSettings>> store;
    // Concurrent first callers wait here until both objects exist. The store is built on the
    // settings object, so that one has to be made first.
    std::call_once(once, [] {
        settings = std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Orvex"),
                                               QStringLiteral("Pentimore"));
        store = std::make_unique<TSettings<QSettings>>(settings.get());
    });
    return store.get();
}
} // namespace

SettingsGroupRW colorSettingsGroup(const QString &name)
{
    // Acquire pairs with the release in setColorSettingsStore, so a thread that sees the pointer
    // also sees the store behind it fully built.
    ISettings *store = g_store.load(std::memory_order_acquire);
    return SettingsGroupRW(store ? store : applicationStore(), name);
}

void setColorSettingsStore(ISettings *store) { g_store.store(store, std::memory_order_release); }

} // namespace Orvex::DataStorage
