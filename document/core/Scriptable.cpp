#include "document/core/Scriptable.h"

namespace Orvex::Document {

Scriptable::Scriptable() = default;

Scriptable::Scriptable(const Scriptable& other) : QObject(other.parent()), RefCounted(), Tagged()
{
    setObjectName(other.objectName());
}

Scriptable::~Scriptable() = default;

BaseAutomationUI* Scriptable::CreatePropertiesUI(Scriptable*, QWidget*)
{
    return nullptr;
}

void Scriptable::SaveSettings(SettingsGroupRW&) const {}

void Scriptable::LoadSettings(const SettingsGroupRO&) {}

} // namespace Orvex::Document
