/*
 * Supplies the defaults that document objects inherit: a fresh identity on copying, empty settings
 * hooks and a panel found through the maker registry.
 */
#include "document/core/Scriptable.h"

#include "document/core/PropertiesPanels.h"

namespace Orvex::Document {

Scriptable::Scriptable() = default;

// QObject cannot be copied, so the bases are built afresh; signal connections and dynamic
// properties stay with the source.
Scriptable::Scriptable(const Scriptable& other) : QObject(other.parent()), RefCounted(), Tagged()
{
    setObjectName(other.objectName());
}

Scriptable::~Scriptable() = default;

BaseAutomationUI* Scriptable::CreatePropertiesUI(Scriptable* object, QWidget* parent)
{
    // metaObject() is virtual, so the search starts at the object's real class.
    const PropertiesPanelMaker maker = FindPropertiesPanel(metaObject());
    return maker ? maker(this, object, parent) : nullptr;
}

void Scriptable::SaveSettings(SettingsGroupRW&) const {}

void Scriptable::LoadSettings(const SettingsGroupRO&) {}

} // namespace Orvex::Document
