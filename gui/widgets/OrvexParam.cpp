/*
 * Holds one integer in a spin box and a slider at once and separates live movement from finished
 * edits. A change in the box goes to the slider, whose valueChanged reaches sliderValueChanged,
 * which writes the box back and emits sliderChanged. Editing-finished, the slider's
 * calculateNowSignal and the idle timer meet in ParamBoxEndEditing, which compares with
 * lastValue_, rounds to the step and emits valueChanged. The methods that write a value into
 * either control block that control's signals, so the two do not set each other off.
 */
#include "gui/widgets/OrvexParam.h"

#include "gui/widgets/LabelText.h"
#include "gui/widgets/OrvexSlider.h"
#include "gui/widgets/SignalsBlocker.h"

#include <QCursor>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

namespace Orvex::GUI {

OrvexParam::OrvexParam(QWidget* parent) : QFrame(parent)
{
    ui_.setup(this, "OrvexParamClass", "orvexParamLayout");
    QMetaObject::connectSlotsByName(this);
    Detail::finishIntParamForm(this, ui_);
    // Read before the connections are made, so the form's starting value counts as already
    // reported.
    step_ = ui_.paramSlider->singleStep();
    lastValue_ = ui_.paramSlider->value();

    connect(ui_.paramBox, qOverload<int>(&QSpinBox::valueChanged), ui_.paramSlider,
            qOverload<int>(&SkinnedSlider::setValue));
    connect(ui_.paramBox, &QSpinBox::editingFinished, this, &OrvexParam::ParamBoxEndEditing);
    connect(ui_.paramSlider, &OrvexSlider::calculateNowSignal, this, &OrvexParam::ParamBoxEndEditing);
    connect(ui_.paramSlider, &QAbstractSlider::valueChanged, this, &OrvexParam::sliderValueChanged);
    endEditTimer_.setInterval(250);
    endEditTimer_.setSingleShot(true);
    connect(&endEditTimer_, &QTimer::timeout, this, &OrvexParam::ParamBoxEndEditing);
}

OrvexParam::~OrvexParam() = default;

void OrvexParam::setText(const QString& text) { ui_.label->setText(shortLabelText(text)); }
QString OrvexParam::text() const { return ui_.label->text(); }

void OrvexParam::setSuffixText(const QString& suffix)
{
    ui_.paramBox->setSuffix(QLatin1Char(' ') + suffix);
    ui_.labelSuffix->setText(QString());
}

void OrvexParam::setRange(int min, int max)
{
    const int previous = ui_.paramSlider->value();
    withSignalsBlocked(ui_.paramBox, [&] { ui_.paramBox->setRange(min, max); });
    withSignalsBlocked(ui_.paramSlider, [&] { ui_.paramSlider->setRange(min, max); });
    // The bounds are ordered first because std::clamp is undefined when its low bound exceeds the
    // high one, as with setRange(10, 0).
    setValue(std::clamp(previous, std::min(min, max), std::max(min, max)));
    // One below the range matches no value the box can hold, so the next end of edit is reported
    // even if nothing moved: 0 to 100 gives -1.
    lastValue_ = ui_.paramSlider->minimum() - 1;
}

void OrvexParam::setRange(int min, int max, double dmin, double dmax)
{
    setRange(min, max);
    if (dmin == 0.0 && dmax == 0.0)
        return;
    withSignalsBlocked(ui_.paramSlider, [&] { ui_.paramSlider->setDoubleRange(dmin, dmax); });
    lastValue_ = ui_.paramSlider->minimum() - 1;
}

int OrvexParam::value() const { return ui_.paramSlider->value(); }

double OrvexParam::doubleValue() const
{
    return ui_.paramSlider->hasDoubleRange() ? ui_.paramSlider->doubleValue() : 0.0;
}

void OrvexParam::setSteps(int n)
{
    // A step of 0 or less turns off the rounding in ParamBoxEndEditing.
    step_ = n;
    withSignalsBlocked(ui_.paramBox, [&] { ui_.paramBox->setSingleStep(n); });
    withSignalsBlocked(ui_.paramSlider, [&] { ui_.paramSlider->setSingleStep(n); });
}

void OrvexParam::setValue(int v)
{
    v = std::clamp(v, ui_.paramBox->minimum(), ui_.paramBox->maximum());
    if (v == ui_.paramSlider->value())
        return;
    withSignalsBlocked(ui_.paramBox, [&] { ui_.paramBox->setValue(v); });
    withSignalsBlocked(ui_.paramSlider, [&] { ui_.paramSlider->setValue(v); });
    // Counts as already reported, so leaving the box after a change made from code does not emit
    // valueChanged.
    lastValue_ = ui_.paramSlider->value();
    if (!signalsBlocked())
        emit sliderChanged(lastValue_);
}

void OrvexParam::setValue(double x) { setValue(ui_.paramSlider->doubleToPosition(x)); }

void OrvexParam::sliderValueChanged(int a)
{
    withSignalsBlocked(ui_.paramBox, [&] { ui_.paramBox->setValue(a); });
    if (!isEnabled() || signalsBlocked())
        return;
    // The focus change waits for the event loop, so it does not run inside the slider's own change
    // handling.
    if (isVisible() && !ui_.paramBox->hasFocus()
        && ui_.paramSlider->rect().contains(ui_.paramSlider->mapFromGlobal(QCursor::pos())))
        QTimer::singleShot(0, this, &OrvexParam::setSpinBoxFocus);
    if (sender() == ui_.paramSlider && endEditTimer_.interval() >= 90)
        endEditTimer_.start();
    emit sliderChanged(a);
}

void OrvexParam::setSpinBoxFocus()
{
    ui_.paramBox->setFocus(Qt::OtherFocusReason);
    ui_.paramBox->selectAll();
}

void OrvexParam::ParamBoxEndEditing()
{
    int v = ui_.paramBox->value();
    if (v == lastValue_)
        return;
    // Rounds to the nearest multiple of the step counted from zero, not from the minimum: with
    // step 5, 13 gives 2.6, then 3, then 15.
    if (step_ > 0)
        v = qRound(float(v) / float(step_)) * step_;
    lastValue_ = v;
    withSignalsBlocked(ui_.paramSlider, [&] { ui_.paramSlider->setValue(v); });
    withSignalsBlocked(ui_.paramBox, [&] { ui_.paramBox->setValue(v); });
    endEditTimer_.stop();
    if (!isEnabled() || signalsBlocked())
        return;
    emitEndOfEdit();
}

void OrvexParam::calculateNowSignal()
{
    endEditTimer_.stop();
    if (!isEnabled() || signalsBlocked())
        return;
    emitEndOfEdit();
}

void OrvexParam::emitEndOfEdit()
{
    // Read from the slider once both controls hold the rounded value, so the three forms agree.
    const int p = ui_.paramSlider->value();
    emit valueChanged(ui_.paramSlider->hasDoubleRange() ? ui_.paramSlider->positionToDouble(p) : 0.0);
    emit valueChanged(p);
    emit valueChanged(QString::number(p));
}

} // namespace Orvex::GUI
