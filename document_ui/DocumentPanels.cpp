/*
 * Connects the document core to its widgets by registering one factory per meta object and a
 * reporter for filter failures. The factories share a signature but read different arguments: the
 * blend options use the edited object, the layer panels use the owner.
 */
#include "document_ui/DocumentPanels.h"

#include "document/compositing/LayerCombiner.h"
#include "document/core/PropertiesPanels.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/workspace/LayerCommands.h"
#include "document_ui/panels/BlendOptionsPanel.h"
#include "document_ui/panels/ShapesLayerUI.h"
#include "document_ui/panels/SmartObjectLayerUI.h"
#include "document_ui/panels/TextOnPathLayerUI.h"

#include <QMessageBox>

namespace Orvex::Document {

namespace {

BaseAutomationUI* makeBlendOptions(Scriptable*, Scriptable* object, QWidget*)
{
    // The panel edits the layer's options; the host owns it and gives it no parent.
    Layer* layer = qobject_cast<Layer*>(object);
    return layer ? new CombinerUI(layer, nullptr) : nullptr;
}

template <class LayerClass, class Panel>
BaseAutomationUI* makeLayerPanel(Scriptable* owner, Scriptable*, QWidget*)
{
    // The cast is unchecked, so the meta object a factory is registered under must belong to the
    // same LayerClass.
    return new Panel(static_cast<LayerClass*>(owner));
}

void showFilterFailure(const QString& title, const QString& text)
{
    // Blocks in a modal loop until the user closes the box.
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

} // namespace

void RegisterDocumentPanels()
{
    // The key is the combiner's class, although the panel itself is built for the layer.
    RegisterPropertiesPanel(&LayerCombiner::staticMetaObject, makeBlendOptions);
    RegisterPropertiesPanel(&ShapesLayer::staticMetaObject, makeLayerPanel<ShapesLayer, ShapesLayerUI>);
    RegisterPropertiesPanel(&TextOnPathLayer::staticMetaObject, makeLayerPanel<TextOnPathLayer, TextOnPathLayerUI>);
    RegisterPropertiesPanel(&SmartObjectLayer::staticMetaObject,
                            makeLayerPanel<SmartObjectLayer, SmartObjectLayerUI>);
    SetFilterFailureReporter(showFilterFailure);
}

} // namespace Orvex::Document
