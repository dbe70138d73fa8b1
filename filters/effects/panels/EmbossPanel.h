#pragma once
// EmbossUI: the panel of the emboss family (Emboss, Bevel, Scarf). The shared mode, opacity and
// colour of the effect panel edit the highlight; the panel adds the shadow's, the direction, the
// relief's sliders and the (hidden) position. No control edits the gradient.

#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/panels/EffectPanel.h"

class QRadioButton;

namespace Orvex::Document {

class EmbossUI : public EffectPanel
{
    Q_OBJECT

public:
    explicit EmbossUI(const LayerEffectRef& ref, QWidget* parent = nullptr);

    QComboBox* shadowModeBox() const { return cbShadowMode_; }
    GUI::Param* shadowOpacitySlider() const { return slShadowOpacity_; }
    GUI::ColorWidget* shadowSwatch() const { return shadowColor_; }
    QRadioButton* upButton() const { return btnUp_; }
    QRadioButton* downButton() const { return btnDown_; }
    GUI::Param* smoothSlider() const { return slSmooth_; }
    GUI::Param* sizeSlider() const { return slSize_; }
    GUI::OrvexAngleParam* angleControl() const { return slAngle_; }
    GUI::Param* altitudeSlider() const { return slAltitude_; }
    GUI::Param* depthSlider() const { return slDepth_; }
    GUI::Param* borderSlider() const { return slBorder_; }
    QComboBox* positionBox() const { return cbPosition_; }

protected slots:
    void OnShadowModeChanged(int index);
    void OnHlOpacityChanged(int value);
    void OnHlColorChanged(Orvex::DataStorage::ColorExchange color);
    void OnShOpacityChanged(int value);
    void OnShColorChanged(Orvex::DataStorage::ColorExchange color);
    void OnUpDownClicked();
    void OnSizeChanged(int value);
    void OnSmoothChanged(int value);
    void OnAngleChanged(int value);
    void OnAltitudeChanged(int value);
    void OnDepthChanged(int value);
    void OnBorderChanged(int value);
    void OnPositionChanged(int index);

protected:
    Fields fieldsOf(LayerEffect& effect) const override;
    void showOwn(const LayerEffect& effect) override;
    QList<QWidget*> ownInputs() const override;
    LayerEffect* makeDefault() const override;
    void assignDefaults(LayerEffect& target, const LayerEffect& defaults) const override;

private:
    void buildOwnRows();
    // The change path on the emboss record: nothing when check holds for the shown effect.
    void applyChange(const std::function<bool(const BaseEmboss::EffectParams&)>& check,
                     const std::function<void(BaseEmboss::EffectParams&)>& apply);
    void setInt(int BaseEmboss::EffectParams::*field, int value);
    // Opacity in whole percent, compared as the slider shows it.
    void setPercent(LayerCombiner::ptr_t BaseEmboss::EffectParams::*combiner, int value);
    void setColour(DataStorage::ColorExchange BaseEmboss::EffectParams::*colour,
                   const DataStorage::ColorExchange& color);

    int type_;
    QComboBox* cbShadowMode_ = nullptr;
    GUI::Param* slShadowOpacity_ = nullptr;
    GUI::ColorWidget* shadowColor_ = nullptr;
    QRadioButton* btnUp_ = nullptr;
    QRadioButton* btnDown_ = nullptr;
    GUI::Param* slSmooth_ = nullptr;
    GUI::Param* slSize_ = nullptr;
    GUI::OrvexAngleParam* slAngle_ = nullptr;
    GUI::Param* slAltitude_ = nullptr;
    GUI::Param* slDepth_ = nullptr;
    GUI::Param* slBorder_ = nullptr;
    QComboBox* cbPosition_ = nullptr;
};

} // namespace Orvex::Document
