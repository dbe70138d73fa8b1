#include "gui/styles/OrvexStyle.h"

#include "gui/styles/DrawingRoutines.h"

namespace Orvex::Style {

void OrvexStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    FakeDisabledGuard guard(opt, w);
    if (element >= PE_CustomBase)
        return;
    QCommonStyle::drawPrimitive(element, opt, p, w);
}

} // namespace Orvex::Style
