#include "gui/styles/ShadowStyles.h"

namespace Orvex::Style {

void ModernDarkShadow::drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    ModernStyle::drawPrimitive(e, o, p, w);
}

void ModernDarkShadow::drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    ModernStyle::drawControl(e, o, p, w);
}

void ModernDarkShadow::drawComplexControl(ComplexControl c, const QStyleOptionComplex* o, QPainter* p,
                                          const QWidget* w) const
{
    ModernStyle::drawComplexControl(c, o, p, w);
}

} // namespace Orvex::Style
