/*
 * Interpolates in single precision and truncates towards zero (0 to 10 at progress 0.25 gives 2),
 * then passes each new current value on as an int signal.
 */
#include "gui/widgets/IntAnimation.h"

namespace Orvex::GUI {

IntAnimation::IntAnimation(QObject* parent) : QVariantAnimation(parent) {}
IntAnimation::~IntAnimation() = default;

void IntAnimation::updateCurrentValue(const QVariant& value) { emit valueChanged(value.toInt()); }

QVariant IntAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const
{
    const int a = from.toInt(), b = to.toInt();
    return int(float(b - a) * float(progress) + float(a));
}

} // namespace Orvex::GUI
