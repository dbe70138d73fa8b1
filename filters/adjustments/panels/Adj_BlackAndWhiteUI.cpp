/*
 * Moves a black-and-white layer's parameters between params_ and two visible controls, the grey
 * mixer and the tint. start() builds the form, hooks up presets and signals, then takes the
 * layer's values and shows them. After that data goes both ways: UpdateControls pushes params_
 * into the controls with their signals held, and OnParameterChanged copies the control that spoke
 * back into params_ and reports the change.
 */
#include "filters/adjustments/panels/Adj_BlackAndWhiteUI.h"

#include "document_ui/presets/PresetsUI.h"
#include "gui/widgets/GrayMixer.h"
#include "gui/widgets/HueSaturationWidget.h"
#include "gui/widgets/Param.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace Orvex::Document {

Presets* Adj_BlackAndWhiteUI::presetsList()
{
    return Presets_Adj_BlackAndWhiteUI::instance();
}

Adj_BlackAndWhiteUI::Adj_BlackAndWhiteUI(AdjustLayer* layer) : RecordPanel(layer) {}

void Adj_BlackAndWhiteUI::buildForm(QVBoxLayout* column)
{
    setMinimumSize(270, 0);
    auto* body = new QVBoxLayout();
    body->setObjectName(QStringLiteral("verticalLayout_5"));
    body->setSpacing(2);
    body->setContentsMargins(7, 0, 7, 0);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(0);
    row->setContentsMargins(0, 5, 0, 0);
    vGrayMixer_ = new GUI::GrayMixer(this);
    vGrayMixer_->setObjectName(QStringLiteral("vGrayMixer"));
    vGrayMixer_->setMinimumSize(0, 115);
    row->addWidget(vGrayMixer_);
    auto* tint = new QVBoxLayout();
    tint->setObjectName(QStringLiteral("verticalLayout_2"));
    tint->setSpacing(0);
    tint->setContentsMargins(5, 1, 5, 1);
    vHueSat_ = new GUI::HueSaturationWidget(this);
    vHueSat_->setObjectName(QStringLiteral("vHueSat"));
    vHueSat_->setMinimumSize(0, 50);
    tint->addWidget(vHueSat_);
    row->addLayout(tint);
    body->addLayout(row);
    auto* hidden = new QVBoxLayout();
    hidden->setObjectName(QStringLiteral("verticalLayout_6"));
    hidden->setSpacing(2);
    paramColoration_ = new GUI::Param(this);
    paramColoration_->setObjectName(QStringLiteral("paramColoration"));
    paramColoration_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hidden->addWidget(paramColoration_);
    body->addLayout(hidden);
    column->addLayout(body);
    column->addStretch();
}

void Adj_BlackAndWhiteUI::retranslate()
{
    setWindowTitle(QCoreApplication::translate("Adjustments", "Black && White"));
    // The control is null until buildForm has run, so a language change before start() sets the
    // title alone.
    if (paramColoration_)
        paramColoration_->setText(QCoreApplication::translate("Adj_BlackAndWhiteUIClass", "Coloration"));
}

void Adj_BlackAndWhiteUI::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", "Black && White"));
    buildForm(column);
    retranslate();
    // The slots are given as text and looked up at run time: after a rename this still compiles,
    // but the presets no longer reach the panel.
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    connect(vGrayMixer_, &GUI::GrayMixer::changed, this, &Adj_BlackAndWhiteUI::OnParameterChanged);
    connect(vHueSat_, &GUI::HueSaturationWidget::changed, this, &Adj_BlackAndWhiteUI::OnParameterChanged);
    // Coloration changes only through presets, defaults and the layer's own values.
    paramColoration_->setRange(0, 80);
    paramColoration_->hide();
    connect(this, &Adj_BlackAndWhiteUI::DefferedUpdate, this, &Adj_BlackAndWhiteUI::OnLayerInvalidate);
    // Values come last, when the controls exist and the coloration has its range.
    takeLayerParams();
    UpdateControls();
}

void Adj_BlackAndWhiteUI::UpdateControls()
{
    // Signals stay held until all values are in. Otherwise a control reporting its new value would
    // run OnParameterChanged and count as an edit by the user.
    const QSignalBlocker mixer(vGrayMixer_), tint(vHueSat_), coloration(paramColoration_);
    GUI::GrayMixer::Weights w;
    // std::copy checks no sizes, so the mixer's Weights and params_.weights must keep the same
    // length, here and in OnParameterChanged.
    std::copy(std::begin(params_.weights), std::end(params_.weights), w.begin());
    vGrayMixer_->setWeights(w);
    vHueSat_->setValue(params_.hue, params_.saturation);
    // The slider gets whole numbers, so 12.7 shows as 12. params_ keeps its own value, since no
    // slot reads this slider back.
    paramColoration_->setValue(int(params_.coloration));
}

void Adj_BlackAndWhiteUI::OnParameterChanged()
{
    // Only the sending control is read, so the other's values stay untouched. Called directly
    // rather than by a signal, this would copy nothing and still report a change.
    if (sender() == vGrayMixer_) {
        const GUI::GrayMixer::Weights& w = vGrayMixer_->weights();
        std::copy(w.begin(), w.end(), std::begin(params_.weights));
    } else if (sender() == vHueSat_) {
        std::tie(params_.hue, params_.saturation) = vHueSat_->value();
    }
    changed();
}

} // namespace Orvex::Document
