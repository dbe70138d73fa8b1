#pragma once
// The effect panels' makers: RegisterEffectPanels makes each effect with a panel answer
// CreatePropertiesUI(layer, parent) with its panel for the layer that carries it (the effect's
// index found in the layer's list). Called once at start-up beside RegisterDocumentPanels.

namespace Orvex::Document {

class BaseAutomationUI;
class Layer;
class LayerEffect;

void RegisterEffectPanels();
// The panel of the effect at `index` of `layer`, or null when that effect has none.
BaseAutomationUI* CreateEffectPanel(Layer& layer, int index);

} // namespace Orvex::Document
