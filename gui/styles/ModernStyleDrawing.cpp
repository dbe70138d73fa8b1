#include "gui/styles/ModernStyle.h"

namespace Orvex::Style {

void ModernStyle::drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    OrvexStyle::drawPrimitive(e, o, p, w);
}

void ModernStyle::drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    OrvexStyle::drawControl(e, o, p, w);
}

void ModernStyle::drawComplexControl(ComplexControl c, const QStyleOptionComplex* o, QPainter* p,
                                     const QWidget* w) const
{
    OrvexStyle::drawComplexControl(c, o, p, w);
}

void ModernStyle::drawFocusFrame(const QStyleOption*, QPainter*) const {}

} // namespace Orvex::Style
