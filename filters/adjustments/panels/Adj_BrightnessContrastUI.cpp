/*
 * Describes brightness/contrast and vibrance/saturation as two constant tables and hands each to
 * the shared TwoValuePanel when its panel is constructed. A table holds the texts, slot names,
 * value range, preset list and a pair of functions that read and write the two values, so the base
 * needs no knowledge of the concrete adjustment.
 */
#include "filters/adjustments/panels/Adj_BrightnessContrastUI.h"

#include "gui/widgets/ParamDbl.h"

namespace Orvex::Document {

namespace {

// Lets the base create presets through a plain function pointer, without naming their type.
template <class PresetT>
TwoValuePresetBase* makePreset()
{
    return new PresetT();
}

const TwoValueKind kBrightnessContrast{
    "Brightness/Contrast", "Adj_BrightnessContrastUIClass", "Brightness", "Contrast",
    SLOT(OnBrightnessChanged(double)), SLOT(OnContrastChanged(double)), -200, 200,
    &Adj_BrightnessContrastUI::presetsList,
    [](const Adjustment& a, double& b, double& c) {
        // The cast is unchecked, so this table fits only a layer whose adjustment really is a
        // brightness/contrast one.
        const auto& bc = static_cast<const Adjustment_BrightnessContrast&>(a);
        b = bc.brightness;
        c = bc.contrast;
    },
    [](Adjustment& a, double b, double c) {
        auto& bc = static_cast<Adjustment_BrightnessContrast&>(a);
        bc.brightness = b;
        bc.contrast = c;
    }};

const TwoValueKind kVibranceSaturation{
    "Vibrance/Saturation", "Adj_VibranceSaturationUIClass", "Vibrance", "Saturation",
    SLOT(OnVibranceChanged(double)), SLOT(OnSaturationChanged(double)), -100, 100,
    &Adj_VibranceSaturationUI::presetsList,
    [](const Adjustment& a, double& v, double& s) {
        const auto& vs = static_cast<const Adjustment_VibranceSaturation&>(a);
        v = vs.vibrance;
        s = vs.saturation;
    },
    [](Adjustment& a, double v, double s) {
        auto& vs = static_cast<Adjustment_VibranceSaturation&>(a);
        vs.vibrance = v;
        vs.saturation = s;
    }};

} // namespace

Adj_BrightnessContrastUI::Adj_BrightnessContrastUI(AdjustLayer* layer)
    : TwoValuePanel(layer, kBrightnessContrast, &makePreset<sPreset>)
{
}

Presets* Adj_BrightnessContrastUI::presetsList()
{
    return Presets_Adj_BrightnessContrastUI::instance();
}

Adj_VibranceSaturationUI::Adj_VibranceSaturationUI(AdjustLayer* layer)
    : TwoValuePanel(layer, kVibranceSaturation, &makePreset<sPreset>)
{
}

Presets* Adj_VibranceSaturationUI::presetsList()
{
    return Presets_Adj_VibranceSaturationUI::instance();
}

} // namespace Orvex::Document
