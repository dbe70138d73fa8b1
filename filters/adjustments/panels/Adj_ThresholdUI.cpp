/*
 * Describes the threshold and posterize panels as data: each `OneValueKind` holds the texts, slot,
 * range, default and the accessors of the one value, and the constructors hand it to
 * `OneValuePanel` with a preset factory.
 */
#include "filters/adjustments/panels/Adj_ThresholdUI.h"

namespace Orvex::Document {

namespace {

template <class PresetT>
OneValuePresetBase* makePreset()
{
    // Each call makes a new preset and keeps no pointer to it.
    return new PresetT();
}

// The accessors cast without a check, so this record may only be used with a threshold adjustment.
const OneValueKind kThreshold{
    "Threshold", "Adj_ThresholdUIClass", "Threshold", "vThreshold", SLOT(OnThresholdChanged(int)), 0, 100, 50, &Adj_ThresholdUI::presetsList,
    [](const Adjustment& a) { return static_cast<const Adjustment_Threshold&>(a).threshold; },
    [](Adjustment& a, int32_t v) { static_cast<Adjustment_Threshold&>(a).threshold = v; }, true};

// As above, for a posterize adjustment only.
const OneValueKind kPosterize{
    "Posterize", "Adj_PosterizeUIClass", "Levels", "vSample", SLOT(OnParameterChanged(int)), 2, 255, 4, &Adj_PosterizeUI::presetsList,
    [](const Adjustment& a) { return static_cast<const Adjustment_Posterize&>(a).levels; },
    [](Adjustment& a, int32_t v) { static_cast<Adjustment_Posterize&>(a).levels = v; }, false};

} // namespace

Adj_ThresholdUI::Adj_ThresholdUI(AdjustLayer* layer) : OneValuePanel(layer, kThreshold, &makePreset<sPreset>) {}

Presets* Adj_ThresholdUI::presetsList()
{
    return Presets_Adj_ThresholdUI::instance();
}

Adj_PosterizeUI::Adj_PosterizeUI(AdjustLayer* layer) : OneValuePanel(layer, kPosterize, &makePreset<sPreset>) {}

Presets* Adj_PosterizeUI::presetsList()
{
    return Presets_Adj_PosterizeUI::instance();
}

} // namespace Orvex::Document
