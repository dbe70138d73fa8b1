#pragma once
// Adj_BlackAndWhiteUI: the property panel of a black-and-white layer: the grey mixer's six
// weights and the tint's hue and saturation; the coloration is kept but not shown. Presets are
// "BlackAndWhite". Life as every adjustment panel. GUI thread only.

#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/panels/AdjustmentPanel.h"
#include "filters/adjustments/panels/ParamsPreset.h"

namespace Orvex::GUI {
class GrayMixer;
class HueSaturationWidget;
class Param;
} // namespace Orvex::GUI

namespace Orvex::Document {

class Adj_BlackAndWhiteUI : public AdjustmentPanel
{
    Q_OBJECT

public:
    using Params = Adjustment_BlackAndWhite::sParams;
    using sPreset = ParamsPreset<Params, &Adjustment_BlackAndWhite::writeParams, &Adjustment_BlackAndWhite::readParams>;

    explicit Adj_BlackAndWhiteUI(AdjustLayer* layer);
    ~Adj_BlackAndWhiteUI() override;

    static Presets* presetsList();

    const Params& params() const { return params_; }
    GUI::GrayMixer* mixerControl() const { return vGrayMixer_; }
    GUI::HueSaturationWidget* tintControl() const { return vHueSat_; }
    GUI::Param* colorationControl() const { return paramColoration_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool ok);
    void OnRestoreDefaults();

private slots:
    void OnLayerInvalidate();
    void OnParameterChanged();
    void SetCustomPreset();
    void Preset_Activated(QString key);
    void Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t& preset);

private:
    void buildForm(QVBoxLayout* column);
    void UpdateControls();

    Params params_;
    GUI::GrayMixer* vGrayMixer_ = nullptr;
    GUI::HueSaturationWidget* vHueSat_ = nullptr;
    GUI::Param* paramColoration_ = nullptr;
};

} // namespace Orvex::Document
