#include "filters/adjustments/panels/Adj_BrightnessContrastUI.h"

#include "document_ui/presets/PresetsUI.h"
#include "foundation/SettingsGroup.h"
#include "gui/widgets/ParamDbl.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

class Presets_Adj_BrightnessContrastUI : public PresetsOf<Adj_BrightnessContrastUI::sPreset>
{
public:
    Presets_Adj_BrightnessContrastUI() : PresetsOf("BrightnessContrast") {}
};

struct BrightnessContrastHolder
{
    Presets_Adj_BrightnessContrastUI* list = nullptr;
    BrightnessContrastHolder() : list(new Presets_Adj_BrightnessContrastUI())
    {
        list->loadFile(true);
        list->loadFile(false);
    }
    ~BrightnessContrastHolder()
    {
        delete list;
        list = nullptr;
    }
};

QString tr(const char* text)
{
    return QCoreApplication::translate("Adj_BrightnessContrastUIClass", text);
}

} // namespace

void Adj_BrightnessContrastUI::sPreset::save(SettingsGroupRW& group) const
{
    Adjustment_BrightnessContrast::writeParams(brightness, contrast, group);
}

void Adj_BrightnessContrastUI::sPreset::load(const SettingsGroupRO& group)
{
    Adjustment_BrightnessContrast::readParams(brightness, contrast, group);
}

bool Adj_BrightnessContrastUI::sPreset::isEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const sPreset*>(other);
    return o && o->brightness == brightness && o->contrast == contrast;
}

Presets* Adj_BrightnessContrastUI::presetsList()
{
    static BrightnessContrastHolder holder;
    return holder.list;
}

Adj_BrightnessContrastUI::Adj_BrightnessContrastUI(AdjustLayer* layer) : AdjustmentPanel(layer) {}

Adj_BrightnessContrastUI::~Adj_BrightnessContrastUI()
{
    if (Presets* list = presetsList())
        list->saveIfModified();
}

void Adj_BrightnessContrastUI::retranslate()
{
    setWindowTitle(QCoreApplication::translate("Adjustments", "Brightness/Contrast"));
    if (vBrightness_) {
        vBrightness_->setText(tr("Brightness"));
        vContrast_->setText(tr("Contrast"));
    }
}

void Adj_BrightnessContrastUI::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", "Brightness/Contrast"));
    auto* body = new QVBoxLayout();
    body->setObjectName(QStringLiteral("verticalLayout_3"));
    body->setSpacing(2);
    body->setContentsMargins(7, 6, 7, 5);
    vBrightness_ = new GUI::ParamDbl(this);
    vBrightness_->setObjectName(QStringLiteral("vBrightness"));
    vContrast_ = new GUI::ParamDbl(this);
    vContrast_->setObjectName(QStringLiteral("vContrast"));
    body->addWidget(vBrightness_);
    body->addWidget(vContrast_);
    column->addLayout(body);
    column->addStretch();
    retranslate();
    connect(defaultsButton(), &QPushButton::clicked, this, &Adj_BrightnessContrastUI::OnRestoreDefaults);
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    for (GUI::ParamDbl* p : {vBrightness_, vContrast_}) {
        p->setDecimals(1);
        p->setRange(-200, 200);
    }
    connect(vBrightness_, &GUI::ParamDbl::valueChanged, this, &Adj_BrightnessContrastUI::OnBrightnessChanged);
    connect(vContrast_, &GUI::ParamDbl::valueChanged, this, &Adj_BrightnessContrastUI::OnContrastChanged);
    if (const auto* own = qobject_cast<const Adjustment_BrightnessContrast*>(layerAdjustment())) {
        brightness_ = own->brightness;
        contrast_ = own->contrast;
    }
    connect(this, &Adj_BrightnessContrastUI::DefferedUpdate, this, &Adj_BrightnessContrastUI::OnLayerInvalidate);
    if (Presets* list = presetsList()) {
        sPreset probe;
        probe.brightness = brightness_;
        probe.contrast = contrast_;
        presetsUI()->ActivatePreset(list->matchingName(&probe));
    }
    showValues();
}

void Adj_BrightnessContrastUI::showValues()
{
    const QSignalBlocker a(vBrightness_), b(vContrast_);
    vBrightness_->setValue(brightness_);
    vContrast_->setValue(contrast_);
}

void Adj_BrightnessContrastUI::OnBrightnessChanged(double b)
{
    if (b == brightness_)
        return;
    brightness_ = b;
    SetCustomPreset();
    emit DefferedUpdate();
}

void Adj_BrightnessContrastUI::OnContrastChanged(double c)
{
    if (c == contrast_)
        return;
    contrast_ = c;
    SetCustomPreset();
    emit DefferedUpdate();
}

void Adj_BrightnessContrastUI::SetCustomPreset()
{
    if (presetsUI() && presetsList())
        presetsUI()->ActivatePreset(QStringLiteral("Custom"));
}

void Adj_BrightnessContrastUI::OnLayerInvalidate()
{
    const auto* shown = qobject_cast<const Adjustment_BrightnessContrast*>(
        editedAdjustment() ? static_cast<const Adjustment*>(editedAdjustment()) : layerAdjustment());
    if (!shown || (shown->brightness == brightness_ && shown->contrast == contrast_))
        return;
    auto* edited = qobject_cast<Adjustment_BrightnessContrast*>(editAdjustment());
    if (!edited)
        return;
    edited->brightness = brightness_;
    edited->contrast = contrast_;
    reportChange();
}

void Adj_BrightnessContrastUI::OnRestoreDefaults()
{
    if (brightness_ == 0 && contrast_ == 0)
        return;
    brightness_ = contrast_ = 0;
    showValues();
    if (presetsUI() && presetsList())
        presetsUI()->ActivatePreset(QStringLiteral("Default"));
    emit DefferedUpdate();
}

void Adj_BrightnessContrastUI::Preset_Activated(QString key)
{
    brightness_ = contrast_ = 0;
    if (key != QLatin1String("Default"))
        if (Presets* list = presetsList())
            if (const auto* p = dynamic_cast<const sPreset*>(list->find(key).get())) {
                brightness_ = p->brightness;
                contrast_ = p->contrast;
            }
    showValues();
    emit DefferedUpdate();
}

void Adj_BrightnessContrastUI::Preset_GetParams(Presets::Preset::ptr_t& preset)
{
    auto* made = new sPreset();
    made->brightness = brightness_;
    made->contrast = contrast_;
    preset = Presets::Preset::ptr_t(made);
}

void Adj_BrightnessContrastUI::accept(bool ok)
{
    if (finish(ok))
        SendCommand(editedAdjustment(), "SetAdjustLayerParams", workspace());
}

} // namespace Orvex::Document
