/*
 * Shows one colour as a framed swatch that can be chosen, dragged out, replaced by a drop or reset
 * to white. A left press stores a flag and a position, which mouse moves hand to startColorDrag;
 * the release announces the colour only if the flag is still set.
 */
#include "gui/colour/ColorCell.h"

#include "cmm/manager/DragAndDropColorExchange.h"
#include "gui/colour/ColorLabel.h"
#include "gui/widgets/DisplayColor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace Orvex::GUI {

ColorCell::ColorCell(QWidget* parent) : QFrame(parent) {}
ColorCell::~ColorCell() = default;

void ColorCell::setColor(const DataStorage::ColorExchange& c)
{
    color_ = c;
    update();
}

void ColorCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    painter.fillRect(contentsRect(), displayColor(this, color_));
}

void ColorCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressPos_ = event->localPos().toPoint();
        event->accept();
        emit activeCell();
    } else if (event->button() == Qt::RightButton) {
        // Resetting to white emits neither activeCell nor colorSelected, so listeners are not
        // told.
        setColor(DataStorage::ColorExchange(QColor(Qt::white)));
    }
}

void ColorCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        emit colorSelected(color_);
    }
}

void ColorCell::mouseMoveEvent(QMouseEvent* event)
{
    startColorDrag(this, color_, pressed_, pressPos_, event->localPos().toPoint());
}

void ColorCell::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(DataStorage::DragAndDropColorExchange::mimeType())))
        event->acceptProposedAction();
}

void ColorCell::dropEvent(QDropEvent* event)
{
    // Data that yields no colour leaves the cell unchanged and the drop unaccepted. A successful
    // drop repaints but emits no signal.
    if (const auto c = DataStorage::DragAndDropColorExchange::fromMimeData(event->mimeData())) {
        color_ = *c;
        event->acceptProposedAction();
        update();
    }
}

} // namespace Orvex::GUI
