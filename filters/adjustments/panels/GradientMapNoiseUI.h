#pragma once
// GradientMapNoiseUI: the property panel of a noise gradient map layer: the colour model, the
// seed (typed or drawn), a minimum and maximum per channel of the model, the roughness and the
// switches "Dithering" and "Add transparency". The channel controls' grooves show the model's
// channels. Presets are "GradientMapNoise". Life as every adjustment panel. GUI thread only.

#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/panels/RecordPanel.h"
#include "filters/adjustments/panels/ParamsPreset.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace Orvex::GUI {
class OrvexDualParam;
class OrvexSpinBox;
class Param;
} // namespace Orvex::GUI

namespace Orvex::Document {

using GradientMapNoisePreset = ParamsPreset<Adjustment_GradientMapNoise::sParams, &Adjustment_GradientMapNoise::writeParams,
                                            &Adjustment_GradientMapNoise::readParams>;

class GradientMapNoiseUI : public RecordPanel<GradientMapNoiseUI, Adjustment_GradientMapNoise, GradientMapNoisePreset>
{
    Q_OBJECT

public:
    explicit GradientMapNoiseUI(AdjustLayer* layer);

    static Presets* presetsList();

    QComboBox* modelBox() const { return cbColorModelType_; }
    GUI::OrvexSpinBox* seedBox() const { return sBoxSeed_; }
    QPushButton* seedButton() const { return btnSeed_; }
    GUI::OrvexDualParam* channelControl(int c) const { return channels_[c]; }
    GUI::Param* roughnessControl() const { return vRoughness_; }
    QCheckBox* ditheringBox() const { return chDithering_; }
    QCheckBox* transparencyBox() const { return vUseTransparency_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);

private slots:
    void OnColorModelTypeActivated(int index);
    void OnSeedChanged();
    void OnChannel1Changed(int val1, int val2);
    void OnChannel2Changed(int val1, int val2);
    void OnChannel3Changed(int val1, int val2);
    void OnRoughnessChanged(int value);
    void OnUseTransparencyChanged(bool use);
    void OnBtnRandomSeedClicked();
    void OnChDitheringChanged(bool dithering);

private:
    void buildForm(QVBoxLayout* column);
    // The form in the frame, the presets list, the ranges, the models and the connections.
    void setupPanel(QVBoxLayout* column);
    void updateControls();
    void showParams() override;
    void updateChannelCaptions();
    void channelChanged(int c, int val1, int val2);

    QLabel* label_ = nullptr;
    QComboBox* cbColorModelType_ = nullptr;
    GUI::OrvexDualParam* channels_[3] = {};
    GUI::Param* vRoughness_ = nullptr;
    QPushButton* btnSeed_ = nullptr;
    GUI::OrvexSpinBox* sBoxSeed_ = nullptr;
    QCheckBox* chDithering_ = nullptr;
    QCheckBox* vUseTransparency_ = nullptr;
};

ORVEX_PANEL_PRESETS(GradientMapNoiseUI, "GradientMapNoise")

} // namespace Orvex::Document
