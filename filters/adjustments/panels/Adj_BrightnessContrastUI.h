#pragma once
// Adj_BrightnessContrastUI: the property panel of a brightness/contrast layer: two values from
// -200 to 200 with one decimal, presets "BrightnessContrast" (the doubles "Brightness" and
// "Contrast", compared exactly). Values from presets or the layer pass unclamped. Life as every
// adjustment panel. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/panels/AdjustmentPanel.h"

namespace Orvex::GUI {
class ParamDbl;
}

namespace Orvex::Document {

class Adj_BrightnessContrastUI : public AdjustmentPanel
{
    Q_OBJECT

public:
    struct sPreset : public Presets::Preset
    {
        double brightness = 0, contrast = 0;
        void save(SettingsGroupRW& group) const override;
        void load(const SettingsGroupRO& group) override;
        bool isDefault() const override { return brightness == 0 && contrast == 0; }
        bool isEqual(const Presets::Preset* other) const override;
    };

    explicit Adj_BrightnessContrastUI(AdjustLayer* layer);
    ~Adj_BrightnessContrastUI() override;

    static Presets* presetsList();

    double brightness() const { return brightness_; }
    double contrast() const { return contrast_; }
    GUI::ParamDbl* brightnessControl() const { return vBrightness_; }
    GUI::ParamDbl* contrastControl() const { return vContrast_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool ok);
    void OnRestoreDefaults();

private slots:
    void OnLayerInvalidate();
    void OnBrightnessChanged(double b);
    void OnContrastChanged(double c);
    void SetCustomPreset();
    void Preset_Activated(QString key);
    void Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t& preset);

private:
    void showValues();

    double brightness_ = 0, contrast_ = 0;
    GUI::ParamDbl* vBrightness_ = nullptr;
    GUI::ParamDbl* vContrast_ = nullptr;
};

} // namespace Orvex::Document
