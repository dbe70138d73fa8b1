/*
 * Edits the exposure, offset and gamma of an exposure layer through one working copy, params_.
 * Control moves, presets and sampled colours all change that copy first; moves and samples then
 * emit DefferedUpdate, which start connects to OnLayerInvalidate. pushRecord compares the copy
 * with the adjustment in force and writes it only when they differ. The controls don't exist until
 * start has built the form, while the eyedropper lives from construction to destruction. accept
 * ends sampling before it closes the edit.
 */
#include "filters/adjustments/panels/Adj_ExposureUI.h"

#include "document/workspace/SceneGraph.h"
#include "document/workspace/WorkSpace.h"
#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/detail/SettingsValues.h"
#include "filters/adjustments/panels/PanelEyeDropper.h"
#include "foundation/SettingsGroup.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/CustomSlider.h"
#include "gui/widgets/ParamDbl.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

QString trForm(const char* text)
{
    return QCoreApplication::translate("Adj_ExposureUIClass", text);
}

} // namespace

void ExposurePreset::save(SettingsGroupRW& group) const
{
    group.setValue(QStringLiteral("exposition"), double(params.exposition));
    group.setValue(QStringLiteral("offset"), double(params.offset));
    group.setValue(QStringLiteral("gamma"), double(params.gamma));
}

void ExposurePreset::load(const SettingsGroupRO& group)
{
    // Starting from the defaults clears what a preset doesn't store, such as the three sampled
    // point colours, so nothing survives from an earlier load.
    params = ExposureParams();
    // A word, "nan" or "inf" in a damaged file reads as a missing value (the typed reads see to it).
    params.exposition = detail::readFloat(group, QStringLiteral("exposition"), 0.0f);
    params.offset = detail::readFloat(group, QStringLiteral("offset"), 0.0f);
    // Gamma falls back to 1, not 0, which lies outside the control's range of 0.01 to 9.99.
    params.gamma = detail::readFloat(group, QStringLiteral("gamma"), 1.0f);
}

Presets* ExposureUI::presetsList()
{
    return Presets_ExposureUI::instance();
}

ExposureUI::ExposureUI(AdjustLayer* layer)
    : AdjustmentPanel(layer), dropper_(std::make_unique<PanelEyeDropper>(this))
{
    // Connected once here, not in start, because the tool belongs to dropper_, which lasts as long
    // as the panel.
    connect(dropper_->tool(), &DataView::EyeDropperTool::mousePress, this,
            [this](const DataStorage::ColorExchange& colour, const IPoint&) {
                dropper_->reactivateHost();
                OnPickedColor(colour.toQColor());
            });
}

ExposureUI::~ExposureUI()
{
    if (Presets* list = presetsList())
        list->SaveIfChanged();
}

QToolButton* ExposureUI::samplerButton(Sampler s) const
{
    // Gives null for None, and for every sampler until buildForm has created the buttons.
    switch (s) {
    case BlackPoint: return btnBlackPoint_;
    case GrayPoint: return btnGrayPoint_;
    case WhitePoint: return btnWhitePoint_;
    default: return nullptr;
    }
}

void ExposureUI::buildForm(QVBoxLayout* column)
{
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    column->addWidget(line);
    auto* controls = new QVBoxLayout();
    controls->setObjectName(QStringLiteral("verticalLayout"));
    controls->setSpacing(2);
    controls->setContentsMargins(7, 6, 7, 3);
    vExposure_ = new CustomSlider(this);
    vExposure_->setObjectName(QStringLiteral("vExposure"));
    vOffset_ = new GUI::ParamDbl(this);
    vOffset_->setObjectName(QStringLiteral("vOffset"));
    vGamma_ = new GUI::ParamDbl(this);
    vGamma_->setObjectName(QStringLiteral("vGamma"));
    vGamma_->setMinimumSize(0, 0);
    controls->addWidget(vExposure_);
    controls->addWidget(vOffset_);
    controls->addWidget(vGamma_);
    column->addLayout(controls);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout_7"));
    buttons->setSpacing(6);
    buttons->setContentsMargins(7, 0, 7, 0);
    // Captures the row by value and parents each button to the panel, which therefore owns it. The
    // buttons are checkable so that the sampler in use can stay pressed.
    auto sampler = [this, buttons](const char* name, const char* icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        Style::setShapeAndIcon(b, icon, "None");
        buttons->addWidget(b);
        return b;
    };
    btnBlackPoint_ = sampler("btnBlackPoint", "DocumentFilters/black-eyedropper");
    btnGrayPoint_ = sampler("btnGrayPoint", "DocumentFilters/gray-eyedropper");
    btnWhitePoint_ = sampler("btnWhitePoint", "DocumentFilters/white-eyedropper");
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
}

void ExposureUI::retranslate()
{
    setWindowTitle(trForm("Exposure"));
    // The title can be set at any time, but the labels need the form. vOffset_ stands for both
    // controls here, as buildForm creates them together.
    if (!vOffset_)
        return;
    vOffset_->setText(trForm("Offset"));
    vGamma_->setText(trForm("Gamma"));
}

void ExposureUI::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", "Exposure"));
    buildForm(column);
    retranslate();
    dropper_->sampleComposite(ws);
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    vGamma_->setDecimals(2);
    vGamma_->setNonLinearRange(0.01, 9.99, 1.0);
    vGamma_->setSpinBoxMinimumWidth(80);
    vOffset_->setDecimals(4);
    vOffset_->setRange(-0.5, 0.5);
    // Connected after the decimals and ranges are set, so a value adjusted by that setup can't
    // reach changed() and mark the preset as custom.
    connect(vExposure_, &CustomSlider::valueChanged, this, &ExposureUI::OnExpChanged);
    connect(vOffset_, &GUI::ParamDbl::valueChanged, this, &ExposureUI::OnOffsetChanged);
    connect(vGamma_, &GUI::ParamDbl::valueChanged, this, &ExposureUI::OnGammaChanged);
    for (QToolButton* b : {btnWhitePoint_, btnBlackPoint_, btnGrayPoint_})
        connect(b, &QToolButton::clicked, this, &ExposureUI::OnEyeDropperBtns);
    if (const auto* own = qobject_cast<const Adjustment_Exposure*>(layerAdjustment()))
        params_.readFrom(*own);
    connect(this, &ExposureUI::DefferedUpdate, this, &ExposureUI::OnLayerInvalidate);
    if (Presets* list = presetsList()) {
        // The probe carries the layer's own numbers, so the presets list can be searched for the
        // one that matches them.
        sPreset probe;
        probe.params = params_;
        presetsUI()->ActivatePreset(list->FindPresetName(&probe));
    }
    UpdateControls();
}

void ExposureUI::UpdateControls()
{
    vExposure_->setValue(double(params_.exposition));
    vOffset_->setValue(double(params_.offset));
    vGamma_->setValue(double(params_.gamma));
}

void ExposureUI::changed(float& field, double v)
{
    // The controls work in double and the parameters in float, so the comparison is made in float.
    // A control that merely reports back the value UpdateControls gave it stops here, without
    // switching to the custom preset or sending an update.
    const float f = float(v);
    if (f == field)
        return;
    field = f;
    SetCustomPreset();
    emit DefferedUpdate();
}

void ExposureUI::OnExpChanged(double v)
{
    changed(params_.exposition, v);
}

void ExposureUI::OnOffsetChanged(double v)
{
    changed(params_.offset, v);
}

void ExposureUI::OnGammaChanged(double v)
{
    changed(params_.gamma, v);
}

void ExposureUI::takePreset(const QString& key)
{
    params_ = presetParams<sPreset>(presetsList(), key, ExposureParams());
}

void ExposureUI::OnEyeDropperBtns()
{
    // Relies on sender(), so it works only as a slot fired by one of the sampler buttons.
    dropper_->toggle(qobject_cast<QToolButton*>(sender()), workspace());
}

void ExposureUI::applyPicked(ExposureParams& params, Sampler sampler, const QColor& colour)
{
    // e is the sample value that the current exposure f brings to 0.5. At exposure 1, f is 2 and e
    // is 0.25.
    const float f = std::exp2(params.exposition), e = 0.5f / f;
    const int r = colour.red(), g = colour.green(), b = colour.blue();
    switch (sampler) {
    case BlackPoint: {
        params.blackPoint = colour;
        // Red always counts, green and blue only when lit.
        int c = r;
        // The smallest counted channel is taken: red 40, green 0, blue 10 gives 10. Red counts
        // even at 0, so a colour without red gives an offset of 0.
        if (g == 0 && b != 0)
            c = std::min(b, r);
        else if (g != 0 && b == 0)
            c = std::min(g, r);
        else if (g != 0 && b != 0)
            c = std::min({r, g, b});
        const float v = float(c) / 255.0f;
        // Equals -v * f, held at -0.5, the lower end of the offset control. A sample of 51 is 0.2,
        // which gives -0.2 at exposure 0 and -0.4 at exposure 1; from e upwards it is -0.5.
        params.offset = v >= e ? -0.5f : -(v / e) * 0.5f;
        break;
    }
    case GrayPoint: {
        params.grayPoint = colour;
        // The lighter the sample, the lower the exposure; a lightness of 100 makes l 1 and gives
        // -2.47. The result replaces the current exposure and doesn't build on it. Black is left
        // out, since a power of 0 would divide by zero and the clamp would turn that into +20.
        const float l = float(colour.lightness()) / 100.0f;
        if (l > 0)
            params.exposition = std::clamp(17100.0f / std::pow(l, 0.0001f) - 17102.47f, -20.0f, 20.0f);
        break;
    }
    case WhitePoint: {
        params.whitePoint = colour;
        // The brightest channel decides: 255 gives exposure 0, and 128 about +1. Black leaves the
        // exposure as it was, for the same reason as with the grey point.
        const float m = float(std::max({r, g, b})) / 255.0f;
        if (m > 0)
            params.exposition = std::clamp(14.0f / std::pow(m, 0.1f) - 14.0f, -20.0f, 20.0f);
        break;
    }
    default: break;
    }
}

void ExposureUI::OnPickedColor(const QColor& colour)
{
    const QToolButton* active = dropper_->active();
    // A sample counts only while the edit is open and a sampler button is active.
    if (!workspace() || !workspace()->InTransaction() || !active)
        return;
    const Sampler s = active == btnBlackPoint_ ? BlackPoint : active == btnGrayPoint_ ? GrayPoint : WhitePoint;
    applyPicked(params_, s, colour);
    SetCustomPreset();
    // params_ already holds the new values, so controls reporting them back change nothing; the
    // update has to be emitted explicitly afterwards.
    UpdateControls();
    emit DefferedUpdate();
}

void ExposureUI::pushRecord()
{
    // Compares with the adjustment being edited once there is one, else with the layer's own.
    // Equal parameters return before editAdjustment is called, so a push without a change touches
    // nothing.
    const auto* shown = qobject_cast<const Adjustment_Exposure*>(
        editedAdjustment() ? editedAdjustment() : layerAdjustment());
    if (!shown)
        return;
    ExposureParams current;
    current.readFrom(*shown);
    if (current == params_)
        return;
    auto* edited = qobject_cast<Adjustment_Exposure*>(editAdjustment());
    if (!edited)
        return;
    params_.writeTo(*edited);
    reportChange();
}

void ExposureUI::accept(bool ok)
{
    dropper_->end();
    acceptEdit(ok);
}

} // namespace Orvex::Document
