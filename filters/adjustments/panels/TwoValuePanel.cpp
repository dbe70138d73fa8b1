/*
 * Runs a panel of two numbers from a TwoValueKind record, which supplies captions, limits, preset
 * list and access to the adjustment. A control's signal reaches a slot named by the kind;
 * changeFirst() and changeSecond() then store the value, mark the preset as custom and emit
 * DefferedUpdate. pushRecord() later writes the pair into the adjustment if it differs.
 */
#include "filters/adjustments/panels/TwoValuePanel.h"

#include "document_ui/presets/PresetsUI.h"
#include "gui/widgets/ParamDbl.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace Orvex::Document {

// The kind is kept by reference and used up to the destructor, so it must outlive the panel.
TwoValuePanel::TwoValuePanel(AdjustLayer* layer, const TwoValueKind& kind, TwoValuePresetBase* (*make)())
    : AdjustmentPanel(layer), kind_(kind), make_(make)
{
}

TwoValuePanel::~TwoValuePanel()
{
    if (Presets* list = kind_.list())
        list->SaveIfChanged();
}

Presets::Preset::ptr_t TwoValuePanel::made(double a, double b) const
{
    // make_ chooses the concrete preset type, so that saving and loading go through the right
    // adjustment's reader and writer.
    TwoValuePresetBase* p = make_();
    p->first = a;
    p->second = b;
    return Presets::Preset::ptr_t(p);
}

void TwoValuePanel::retranslate()
{
    setWindowTitle(QCoreApplication::translate("Adjustments", kind_.title));
    if (vFirst_) {
        vFirst_->setText(QCoreApplication::translate(kind_.context, kind_.first));
        vSecond_->setText(QCoreApplication::translate(kind_.context, kind_.second));
    }
}

void TwoValuePanel::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", kind_.title));
    auto* body = new QVBoxLayout();
    body->setObjectName(QStringLiteral("verticalLayout_3"));
    body->setSpacing(2);
    body->setContentsMargins(7, 6, 7, 5);
    vFirst_ = new GUI::ParamDbl(this);
    // Named from the untranslated caption, so the object name does not change with the language.
    vFirst_->setObjectName(QLatin1Char('v') + QLatin1String(kind_.first));
    vSecond_ = new GUI::ParamDbl(this);
    vSecond_->setObjectName(QLatin1Char('v') + QLatin1String(kind_.second));
    body->addWidget(vFirst_);
    body->addWidget(vSecond_);
    column->addLayout(body);
    column->addStretch();
    retranslate();
    PresetsUI::SetupPresets(presetsUI(), kind_.list(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    for (GUI::ParamDbl* p : {vFirst_, vSecond_}) {
        p->setDecimals(1);
        p->setRange(kind_.low, kind_.high);
    }
    // Connected by name because the slots belong to the derived panel; a misspelt name shows up
    // only as a warning at run time.
    connect(vFirst_, SIGNAL(valueChanged(double)), this, kind_.firstSlot);
    connect(vSecond_, SIGNAL(valueChanged(double)), this, kind_.secondSlot);
    if (const Adjustment* own = layerAdjustment())
        kind_.get(*own, first_, second_);
    connect(this, &TwoValuePanel::DefferedUpdate, this, &TwoValuePanel::OnLayerInvalidate);
    if (Presets* list = kind_.list())
        presetsUI()->ActivatePreset(list->FindPresetName(made(first_, second_).get()));
    showValues();
}

void TwoValuePanel::showValues()
{
    // Controls show one decimal; without the blockers a stored 12.34 could come back as 12.3 and
    // count as an edit.
    const QSignalBlocker a(vFirst_), b(vSecond_);
    vFirst_->setValue(first_);
    vSecond_->setValue(second_);
}

void TwoValuePanel::changeFirst(double v)
{
    if (v == first_)
        return;
    first_ = v;
    SetCustomPreset();
    emit DefferedUpdate();
}

void TwoValuePanel::changeSecond(double v)
{
    if (v == second_)
        return;
    second_ = v;
    SetCustomPreset();
    emit DefferedUpdate();
}

void TwoValuePanel::pushRecord()
{
    // The edited adjustment goes first: if the layer holds 10 and the edit 12, a return to 10 must
    // still be written.
    const Adjustment* shown = editedAdjustment() ? editedAdjustment() : layerAdjustment();
    if (!shown)
        return;
    double a = 0, b = 0;
    kind_.get(*shown, a, b);
    if (a == first_ && b == second_)
        return;
    // Asked for only after the comparison, so an unchanged pair neither starts an edit nor reports
    // one.
    Adjustment* edited = editAdjustment();
    if (!edited)
        return;
    kind_.set(*edited, first_, second_);
    reportChange();
}

void TwoValuePanel::takePreset(const QString& key)
{
    // "Default", an unknown key and a preset of another type all end with both values at zero.
    first_ = second_ = 0;
    if (key != QLatin1String("Default"))
        if (Presets* list = kind_.list())
            if (const auto* p = dynamic_cast<const TwoValuePresetBase*>(list->find(key).get())) {
                first_ = p->first;
                second_ = p->second;
            }
}

} // namespace Orvex::Document
