#pragma once
// SmartObjectLayerUI: the properties panel of a smart-object layer. It shows whether the content
// is linked to a file (with its path, and a warning when the file is missing) or embedded, and
// offers the smart-object commands as buttons enabled by the command flags. It changes nothing
// itself: a button sends its command's name through PlaySimpleCommand to the panel's host (the
// commands that replace the content first hide the host window on the next turn of the event
// loop). No transaction. GUI thread only.

#include "document/layers/SmartObjectLayer.h"
#include "document_ui/BaseAutomationUI.h"
#include "document_ui/panels/detail/SmartObjectForm.h"

namespace Orvex::Document {

class SmartObjectLayerUI : public BaseAutomationUI
{
    Q_OBJECT

public:
    explicit SmartObjectLayerUI(SmartObjectLayer* layer);
    ~SmartObjectLayerUI() override;

    const SmartObjectLayerUIClass& form() const { return ui_; }

signals:
    void PlaySimpleCommand(const char* name);

public slots:
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool) {}

private:
    // The button sends the command; hideFirst hides the parent window on the next event turn.
    void bind(QToolButton* button, const char* command, bool hideFirst);

    SmartObjectLayerUIClass ui_;
    SharedPtr<SmartObjectLayer> layer_;
    WorkSpace* ws_ = nullptr;
};

} // namespace Orvex::Document
