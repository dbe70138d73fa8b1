#include "gui/widgets/Param.h"

#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/LabelText.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/ScopedSignalBlocker.h"

#include <QCursor>
#include <QLabel>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace Orvex::GUI {

namespace {
int roundHalfAway(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }
int& emitGuard()
{
    static int guard = 0;
    return guard;
}
} // namespace

double nonLinearGamma(double min, double max, double middle)
{
    if (max == min)
        return 1.0;
    const double e = (middle - min) / (max - min);
    const double m = std::min(e, 0.5);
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

int NonLinear::toValue(int p) const
{
    const int n = positions - 1, w = values - 1;
    if (n <= 0)
        return origin;
    const double c = double(p) / n;
    const double linear = gamma * c, power = std::pow(c, 1.0 / gamma);
    return origin + roundHalfAway(w * (linear >= power ? linear : power));
}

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
    connect(ui_.slider, &GeneralSlider::finalizedValue, this, &Param::OnSliderFinalized, Qt::QueuedConnection);
}

Param::~Param()
{
    stopTimer();
}

void Param::stopTimer()
{
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void Param::applyRange(int min, int max)
{
    const int c = spinBox_->value();
    lastValue_ = std::clamp(c, min, std::max(min, max));
    spinBox_->setRange(min, max);
    if (c != lastValue_)
        withSignalsBlocked(spinBox_, [&] { spinBox_->setValue(lastValue_); });
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(scale_->toSlider(lastValue_)); });
}

void Param::setRange(int min, int max)
{
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setRange(0, max - min); });
    scale_ = std::make_unique<DrawingScaleBase>(ui_.slider->positionCount(), max - min + 1, min);
    applyRange(min, max);
}

void Param::setRange(int min, int max, int middle)
{
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setRange(0, 2 * (middle - min)); });
    scale_ = std::make_unique<NonLinear>(2 * (middle - min) + 1, max - min + 1, min, nonLinearGamma(min, max, middle));
    applyRange(min, max);
}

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
void Param::setGradient(const std::vector<QColor>& colors) { ui_.slider->setGradient(colors); }
void Param::setGradient(std::initializer_list<QColor> colors) { ui_.slider->setGradient(colors); }

void Param::setValue(int v)
{
    // a value outside the range is the range's end, as the spin box shows it
    v = std::clamp(v, minimum(), std::max(minimum(), maximum()));
    const int previous = lastValue_;
    lastValue_ = v;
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
        lastValue_ = s;
        return;
    }
    if (throttleDrag && ui_.slider->isPressed()) {
        tickCount_ = 0;
        if (!timerId_)
            timerId_ = startTimer(32, Qt::CoarseTimer);
    } else if (s != lastValue_) {
        lastValue_ = s;
        emit valueChanged(s);
    }
    if (isVisible() && !spinBox_->hasFocus()
        && ui_.slider->rect().contains(ui_.slider->mapFromGlobal(QCursor::pos()))) {
        spinBox_->setFocus(Qt::OtherFocusReason);
        spinBox_->spinBox()->selectAll();
    }
}

void Param::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_ || timerId_ == 0)
        return;
    if (++tickCount_ < 8)
        return;
    tickCount_ = 0;
    if (emitGuard() != 0)
        return;
    const int s = spinBox_->value();
    if (s == lastValue_)
        return;
    lastValue_ = s;
    ++emitGuard();
    emit valueChanged(s);
    --emitGuard();
}

void Param::OnSliderFinalized(int)
{
    const int s = spinBox_->value();
    if (timerId_) {
        stopTimer();
        if (s != lastValue_)
            emit valueChanged(s);
    }
    lastValue_ = s;
    emit finalizedValue(s);
}

void Param::OnSpinBoxChanged(int v)
{
    const int p = scale_->toSlider(v);
    if (p == ui_.slider->value())
        return;
    withSignalsBlocked(ui_.slider, [&] { ui_.slider->setValue(p); });
    if (!ui_.slider->isPressed() && !signalsBlocked()) {
        lastValue_ = v;
        emit valueChanged(v);
    }
}

void Param::OnSpinBoxFinalized(int)
{
    if (ui_.slider->isPressed())
        return;
    stopTimer();
    const int s = spinBox_->value();
    if (s != lastValue_) {
        lastValue_ = s;
        emit valueChanged(s);
    }
    emit finalizedValue(s);
}

} // namespace Orvex::GUI
