#include "document_ui/BaseAutomationUI.h"

#include "document/core/Scriptable.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

namespace Orvex::Document {

BaseAutomationUI::BaseAutomationUI(QWidget* parent) : QWidget(parent) {}

BaseAutomationUI::~BaseAutomationUI() = default;

void BaseAutomationUI::SendCommand(const Scriptable* owner, const char* tag, WorkSpace* WS)
{
    if (!commandFlag_)
        return;
    SettingsMap store;
    SettingsGroupRW group(&store, QString::fromLatin1(tag ? tag : ""));
    if (owner)
        owner->SaveSettings(group);
    emit WriteCommand(tag, WS, &group);
}

} // namespace Orvex::Document
