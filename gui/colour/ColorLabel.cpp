/*
 * Paints a swatch and turns mouse gestures on it into a drag or a signal. A left press arms
 * pressed_ and records the point; each move passes both to startColorDrag, and a left release
 * disarms. That function takes the flag by reference, so another widget can use it with its own
 * press state.
 */
#include "gui/colour/ColorLabel.h"

#include "cmm/manager/DragAndDropColorExchange.h"
#include "gui/widgets/DisplayColor.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

namespace Orvex::GUI {

bool startColorDrag(QWidget* source, const DataStorage::ColorExchange& color, bool& pressed, const QPoint& pressPos,
                    const QPoint& pos)
{
    // The distance must be exceeded: with a start distance of 10, a move of (6, 4) does nothing
    // and (6, 5) starts the drag.
    if (!pressed || (pos - pressPos).manhattanLength() <= QApplication::startDragDistance())
        return false;
    auto* drag = new QDrag(source);
    drag->setMimeData(new DataStorage::DragAndDropColorExchange(color));
    QPixmap pixmap(16, 16);
    pixmap.fill(displayColor(source, color));
    {
        QPainter painter(&pixmap);
        painter.drawRect(0, 0, 14, 14);
    }
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(7, 7));
    // Cleared before exec, which blocks until the drop ends; the button release normally goes to
    // the drag, not to mouseReleaseEvent.
    pressed = false;
    drag->exec(Qt::CopyAction);
    return true;
}

ColorLabel::ColorLabel(QWidget* parent) : QFrame(parent) {}
ColorLabel::~ColorLabel() = default;

void ColorLabel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawFrame(&painter);
    painter.fillRect(contentsRect().intersected(event->rect()), displayColor(this, color));
}

void ColorLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    pressPos_ = event->localPos().toPoint();
    event->accept();
}

void ColorLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed_)
        pressed_ = false;
}

void ColorLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit takeMyColor(color);
}

void ColorLabel::mouseMoveEvent(QMouseEvent* event)
{
    startColorDrag(this, color, pressed_, pressPos_, event->localPos().toPoint());
}

} // namespace Orvex::GUI
