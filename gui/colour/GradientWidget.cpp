/*
 * Fills a frame with a black and white gradient along its longer side; resizeEvent builds the
 * brush from the size and inverted_, and paintEvent only draws it.
 */
#include "gui/colour/GradientWidget.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <utility>

namespace Orvex::GUI {

GradientWidget::GradientWidget(QWidget* parent) : QFrame(parent) {}

void GradientWidget::setInverted(bool inverted)
{
    inverted_ = inverted;
}

void GradientWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int w = width(), h = height();
    QLinearGradient g;
    QColor first = Qt::black, last = Qt::white;
    // A square counts as wide.
    if (w >= h) {
        // A width of 100 runs from 1 to 98; the pixels outside take the end colours.
        g = QLinearGradient(1, 0, w - 2, 0);
    } else {
        g = QLinearGradient(0, 1, 0, h - 2);
        std::swap(first, last); // white at the top
    }
    // On a tall widget this undoes the swap above, putting black at the top.
    if (inverted_)
        std::swap(first, last);
    g.setColorAt(0, first);
    g.setColorAt(1, last);
    brush_ = QBrush(g);
}

void GradientWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.fillRect(contentsRect(), brush_);
}

} // namespace Orvex::GUI
