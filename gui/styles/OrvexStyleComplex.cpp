#include "gui/styles/OrvexStyle.h"

#include "gui/styles/DrawingRoutines.h"

namespace Orvex::Style {

void OrvexStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* opt, QPainter* p,
                                    const QWidget* w) const
{
    FakeDisabledGuard guard(opt, w);
    if (unsigned(control) >= unsigned(CC_CustomBase))
        return;
    QCommonStyle::drawComplexControl(control, opt, p, w);
}

} // namespace Orvex::Style
