/*
 * Ties effect classes to the panels that edit them and opens a panel by an effect's place in its
 * layer. Registration stores a maker per Qt meta-object; the maker turns the effect's address back
 * into an index, since a panel is aimed at a layer and index pair. CreateEffectPanel goes the
 * other way, from index to effect, and asks that effect for its panel.
 */
#include "filters/effects/panels/EffectPanels.h"

#include "document/core/PropertiesPanels.h"
#include "filters/effects/panels/EmbossPanel.h"
#include "filters/effects/panels/GlowPanels.h"
#include "filters/effects/panels/OverlayPanels.h"
#include "filters/effects/panels/ShadowPanels.h"

namespace Orvex::Document {

namespace {

// Matches by address, so two effects of one kind on a layer keep separate indices; -1 means the
// layer does not hold this effect.
int indexIn(const Layer& layer, const Scriptable* effect)
{
    const auto& list = layer.GetEffects();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == effect)
            return int(i);
    return -1;
}

template <class Panel>
BaseAutomationUI* makePanel(Scriptable* owner, Scriptable* object, QWidget*)
{
    // The host owns the panel; it gets no parent.
    Layer* layer = qobject_cast<Layer*>(object);
    // An object that is no Layer casts to null and takes the same -1 path, so no panel is built.
    const int index = layer ? indexIn(*layer, owner) : -1;
    return index < 0 ? nullptr : new Panel(LayerEffectRef{layer, index});
}

} // namespace

void RegisterEffectPanels()
{
    RegisterPropertiesPanel(&DropShadow::staticMetaObject, makePanel<DropShadowUI>);
    RegisterPropertiesPanel(&InnerShadow::staticMetaObject, makePanel<InnerShadowUI>);
    RegisterPropertiesPanel(&OuterGlow::staticMetaObject, makePanel<OuterGlowUI>);
    RegisterPropertiesPanel(&InnerGlow::staticMetaObject, makePanel<InnerGlowUI>);
    RegisterPropertiesPanel(&ColorOverlay::staticMetaObject, makePanel<ColorOverlayUI>);
    RegisterPropertiesPanel(&Satin::staticMetaObject, makePanel<SatinUI>);
    RegisterPropertiesPanel(&ColorStroke::staticMetaObject, makePanel<ColorStrokeUI>);
    // The three kinds share one panel class, which reads the actual kind from the effect at its
    // index.
    RegisterPropertiesPanel(&Emboss::staticMetaObject, makePanel<EmbossUI>);
    RegisterPropertiesPanel(&Bevel::staticMetaObject, makePanel<EmbossUI>);
    RegisterPropertiesPanel(&Scarf::staticMetaObject, makePanel<EmbossUI>);
}

BaseAutomationUI* CreateEffectPanel(Layer& layer, int index)
{
    const auto& list = layer.GetEffects();
    if (index < 0 || index >= int(list.size()))
        return nullptr;
    return list[size_t(index)]->CreatePropertiesUI(&layer, nullptr);
}

} // namespace Orvex::Document
