/*
 * Keeps a spin box and a slider on one value and decides which changes are reported. The spin box
 * holds the value; slider positions pass through scale_ in both directions, and each control is
 * updated with its signals blocked so that the two do not answer each other. User changes arrive
 * in the OnSlider and OnSpinBox slots, programmatic ones in setValue, and both work with
 * reports_.last. A range change sets the slider's range first, then the scale, then calls
 * applyRange.
 */
#include "gui/widgets/Param.h"

#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/LabelText.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/SignalsBlocker.h"

#include <QCursor>
#include <QLabel>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace Orvex::GUI {

namespace {
// Adding a half before truncating rounds ties away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }
} // namespace

// The smaller candidate is right because NonLinear::toValue takes the larger of a linear and a
// power branch, and the winner at the centre must hit the middle. For 0..100 with middle 10 the
// candidates are 0.301 and 0.2; 0.2 gives 0.2 * 0.5 * 100 = 10 at the centre.
double nonLinearGamma(double min, double max, double middle)
{
    if (max == min)
        return 1.0;
    const double e = (middle - min) / (max - min);
    // A middle above half the range counts as half, which gives gamma 1, a straight line.
    const double m = std::min(e, 0.5);
    // Written as a negation so that a NaN also leaves here, before the logarithm.
    if (!(m > 0))
        return 1.0;
    const double a = std::log(0.5) / std::log(m);
    const double b = 2 * m;
    return a <= b ? a : b;
}

Param::DrawingScaleBase::~DrawingScaleBase() = default;

int Param::DrawingScaleBase::toValue(int p) const
{
    const double r = double(values - 1) / double(positions - 1);
    return origin + roundHalfAway(r * p);
}

int Param::DrawingScaleBase::toSlider(int v) const
{
    const double r = double(values - 1) / double(positions - 1);
    return r == 0.0 ? 0 : roundHalfAway((v - origin) / r);
}

NonLinear::NonLinear(int positions, int values, int origin, double g) : DrawingScaleBase(positions, values, origin), gamma(g) {}

// For 0..100 with middle 25, 51 positions and gamma 0.5, position 10 lies on the linear branch and
// gives 10, position 25 gives 25, and position 40 lies on the power branch and gives 0.8^2 * 100 =
// 64.
int NonLinear::toValue(int p) const
{
    const int n = positions - 1, w = values - 1;
    if (n <= 0)
        return origin;
    const double c = double(p) / n;
    const double linear = gamma * c, power = std::pow(c, 1.0 / gamma);
    return origin + roundHalfAway(w * (linear >= power ? linear : power));
}

// Inverts toValue: the larger branch there corresponds to the smaller inverse here. In the same
// range, 64 gives min(1.28, 0.8) * 50 = position 40. Values outside the range land on the slider's
// ends.
int NonLinear::toSlider(int v) const
{
    const int n = positions - 1, w = values - 1;
    if (w <= 0)
        return 0;
    const double d = double(std::max(v, origin) - origin);
    const double f = std::min(double(w), d) / w;
    const double linear = f / gamma, power = std::pow(f, gamma);
    return roundHalfAway(n * (linear <= power ? linear : power));
}

Param::Param(QWidget* parent) : QWidget(parent), scale_(std::make_unique<DrawingScaleBase>(0, 0, 0))
{
    spinBox_ = new OrvexSpinBox(this);
    ui_.setup(this, "ParamClass", true, spinBox_);
    QMetaObject::connectSlotsByName(this);
    connect(spinBox_, &OrvexSpinBox::valueChanged, this, &Param::OnSpinBoxChanged);
    connect(spinBox_, &OrvexSpinBox::finalizedValue, this, &Param::OnSpinBoxFinalized);
    connect(ui_.slider, &QAbstractSlider::valueChanged, this, &Param::OnSliderChanged);
    // Queued, so the slot runs once control is back in the event loop and reads the value current
    // at that time.
    connect(ui_.slider, &GeneralSlider::finalizedValue, this, &Param::OnSliderFinalized, Qt::QueuedConnection);
}

Param::~Param() = default;

// Needs the new scale and slider range in place. The old value is read first because the spin box
// may alter it when its range shrinks: 50 under a new range 0..30 becomes 30 in both controls and
// in reports_.last.
void Param::applyRange(int min, int max)
{
    const int c = spinBox_->value();
    reports_.last = std::clamp(c, min, std::max(min, max));
    spinBox_->setRange(min, max);
    if (c != reports_.last)
        withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(reports_.last); });
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(scale_->toSlider(reports_.last)); });
}

void Param::setRange(int min, int max)
{
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setRange(0, max - min); });
    scale_ = std::make_unique<DrawingScaleBase>(ui_.slider->positionCount(), max - min + 1, min);
    applyRange(min, max);
}

void Param::setNonLinearRange(int min, int max, int middle)
{
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setRange(0, 2 * (middle - min)); });
    scale_ = std::make_unique<NonLinear>(2 * (middle - min) + 1, max - min + 1, min, nonLinearGamma(min, max, middle));
    applyRange(min, max);
}

// Both setters go through setRange, so a non-linear scale is replaced by a linear one.
void Param::setMinimum(int v) { setRange(v, maximum()); }
void Param::setMaximum(int v) { setRange(minimum(), v); }
int Param::value() const { return spinBox_->value(); }
int Param::minimum() const { return spinBox_->minimum(); }
int Param::maximum() const { return spinBox_->maximum(); }
int Param::singleStep() const { return spinBox_->singleStep(); }
void Param::setSingleStep(int step) { spinBox_->setSingleStep(step); }
QString Param::prefix() const { return spinBox_->prefix(); }
void Param::setPrefix(const QString& text) { spinBox_->setPrefix(text); }

QString Param::suffix() const
{
    const QString s = spinBox_->suffix();
    return s.startsWith(QLatin1Char(' ')) ? s.mid(1) : s;
}

void Param::setSuffix(const QString& suffix)
{
    spinBox_->setSuffix(QLatin1Char(' ') + suffix);
    ui_.labelSuffix->setText(QString());
}

void Param::setText(const QString& text) { ui_.label->setText(shortLabelText(text)); }
QString Param::text() const { return ui_.label->text(); }
void Param::setSliderColors(const std::vector<QColor>& colors) { ui_.slider->setGradient(colors); }
void Param::setSliderColors(std::initializer_list<QColor> colors) { ui_.slider->setGradient(colors); }

void Param::setValue(int v)
{
    // a value outside the range is the range's end, as the spin box shows it
    v = std::clamp(v, minimum(), std::max(minimum(), maximum()));
    // The new value is recorded before the signal, so a listener that calls setValue with the same
    // value finds no difference and the recursion ends.
    const int previous = reports_.last;
    reports_.last = v;
    withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(v); });
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(scale_->toSlider(v)); });
    if (v != previous && !signalsBlocked())
        emit valueChanged(v);
}

void Param::OnSliderChanged(int p)
{
    const int v = scale_->toValue(p);
    withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(v); });
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(scale_->toSlider(v)); });
    const int s = spinBox_->value();
    if (signalsBlocked()) {
        // A change made while signals are blocked is recorded as known, so later reports compare
        // against it.
        reports_.last = s;
        return;
    }
    reports_.moved(throttleDrag && ui_.slider->isPressed(), s, [this](int x) { emit valueChanged(x); });
    if (isVisible() && !spinBox_->hasFocus()
        && ui_.slider->rect().contains(ui_.slider->mapFromGlobal(QCursor::pos()))) {
        spinBox_->setFocus(Qt::OtherFocusReason);
        spinBox_->spinBox()->selectAll();
    }
}

void Param::timerEvent(QTimerEvent* event)
{
    reports_.tick(event->timerId(), [this] { return spinBox_->value(); }, [this](int x) { emit valueChanged(x); });
}

void Param::OnSliderFinalized(int)
{
    reports_.sliderFinished(spinBox_->value(), [this](int x) { emit valueChanged(x); },
                            [this](int x) { emit finalizedValue(x); });
}

void Param::OnSpinBoxChanged(int v)
{
    const int p = scale_->toSlider(v);
    if (p == ui_.slider->value())
        return;
    // Unblocked, the slider would call OnSliderChanged and overwrite the typed value with the one
    // its position stands for: in 0..100 with middle 25, 99 maps to position 50, which maps back
    // to 100.
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(p); });
    if (!ui_.slider->isPressed() && !signalsBlocked()) {
        reports_.last = v;
        emit valueChanged(v);
    }
}

void Param::OnSpinBoxFinalized(int)
{
    // During a drag the end of the edit is left to OnSliderFinalized.
    if (ui_.slider->isPressed())
        return;
    reports_.spinFinished(spinBox_->value(), [this](int x) { emit valueChanged(x); },
                          [this](int x) { emit finalizedValue(x); });
}

} // namespace Orvex::GUI
