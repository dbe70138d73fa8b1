#pragma once
// Adj_BlackAndWhiteUI: the property panel of a black-and-white layer: the grey mixer's six
// weights and the tint's hue and saturation; the coloration is kept but not shown. Presets are
// "BlackAndWhite". Life as every adjustment panel. GUI thread only.

#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/panels/RecordPanel.h"
#include "filters/adjustments/panels/ParamsPreset.h"

namespace Orvex::GUI {
class GrayMixer;
class HueSaturationWidget;
class Param;
} // namespace Orvex::GUI

namespace Orvex::Document {

using BlackAndWhitePreset = ParamsPreset<BlackAndWhiteParams, &Adjustment_BlackAndWhite::writeParams,
                                         &Adjustment_BlackAndWhite::readParams>;

class Adj_BlackAndWhiteUI : public RecordPanel<Adj_BlackAndWhiteUI, Adjustment_BlackAndWhite, BlackAndWhitePreset>
{
    Q_OBJECT

public:
    explicit Adj_BlackAndWhiteUI(AdjustLayer* layer);

    static Presets* presetsList();

    GUI::GrayMixer* mixerControl() const { return vGrayMixer_; }
    GUI::HueSaturationWidget* tintControl() const { return vHueSat_; }
    GUI::Param* colorationControl() const { return paramColoration_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);

private slots:
    void OnParameterChanged();

private:
    void buildForm(QVBoxLayout* column);
    void UpdateControls();
    void showParams() override { UpdateControls(); }

    GUI::GrayMixer* vGrayMixer_ = nullptr;
    GUI::HueSaturationWidget* vHueSat_ = nullptr;
    GUI::Param* paramColoration_ = nullptr;
};

ORVEX_PANEL_PRESETS(Adj_BlackAndWhiteUI, "BlackAndWhite")

} // namespace Orvex::Document
