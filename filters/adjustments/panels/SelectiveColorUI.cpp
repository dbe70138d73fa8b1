/*
 * Edits one record of ink amounts through widgets that show a single tone range at a time. start()
 * builds and captions the form, sets up presets, connects the signals and last loads the layer's
 * record. After that a user edit goes from the widgets into params_ and, through changed() of the
 * base, to DefferedUpdate and OnLayerInvalidate. UpdateControls() goes the other way with signals
 * blocked, so showing a record never counts as editing it. Both directions depend on range_, which
 * says whose amounts the sliders hold.
 */
#include "filters/adjustments/panels/SelectiveColorUI.h"

#include "document_ui/presets/PresetsUI.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

QString trForm(const char* text)
{
    // The lookup context is this fixed string, so renaming the class leaves existing translations
    // working; a text without a translation comes back unchanged.
    return QCoreApplication::translate("SelectiveColorUIClass", text);
}

// The position here becomes the combo box index and then the argument of params_.range(), so the
// order must match the record's ranges.
const char* const kRanges[Adjustment_SelectiveColor::RangeCount] = {
    "Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas", "Whites", "Neutrals", "Blacks"};
// "Yallow" is the caption's own spelling.
const char* const kInks[Adjustment_SelectiveColor::InkCount] = {"Cyan", "Magenta", "Yallow", "Black"};
const char* const kInkNames[Adjustment_SelectiveColor::InkCount] = {"paramCyan", "paramMagenta", "paramYellow",
                                                                    "paramBlack"};

} // namespace

// Static because RecordPanel also calls it from its destructor, when the derived part of the panel
// is already gone.
Presets* SelectiveColorUI::presetsList()
{
    return Presets_SelectiveColorUI::instance();
}

SelectiveColorUI::SelectiveColorUI(AdjustLayer* layer) : RecordPanel(layer) {}

// Makes the widgets without captions or slider ranges; retranslate() and start() supply those, and
// the check mark set here lasts only until UpdateControls().
void SelectiveColorUI::buildForm(QVBoxLayout* column)
{
    auto* tone = new QHBoxLayout();
    tone->setObjectName(QStringLiteral("horizontalLayout"));
    tone->setSpacing(6);
    tone->setContentsMargins(7, 4, 7, 5);
    labelTone_ = new QLabel(this);
    labelTone_->setObjectName(QStringLiteral("label_tone"));
    cbTone_ = new QComboBox(this);
    cbTone_->setObjectName(QStringLiteral("cbTone"));
    cbTone_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tone->addWidget(labelTone_);
    tone->addWidget(cbTone_);
    tone->addStretch();
    column->addLayout(tone);
    auto* inks = new QVBoxLayout();
    inks->setObjectName(QStringLiteral("verticalLayout_3"));
    inks->setSpacing(6);
    inks->setContentsMargins(7, 0, 7, 0);
    for (int i = 0; i < Adjustment_SelectiveColor::InkCount; ++i) {
        inks_[i] = new GUI::Param(this);
        inks_[i]->setObjectName(QLatin1String(kInkNames[i]));
        inks->addWidget(inks_[i]);
    }
    column->addLayout(inks);
    auto* relative = new QHBoxLayout();
    relative->setObjectName(QStringLiteral("horizontalLayout_2"));
    relative->setSpacing(6);
    relative->setContentsMargins(7, 5, 7, 0);
    cBoxRealtive_ = new QCheckBox(this);
    cBoxRealtive_->setObjectName(QStringLiteral("cBoxRealtive"));
    cBoxRealtive_->setLayoutDirection(Qt::RightToLeft);
    cBoxRealtive_->setChecked(true);
    labelRelative_ = new QLabel(this);
    labelRelative_->setObjectName(QStringLiteral("label"));
    relative->addWidget(cBoxRealtive_);
    relative->addWidget(labelRelative_);
    relative->addStretch();
    column->addLayout(relative);
    column->addStretch();
}

void SelectiveColorUI::retranslate()
{
    setWindowTitle(QStringLiteral("SelectiveColor"));
    // Before start() no widget exists; buildForm() makes them all together, so this one test
    // covers the rest.
    if (!cbTone_)
        return;
    labelTone_->setText(trForm("Tone"));
    // Refilling passes through index -1 and settles on 0, so once the slot is connected range_
    // follows to the first range.
    cbTone_->clear();
    for (const char* name : kRanges)
        cbTone_->addItem(trForm(name));
    for (int i = 0; i < Adjustment_SelectiveColor::InkCount; ++i)
        inks_[i]->setText(trForm(kInks[i]));
    cBoxRealtive_->setText(QString());
    labelRelative_->setText(trForm("Relative"));
}

void SelectiveColorUI::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", "SelectiveColor"));
    buildForm(column);
    retranslate();
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    // Stored amounts are the slider value over 100, so this range stands for -1 to 1.
    for (GUI::Param* p : inks_) {
        const QSignalBlocker blocked(p);
        p->setRange(-100, 100);
    }
    connect(cbTone_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SelectiveColorUI::OnComboBoxChanged);
    connect(cBoxRealtive_, &QCheckBox::stateChanged, this, &SelectiveColorUI::OnParameterChanged);
    for (GUI::Param* p : inks_)
        connect(p, &GUI::Param::valueChanged, this, &SelectiveColorUI::OnParameterChanged);
    connect(this, &SelectiveColorUI::DefferedUpdate, this, &SelectiveColorUI::OnLayerInvalidate);
    // Must come before UpdateControls(), which shows params_; if the layer's adjustment is of
    // another class, the record keeps its defaults.
    takeLayerParams();
    UpdateControls();
}

void SelectiveColorUI::UpdateControls()
{
    {
        // Unblocked, setChecked() would run OnParameterChanged() while the sliders still show the
        // previous range, and their values would be written into the new one.
        const QSignalBlocker blocked(cBoxRealtive_);
        cBoxRealtive_->setChecked(params_.relative);
    }
    const float* amounts = params_.range(range_);
    for (int i = 0; i < Adjustment_SelectiveColor::InkCount; ++i) {
        // The float product matters: 0.29f lies just under 0.29, yet times 100.0f it rounds to 29,
        // whereas a double product would truncate to 28.
        const QSignalBlocker blocked(inks_[i]);
        // Shown truncated toward zero, as the single-precision product.
        inks_[i]->setValue(int(amounts[i] * 100.0f));
    }
}

void SelectiveColorUI::OnComboBoxChanged(int index)
{
    // A cleared box reports no item before its first one.
    if (index < 0 || index >= Adjustment_SelectiveColor::RangeCount)
        return;
    // Set first, since UpdateControls() reads it. Only the view changes, so the preset stays
    // selected and no update is sent.
    range_ = index;
    UpdateControls();
}

// Serves the check box and all sliders, so it ignores the argument and rereads every control; a
// slider at -35 stores -0.35 in the current range, and the other ranges stay as they are.
void SelectiveColorUI::OnParameterChanged(int)
{
    float* amounts = params_.range(range_);
    for (int i = 0; i < Adjustment_SelectiveColor::InkCount; ++i)
        amounts[i] = float(inks_[i]->value()) / 100.0f;
    params_.relative = cBoxRealtive_->isChecked();
    changed();
}

} // namespace Orvex::Document
