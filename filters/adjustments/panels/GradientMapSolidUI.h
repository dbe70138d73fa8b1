#pragma once
// GradientMapSolidUI: the property panel of a solid gradient map layer: the gradient library to
// pick a stored gradient from, a button that reverses the gradient, the gradient strip editor,
// the smoothness and "Use alpha gradient". The library's contents live in the settings group
// "Gradient". Presets are "GradientMapSolid". Life as every adjustment panel. GUI thread only.

#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/panels/RecordPanel.h"
#include "filters/adjustments/panels/ParamsPreset.h"

class QCheckBox;
class QToolButton;

namespace Orvex::GUI {
class GradientEdit;
class GradientLibrary;
class Param;
} // namespace Orvex::GUI

namespace Orvex::Document {

using GradientMapSolidPreset = ParamsPreset<Adjustment_GradientMapSolid::sParams, &Adjustment_GradientMapSolid::writeParams,
                                            &Adjustment_GradientMapSolid::readParams>;

class GradientMapSolidUI : public RecordPanel<GradientMapSolidUI, Adjustment_GradientMapSolid, GradientMapSolidPreset>
{
    Q_OBJECT

public:
    explicit GradientMapSolidUI(AdjustLayer* layer);

    static Presets* presetsList();

    GUI::GradientEdit* gradientEditor() const { return editor_; }
    GUI::GradientLibrary* gradientLibrary() const { return library_; }
    QToolButton* reverseButton() const { return reverse_; }
    GUI::Param* smoothnessControl() const { return vSmoothness_; }
    QCheckBox* alphaBox() const { return cbUseAlpha_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);
    void SaveGradientGalleryState();

private slots:
    void OnSmoothnessChanged(int value);
    void OnAlphaBoxClicked(bool checked);
    void OnDataChanged();
    void OnLibraryItemChanged(int id);
    void OnInverseChanged(bool);

private:
    void buildForm(QVBoxLayout* column);
    void UpdateControls();
    void showParams() override { UpdateControls(); }
    // Defaults always push; the push finds nothing when nothing changed.
    bool paramsAtDefaults() const override { return false; }

    GUI::GradientLibrary* library_ = nullptr;
    QToolButton* reverse_ = nullptr;
    GUI::GradientEdit* editor_ = nullptr;
    GUI::Param* vSmoothness_ = nullptr;
    QCheckBox* cbUseAlpha_ = nullptr;
};

ORVEX_PANEL_PRESETS(GradientMapSolidUI, "GradientMapSolid")

} // namespace Orvex::Document
