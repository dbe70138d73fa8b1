/*
 * Gives two adjustments their own panel classes while the work stays in TwoValuePanel. Each class
 * only puts names on the base's first and second value: accessors read them, and private slots
 * pass a control's new value to changeFirst or changeSecond.
 */
#pragma once
// The property panels of brightness/contrast (values -200..200, presets "BrightnessContrast",
// keys "Brightness" and "Contrast") and vibrance/saturation (values -100..100, presets
// "VibranceSaturation"), both two-value panels.

#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "filters/adjustments/panels/TwoValuePanel.h"

namespace Orvex::Document {

class Adj_BrightnessContrastUI : public TwoValuePanel
{
    Q_OBJECT

public:
    using sPreset = TwoValuePreset<Adjustment_BrightnessContrast>;
    explicit Adj_BrightnessContrastUI(AdjustLayer* layer);
    static Presets* presetsList();
    // First and second follow the order in the kind's read and write functions; changing the order
    // in one place only would swap the two values.
    double brightness() const { return first(); }
    double contrast() const { return second(); }
    GUI::ParamDbl* brightnessControl() const { return firstControl(); }
    GUI::ParamDbl* contrastControl() const { return secondControl(); }

private slots:
    // The kind table names these slots as text, so name and double argument must match it exactly.
    void OnBrightnessChanged(double b) { changeFirst(b); }
    void OnContrastChanged(double c) { changeSecond(c); }
};

ORVEX_PANEL_PRESETS(Adj_BrightnessContrastUI, "BrightnessContrast")

class Adj_VibranceSaturationUI : public TwoValuePanel
{
    Q_OBJECT

public:
    using sPreset = TwoValuePreset<Adjustment_VibranceSaturation>;
    explicit Adj_VibranceSaturationUI(AdjustLayer* layer);
    static Presets* presetsList();
    double vibrance() const { return first(); }
    double saturation() const { return second(); }

private slots:
    // Matched by text with the vibrance/saturation table, as above.
    void OnVibranceChanged(double b) { changeFirst(b); }
    void OnSaturationChanged(double c) { changeSecond(c); }
};

ORVEX_PANEL_PRESETS(Adj_VibranceSaturationUI, "VibranceSaturation")

} // namespace Orvex::Document
