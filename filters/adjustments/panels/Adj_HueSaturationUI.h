#pragma once
// Adj_HueSaturationUI: the property panel of a hue/saturation layer. Either the hue shift,
// saturation and lightness of one of seven colour ranges (the master and six hue bands whose
// edges are shaped on the range strip), or with "Colorize" one colour replacing all hues. Under
// the controls: the hue spectrum, the range strip and the spectrum as the master settings turn
// it. Presets are "HueSaturation". Life as every adjustment panel. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/panels/RecordPanel.h"

class QCheckBox;
class QComboBox;

namespace Orvex::GUI {
class HueSaturationSlider;
class Param;
} // namespace Orvex::GUI

namespace Orvex::Document {

struct HueSaturationPreset : public Presets::Preset
{
    HueSaturationPreset() { Adjustment_HueSaturation::initParams(params); }
    HueSaturationParams params;
    void save(SettingsGroupRW& group) const override { Adjustment_HueSaturation::writeParams(params, group); }
    // From the defaults: the writer leaves out the ranges that shift nothing, and a preset
    // replaced on import must not keep its own ranges there.
    void load(const SettingsGroupRO& group) override
    {
        params = HueSaturationParams();
        Adjustment_HueSaturation::initParams(params);
        Adjustment_HueSaturation::readParams(params, group);
    }
    bool isDefault() const override;
    bool isEqual(const Presets::Preset* other) const override;
};

class Adj_HueSaturationUI : public RecordPanel<Adj_HueSaturationUI, Adjustment_HueSaturation, HueSaturationPreset>
{
    Q_OBJECT

public:
    explicit Adj_HueSaturationUI(AdjustLayer* layer);

    static Presets* presetsList();
    // The lowest range 0..6 that shifts anything; 0 when none does.
    static int FirstEditedRange(const Params& params);

    int currentRange() const { return range_; }
    QComboBox* modeBox() const { return cbMode_; }
    QCheckBox* colorizeBox() const { return chbColorize_; }
    GUI::Param* hueControl() const { return paramHue_; }
    GUI::Param* saturationControl() const { return paramSaturation_; }
    GUI::Param* lightnessControl() const { return paramLightness_; }
    GUI::Param* hueColorizeControl() const { return paramHueColorize_; }
    GUI::Param* saturationColorizeControl() const { return paramSaturationColorize_; }
    GUI::Param* lightnessColorizeControl() const { return paramLightnessColorize_; }
    GUI::HueSaturationSlider* rangeSelector() const { return rangeSelector_; }
    QLabel* originColors() const { return lblOriginColors_; }
    QLabel* resultColors() const { return lblResultColors_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);

protected slots:
    void OnParamChbColorizeChecked();
    void OnParamChbColorize();
    void OnParamChangedColorize(int a);
    void OnParamChanged(int a);
    void OnComboBoxChanged(int index);
    void OnRangeChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm(QVBoxLayout* column);
    void UpdateControls();
    void showParams() override { UpdateControls(); }
    bool paramsAtDefaults() const override;
    void resetParams() override;
    void takePreset(const QString& key) override;
    void pushRecord() override;
    void drawResult(const Adjustment_HueSaturation::sPrecalcParams& precalc);
    void store(float& field, float value);

    // The table the result bar is drawn from, under "HueSaturation".
    PrecalcHolder precalc_;
    bool originDrawn_ = false;
    int range_ = 0;
    QComboBox* cbMode_ = nullptr;
    QCheckBox* chbColorize_ = nullptr;
    GUI::Param* paramHueColorize_ = nullptr;
    GUI::Param* paramSaturationColorize_ = nullptr;
    GUI::Param* paramLightnessColorize_ = nullptr;
    GUI::Param* paramHue_ = nullptr;
    GUI::Param* paramSaturation_ = nullptr;
    GUI::Param* paramLightness_ = nullptr;
    GUI::HueSaturationSlider* rangeSelector_ = nullptr;
    QLabel* lblOriginColors_ = nullptr;
    QLabel* lblResultColors_ = nullptr;
};

ORVEX_PANEL_PRESETS(Adj_HueSaturationUI, "HueSaturation")

} // namespace Orvex::Document
