#pragma once
// ExposureUI: the property panel of an exposure layer: exposure on the long non-linear slider,
// offset and gamma, and three sampler buttons (black, grey, white point) whose picked colour sets
// the offset or the exposure; they sample the image window. Presets are "Exposure" and keep the three numbers only. Life as
// every adjustment panel. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/panels/AdjustmentPanel.h"
#include "filters/adjustments/panels/ExposureParams.h"

#include <QColor>

#include <memory>

class CustomSlider;
class QToolButton;

namespace Orvex::GUI {
class ParamDbl;
}

namespace Orvex::Document {

class PanelEyeDropper;

struct ExposurePreset : public Presets::Preset
{
    ExposureParams params;
    void save(SettingsGroupRW& group) const override;
    void load(const SettingsGroupRO& group) override;
    bool isDefault() const override { return params == ExposureParams(); }
    bool isEqual(const Presets::Preset* other) const override
    {
        const auto* o = dynamic_cast<const ExposurePreset*>(other);
        return o && o->params == params;
    }
};

class ExposureUI : public AdjustmentPanel
{
    Q_OBJECT

public:
    using sPreset = ExposurePreset;
    enum Sampler { None, BlackPoint, GrayPoint, WhitePoint };

    explicit ExposureUI(AdjustLayer* layer);
    ~ExposureUI() override;

    static Presets* presetsList();
    // The parameters after a colour picked with a sampler.
    static void applyPicked(ExposureParams& params, Sampler sampler, const QColor& colour);

    const ExposureParams& params() const { return params_; }
    CustomSlider* exposureControl() const { return vExposure_; }
    GUI::ParamDbl* offsetControl() const { return vOffset_; }
    GUI::ParamDbl* gammaControl() const { return vGamma_; }
    QToolButton* samplerButton(Sampler s) const;
    PanelEyeDropper* eyeDropper() const { return dropper_.get(); }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool ok);
    // A colour sampled in the image with the checked sampler.
    void OnPickedColor(const QColor& colour);

protected slots:
    void OnExpChanged(double v);
    void OnOffsetChanged(double v);
    void OnGammaChanged(double v);
    void OnEyeDropperBtns();

private:
    Presets* panelPresets() const override { return presetsList(); }
    bool paramsAtDefaults() const override { return params_ == ExposureParams(); }
    void resetParams() override { params_ = ExposureParams(); }
    void takePreset(const QString& key) override;
    Presets::Preset::ptr_t presetOfParams() const override { return presetOf<sPreset>(params_); }
    void showParams() override { UpdateControls(); }
    void pushRecord() override;
    void emitUpdate() override { emit DefferedUpdate(); }
    void buildForm(QVBoxLayout* column);
    void UpdateControls();
    void changed(float& field, double v);

    ExposureParams params_;
    CustomSlider* vExposure_ = nullptr;
    GUI::ParamDbl* vOffset_ = nullptr;
    GUI::ParamDbl* vGamma_ = nullptr;
    QToolButton* btnBlackPoint_ = nullptr;
    QToolButton* btnGrayPoint_ = nullptr;
    QToolButton* btnWhitePoint_ = nullptr;
    std::unique_ptr<PanelEyeDropper> dropper_;
};

ORVEX_PANEL_PRESETS(ExposureUI, "Exposure")

} // namespace Orvex::Document
