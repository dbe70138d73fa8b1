/*
 * Keeps a slider, a spin box and value_ in step, converting between slider positions and values
 * with a piecewise linear curve. Each handler writes to the other control with that control's
 * signals blocked, so one user action does not bounce back through the second handler. valueAt()
 * and positionOf() must stay inverses of each other: a change to one needs the matching change in
 * the other.
 */
#include "gui/widgets/CustomSlider.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPositions = 10000;
constexpr double kLow = -20, kHigh = 20;

} // namespace

CustomSlider::CustomSlider(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(4);
    caption_ = new QLabel(QCoreApplication::translate("Exposure", "Exposure"), this);
    caption_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinBox_ = new QDoubleSpinBox(this);
    spinBox_->setMinimumSize(53, 20);
    spinBox_->setMinimumWidth(80);
    spinBox_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    spinBox_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    spinBox_->setRange(kLow, kHigh);
    spinBox_->setDecimals(2);
    spinBox_->setSingleStep(0.01);
    row->addWidget(caption_);
    row->addWidget(spinBox_);
    column->addLayout(row);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider_->setRange(0, kPositions);
    column->addWidget(slider_);
    connect(slider_, &QSlider::valueChanged, this, &CustomSlider::onSliderValueCD);
    connect(slider_, &QSlider::sliderReleased, this, &CustomSlider::onReleaseSlider);
    connect(spinBox_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &CustomSlider::onSpinBoxValueCD);
    // A new slider stands at position 0, which means -20; this moves the handle to 5000 and the
    // spin box to 0.
    setValue(0);
}

double CustomSlider::valueAt(int position)
{
    // Each half of the track is rescaled to 0..1 in a2. Position 2500 gives a2 = 0.5 and a value
    // of about -8.67; position 4375 gives 0.875 and -1.5.
    const double a = double(position) / kPositions;
    if (a < 0.5) {
        const double a2 = 2 * a;
        return a2 < 0.75 ? -3 - (1 - a2 / 0.75) * 17 : (a2 - 0.75) * 4 * 3 - 3;
    }
    const double a2 = 2 * (a - 0.5);
    return a2 < 0.25 ? a2 * 4 * 3 : (a2 - 0.25) * 17 / 0.75 + 3;
}

int CustomSlider::positionOf(double v)
{
    // The inverse of valueAt, so a typed value puts the handle where dragging gives it back.
    double a2 = 0;
    if (v < -3)
        a2 = 0.75 * (1 - (-3 - v) / 17) / 2;
    else if (v < 0)
        a2 = ((v + 3) / 12 + 0.75) / 2;
    else if (v < 3)
        a2 = 0.5 + v / 24;
    else
        a2 = 0.5 + ((v - 3) * 0.75 / 17 + 0.25) / 2;
    // Rounding to a whole position loses a little: 1.0 gives 5417, which valueAt() turns back into
    // 1.0008.
    return std::clamp(int(std::lround(a2 * kPositions)), 0, kPositions);
}

void CustomSlider::setValue(double v)
{
    // Written so that NaN fails the comparison and falls to the lower limit; a plain clamp would
    // let it through.
    v = v > kLow ? std::min(v, kHigh) : kLow;
    {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(positionOf(v));
    }
    {
        const QSignalBlocker blocker(spinBox_);
        spinBox_->setValue(v);
    }
    value_ = v;
}

void CustomSlider::onSliderValueCD(int sliderValue)
{
    value_ = valueAt(sliderValue);
    {
        // The spin box rounds to two decimals. Unblocked, it would send that rounded number to
        // onSpinBoxValueCD(), which would overwrite value_ and announce it in the middle of a
        // drag.
        const QSignalBlocker blocker(spinBox_);
        spinBox_->setValue(value_);
    }
    // Keys and the wheel have no release to wait for.
    if (!slider_->isSliderDown())
        emit valueChanged(value_);
}

void CustomSlider::onSpinBoxValueCD(double spinBoxValue)
{
    {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(positionOf(spinBoxValue));
    }
    // The typed number is kept as it is, not the value of the nearest slider position.
    value_ = spinBoxValue;
    emit valueChanged(spinBoxValue);
}

void CustomSlider::onReleaseSlider()
{
    // onSliderValueCD() has already stored the latest value during the drag, so it only has to be
    // announced.
    emit valueChanged(value_);
}
