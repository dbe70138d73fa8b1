/*
 * Paints a dialog's shadow from a cached picture that is built at the first paint. The shape is a
 * rounded rectangle of the dialog's size, blurred by blurredShadowPixmap; the style then draws the
 * outline over it. A resize or style change of this window drops the cache, and the next paint
 * rebuilds it. Nothing is painted while dialog is null.
 */
#include "gui/widgets/ShadowDialogWidget.h"

#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/FileOptionsDialog.h"
#include "gui/widgets/ShadowPainting.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace Orvex::GUI {

ShadowDialogWidget::ShadowDialogWidget(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("JustShadow"));
    // With radius 4 and offset 3 the margins are 4 at the left and top and 10 at the right and
    // bottom. They are computed once, from the values the fields have here.
    setContentsMargins(radius + 3 - offset, radius + 3 - offset, radius + 3 + offset, radius + 3 + offset);
}

ShadowDialogWidget::~ShadowDialogWidget() = default;

void ShadowDialogWidget::paintEvent(QPaintEvent*)
{
    if (!dialog)
        return;
    if (cache_.isNull()) {
        const int W = dialog->width(), H = dialog->height();
        // A fresh QBitmap has undefined contents, so it is cleared before the shape is drawn into
        // it.
        QBitmap mask(W, H);
        mask.clear();
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::color1);
            const double r = 8 * Style::uiScale();
            p.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), r, r);
        }
        QRegion shape(mask);
        if (shape.isEmpty())
            shape = dialog->visibleRegion() + dialog->childrenRegion();
        // Margin plus offset is 4 + 3 = 7, which puts the shadow 3 pixels right of and below the
        // margin corner.
        const QMargins m = contentsMargins();
        cache_ = blurredShadowPixmap(shape, size(), QPoint(m.left() + offset, m.top() + offset), radius);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache_);
    Style::ShadowStyleOption option;
    option.initFrom(this);
    option.contentPalette = dialog->palette();
    option.frameRect = QRectF(0, 0, dialog->width(), dialog->height());
    QApplication::style()->drawPrimitive(Style::PE_ShadowFrame, &option, &painter, this);
}

void ShadowDialogWidget::resizeEvent(QResizeEvent* event)
{
    cache_ = QPixmap();
    QWidget::resizeEvent(event);
}

void ShadowDialogWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        cache_ = QPixmap();
    QWidget::changeEvent(event);
}

} // namespace Orvex::GUI
