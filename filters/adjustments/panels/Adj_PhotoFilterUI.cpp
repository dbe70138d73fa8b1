/*
 * Shows a photo filter's parameters in controls and turns edits of those controls back into
 * parameters. `start` builds the form, fills it, connects the slots and then shows the layer's
 * values, in that order. After that `params_` is the single record: a control's slot compares its
 * value with the record, stores it and calls `changed()` through `changedBy` when they differ.
 * Defaults and presets go the other way, from the record to the controls through `UpdateControls`.
 * The preset functions write and read the same record under fixed settings keys.
 */
#include "filters/adjustments/panels/Adj_PhotoFilterUI.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/detail/SettingsValues.h"
#include "foundation/SettingsGroup.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/colorButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Orvex::Document {

namespace {

// The position in this table is the `filterType` value, the row in the combo box and the number
// stored in presets, so reordering the names would change what stored presets select. The strings
// are also the source texts for translation, so their spelling has to match the translation
// entries exactly.
const char* const kNames[PhotoFilterUI::kFilters] = {
    "Warming Filter (85)", "Warming Filter (LBA)", "Warming Filter(81)", "Cooling Filter (80)",
    "Cooling Filter (LBB)", "Cooling Filter (82)", "Red", "Orange", "Yellow", "Green", "Cyan", "Blue",
    "Violet", "Magenta", "Sepia", "Deep Red (85)", "Deep Blue (85)", "Deep Emerald (85)", "Deep Yellow (85)",
    "Underwater"};

QString trPhoto(const char* text)
{
    return QCoreApplication::translate("PhotoFilter", text);
}

} // namespace

void PhotoFilterPreset::save(SettingsGroupRW& group) const
{
    // The keys differ from the member names (the density goes under "coef_lightness", for
    // instance) and have to stay the same as those in `load`, or stored presets fall back to
    // defaults.
    group.setValue(QStringLiteral("coef_lightness"), params.density);
    group.setValue(QStringLiteral("color1"), colorToSettingsString(params.color));
    group.setValue(QStringLiteral("filterColor"), params.filterType);
    group.setValue(QStringLiteral("preserve_luminosity"), params.preserveLuminosity);
    group.setValue(QStringLiteral("_IsFilter"), params.isFilter);
}

void PhotoFilterPreset::load(const SettingsGroupRO& group)
{
    // Supplies the fallbacks for density, colour and filter index; the two flags below use literal
    // fallbacks instead.
    const Adjustment_PhotoFilter::sParams defaults;
    // A value that is no number reads as missing. The density is held to 0..100 as a native
    // document's block holds it; a filter index outside the table already means the custom colour.
    params.density = std::clamp(detail::readInt(group, QStringLiteral("coef_lightness"), defaults.density), 0, 100);
    // The fallback colour is turned into the settings string first, so a stored and a missing
    // colour pass through the same parser.
    params.color = colorFromSettingsString(
        group.value(QStringLiteral("color1"), colorToSettingsString(defaults.color)).toString());
    params.filterType = detail::readInt(group, QStringLiteral("filterColor"), defaults.filterType);
    params.preserveLuminosity = group.value(QStringLiteral("preserve_luminosity"), false).toBool();
    params.isFilter = group.value(QStringLiteral("_IsFilter"), true).toBool();
}

Presets* PhotoFilterUI::presetsList()
{
    return Presets_PhotoFilterUI::instance();
}

const char* PhotoFilterUI::filterName(int index)
{
    // An index outside 0..19 gives an empty string rather than a null pointer, so the result can
    // be used as text without a check.
    return index >= 0 && index < kFilters ? kNames[index] : "";
}

PhotoFilterUI::PhotoFilterUI(AdjustLayer* layer) : RecordPanel(layer) {}

void PhotoFilterUI::buildForm(QVBoxLayout* column)
{
    // Only creates and places the widgets: their texts come from `retranslate`, the combo box rows
    // and the connections from `start`.
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    column->addWidget(line);
    auto* rows = new QVBoxLayout();
    rows->setObjectName(QStringLiteral("verticalLayout_3"));
    rows->setSpacing(6);
    rows->setContentsMargins(7, 5, 7, 0);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    rbFilter_ = new QRadioButton(this);
    rbFilter_->setObjectName(QStringLiteral("rbFilter"));
    cbFilter_ = new QComboBox(this);
    cbFilter_->setObjectName(QStringLiteral("cbFilter"));
    cbFilter_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cbFilter_->setIconSize(QSize(0, 0));
    rbColor_ = new QRadioButton(this);
    rbColor_->setObjectName(QStringLiteral("rbColor"));
    photoFilterColor_ = new GUI::colorButton(this);
    photoFilterColor_->setObjectName(QStringLiteral("photoFilterColor"));
    photoFilterColor_->setMinimumSize(54, 22);
    grid->addWidget(rbFilter_, 0, 0);
    grid->addWidget(cbFilter_, 0, 1);
    grid->addWidget(rbColor_, 1, 0);
    grid->addWidget(photoFilterColor_, 1, 1);
    // A button group is exclusive by default, so checking one radio button unchecks the other. No
    // ids are given, as the toggle slot looks at the buttons themselves.
    bgFilterColor_ = new QButtonGroup(this);
    bgFilterColor_->setObjectName(QStringLiteral("bgFilterColor"));
    bgFilterColor_->addButton(rbFilter_);
    bgFilterColor_->addButton(rbColor_);
    rows->addLayout(grid);
    vCoefLightness_ = new GUI::Param(this);
    vCoefLightness_->setObjectName(QStringLiteral("vCoefLightness"));
    rows->addWidget(vCoefLightness_);
    auto* third = new QHBoxLayout();
    third->setObjectName(QStringLiteral("horizontalLayout_2"));
    chbPerserveLuminocity_ = new QCheckBox(this);
    chbPerserveLuminocity_->setObjectName(QStringLiteral("chbPerserveLuminocity"));
    chbPerserveLuminocity_->setIconSize(QSize(0, 0));
    third->addWidget(chbPerserveLuminocity_);
    third->addStretch();
    rows->addLayout(third);
    column->addLayout(rows);
    column->addStretch();
}

void PhotoFilterUI::retranslate()
{
    setWindowTitle(trPhoto("Form"));
    // Before `buildForm` has run there are no controls, and only the window title can be set.
    if (!rbFilter_)
        return;
    rbFilter_->setText(trPhoto("Filter"));
    rbColor_->setText(trPhoto("Color"));
    photoFilterColor_->setStatusTip(trPhoto("outlineForeground_HINT"));
    vCoefLightness_->setText(trPhoto("Lightness Coefficient"));
    chbPerserveLuminocity_->setText(trPhoto("Preserve Luminocity"));
    for (int i = 0; i < kFilters; ++i) {
        // Rows are found by their stored index and renamed in place, which leaves the current
        // selection alone. On the first call from `start` the box is still empty, so `findData`
        // returns -1 for each name and nothing is renamed.
        const int item = cbFilter_->findData(i);
        if (item >= 0)
            cbFilter_->setItemText(item, trPhoto(kNames[i]));
    }
}

void PhotoFilterUI::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", "PhotoFilter"));
    buildForm(column);
    retranslate();
    // The slots are named as text and matched at run time, so a changed name or signature still
    // compiles but leaves the presets list unconnected.
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    // Ranges, states and rows are set before the connections below. Otherwise this setup would
    // count as an edit: adding the first row to the empty combo box moves its index from -1 to 0,
    // which would call `OnPositionChanged(0)`.
    vCoefLightness_->setRange(1, 100);
    rbFilter_->setChecked(params_.isFilter);
    rbColor_->setChecked(!params_.isFilter);
    cbFilter_->setEnabled(params_.isFilter);
    photoFilterColor_->setEnabled(!params_.isFilter);
    cbFilter_->clear();
    for (int i = 0; i < kFilters; ++i)
        cbFilter_->addItem(QIcon(), trPhoto(kNames[i]), i);
    connect(vCoefLightness_, &GUI::Param::valueChanged, this, &PhotoFilterUI::OnCoefLightnessChanged);
    connect(bgFilterColor_, &QButtonGroup::idToggled, this,
            &PhotoFilterUI::OnrbFilterOrColorChanged);
    connect(photoFilterColor_, &GUI::colorButton::valueChanged, this, &PhotoFilterUI::OnColorChanged);
    connect(cbFilter_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PhotoFilterUI::OnPositionChanged);
    connect(chbPerserveLuminocity_, &QCheckBox::stateChanged, this, &PhotoFilterUI::OnchbPerserveLuminocityChanged);
    connect(this, &PhotoFilterUI::DefferedUpdate, this, &PhotoFilterUI::OnLayerInvalidate);
    // The record has to be filled before `UpdateControls` copies it to the controls. The slots are
    // connected by now, so if the layer's mode differs from the one set above, the toggle also
    // corrects which control is enabled.
    takeLayerParams();
    UpdateControls();
}

// Signals stay on: each slot finds its value stored and does nothing more.

void PhotoFilterUI::UpdateControls()
{
    // Works from a copy, because the setters below can run slots that write to `params_` while
    // later lines still need the values.
    const Params p = params_;
    rbFilter_->setChecked(p.isFilter);
    rbColor_->setChecked(!p.isFilter);
    vCoefLightness_->setValue(p.density);
    cbFilter_->setCurrentIndex(p.filterType);
    chbPerserveLuminocity_->setChecked(p.preserveLuminosity);
    photoFilterColor_->setCurrentColor(p.color);
}

void PhotoFilterUI::changedBy(bool differs)
{
    // Stops the echo of `UpdateControls`. The slots compare before they store and call this
    // afterwards, so `changed()` runs with the new value already in the record.
    if (!differs)
        return;
    changed();
}

void PhotoFilterUI::OnCoefLightnessChanged(int value)
{
    const bool differs = value != params_.density;
    params_.density = value;
    changedBy(differs);
}

void PhotoFilterUI::OnColorChanged(int)
{
    // The signal's argument is not used; the colour is read from the button.
    const QColor c = photoFilterColor_->color();
    const bool differs = c != params_.color;
    params_.color = c;
    changedBy(differs);
}

void PhotoFilterUI::OnPositionChanged(int index)
{
    // The row can be compared with `filterType` directly, because `start` adds the names in table
    // order.
    const bool differs = index != params_.filterType;
    params_.filterType = index;
    changedBy(differs);
}

void PhotoFilterUI::OnchbPerserveLuminocityChanged(int)
{
    const bool on = chbPerserveLuminocity_->isChecked();
    const bool differs = on != params_.preserveLuminosity;
    params_.preserveLuminosity = on;
    changedBy(differs);
}

void PhotoFilterUI::OnrbFilterOrColorChanged(int, bool)
{
    // Switching the mode toggles both radio buttons, so this slot runs twice. Going from filter to
    // colour, the first run still enables by the old mode and then stores `isFilter` = false; the
    // second finds the new mode stored, enables the colour button and disables the combo box.
    // Storing nothing new, it reports no second change.
    cbFilter_->setEnabled(params_.isFilter);
    photoFilterColor_->setEnabled(!params_.isFilter);
    const bool filter = rbFilter_->isChecked();
    const bool differs = filter != params_.isFilter;
    params_.isFilter = filter;
    changedBy(differs);
}

} // namespace Orvex::Document
