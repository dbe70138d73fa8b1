/*
 * Draws a region into an alpha image, blurs it in place and returns it as a pixmap.
 */
#include "gui/widgets/ShadowPainting.h"

#include "algorithms/blur/RecursiveGaussian.h"

#include <QImage>
#include <QPainter>

namespace Orvex::GUI {

QPixmap blurredShadowPixmap(const QRegion& shape, const QSize& shadowSize, const QPoint& shift, int blurRadius)
{
    // Rounds up to a multiple of 4: 61 becomes 64. An empty size yields a null pixmap, which the
    // callers' caches treat as not yet built.
    const int width = (shadowSize.width() + 3) / 4 * 4;
    if (width <= 0 || shadowSize.height() <= 0)
        return QPixmap();
    QImage image(width, shadowSize.height(), QImage::Format_Alpha8);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the blur writes to the same pixels.
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 96));
        for (const QRect& r : shape)
            if (r.isValid())
                painter.drawRect(r.translated(shift));
    }
    // bytesPerLine equals the padded width for Alpha8
    DataStorage::recursiveGaussianBlur8(image.bits(), image.bytesPerLine(), image.height(), blurRadius);
    return QPixmap::fromImage(image);
}

} // namespace Orvex::GUI
