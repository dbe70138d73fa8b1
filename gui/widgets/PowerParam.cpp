/*
 * Keeps a spin box and a slider in step, with the box holding the value and the slider a position
 * computed from it. A change in either control updates the other with signals blocked and emits
 * sliderChanged. The timer, the end of typing or the slider's own signal then leads to
 * ParamBoxEndEditing, which emits valueChanged. lastValue_ is the last value taken as final and
 * prevents a second report.
 */
#include "gui/widgets/PowerParam.h"

#include "gui/widgets/LabelText.h"
#include "gui/widgets/OrvexSlider.h"
#include "gui/widgets/SignalsBlocker.h"

#include <QCursor>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

namespace Orvex::GUI {

PowerParam::PowerParam(QWidget* parent) : QFrame(parent)
{
    ui_.setup(this, "PowerParamClass", "vboxLayout");
    QMetaObject::connectSlotsByName(this);
    endEditTimer_.setInterval(250);
    endEditTimer_.setSingleShot(true);
    Detail::finishIntParamForm(this, ui_);
    // A knee of zero or less selects the linear branch of both mappings.
    knee_ = -1;
    sliderSpan_ = ui_.paramBox->maximum() - ui_.paramBox->minimum();
    lastValue_ = ui_.paramBox->value();
    ui_.paramSlider->setRange(0, sliderSpan_);
    ui_.paramSlider->setValue(toSlider(ui_.paramBox->value()));

    connect(ui_.paramBox, qOverload<int>(&QSpinBox::valueChanged), this, &PowerParam::sboxChanged);
    connect(ui_.paramSlider, &QAbstractSlider::valueChanged, this, &PowerParam::lineChanged);
    connect(ui_.paramBox, &QSpinBox::editingFinished, this, &PowerParam::ParamBoxEndEditing);
    connect(ui_.paramSlider, &OrvexSlider::calculateNowSignal, this, &PowerParam::ParamBoxEndEditing);
    connect(&endEditTimer_, &QTimer::timeout, this, &PowerParam::ParamBoxEndEditing);
}

PowerParam::~PowerParam() = default;

void PowerParam::setText(const QString& text) { ui_.label->setText(shortLabelText(text)); }
QString PowerParam::text() const { return ui_.label->text(); }

void PowerParam::setSuffixText(const QString& suffix)
{
    ui_.paramBox->setSuffix(QLatin1Char(' ') + suffix);
    ui_.labelSuffix->setText(QString());
}

// The knee is used only if it lies more than 10 above min and max lies more than knee_ + 10 above
// it. For 0..100, a knee of 20 passes (30 < 80) and gives a span of 400; a knee of 50 fails (60 <
// 50) and gives 100.
void PowerParam::setRange(int min, int max, int kneeValue)
{
    const int c = ui_.paramBox->value();
    const int v = std::clamp(c, min, std::max(min, max));
    knee_ = kneeValue - min;
    if (knee_ > 10 && knee_ + 10 < max - kneeValue) {
        sliderSpan_ = 20 * knee_;
    } else {
        knee_ = 0;
        sliderSpan_ = max - min;
    }
    withSignalsBlocked(ui_.paramBox, [&] { ui_.paramBox->setRange(min, max); });
    withSignalsBlocked(ui_.paramSlider, [&] { ui_.paramSlider->setRange(0, sliderSpan_); });
    if (v != c) {
        withSignalsBlocked(ui_.paramBox, [&] { ui_.paramBox->setValue(v); });
        // One below the minimum cannot equal a value of the box, so the clamped value is still
        // reported at the next end of an edit.
        lastValue_ = ui_.paramBox->minimum() - 1;
    }
    // The scale may have changed even when the value did not: the slider follows it, so that the
    // two controls stay in step.
    withSignalsBlocked(ui_.paramSlider, [&] { ui_.paramSlider->setValue(toSlider(v)); });
}

void PowerParam::getRange(int* min, int* max, int* kneeValue) const
{
    if (min)
        *min = ui_.paramBox->minimum();
    if (max)
        *max = ui_.paramBox->maximum();
    if (kneeValue)
        *kneeValue = ui_.paramBox->minimum() + knee_;
}

int PowerParam::value() const { return ui_.paramBox->value(); }

// Each doubling of top halves step. With 0..100 and a knee of 20, value 60 stops at top 80 and acc
// 35: it is halfway from 40 to 80, hence halfway from 30 to 35, which gives 32.5 and position 325.
int PowerParam::toSlider(int value) const
{
    const int min = ui_.paramBox->minimum();
    const int K = knee_;
    const int d = value - min;
    if (K <= 0)
        return d;
    if (d <= K)
        return 10 * d;
    const float span = float(ui_.paramBox->maximum() - min);
    const float x = float(d);
    float top = float(K), step = float(K), acc = float(K);
    while (x > top) {
        top = top + top;
        step = step * 0.5f;
        acc = acc + step;
    }
    const float segStart = acc - step;
    const float valStart = top * 0.5f;
    // The last segment is cut at the maximum and stretched to end at 2K, so on the same scale 100
    // lands on 400.
    if (top >= span) {
        top = span;
        acc = float(2 * K);
    }
    return qRound(((x - valStart) * (acc - segStart) / (top - valStart) + segStart) * 10.0f);
}

// Walks the same segments by slider width: 325 becomes 32.5, falls between 30 and 35 and returns
// 60. Up to the knee, adding 5 rounds to the nearest value, so positions 95 to 104 give 10.
int PowerParam::toValue(int p) const
{
    const int min = ui_.paramBox->minimum();
    const int K = knee_;
    if (K <= 0)
        return min + p;
    if (p <= 10 * K)
        return min + (p + 5) / 10;
    const float span = float(ui_.paramBox->maximum() - min);
    const float y = float(p) / 10.0f;
    float top = float(K), step = float(K), acc = float(K), end = float(K);
    while (span > top) {
        step = step * 0.5f;
        top = top + top;
        acc = acc + step;
        end = top;
        if (y <= acc)
            break;
    }
    const float segStart = acc - step;
    const float valStart = top * 0.5f;
    if (top >= span) {
        end = span;
        acc = float(2 * K);
    }
    return min + qRound((end - valStart) * (y - segStart) / (acc - segStart) + valStart);
}

// Counts as final at once: lastValue_ takes v, so a timer still running finds nothing new and
// valueChanged is not emitted.
void PowerParam::setValue(int v)
{
    v = std::clamp(v, ui_.paramBox->minimum(), ui_.paramBox->maximum());
    if (v == ui_.paramBox->value())
        return;
    withSignalsBlocked(ui_.paramBox, [&] { ui_.paramBox->setValue(v); });
    withSignalsBlocked(ui_.paramSlider, [&] { ui_.paramSlider->setValue(toSlider(v)); });
    lastValue_ = v;
    if (isEnabled() && !signalsBlocked())
        emit sliderChanged(ui_.paramBox->value());
}

// Focus is taken only after control returns to the event loop, and only with the pointer over the
// slider.
void PowerParam::focusRule()
{
    if (isVisible() && !ui_.paramBox->hasFocus()
        && ui_.paramSlider->rect().contains(ui_.paramSlider->mapFromGlobal(QCursor::pos())))
        QTimer::singleShot(0, this, &PowerParam::setSpinBoxFocus);
}

// Blocking the box keeps sboxChanged from moving the slider to toSlider(v), which would snap it
// during a drag.
void PowerParam::lineChanged(int p)
{
    const int v = toValue(p);
    withSignalsBlocked(ui_.paramBox, [&] { ui_.paramBox->setValue(v); });
    if (!isEnabled() || signalsBlocked())
        return;
    focusRule();
    if (endEditTimer_.interval() >= 90)
        endEditTimer_.start();
    emit sliderChanged(ui_.paramBox->value());
}

void PowerParam::sboxChanged(int v)
{
    withSignalsBlocked(ui_.paramSlider, [&] { ui_.paramSlider->setValue(toSlider(v)); });
    if (!isEnabled() || signalsBlocked())
        return;
    if (endEditTimer_.interval() >= 90)
        endEditTimer_.start();
    emit sliderChanged(ui_.paramBox->value());
}

void PowerParam::setSpinBoxFocus()
{
    ui_.paramBox->setFocus(Qt::OtherFocusReason);
    ui_.paramBox->selectAll();
}

// The value is recorded before the enabled test, so an edit that ends while the widget is disabled
// or blocked is not reported later.
void PowerParam::ParamBoxEndEditing()
{
    const int v = ui_.paramBox->value();
    if (v == lastValue_)
        return;
    lastValue_ = v;
    if (!isEnabled() || signalsBlocked())
        return;
    endEditTimer_.stop();
    emit valueChanged(ui_.paramBox->value());
}

} // namespace Orvex::GUI
