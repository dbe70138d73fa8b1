#include "gui/widgets/SkinnedSlider.h"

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

double SkinnedSlider::positionToDouble(int position) const
{
    if (maximum() == minimum() || !hasDoubleRange())
        return double(position);
    return (doubleMaximum_ - doubleMinimum_) * (position - minimum()) / double(maximum() - minimum()) + doubleMinimum_;
}

int SkinnedSlider::doubleToPosition(double value) const
{
    if (maximum() == minimum() || !hasDoubleRange())
        return qRound(value);
    return qRound((value - doubleMinimum_) * (maximum() - minimum()) / (doubleMaximum_ - doubleMinimum_)) + minimum();
}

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
