#include "gui/styles/OrvexStyle.h"

#include "gui/styles/DrawingRoutines.h"

namespace Orvex::Style {

void OrvexStyle::drawControl(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    FakeDisabledGuard guard(opt, w);
    if (unsigned(element) >= unsigned(CE_CustomBase))
        return;
    QCommonStyle::drawControl(element, opt, p, w);
}

} // namespace Orvex::Style
