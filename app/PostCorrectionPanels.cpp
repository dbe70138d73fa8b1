/*
 * Builds the controls of the two post-correction panels and keeps them in step with values that
 * belong to the caller and are reached through stored pointers. A control's change enters a slot
 * that finds the control with sender(), converts its number to the stored unit, writes it through
 * the pointer and emits a deferred update signal. In the other direction updateControls() reads
 * the values and sets the controls with signals blocked, so showing a value doesn't count as an
 * edit. Code that changes the values from outside has to call updateControls() afterwards for the
 * panel to follow.
 */
#include "app/PostCorrectionPanels.h"

#include "foundation/SignalBlocker.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/OrvexShift.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/colorButton.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

// Hue is stored in radians but shown in degrees; this converts both ways and bounds the stored
// angle.
constexpr double kPi = 3.14159265358979323846;

// Half away from zero.
int roundHalfAway(double v)
{
    // Moving by a half away from zero keeps both signs symmetric: 12.5 gives floor(13.0) = 13 and
    // -12.5 gives ceil(-13.0) = -13.
    return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// The control's integer for a stored value: truncated, but a value within a hair of an integer
// is that integer. The panel stores its integers as floats (value / 100, value * pi / 180),
// and some come back just below them: 0.53f * 100 is 52.9999962.
int controlValue(double v)
{
    // NaN and infinity have no defined conversion to int, so they show as 0.
    if (!std::isfinite(v))
        return 0;
    v = std::clamp(v, -1e6, 1e6); // the controls' ranges take the rest
    const double nearest = std::round(v);
    // 52.9999962 lies about 0.000004 from 53 and shows as 53, while 12.7 is 0.3 from 13 and is cut
    // to 12.
    return int(std::fabs(v - nearest) < 1e-3 ? nearest : std::trunc(v));
}

// Without the block, setValue would run OnParamChanged, which writes the control's integer back: a
// stored brightness of 12.7 would show as 12 and then become 12.
void setBlocked(GUI::Param* p, int value)
{
    BlockedSignals b = blockSignalsOf(p);
    p->setValue(value);
    restoreSignals(b);
}

// Serves OnRestoreDefaults both as the set to compare with and as the set to assign, so the two
// can't drift apart.
Adjustment_HueSaturation::sParams defaults()
{
    Adjustment_HueSaturation::sParams p;
    Adjustment_HueSaturation::initParams(p);
    return p;
}

} // namespace

// Keeps both pointers and copies no values, so they must not be null and must outlive the panel;
// updateControls() already reads them before the constructor returns.
Adj_PostUI::Adj_PostUI(Adjustment_HueSaturation::sParams* hueSaturation, BrightnessContrast* brightnessContrast,
                       QWidget* parent)
    : QWidget(parent), hs_(hueSaturation), bc_(brightnessContrast)
{
    setObjectName(QStringLiteral("Adj_PostUIClass"));
    resize(246, 99);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    auto make = [&](GUI::Param*& p, const char* name, int lo, int hi) {
        p = new GUI::Param(this);
        p->setObjectName(QString::fromLatin1(name));
        // The range comes before the connection, so a value that it moves doesn't reach the slot
        // as an edit.
        p->setRange(lo, hi);
        layout->addWidget(p);
        connect(p, &GUI::Param::valueChanged, this, &Adj_PostUI::OnParamChanged);
    };
    make(vBrightness, "vBrightness", -100, 100);
    make(vContrast, "vContrast", -100, 100);
    make(vHue, "vHue", -180, 180);
    make(vSaturation, "vSaturation", -100, 100);
    // Hue is hidden but still wired: updateControls() sets it and a reset covers it.
    vHue->setVisible(false);
    layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    retranslate();
    updateControls();
}

Adj_PostUI::~Adj_PostUI() = default;

// Replaces texts and leaves the values alone, so it can run again after a language change. A key
// without a translation comes back from translate() as it stands.
void Adj_PostUI::retranslate()
{
    auto tr = [](const char* text) { return QCoreApplication::translate("Adj_PostUIClass", text); };
    vBrightness->setText(tr("Brightness"));
    vBrightness->setStatusTip(tr("vBrightness_HINT"));
    vContrast->setText(tr("Contrast"));
    vContrast->setStatusTip(tr("vContrast_HINT"));
    vHue->setText(tr("Hue"));
    vHue->setStatusTip(tr("vHue_HINT"));
    vSaturation->setText(tr("Saturation"));
    vSaturation->setStatusTip(tr("vSaturation_HINT"));
}

// Relies on sender(), so it has to be reached through a control's signal; a direct call from
// ordinary code matches no branch and changes nothing.
void Adj_PostUI::OnParamChanged(int value)
{
    QObject* from = sender();
    auto& master = hs_->ranges[0];
    if (from == vHue) {
        const float h = float(std::clamp(value * kPi / 180, -kPi, kPi));
        // One step of the control is about 0.01745 radians, far above this tolerance, so a repeat
        // of the stored angle is dropped while a real step passes.
        if (std::fabs(h - master.hue) > 1e-6f) {
            master.hue = h;
            emit DefferedUpdateHS();
        }
    } else if (from == vSaturation) {
        // The control's -100..100 is stored as -1..1: 53 becomes 0.53f, which controlValue() shows
        // as 53 again.
        const float s = float(std::clamp(value / 100.0, -1.0, 1.0));
        if (std::fabs(s - master.saturation) > 1e-6f) {
            master.saturation = s;
            emit DefferedUpdateHS();
        }
    } else if (from == vBrightness) {
        bc_->brightness = value;
        emit DefferedUpdateBC();
    } else if (from == vContrast) {
        bc_->contrast = value;
        emit DefferedUpdateBC();
    }
}

// The two groups are reset and announced separately, and a group already at its defaults emits
// nothing. The controls are refreshed before the signal, so a receiver finds values and panel in
// agreement.
void Adj_PostUI::OnRestoreDefaults()
{
    if (!bc_->isDefault()) {
        *bc_ = BrightnessContrast();
        updateControls();
        emit DefferedUpdateBC();
    }
    if (*hs_ != defaults()) {
        *hs_ = defaults();
        updateControls();
        emit DefferedUpdateHS();
    }
}

void Adj_PostUI::updateControls()
{
    setBlocked(vBrightness, controlValue(bc_->brightness));
    setBlocked(vContrast, controlValue(bc_->contrast));
    setBlocked(vHue, controlValue(double(hs_->ranges[0].hue) / kPi * 180));
    setBlocked(vSaturation, controlValue(double(hs_->ranges[0].saturation) * 100));
}

// Brightness and contrast stay enabled, as they have a meaning without colour. The stored hue and
// saturation are not changed here.
void Adj_PostUI::setColorControlsEnabled(bool enabled)
{
    vHue->setEnabled(enabled);
    vSaturation->setEnabled(enabled);
}

// Edits the caller's parameters in place, so params must not be null and must outlive the panel.
Adj_VignetteUI::Adj_VignetteUI(VignetteParams* params, QWidget* parent) : QWidget(parent), params_(params)
{
    setObjectName(QStringLiteral("Adj_VignetteUIClass"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 4, 4, 1);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(4);
    vintageColor = new GUI::colorButton(this);
    vintageColor->setObjectName(QStringLiteral("vintageColor"));
    vintageColor->setMinimumWidth(50);
    row->addWidget(vintageColor);
    auto make = [&](GUI::OrvexParam*& p, const char* name, int lo, int hi) {
        p = new GUI::OrvexParam(this);
        p->setObjectName(QString::fromLatin1(name));
        p->setRange(lo, hi);
        connect(p, QOverload<int>::of(&GUI::OrvexParam::valueChanged), this, &Adj_VignetteUI::OnParameterChanged);
    };
    make(vintageAmount, "vintageAmount", 0, 100);
    row->addWidget(vintageAmount);
    layout->addLayout(row);
    make(vintageMidp, "vintageMidp", 1, 100);
    make(vintageRndss, "vintageRndss", -100, 100);
    make(vintageFeather, "vintageFeather", 0, 100);
    layout->addWidget(vintageMidp);
    layout->addWidget(vintageRndss);
    layout->addWidget(vintageFeather);

    auto* frame = new QFrame(this);
    auto* grid = new QGridLayout(frame);
    vintageShiftFrame = new GUI::OrvexShift(frame);
    vintageShiftFrame->setObjectName(QStringLiteral("vintageShiftFrame"));
    vintageShiftFrame->setMinimumSize(72, 72);
    grid->addWidget(vintageShiftFrame, 0, 0, 4, 1);
    // Each call fills two grid rows, the label above its box: rows 0 and 1 for X, 2 and 3 for Y,
    // beside the pad that spans all four.
    auto spin = [&](QDoubleSpinBox*& box, QLabel*& label, const char* name, int row) {
        label = new QLabel(frame);
        box = new QDoubleSpinBox(frame);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(-1, 1);
        // One step, like the last decimal shown, equals one stored unit, since the shift is kept
        // in hundredths.
        box->setSingleStep(0.01);
        box->setDecimals(2);
        grid->addWidget(label, row, 1);
        grid->addWidget(box, row + 1, 1);
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &Adj_VignetteUI::OnParameterChanged);
    };
    spin(vintageShift_X, labelX_, "vintageShift_X", 0);
    spin(vintageShift_Y, labelY_, "vintageShift_Y", 2);
    layout->addWidget(frame);

    connect(vintageColor, &GUI::colorButton::valueChanged, this, &Adj_VignetteUI::OnParameterChanged);
    // The pad's valueChanged matches no branch of OnParameterChanged, which then just emits the
    // update; its coordinates are stored by OnShiftChanged.
    connect(vintageShiftFrame, &GUI::OrvexShift::valueChanged, this, &Adj_VignetteUI::OnParameterChanged);
    connect(vintageShiftFrame, &GUI::OrvexShift::shiftChanged, this, &Adj_VignetteUI::OnShiftChanged);
    retranslate();
    updateControls();
}

Adj_VignetteUI::~Adj_VignetteUI() = default;

void Adj_VignetteUI::retranslate()
{
    auto tr = [](const char* text) { return QCoreApplication::translate("Adj_VignetteUIClass", text); };
    vintageColor->setStatusTip(tr("effectVintageColor_HINT"));
    vintageAmount->setText(tr("Amount"));
    vintageAmount->setStatusTip(tr("effectVintageAmount_HINT"));
    vintageMidp->setText(tr("Size"));
    vintageMidp->setStatusTip(tr("effectVintageMidpoint_HINT"));
    vintageRndss->setText(tr("Shape"));
    vintageRndss->setStatusTip(tr("effectVintageRoundness_HINT"));
    vintageFeather->setText(tr("Smoothness"));
    vintageFeather->setStatusTip(tr("effectVintageFeather_HINT"));
    vintageShiftFrame->setStatusTip(tr("effectVintageShift_HINT"));
    labelX_->setText(tr("X:"));
    labelY_->setText(tr("Y:"));
}

void Adj_VignetteUI::OnParameterChanged()
{
    QObject* from = sender();
    if (from == vintageColor) {
        params_->color = vintageColor->color();
    } else if (from == vintageAmount) {
        params_->amount = vintageAmount->value();
    } else if (from == vintageMidp) {
        params_->midpoint = vintageMidp->value();
    } else if (from == vintageRndss) {
        params_->roundness = vintageRndss->value();
    } else if (from == vintageFeather) {
        params_->feather = vintageFeather->value();
    } else if (from == vintageShift_X || from == vintageShift_Y) {
        // A change in either box stores both coordinates, so the other box must already show its
        // stored value.
        const QPointF p(vintageShift_X->value(), vintageShift_Y->value());
        // The pad is moved silently; otherwise its signals would come back into these slots for
        // the same edit.
        BlockedSignals b = blockSignalsOf(vintageShiftFrame);
        vintageShiftFrame->setShift(p);
        restoreSignals(b);
        // Rounding matters because 0.29 * 100 is 28.999999999999996 in double: truncation would
        // store 28 where the box shows 0.29.
        params_->shiftX = roundHalfAway(p.x() * 100);
        params_->shiftY = roundHalfAway(p.y() * 100);
    }
    emit DefferedUpdate();
}

void Adj_VignetteUI::OnShiftChanged(QPointF point)
{
    // The point is reduced to whole hundredths: 0.256 becomes 26, and the box then shows 0.26.
    params_->shiftX = roundHalfAway(point.x() * 100);
    params_->shiftY = roundHalfAway(point.y() * 100);
    // The boxes show the hundredths stored: their own rounding of the point can differ at a
    // half (0.995 shows 0.99), and typing the other coordinate would then move this one.
    BlockedSignals b = blockSignalsOfAll(QList<QObject*>{vintageShift_X, vintageShift_Y});
    vintageShift_X->setValue(params_->shiftX / 100.0);
    vintageShift_Y->setValue(params_->shiftY / 100.0);
    restoreSignals(b);
    emit DefferedUpdate();
}

// Values already at their defaults emit nothing, so a repeated reset causes no update.
void Adj_VignetteUI::OnRestoreDefaults()
{
    if (*params_ == VignetteParams())
        return;
    *params_ = VignetteParams();
    updateControls();
    emit DefferedUpdate();
}

void Adj_VignetteUI::updateControls()
{
    // All the controls are blocked together because a box's slot reads both boxes. With 0 and 0
    // shown and 10 and 20 stored, setting X unblocked would read the old Y and overwrite the
    // stored 20 with 0 before it was shown.
    BlockedSignals b = blockSignalsOfAll(QList<QObject*>{vintageColor, vintageAmount, vintageMidp, vintageRndss, vintageFeather,
                                          vintageShiftFrame, vintageShift_X, vintageShift_Y});
    vintageColor->setCurrentColor(params_->color);
    vintageAmount->setValue(params_->amount);
    vintageMidp->setValue(params_->midpoint);
    vintageRndss->setValue(params_->roundness);
    vintageFeather->setValue(params_->feather);
    vintageShift_X->setValue(params_->shiftX / 100.0);
    vintageShift_Y->setValue(params_->shiftY / 100.0);
    vintageShiftFrame->setShift(QPointF(params_->shiftX / 100.0, params_->shiftY / 100.0));
    restoreSignals(b);
}

} // namespace Orvex::Document
