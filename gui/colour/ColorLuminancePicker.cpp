/*
 * Lets the mouse pick a brightness on a vertical strip drawn for one hue and saturation. A press
 * or move turns the pointer's y into a value and passes it to setValue, which stores it, drops the
 * cached pixmap and emits newHsv. The next paintEvent renders the strip again if the pixmap is
 * gone or its size no longer fits.
 */
#include "gui/colour/ColorLuminancePicker.h"

#include "gui/widgets/DisplayColor.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <qdrawutil.h>

#include <algorithm>

namespace Orvex::GUI {

ColorLuminancePicker::ColorLuminancePicker(QWidget* parent) : QWidget(parent) {}
ColorLuminancePicker::~ColorLuminancePicker() = default;

int ColorLuminancePicker::valueAt(int y) const
{
    // The strip starts at y = 4 and spans d steps. At height 264, d is 255: y = 4 gives 255, y =
    // 259 gives 0, and y = 0 gives 259, which setValue clamps.
    const int d = height() - 9;
    return d == 0 ? value_ : (4 - y) * 255 / d + 255;
}

void ColorLuminancePicker::setValue(int v)
{
    if (v == value_)
        return;
    value_ = std::clamp(v, 0, 255);
    pixmap_.reset();
    update();
    emit newHsv(hue_, saturation_, value_);
}

void ColorLuminancePicker::setColor(int h, int s)
{
    hue_ = h;
    saturation_ = s;
    pixmap_.reset();
    update();
    emit newHsv(h, s, value_);
}

// Unlike the two-argument overload this emits nothing, and it stores v without clamping.
void ColorLuminancePicker::setColor(int h, int s, int v)
{
    hue_ = h;
    saturation_ = s;
    value_ = v;
    pixmap_.reset();
    update();
}

void ColorLuminancePicker::mousePressEvent(QMouseEvent* event) { setValue(valueAt(event->localPos().toPoint().y())); }
void ColorLuminancePicker::mouseMoveEvent(QMouseEvent* event) { mousePressEvent(event); }

void ColorLuminancePicker::paintEvent(QPaintEvent*)
{
    const int w = width(), h = height();
    const QSize size(std::max(1, w - 7), std::max(1, h - 8));
    if (!pixmap_ || pixmap_->size() != size) {
        QImage image(size, QImage::Format_RGB32);
        const int d = std::max(1, h - 9);
        for (int y = 0; y < size.height(); ++y) {
            QColor c;
            c.setHsv(hue_, saturation_, std::clamp(255 - y * 255 / d, 0, 255), 255);
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(line, line + size.width(), c.rgb());
        }
        convertImageToDisplay(this, image);
        pixmap_ = std::make_unique<QPixmap>(QPixmap::fromImage(image));
    }
    QPainter painter(this);
    painter.drawPixmap(1, 4, *pixmap_);
    qDrawShadePanel(&painter, QRect(0, 3, w - 5, h - 6), palette(), true, 1, nullptr);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(palette().brush(QPalette::WindowText));
    // Inverse of valueAt: at height 264, value 255 puts the arrow tip at y = 4 and value 0 at y =
    // 259.
    const int ay = (255 - value_) * (h - 9) / 255 + 4;
    const QPolygon arrow({QPoint(w - 5, ay), QPoint(w, ay + 5), QPoint(w, ay - 5)});
    painter.drawPolygon(arrow, Qt::OddEvenFill);
}

} // namespace Orvex::GUI
