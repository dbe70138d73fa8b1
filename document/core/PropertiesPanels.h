#pragma once
// The makers of the property panels of document objects. The document core builds without
// widgets: the panel library registers one maker per class at start-up (RegisterDocumentPanels
// in document_ui) and Scriptable::CreatePropertiesUI asks here, for the object's own class first
// and then for each base class in turn. Without a registered maker an object has no panel (null),
// as in a headless process. Registering again for a class replaces its maker; any thread.

#include <QMetaObject>

class QWidget;

namespace Orvex::Document {

class BaseAutomationUI;
class Scriptable;

// Makes the panel of `owner` editing `object` (the caller owns it), or null.
using PropertiesPanelMaker = BaseAutomationUI* (*)(Scriptable* owner, Scriptable* object, QWidget* parent);

void RegisterPropertiesPanel(const QMetaObject* objectClass, PropertiesPanelMaker maker);
// The maker for the class or its nearest registered base; null when none is.
PropertiesPanelMaker FindPropertiesPanel(const QMetaObject* objectClass);

} // namespace Orvex::Document
