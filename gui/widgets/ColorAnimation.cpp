/*
 * Unpacks each interpolated QVariant into a QColor and emits it through a typed signal.
 */
#include "gui/widgets/ColorAnimation.h"

namespace Orvex::GUI {

ColorAnimation::ColorAnimation(QObject* parent) : QVariantAnimation(parent) {}
ColorAnimation::~ColorAnimation() = default;

void ColorAnimation::updateCurrentValue(const QVariant& value) { emit valueChanged(value.value<QColor>()); }

} // namespace Orvex::GUI
