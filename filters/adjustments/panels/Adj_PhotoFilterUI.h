/*
 * Couples a photo filter's parameter record, in the form presets store it, with the panel that
 * edits it. `RecordPanel` is given the panel, adjustment and preset types, and the panel adds its
 * own controls and slots. The controls exist only after `start`, which has to run before the
 * accessors return anything but null.
 */
#pragma once
// PhotoFilterUI: the property panel of a photo filter layer: one of 20 named filters or a custom
// colour, the density ("Lightness Coefficient") and "Preserve Luminocity". Presets are
// "PhotoFilter". Life as every adjustment panel. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/panels/RecordPanel.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QRadioButton;

namespace Orvex::GUI {
class Param;
class colorButton;
} // namespace Orvex::GUI

namespace Orvex::Document {

// Equality and the default test compare the whole parameter record, so a field left out of its
// `operator==` would also be ignored when presets are matched.
struct PhotoFilterPreset : public Presets::Preset
{
    Adjustment_PhotoFilter::sParams params;
    void save(SettingsGroupRW& group) const override;
    void load(const SettingsGroupRO& group) override;
    bool isDefault() const override { return params == Adjustment_PhotoFilter::sParams(); }
    bool isEqual(const Presets::Preset* other) const override
    {
        // The cast gives null for a null pointer or a preset of another type, and both then count
        // as unequal.
        const auto* o = dynamic_cast<const PhotoFilterPreset*>(other);
        return o && o->params == params;
    }
};

class PhotoFilterUI : public RecordPanel<PhotoFilterUI, Adjustment_PhotoFilter, PhotoFilterPreset>
{
    Q_OBJECT

public:
    // Sizes the name table and bounds the combo box loops and `filterName`, so it has to change
    // together with the table.
    static constexpr int kFilters = 20;

    explicit PhotoFilterUI(AdjustLayer* layer);

    static Presets* presetsList();
    static const char* filterName(int index);

    QRadioButton* filterButton() const { return rbFilter_; }
    QRadioButton* colorRadio() const { return rbColor_; }
    QComboBox* filterBox() const { return cbFilter_; }
    GUI::colorButton* colorControl() const { return photoFilterColor_; }
    GUI::Param* densityControl() const { return vCoefLightness_; }
    QCheckBox* luminosityBox() const { return chbPerserveLuminocity_; }

signals:
    // Connected in `start` to `OnLayerInvalidate`, which pushes the record to the layer.
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);

private slots:
    void OnCoefLightnessChanged(int value);
    void OnrbFilterOrColorChanged(int btn, bool btnChecked);
    void OnColorChanged(int);
    void OnPositionChanged(int index);
    void OnchbPerserveLuminocityChanged(int);

private:
    void buildForm(QVBoxLayout* column);
    void UpdateControls();
    // The base class calls this after restoring defaults or taking a preset, when the record is
    // already new.
    void showParams() override { UpdateControls(); }
    void changedBy(bool differs);

    // The widgets are created with the panel as parent, so Qt deletes them with it and no
    // destructor is needed.
    QRadioButton* rbFilter_ = nullptr;
    QRadioButton* rbColor_ = nullptr;
    QButtonGroup* bgFilterColor_ = nullptr;
    QComboBox* cbFilter_ = nullptr;
    GUI::colorButton* photoFilterColor_ = nullptr;
    GUI::Param* vCoefLightness_ = nullptr;
    QCheckBox* chbPerserveLuminocity_ = nullptr;
};

ORVEX_PANEL_PRESETS(PhotoFilterUI, "PhotoFilter")

} // namespace Orvex::Document
