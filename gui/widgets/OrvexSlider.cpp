/*
 * Watches the left button and the wheel to emit calculateNowSignal once a movement of the slider
 * is over. leftPressed_ links press to release, so a release without a press seen here reports
 * nothing; wheel steps go through the timer instead.
 */
#include "gui/widgets/OrvexSlider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QWheelEvent>

namespace Orvex::GUI {

OrvexSlider::OrvexSlider(QWidget* parent) : SkinnedSlider(parent)
{
    calculateTimer_.setSingleShot(true);
    calculateTimer_.setInterval(500);
    connect(&calculateTimer_, &QTimer::timeout, this, &OrvexSlider::calculateNowSignal);
    QApplication::style()->polish(this);
}

OrvexSlider::~OrvexSlider() = default;

void OrvexSlider::mousePressEvent(QMouseEvent* event)
{
    SkinnedSlider::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        leftPressed_ = true;
}

void OrvexSlider::mouseReleaseEvent(QMouseEvent* event)
{
    SkinnedSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && leftPressed_) {
        leftPressed_ = false;
        emit calculateNowSignal();
    }
}

void OrvexSlider::mouseMoveEvent(QMouseEvent* event)
{
    SkinnedSlider::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) && leftPressed_) {
        // The synthetic release takes the usual path, so it also reaches the base class, and
        // clearing leftPressed_ there keeps the next move from reporting again.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(event->pos()), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        mouseReleaseEvent(&release);
    }
}

void OrvexSlider::wheelEvent(QWheelEvent* event)
{
    // Calls QAbstractSlider directly, passing over any wheel handling in SkinnedSlider.
    QAbstractSlider::wheelEvent(event);
    calculateTimer_.start();
}

} // namespace Orvex::GUI
