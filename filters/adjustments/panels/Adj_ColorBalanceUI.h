#pragma once
// ColorBalanceUI: the property panel of a colour balance layer: shadows, midtones and highlights
// on three tabs, each with cyan-red, magenta-green and yellow-blue; "Preserve Luminocity" below.
// A Lab document hides cyan-red and reads the other two the other way round. Presets are
// "ColorBalance". Life as every adjustment panel. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/panels/RecordPanel.h"

#include <array>

class QCheckBox;
class QTabWidget;

namespace Orvex::GUI {
class Param;
}

namespace Orvex::Document {

struct ColorBalancePreset : public Presets::Preset
{
    Adjustment_ColorBalance::sParams params;
    void save(SettingsGroupRW& group) const override;
    void load(const SettingsGroupRO& group) override;
    bool isDefault() const override { return params == Adjustment_ColorBalance::sParams(); }
    bool isEqual(const Presets::Preset* other) const override
    {
        const auto* o = dynamic_cast<const ColorBalancePreset*>(other);
        return o && o->params == params;
    }
};

class ColorBalanceUI : public RecordPanel<ColorBalanceUI, Adjustment_ColorBalance, ColorBalancePreset>
{
    Q_OBJECT

public:
    explicit ColorBalanceUI(AdjustLayer* layer);

    static Presets* presetsList();

    // Tone 0..2 (shadows, midtones, highlights), axis 0..2 (cyan-red, magenta-green, yellow-blue).
    GUI::Param* control(int tone, int axis) const { return sliders_[size_t(tone * 3 + axis)]; }
    QTabWidget* tabs() const { return tabWidget_; }
    QCheckBox* luminosityBox() const { return chbPerserveLuminocity_; }

signals:
    void DefferedUpdate();

public slots:
    void start(Orvex::Document::WorkSpace* ws);
    void retranslate();

private slots:
    void OnColorChanged();
    void OnchbPerserveLuminocityChanged();

private:
    void buildForm(QVBoxLayout* column);
    void UpdateControls();
    void showParams() override { UpdateControls(); }
    bool isLab() const;

    QTabWidget* tabWidget_ = nullptr;
    std::array<GUI::Param*, 9> sliders_{};
    QCheckBox* chbPerserveLuminocity_ = nullptr;
};

ORVEX_PANEL_PRESETS(ColorBalanceUI, "ColorBalance")

} // namespace Orvex::Document
