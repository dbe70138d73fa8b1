/*
 * Ties fifteen adjustment classes to the panels that edit them. RegisterAdjustmentPanels hands the
 * document core's registry one pair per adjustment: the class's Qt meta-object as the key and an
 * instance of the makePanel template as the factory. No panel is built at that point; one comes
 * into being when its factory is called with the object being edited.
 */
#include "filters/adjustments/panels/AdjustmentPanels.h"

#include "document/core/PropertiesPanels.h"
#include "filters/adjustments/panels/Adj_BlackAndWhiteUI.h"
#include "filters/adjustments/panels/Adj_BrightnessContrastUI.h"
#include "filters/adjustments/panels/Adj_ColorBalanceUI.h"
#include "filters/adjustments/panels/Adj_CurvesUI.h"
#include "filters/adjustments/panels/Adj_ExposureUI.h"
#include "filters/adjustments/panels/Adj_HueSaturationUI.h"
#include "filters/adjustments/panels/Adj_LUT3D_UI.h"
#include "filters/adjustments/panels/Adj_LevelsUI.h"
#include "filters/adjustments/panels/Adj_PhotoFilterUI.h"
#include "filters/adjustments/panels/Adj_ThresholdUI.h"
#include "filters/adjustments/panels/GradientMapNoiseUI.h"
#include "filters/adjustments/panels/GradientMapSolidUI.h"
#include "filters/adjustments/panels/SelectiveColorUI.h"

namespace Orvex::Document {

namespace {

// The edited object has to be an adjust layer: qobject_cast gives null for a null pointer or
// another class, and the factory then returns null instead of a panel. The first argument and the
// parent widget are ignored, so a Panel is built from the layer alone and gets no parent here.
template <class Panel>
BaseAutomationUI* makePanel(Scriptable*, Scriptable* object, QWidget*)
{
    auto* layer = qobject_cast<AdjustLayer*>(object);
    return layer ? new Panel(layer) : nullptr;
}

} // namespace

void RegisterAdjustmentPanels()
{
    // Taking the factory's address instantiates makePanel, so each panel's full class must be
    // visible in this file and have a constructor that accepts an AdjustLayer pointer.
    RegisterPropertiesPanel(&Adjustment_Levels::staticMetaObject, &makePanel<Adj_LevelsUI>);
    RegisterPropertiesPanel(&Adjustment_Curves::staticMetaObject, &makePanel<Adj_CurvesUI>);
    RegisterPropertiesPanel(&Adjustment_BrightnessContrast::staticMetaObject, &makePanel<Adj_BrightnessContrastUI>);
    RegisterPropertiesPanel(&Adjustment_VibranceSaturation::staticMetaObject, &makePanel<Adj_VibranceSaturationUI>);
    RegisterPropertiesPanel(&Adjustment_HueSaturation::staticMetaObject, &makePanel<Adj_HueSaturationUI>);
    RegisterPropertiesPanel(&Adjustment_Exposure::staticMetaObject, &makePanel<ExposureUI>);
    RegisterPropertiesPanel(&Adjustment_PhotoFilter::staticMetaObject, &makePanel<PhotoFilterUI>);
    RegisterPropertiesPanel(&Adjustment_ColorBalance::staticMetaObject, &makePanel<ColorBalanceUI>);
    RegisterPropertiesPanel(&Adjustment_Threshold::staticMetaObject, &makePanel<Adj_ThresholdUI>);
    RegisterPropertiesPanel(&Adjustment_Posterize::staticMetaObject, &makePanel<Adj_PosterizeUI>);
    RegisterPropertiesPanel(&Adjustment_BlackAndWhite::staticMetaObject, &makePanel<Adj_BlackAndWhiteUI>);
    RegisterPropertiesPanel(&Adjustment_SelectiveColor::staticMetaObject, &makePanel<SelectiveColorUI>);
    RegisterPropertiesPanel(&Adjustment_GradientMapSolid::staticMetaObject, &makePanel<GradientMapSolidUI>);
    RegisterPropertiesPanel(&Adjustment_GradientMapNoise::staticMetaObject, &makePanel<GradientMapNoiseUI>);
    RegisterPropertiesPanel(&Adjustment_LUT3D::staticMetaObject, &makePanel<Adj_LUT3D_UI>);
}

} // namespace Orvex::Document
