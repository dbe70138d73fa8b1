/*
 * Shows a hue and saturation field with a cross at the current choice and lets the mouse move it.
 * The field is rendered into pixmap_ on each resize to a non-empty area, so painting just copies
 * it and draws the cross. A press or move converts the point, goes through setColor and emits
 * newCol. Calling setColor directly emits nothing.
 */
#include "gui/colour/ColorPicker.h"

#include "gui/widgets/DisplayColor.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Orvex::GUI {

ColorPicker::ColorPicker(QWidget* parent) : QFrame(parent)
{
    setColor(150, 255);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ColorPicker::~ColorPicker() = default;

QSize ColorPicker::sizeHint() const { return QSize(220 + 2 * frameWidth(), 200 + 2 * frameWidth()); }

// Inverse of the mapping in mousePressEvent. In a 220 by 200 field, hue 180 lies at 219 * 180 /
// 360 = 109 and saturation 0 at 199, both from the contents' corner.
QPoint ColorPicker::colorPosition(int h, int s) const
{
    const QRect r = contentsRect();
    const int W = r.width() - 1, H = r.height() - 1;
    return QPoint(r.left() + W * h / 360, r.top() + H * (255 - s) / 255);
}

void ColorPicker::setColor(int h, int s)
{
    h = std::clamp(h, 0, 359);
    s = std::clamp(s, 0, 255);
    if (h == hue_ && s == saturation_)
        return;
    const QRect r = contentsRect();
    const int W = r.width() - 1, H = r.height() - 1;
    // Joins the boxes of the old and new cross so the old one is erased too; this has to happen
    // before hue_ and saturation_ change. Each arm is 20 pixels long and starts 9 before the
    // centre, hence the shift by 9 below.
    QRect area(QPoint(W * hue_ / 360, H * (255 - saturation_) / 255), QSize(20, 20));
    area = area.united(QRect(QPoint(W * h / 360, H * (255 - s) / 255), QSize(20, 20)));
    hue_ = h;
    saturation_ = s;
    update(area.translated(r.left() - 9, r.top() - 9));
}

void ColorPicker::mousePressEvent(QMouseEvent* event)
{
    const QRect r = contentsRect();
    const int W = r.width() - 1, H = r.height() - 1;
    const QPoint p = event->localPos().toPoint();
    if (W <= 0 || H <= 0)
        return;
    // Points outside the field are clamped by setColor. The right edge itself computes to 360 and
    // becomes 359.
    setColor((p.x() - r.left()) * 360 / W, (r.top() - p.y()) * 255 / H + 255);
    emit newCol(hue_, saturation_);
}

void ColorPicker::mouseMoveEvent(QMouseEvent* event) { mousePressEvent(event); }

void ColorPicker::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const QRect r = contentsRect();
    const int W = r.width() - 1, H = r.height() - 1;
    if (r.width() <= 0 || r.height() <= 0)
        return;
    QImage image(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < r.width(); ++x) {
            QColor c;
            const int h = W > 0 ? x * 360 / W : 0;
            // The last column computes to 360, which is the same red as hue 0.
            c.setHsv(h >= 360 ? 0 : h, H > 0 ? 255 - y * 255 / H : 255, 200, 255);
            line[x] = c.rgb();
        }
    }
    convertImageToDisplay(this, image);
    pixmap_ = QPixmap::fromImage(image);
}

void ColorPicker::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect r = contentsRect();
    painter.drawPixmap(r.topLeft(), pixmap_);
    const QPoint p = colorPosition(hue_, saturation_);
    painter.fillRect(QRect(p.x() - 9, p.y(), 20, 2), Qt::black);
    painter.fillRect(QRect(p.x(), p.y() - 9, 2, 20), Qt::black);
    Q_UNUSED(event);
}

} // namespace Orvex::GUI
