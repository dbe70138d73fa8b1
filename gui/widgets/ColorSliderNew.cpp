/*
 * Computes where the marker of a colour strip stands and leaves the drawing to the current style.
 */
#include "gui/widgets/ColorSliderNew.h"

#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include <QEvent>
#include <QPainter>

namespace Orvex::GUI {

ColorSliderNew::ColorSliderNew(QWidget* parent) : GeneralSlider(parent) { handleMargin_ = int(5 * Style::uiScale()); }
ColorSliderNew::~ColorSliderNew() = default;

int ColorSliderNew::handleOffset() const
{
    const int len = (orientation() == Qt::Horizontal ? width() : height()) - 2 * handleMargin_;
    // No room or an empty range puts the marker at the start, which also avoids dividing by zero.
    if (len <= 0 || maximum() <= minimum())
        return 0;
    // With a length of 100 and a range of 0..255, value 255 gives 99, the last pixel of the strip.
    return qRound((value() - minimum()) * double(len - 1) / double(maximum() - minimum()));
}

bool ColorSliderNew::event(QEvent* e)
{
    if (e->type() == QEvent::StyleChange) {
        // The margin is cached, so a style change must recompute it before the repaint.
        handleMargin_ = int(5 * Style::uiScale());
        update();
    }
    return QSlider::event(e);
}

void ColorSliderNew::paintEvent(QPaintEvent*)
{
    Style::ColorSliderStyleOption option;
    option.initFrom(this);
    option.handleOffset = handleOffset();
    option.margin = handleMargin_;
    option.groove = grooveBrush();
    QPainter painter(this);
    style()->drawPrimitive(Style::PE_ColorSliderStrip, &option, &painter, this);
}

} // namespace Orvex::GUI
