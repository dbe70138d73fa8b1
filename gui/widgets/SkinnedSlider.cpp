/*
 * Maps the integer slider position linearly to a floating-point range and back. Position changes,
 * including those made by the user, pass through sliderChange, which emits the converted value;
 * the two setters emit it once more.
 */
#include "gui/widgets/SkinnedSlider.h"

#include <cmath>
#include <limits>

namespace Orvex::GUI {

SkinnedSlider::SkinnedSlider(QWidget* parent) : QSlider(parent) {}

void SkinnedSlider::setDoubleRange(double min, double max)
{
    doubleMinimum_ = min;
    doubleMaximum_ = max;
}

double SkinnedSlider::doubleValue() const
{
    if (!hasDoubleRange())
        return 0.0;
    return positionToDouble(value());
}

// With positions 0..100 over -1..1, position 75 gives 2 * 75 / 100 - 1 = 0.5. Without a usable
// range the position itself is returned, whereas doubleValue gives 0 when no double range is set.
double SkinnedSlider::positionToDouble(int position) const
{
    if (maximum() == minimum() || !hasDoubleRange())
        return double(position);
    return (doubleMaximum_ - doubleMinimum_) * (position - minimum()) / double(maximum() - minimum()) + doubleMinimum_;
}

int SkinnedSlider::doubleToPosition(double value) const
{
    const bool linked = maximum() != minimum() && hasDoubleRange();
    const double offset = linked ? minimum() : 0.0;
    const double p = linked ? (value - doubleMinimum_) * (maximum() - minimum()) / (doubleMaximum_ - doubleMinimum_)
                            : value;
    // A NaN or a value beyond int (a damaged setting, an infinite result) has no position of its
    // own: converting it is undefined and lands on INT_MIN, the slider's minimum.
    if (std::isnan(p))
        return this->value();
    // p counts from the slider's minimum, which is added only after rounding, so the int limits
    // are shifted by the same offset.
    if (p >= double(std::numeric_limits<int>::max()) - offset - 1.0)
        return std::numeric_limits<int>::max();
    if (p <= double(std::numeric_limits<int>::min()) - offset + 1.0)
        return std::numeric_limits<int>::min();
    return qRound(p) + int(offset);
}

// The base setter is not virtual: a call through a QAbstractSlider pointer skips this one and
// emits only from sliderChange.
void SkinnedSlider::setValue(int v)
{
    if (v == value())
        return;
    QAbstractSlider::setValue(v);
    if (hasDoubleRange())
        emit valueDoubleChanged(doubleValue());
}

void SkinnedSlider::setDoubleValue(double v)
{
    if (!hasDoubleRange())
        return;
    const int p = doubleToPosition(v);
    // Positions are compared, not doubles: on that scale 0.505 gives 75.25, rounds to 75 and
    // changes nothing if the slider is already there.
    if (p == value())
        return;
    QAbstractSlider::setValue(p);
    emit valueDoubleChanged(doubleValue());
}

void SkinnedSlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change != SliderRangeChange)
        emit valueDoubleChanged(doubleValue());
}

} // namespace Orvex::GUI
