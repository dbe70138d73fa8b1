#pragma once
// SelectiveColorUI: the property panel of a selective colour layer: a combo box chooses one of
// the nine colour ranges and four sliders edit its cyan, magenta, yellow and black (shown x 100,
// truncated); a check box chooses the relative method for all ranges. Presets are
// "SelectiveColor". Life as every adjustment panel. GUI thread only.

#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/panels/RecordPanel.h"
#include "filters/adjustments/panels/ParamsPreset.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace Orvex::GUI {
class Param;
}

namespace Orvex::Document {

using SelectiveColorPreset = ParamsPreset<SelectiveColorParams, &Adjustment_SelectiveColor::writeParams,
                                          &Adjustment_SelectiveColor::readParams>;

class SelectiveColorUI : public RecordPanel<SelectiveColorUI, Adjustment_SelectiveColor, SelectiveColorPreset>
{
    Q_OBJECT

public:
    explicit SelectiveColorUI(AdjustLayer* layer);

    static Presets* presetsList();

    int currentRange() const { return range_; }
    QComboBox* rangeBox() const { return cbTone_; }
    QCheckBox* relativeBox() const { return cBoxRealtive_; }
    // Cyan, magenta, yellow, black.
    GUI::Param* inkControl(int ink) const { return inks_[ink]; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);

private slots:
    void OnParameterChanged(int);
    void OnComboBoxChanged(int index);

private:
    void buildForm(QVBoxLayout* column);
    void UpdateControls();
    void showParams() override { UpdateControls(); }

    int range_ = 0;
    QLabel* labelTone_ = nullptr;
    QComboBox* cbTone_ = nullptr;
    GUI::Param* inks_[4] = {};
    QCheckBox* cBoxRealtive_ = nullptr;
    QLabel* labelRelative_ = nullptr;
};

ORVEX_PANEL_PRESETS(SelectiveColorUI, "SelectiveColor")

} // namespace Orvex::Document
