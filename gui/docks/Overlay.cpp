/*
 * Paints zoneRect as a translucent fill with an opaque edge, and paints nothing while that
 * rectangle is invalid.
 */
#include "gui/docks/Overlay.h"

#include "gui/styles/ExtendedPalette.h"

#include <QPainter>

namespace Orvex::GUI {

Overlay::Overlay(QWidget* dock) : QWidget(dock, Qt::FramelessWindowHint | Qt::MSWindowsOwnDC)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(QRect());
    hide();
}

Overlay::~Overlay() = default;

void Overlay::paintEvent(QPaintEvent*)
{
    if (!zoneRect.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(zoneRect, Style::extendedColor(Style::ExtendedRole::OverlayTransparent, QColor(0, 160, 255, 100)));
    const QPen previous = painter.pen();
    painter.setPen(QPen(Style::extendedColor(Style::ExtendedRole::OverlayEdge, QColor(0, 160, 255, 255)), 2));
    // The 2-pixel pen straddles its path, so the path is inset: a 100 by 50 zone at (0, 0) draws
    // 97 by 47 at (1, 1).
    painter.drawRect(zoneRect.adjusted(1, 1, -2, -2));
    painter.setPen(previous);
}

} // namespace Orvex::GUI
