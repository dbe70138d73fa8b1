/*
 * Connects a floating-point spin box to an integer slider through a replaceable scale. The spin
 * box's decimals determine how many positions the slider gets, so setDecimals belongs before the
 * range calls. A range call resizes the slider, builds the scale from its position count, sets the
 * spin box's range and then moves the slider to the value. Changes from either control reach the
 * other with signals blocked, and reports_ holds the last value against which new ones are judged.
 */
#include "gui/widgets/ParamDbl.h"

#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/SignalsBlocker.h"

#include <QCursor>
#include <QLabel>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace Orvex::GUI {

namespace {
// Shares the comparison of the reports, so setValue has the same idea of a change as they do.
bool differs(double a, double b) { return Detail::ParamReports<double>::differs(a, b); }
} // namespace

ParamDbl::DrawingScaleBase::~DrawingScaleBase() = default;

// The field values is the span plus one, not a count, so w is the span itself. For 0..1 with 101
// positions, w is 1 and position 37 gives 0.37. A slider with a single position stands for the
// origin.
double ParamDbl::DrawingScaleBase::toValue(int p) const
{
    const int n = positions - 1;
    const double w = values - 1;
    return n <= 0 ? origin : origin + w / n * p;
}

int ParamDbl::DrawingScaleBase::toSlider(double x) const
{
    const int n = positions - 1;
    const double w = values - 1;
    if (n <= 0 || w == 0)
        return 0;
    // The added half makes the truncating cast round to the nearest position for x at or above the
    // origin: 0.37 gives about 37.5, hence 37.
    return int((x - origin) / (w / n) + 0.5);
}

NonLinearDbl::NonLinearDbl(int positions, double min, double max, double mid)
    : DrawingScaleBase(positions, max - min + 1, min), gamma(nonLinearGamma(min, max, mid)), middle(mid)
{
}

// The larger branch applies: linear up to the crossing, power beyond it. For 0..10 with middle
// 2.5, gamma is 0.5; the centre gives 2.5, and four fifths of the way gives max(0.4, 0.64) * 10 =
// 6.4.
double NonLinearDbl::toValue(int p) const
{
    const int n = positions - 1;
    const double w = values - 1;
    if (n <= 0)
        return origin;
    const double c = double(p) / n;
    return origin + w * std::max(gamma * c, std::pow(c, 1.0 / gamma));
}

int NonLinearDbl::toSlider(double x) const
{
    const int n = positions - 1;
    const double w = values - 1;
    if (w <= 0)
        return 0;
    // Clamps the offset to the span, so f stays within 0..1 and the result within the slider. In
    // the same range, 6.4 gives f = 0.64 and min(1.28, 0.8), four fifths of the way again.
    const double f = std::min(w, std::max(x, origin) - origin) / w;
    return int(n * std::min(f / gamma, std::pow(f, gamma)) + 0.5);
}

// The initial scale has no positions and maps everything to 0, so the slots have a scale to use
// before the first range call.
ParamDbl::ParamDbl(QWidget* parent) : QWidget(parent), scale_(std::make_unique<DrawingScaleBase>(0, 0.0, 0.0))
{
    spinBox_ = new OrvexSpinBoxDbl(this);
    spinBox_->setSingleStep(0.01);
    ui_.setup(this, "ParamDblClass", false, spinBox_);
    QMetaObject::connectSlotsByName(this);
    connect(spinBox_, &OrvexSpinBoxDbl::valueChanged, this, &ParamDbl::OnSpinBoxChanged);
    connect(spinBox_, &OrvexSpinBoxDbl::finalizedValue, this, &ParamDbl::OnSpinBoxFinalized);
    connect(ui_.slider, &QAbstractSlider::valueChanged, this, &ParamDbl::OnSliderChanged);
    connect(ui_.slider, &GeneralSlider::finalizedValue, this, &ParamDbl::OnSliderFinalized, Qt::QueuedConnection);
}

ParamDbl::~ParamDbl() = default;

void ParamDbl::syncSlider()
{
    // the slider's positions changed meaning: it follows the value, so both keep showing it
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(scale_->toSlider(spinBox_->value())); });
}

// The slider gets one step per unit of the last decimal: 0..1 with two decimals becomes 0..100.
// Changing the decimals later does not resize it, so the range must then be set again.
void ParamDbl::setRange(double min, double max)
{
    const int d = spinBox_->decimals();
    withSignalsBlocked(ui_.slider, [&] {
        // Undoes the inversion left by an earlier setNonLinearRange.
        ui_.slider->setInvertedAppearance(false);
        // Rounding matters because the product can fall just short of a whole number: 0.29 * 100
        // is slightly below 29 and would truncate to 28.
        ui_.slider->setRange(0, qRound((max - min) * std::pow(10.0, d)));
    });
    // The scale is replaced before the spin box's range, so a value change signalled by that call
    // would already be mapped by the new scale.
    scale_ = std::make_unique<DrawingScaleBase>(ui_.slider->positionCount(), max - min + 1, min);
    spinBox_->setRange(min, max);
    syncSlider();
}

void ParamDbl::setNonLinearRange(double min, double max, double middle)
{
    const int d = spinBox_->decimals();
    withSignalsBlocked(ui_.slider, [&] {
        // Twice the distance from minimum to middle puts the middle at the centre: 0 and 2.5 with
        // two decimals give 0..500, with 2.5 at 250.
        ui_.slider->setRange(0, qRound((middle - min) * 2 * std::pow(10.0, d)));
        ui_.slider->setInvertedAppearance(true);
    });
    scale_ = std::make_unique<NonLinearDbl>(ui_.slider->positionCount(), min, max, middle);
    spinBox_->setRange(min, max);
    syncSlider();
}

void ParamDbl::setMinimum(double v) { setRange(v, maximum()); }
void ParamDbl::setMaximum(double v) { setRange(minimum(), v); }

void ParamDbl::setDecimals(int d)
{
    d = std::clamp(d, 0, 16);
    spinBox_->setDecimals(d);
    // One step changes the last decimal by one: three decimals give a step of 0.001.
    spinBox_->setSingleStep(std::pow(10.0, -d));
}

void ParamDbl::setSpinBoxMinimumWidth(int w) { spinBox_->setMinimumWidth(w); }
double ParamDbl::value() const { return spinBox_->value(); }
double ParamDbl::minimum() const { return spinBox_->minimum(); }
double ParamDbl::maximum() const { return spinBox_->maximum(); }
int ParamDbl::singleStep() const { return int(spinBox_->singleStep()); }
void ParamDbl::setSingleStep(int step) { spinBox_->setSingleStep(step); }
QString ParamDbl::prefix() const { return spinBox_->prefix(); }
void ParamDbl::setPrefix(const QString& text) { spinBox_->setPrefix(text); }

QString ParamDbl::suffix() const
{
    const QString s = spinBox_->suffix();
    return s.startsWith(QLatin1Char(' ')) ? s.mid(1) : s;
}

void ParamDbl::setSuffix(const QString& suffix)
{
    spinBox_->setSuffix(QLatin1Char(' ') + suffix);
    ui_.labelSuffix->setText(QString());
}

void ParamDbl::setText(const QString& text) { ui_.label->setText(text); }
QString ParamDbl::text() const { return ui_.label->text(); }

void ParamDbl::setValue(double v)
{
    // a NaN is no value; a value outside the range is the range's end
    if (std::isnan(v))
        return;
    v = std::clamp(v, minimum(), std::max(minimum(), maximum()));
    const double previous = reports_.last;
    reports_.last = v;
    withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(v); });
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(scale_->toSlider(v)); });
    if (differs(v, previous) && !signalsBlocked())
        emit valueChanged(v);
}

void ParamDbl::OnSliderChanged(int p)
{
    const double v = scale_->toValue(p);
    withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(v); });
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(scale_->toSlider(v)); });
    // Read back from the spin box because it rounds to its decimals; the report carries the value
    // shown, not the raw result of the scale.
    const double s = spinBox_->value();
    if (signalsBlocked()) {
        reports_.last = s;
        return;
    }
    reports_.moved(throttleDrag && ui_.slider->isPressed(), s, [this](double x) { emit valueChanged(x); });
    if (isVisible() && !spinBox_->hasFocus()
        && ui_.slider->rect().contains(ui_.slider->mapFromGlobal(QCursor::pos()))) {
        spinBox_->setFocus(Qt::OtherFocusReason);
        spinBox_->spinBox()->selectAll();
    }
}

void ParamDbl::timerEvent(QTimerEvent* event)
{
    reports_.tick(event->timerId(), [this] { return spinBox_->value(); }, [this](double x) { emit valueChanged(x); });
}

void ParamDbl::OnSliderFinalized(int)
{
    reports_.sliderFinished(spinBox_->value(), [this](double x) { emit valueChanged(x); },
                            [this](double x) { emit finalizedValue(x); });
}

void ParamDbl::OnSpinBoxChanged(double v)
{
    const int p = scale_->toSlider(v);
    if (p == ui_.slider->value())
        return;
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(p); });
    // While the slider is held, OnSliderChanged does the reporting, with its throttle.
    if (!ui_.slider->isPressed()) {
        reports_.last = v;
        emit valueChanged(v);
    }
}

void ParamDbl::OnSpinBoxFinalized(double)
{
    if (ui_.slider->isPressed())
        return;
    reports_.spinFinished(spinBox_->value(), [this](double x) { emit valueChanged(x); },
                          [this](double x) { emit finalizedValue(x); });
}

} // namespace Orvex::GUI
