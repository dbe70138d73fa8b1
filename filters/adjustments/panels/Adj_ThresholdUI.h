/*
 * Pairs each one-value panel with its preset type. The presets leave reading and writing to the
 * static functions of the adjustment, so the storage format is kept in one place, and the panels
 * only pass their control's value to `changeValue`.
 */
#pragma once
// The property panels of threshold (level 0..100, default 50, presets "Threshold", key
// "Threshold") and posterize (levels 2..255, default 4, presets "Posterize", key "Levels"), both
// one-value panels.

#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/panels/OneValuePanel.h"

namespace Orvex::Document {

struct ThresholdPreset : public OneValuePresetBase
{
    // The same default as in `kThreshold`; the two have to change together.
    ThresholdPreset() : OneValuePresetBase(50) {}
    void save(SettingsGroupRW& group) const override { Adjustment_Threshold::writeParams(value, group); }
    void load(const SettingsGroupRO& group) override { Adjustment_Threshold::readParams(value, group); }
};

struct PosterizePreset : public OneValuePresetBase
{
    // Matches the default of 4 in `kPosterize`.
    PosterizePreset() : OneValuePresetBase(4) {}
    void save(SettingsGroupRW& group) const override { Adjustment_Posterize::writeLevels(value, group); }
    void load(const SettingsGroupRO& group) override { value = Adjustment_Posterize::readLevels(group); }
};

class Adj_ThresholdUI : public OneValuePanel
{
    Q_OBJECT

public:
    using sPreset = ThresholdPreset;
    explicit Adj_ThresholdUI(AdjustLayer* layer);
    static Presets* presetsList();

private slots:
    // `kThreshold` names this slot as text, so renaming it here alone breaks the connection at run
    // time.
    void OnThresholdChanged(int b) { changeValue(b); }
};

ORVEX_PANEL_PRESETS(Adj_ThresholdUI, "Threshold")

class Adj_PosterizeUI : public OneValuePanel
{
    Q_OBJECT

public:
    using sPreset = PosterizePreset;
    explicit Adj_PosterizeUI(AdjustLayer* layer);
    static Presets* presetsList();

private slots:
    // Named as text in `kPosterize`, like the threshold slot.
    void OnParameterChanged(int a) { changeValue(a); }
};

ORVEX_PANEL_PRESETS(Adj_PosterizeUI, "Posterize")

} // namespace Orvex::Document
