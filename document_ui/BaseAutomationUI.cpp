#include "document_ui/BaseAutomationUI.h"

#include "document/core/Scriptable.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

namespace Orvex::Document {

BaseAutomationUI::BaseAutomationUI(QWidget* parent) : QWidget(parent) {}

BaseAutomationUI::~BaseAutomationUI()
{
    // The panel's own members are gone by now while its child widgets are deleted only later, by
    // QWidget: what a child sends meanwhile (a field losing the keyboard finishes the typed edit)
    // must not reach the panel's slots.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void BaseAutomationUI::SendCommand(const Scriptable* owner, const char* tag, WorkSpace* WS)
{
    if (!recordCommands_)
        return;
    SettingsMap store;
    SettingsGroupRW group(&store, QString::fromLatin1(tag ? tag : ""));
    if (owner)
        owner->SaveSettings(group);
    emit WriteCommand(tag, WS, &group);
}

} // namespace Orvex::Document
