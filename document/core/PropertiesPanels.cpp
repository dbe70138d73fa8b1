/*
 * Keeps one process-wide list of class and maker pairs behind a mutex. Registration writes it, and
 * lookup climbs from a class through its bases, so a derived class without an entry gets its
 * base's panel.
 */
#include "document/core/PropertiesPanels.h"

#include <mutex>
#include <utility>
#include <vector>

namespace Orvex::Document {

namespace {

struct Registry
{
    std::mutex mutex;
    std::vector<std::pair<const QMetaObject*, PropertiesPanelMaker>> makers;
};

Registry& registry()
{
    // Built on first use, so a registration made during static initialisation finds it ready.
    static Registry r;
    return r;
}

} // namespace

void RegisterPropertiesPanel(const QMetaObject* objectClass, PropertiesPanelMaker maker)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& entry : r.makers)
        if (entry.first == objectClass) {
            entry.second = maker;
            return;
        }
    r.makers.emplace_back(objectClass, maker);
}

PropertiesPanelMaker FindPropertiesPanel(const QMetaObject* objectClass)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // An entry with a null maker is passed over and the search goes on to the base class.
    for (const QMetaObject* m = objectClass; m; m = m->superClass())
        for (const auto& entry : r.makers)
            if (entry.first == m && entry.second)
                return entry.second;
    return nullptr;
}

} // namespace Orvex::Document
