/*
 * Paints the shadow of the window in dock, then lets the style draw that window's outline with its
 * palette. The blurred picture is built lazily in paintEvent and kept in pixmap_; the resize and
 * change handlers only clear it. Nothing is painted while dock is null.
 */
#include "gui/widgets/ShadowWidget.h"

#include "gui/styles/StyleOptions.h"
#include "gui/widgets/ShadowPainting.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace Orvex::GUI {

ShadowWidget::ShadowWidget(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Left and top get 4 + 3 - 3 = 4 and right and bottom 4 + 3 + 3 = 10, so the room for the
    // shadow is larger on the side it falls to.
    setContentsMargins(blurRadius + 3 - shadowOffset, blurRadius + 3 - shadowOffset, blurRadius + 3 + shadowOffset,
                       blurRadius + 3 + shadowOffset);
}

ShadowWidget::~ShadowWidget() = default;

void ShadowWidget::paintEvent(QPaintEvent*)
{
    if (!dock)
        return;
    if (pixmap_.isNull()) {
        // A window without a mask returns an empty region, and its full rectangle with its
        // children is used instead.
        QRegion shape = dock->mask();
        if (shape.isEmpty())
            shape = QRegion(dock->rect()) + dock->childrenRegion();
        const QMargins m = contentsMargins();
        pixmap_ = blurredShadowPixmap(shape, size(), QPoint(m.left() + shadowOffset, m.top() + shadowOffset), blurRadius);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap_);
    Style::ShadowStyleOption option;
    option.initFrom(this);
    option.frameRect = QRectF(0, 0, dock->width(), dock->height());
    option.contentPalette = dock->palette();
    QApplication::style()->drawPrimitive(Style::PE_ShadowFrame, &option, &painter, this);
}

void ShadowWidget::resizeEvent(QResizeEvent* event)
{
    pixmap_ = QPixmap();
    QWidget::resizeEvent(event);
}

void ShadowWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        pixmap_ = QPixmap();
    QWidget::changeEvent(event);
}

} // namespace Orvex::GUI
