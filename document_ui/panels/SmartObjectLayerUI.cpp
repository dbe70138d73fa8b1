/*
 * Builds the panel's form and cuts it down to the half that fits the layer. start reads the
 * command flags and the link state once, deletes the widgets that do not apply, then enables and
 * binds the rest. bind turns a click into PlaySimpleCommand with a command name. The widgets are
 * chosen in start alone, so a later change of the link state does not alter an open panel.
 */
#include "document_ui/panels/SmartObjectLayerUI.h"

#include "document/workspace/UserCommands.h"
#include "document/workspace/WorkSpace.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace Orvex::Document {

SmartObjectLayerUI::SmartObjectLayerUI(SmartObjectLayer* layer) : BaseAutomationUI(nullptr), layer_(layer) {}

SmartObjectLayerUI::~SmartObjectLayerUI() = default;

void SmartObjectLayerUI::bind(QToolButton* button, const char* command, bool hideFirst)
{
    // The lambda keeps the bare pointer, so command must outlive the button; the callers here pass
    // string literals.
    connect(button, &QToolButton::clicked, this, [this, command, hideFirst] {
        if (hideFirst) {
            if (QWidget* host = parentWidget()) {
                QPointer<QWidget> guard(host);
                // The zero timer lets the click handler finish first, so the command is sent
                // before the host is hidden.
                QTimer::singleShot(0, host, [guard] {
                    if (guard)
                        guard->hide();
                });
            }
        }
        emit PlaySimpleCommand(command);
    });
}

void SmartObjectLayerUI::start(WorkSpace* ws)
{
    ws_ = ws;
    ui_.setupUi(this);
    // The form already exists here; without a layer or workspace its buttons stay unconnected.
    if (!layer_ || !ws)
        return;
    const uint32_t f = UserCommands::SO_Flags(*ws, ws->GetActiveLayers());
    // Tests one flag by its number: with f = 0x18, bit(3) and bit(4) are true and bit(6) is false.
    const auto bit = [f](int n) { return (f & (1u << n)) != 0; };
    const int state = layer_->GetLinkState();
    // Takes the pointer by reference and nulls it, so the later null tests see that the widget is
    // gone.
    const auto drop = [](auto*& widget) {
        delete widget;
        widget = nullptr;
    };
    if (UserCommands::IsLinkedSmartObject(*layer_)) {
        drop(ui_.gbEmbed);
        // Deleting a widget also deletes its children, so the pointers of the embedded half are
        // cleared rather than left dangling for users of form().
        ui_.bnRefresh2 = ui_.bnEditContents2 = ui_.bnEmbedToLinked = ui_.bnConvertToLayers2 = nullptr;
        ui_.sLinkedRef->setText(layer_->linkPath);
        // State 1 keeps the warning and state 2 keeps the refresh button, so the two never stay
        // together.
        if (state != 1)
            drop(ui_.sWarning);
        if (state != 2)
            drop(ui_.bnRefresh);
        ui_.bnRelink->setEnabled(bit(4));
        ui_.bnEditContents1->setEnabled(bit(3));
        ui_.bnLinkedToEmbed->setEnabled(bit(7));
        ui_.bnConvertToLayers1->setEnabled(bit(9));
        bind(ui_.bnRelink, "SO_RelinkToFile", false);
        if (ui_.bnRefresh)
            bind(ui_.bnRefresh, "SO_UpdateModifiedContent", true);
        bind(ui_.bnEditContents1, "SO_EditContents", true);
        bind(ui_.bnLinkedToEmbed, "SO_LinkedToEmbed", true);
        bind(ui_.bnConvertToLayers1, "SO_ConvertToLayers", true);
    } else {
        drop(ui_.gbLinked);
        ui_.sLinkedRef = ui_.sWarning = nullptr;
        ui_.bnRelink = ui_.bnRefresh = ui_.bnEditContents1 = ui_.bnLinkedToEmbed = ui_.bnConvertToLayers1 = nullptr;
        // An embedded layer keeps its refresh button only if it still has a link path and the
        // state is 2.
        if (layer_->linkPath.isEmpty() || state != 2)
            drop(ui_.bnRefresh2);
        ui_.bnEditContents2->setEnabled(bit(3));
        ui_.bnEmbedToLinked->setEnabled(bit(6));
        ui_.bnConvertToLayers2->setEnabled(bit(9));
        if (ui_.bnRefresh2)
            bind(ui_.bnRefresh2, "SO_UpdateModifiedContent", true);
        bind(ui_.bnEditContents2, "SO_EditContents", true);
        bind(ui_.bnEmbedToLinked, "SO_EmbedToLinked", false);
        bind(ui_.bnConvertToLayers2, "SO_ConvertToLayers", true);
    }
}

} // namespace Orvex::Document
