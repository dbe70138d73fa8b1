/*
 * Edits nine colour shifts and a luminosity flag, and stores them as presets. The keys, the slider
 * array and params.shifts share one index, tone * 3 + axis, which ties the form, the stored
 * settings and the record together. start() builds the form, adapts it to Lab, connects it and
 * then shows the layer's values; later any slider change copies all nine values into params_ and
 * reports the change.
 */
#include "filters/adjustments/panels/Adj_ColorBalanceUI.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/detail/SettingsValues.h"
#include "foundation/SettingsGroup.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Orvex::Document {

namespace {

// The order must stay that of the sliders: index 5 is tone 1, axis 2, thus "Midtones_Yellow_Blue"
// here and "ap_yb2" in the form. These names are also what stored presets are read by.
const char* const kKeys[9] = {"Shadows_Cyan_Red",      "Shadows_Magenta_Green",    "Shadows_Yellow_Blue",
                              "Midtones_Cyan_Red",     "Midtones_Magenta_Green",   "Midtones_Yellow_Blue",
                              "Highlights_Cyan_Red",   "Highlights_Magenta_Green", "Highlights_Yellow_Blue"};
const char* const kTones[3] = {"Shadows", "Midtones", "Highlights"};
// The spelling is part of the stored format; with another one, existing presets would read as
// false.
const QString kLuminosity = QStringLiteral("Preserve_Luminocity");

QString trBalance(const char* text)
{
    return QCoreApplication::translate("ColorBalance", text);
}

} // namespace

void ColorBalancePreset::save(SettingsGroupRW& group) const
{
    for (int i = 0; i < 9; ++i)
        group.setValue(QLatin1String(kKeys[i]), params.shifts[size_t(i)]);
    group.setValue(kLuminosity, params.preserveLuminosity);
}

// Each field is assigned, so nothing of an earlier state survives a preset with missing keys: a
// missing shift becomes 0, a missing flag false. A stored 250 becomes 100.
void ColorBalancePreset::load(const SettingsGroupRO& group)
{
    // A value that is no number reads as missing; any other is held to the sliders' range, as a
    // native document's block is (a double beyond an int made no defined int at all).
    for (int i = 0; i < 9; ++i)
        params.shifts[size_t(i)] = std::clamp(detail::readInt(group, QLatin1String(kKeys[i]), 0), -100, 100);
    params.preserveLuminosity = group.value(kLuminosity, false).toBool();
}

Presets* ColorBalanceUI::presetsList()
{
    return Presets_ColorBalanceUI::instance();
}

ColorBalanceUI::ColorBalanceUI(AdjustLayer* layer) : RecordPanel(layer) {}

bool ColorBalanceUI::isLab() const
{
    // The mask keeps bits 1 to 12, and exactly bits 9, 10 and 11 must remain. 0xE01 still counts
    // as Lab because bit 0 is ignored; 0x1E00 does not, as bit 12 is set as well.
    return (documentChannels() & 0x1FFEu) == 0xE00u;
}

void ColorBalanceUI::buildForm(QVBoxLayout* column)
{
    // The frame's own line sits under the presets already; the tabs go into frame_4.
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame_4"));
    auto* framed = new QVBoxLayout(frame);
    framed->setObjectName(QStringLiteral("verticalLayout_8"));
    framed->setSpacing(0);
    framed->setContentsMargins(1, 5, 0, 0);
    tabWidget_ = new QTabWidget(frame);
    tabWidget_->setObjectName(QStringLiteral("tabWidget"));
    tabWidget_->setProperty("AllTabs", true);
    tabWidget_->setUsesScrollButtons(false);
    const char* pages[3] = {"tab", "tab_2", "tab_3"};
    const char* names[9] = {"ap_cr1", "ap_mg1", "ap_yb1", "ap_cr2", "ap_mg2", "ap_yb2", "ap_cr3", "ap_mg3", "ap_yb3"};
    for (int t = 0; t < 3; ++t) {
        auto* page = new QWidget(tabWidget_);
        page->setObjectName(QLatin1String(pages[t]));
        auto* outer = new QVBoxLayout(page);
        outer->setSpacing(4);
        outer->setContentsMargins(2, 4, 2, 4);
        auto* inner = new QVBoxLayout();
        inner->setContentsMargins(7, 2, 7, 0);
        for (int a = 0; a < 3; ++a) {
            auto* p = new GUI::Param(page);
            p->setObjectName(QLatin1String(names[t * 3 + a]));
            inner->addWidget(p);
            sliders_[size_t(t * 3 + a)] = p;
        }
        outer->addLayout(inner);
        // The tabs start without text; retranslate names them, and does so again when the language
        // changes.
        tabWidget_->addTab(page, QString());
    }
    framed->addWidget(tabWidget_);
    column->addWidget(frame);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setContentsMargins(7, 4, 7, 0);
    chbPerserveLuminocity_ = new QCheckBox(this);
    chbPerserveLuminocity_->setObjectName(QStringLiteral("chbPerserveLuminocity"));
    chbPerserveLuminocity_->setIconSize(QSize(0, 0));
    row->addWidget(chbPerserveLuminocity_);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
}

void ColorBalanceUI::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", "ColorBalance"));
    buildForm(column);
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    Style::setButtonShape(tabWidget_, "BorderOver");
    tabWidget_->setCurrentIndex(0);
    tabWidget_->setTabShape(Style::isModernStyle() ? QTabWidget::Rounded : QTabWidget::Triangular);
    const bool lab = isLab();
    const QColor cyan(0, 255, 255), red(255, 0, 0), magenta(255, 0, 255), green(0, 255, 0), yellow(255, 255, 0),
        blue(0, 0, 255);
    // Ranges are set before valueChanged is connected, so a value adjusted to the new range cannot
    // arrive as an edit.
    for (int t = 0; t < 3; ++t) {
        GUI::Param* cr = control(t, 0);
        GUI::Param* mg = control(t, 1);
        GUI::Param* yb = control(t, 2);
        for (GUI::Param* p : {cr, mg, yb})
            p->setRange(-100, 100);
        cr->setSliderColors({cyan, red});
        // The hidden slider still holds its shift, and OnColorChanged reads it with the others, so
        // a cyan-red value survives editing in a Lab document.
        cr->setVisible(!lab);
        // Only colours and captions turn round in Lab, not the number: +100 lies at the green end
        // normally and at the magenta end in Lab.
        mg->setSliderColors(lab ? std::vector<QColor>{green, magenta} : std::vector<QColor>{magenta, green});
        yb->setSliderColors(lab ? std::vector<QColor>{blue, yellow} : std::vector<QColor>{yellow, blue});
    }
    for (GUI::Param* p : sliders_)
        connect(p, &GUI::Param::valueChanged, this, &ColorBalanceUI::OnColorChanged);
    // clicked comes from the user and not from setChecked, so showing a preset does not run this
    // slot.
    connect(chbPerserveLuminocity_, &QCheckBox::clicked, this, &ColorBalanceUI::OnchbPerserveLuminocityChanged);
    retranslate();
    connect(this, &ColorBalanceUI::DefferedUpdate, this, &ColorBalanceUI::OnLayerInvalidate);
    takeLayerParams();
    UpdateControls();
}

void ColorBalanceUI::retranslate()
{
    setWindowTitle(trBalance("ColorBalance"));
    // Before the form is built there are no tabs, sliders or check box to name.
    if (!tabWidget_)
        return;
    const bool lab = isLab();
    for (int t = 0; t < 3; ++t) {
        tabWidget_->setTabText(t, trBalance(kTones[t]));
        control(t, 0)->setText(trBalance("Cyan Red"));
        control(t, 1)->setText(trBalance(lab ? "Green Magenta" : "Magenta Green"));
        control(t, 2)->setText(trBalance(lab ? "Blue Yellow" : "Yellow Blue"));
    }
    chbPerserveLuminocity_->setText(trBalance("Preserve Luminocity"));
}

void ColorBalanceUI::UpdateControls()
{
    {
        const QSignalBlocker blocker(chbPerserveLuminocity_);
        chbPerserveLuminocity_->setChecked(params_.preserveLuminosity);
    }
    for (size_t i = 0; i < sliders_.size(); ++i) {
        // Without the blocker the first setValue could run OnColorChanged, which reads all nine
        // sliders and would overwrite the shifts not yet shown with the old slider values.
        const QSignalBlocker blocker(sliders_[i]);
        sliders_[i]->setValue(params_.shifts[i]);
    }
}

void ColorBalanceUI::OnColorChanged()
{
    // One slot serves all sliders; reading the full set avoids asking which of them moved.
    for (size_t i = 0; i < sliders_.size(); ++i)
        params_.shifts[i] = sliders_[i]->value();
    changed();
}

void ColorBalanceUI::OnchbPerserveLuminocityChanged()
{
    const bool on = chbPerserveLuminocity_->isChecked();
    // A click that leaves the flag as it is must not count as a change.
    if (on == params_.preserveLuminosity)
        return;
    params_.preserveLuminosity = on;
    changed();
}

} // namespace Orvex::Document
