/*
 * Relays pointer input from the square between the rulers to the image window during a drag. A
 * left press engages the embedded tool and is then sent on; moves and the release follow while
 * pressed_ is set. A release or leaving the square clears pressed_, so a press is followed by only
 * one forwarded release.
 */
#include "view/CornerWidget.h"

#include "view/ImageWindow.h"
#include "view/Ruler.h"
#include "view/SnapContext.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace Orvex::DataView {

CornerWidget::CornerWidget(ImageWindow* window, SnapContext* context)
    : QWidget(window), context_(context), window_(window)
{
    tool_.setContext(context);
    hide();
}

CornerWidget::~CornerWidget() = default;

void CornerWidget::mousePressEvent(QMouseEvent* e)
{
    if (!window_ || e->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    setCursor(Qt::CrossCursor);
    if (window_->isSecondaryEngaged())
        window_->setSecondaryTool(nullptr);
    // The tool is engaged before the press is forwarded, so that it is already in place when the
    // press reaches the window.
    window_->setSecondaryTool(&tool_);
    forwardPointerEvent(window_, QEvent::MouseButtonPress, e->globalPos(), e->button(), e->buttons(), e->modifiers());
}

void CornerWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (window_ && pressed_)
        forwardPointerEvent(window_, QEvent::MouseMove, e->globalPos(), e->button(), e->buttons(), e->modifiers());
}

void CornerWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (!window_ || e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    setCursor(Qt::ArrowCursor);
    forwardPointerEvent(window_, QEvent::MouseButtonRelease, e->globalPos(), e->button(), e->buttons(), e->modifiers());
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so pressed_
// stays false and the release that follows is dropped.
void CornerWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    if (context_)
        context_->setOrigin(IPoint(0, 0));
}

void CornerWidget::leaveEvent(QEvent*)
{
    if (!window_ || !pressed_)
        return;
    pressed_ = false;
    setCursor(Qt::ArrowCursor);
    // A leave event carries no pointer data, so the release is built from the current cursor
    // position and the queried buttons and modifiers.
    forwardPointerEvent(window_, QEvent::MouseButtonRelease, QCursor::pos(), Qt::LeftButton, queryMouseButtons(),
                        queryKeyboardModifiers());
}

void CornerWidget::keyPressEvent(QKeyEvent* e)
{
    if (window_)
        forwardKeyEvent(window_, QEvent::KeyPress, e->key(), e->modifiers());
}

void CornerWidget::keyReleaseEvent(QKeyEvent* e)
{
    if (window_)
        forwardKeyEvent(window_, QEvent::KeyRelease, e->key(), e->modifiers());
}

void CornerWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), context_ ? context_->rulerStyle().background : palette().window().color());
}

} // namespace Orvex::DataView
