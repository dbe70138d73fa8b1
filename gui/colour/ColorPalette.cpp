/*
 * Draws a hue and brightness field and reports the colour under the pointer as it hovers, presses
 * and releases. The pictures are built on demand: a resize or style change resets imageRect_, and
 * the next paintEvent sees the mismatch and calls buildPictures. Mouse handlers go through
 * colorAt, which depends on the size of the built image. Presses and drags store selectedColor_,
 * which the release then sends.
 */
#include "gui/colour/ColorPalette.h"

#include "gui/colour/ColourResources.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/DisplayColor.h"
#include "storage/QtImage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace Orvex::GUI {

using DataStorage::ColorExchange;

namespace {
// Maps the first and last pixel to the exact ends of each range. With w = 101, x = 50 gives hue
// 0.5, while x = 0 and x = 100 are both red. The guards avoid dividing by zero in a field one
// pixel wide or high.
QColor fieldColor(int x, int y, int w, int h)
{
    return QColor::fromHsvF(w > 1 ? float(x) / float(w - 1) : 0.0f, 1.0f, h > 1 ? 1.0f - float(y) / float(h - 1) : 1.0f,
                            1.0f);
}
} // namespace

ColorPalette::ColorPalette(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is down, and hovering would go
    // unreported.
    setMouseTracking(true);
    ensureColourResources();
    pickCursor_ = DataStorage::loadCursorResource("EyeDrop_32x32.png", 2, 15);
    applyLayout();
}

ColorPalette::~ColorPalette() = default;

void ColorPalette::applyLayout()
{
    double scale = Style::uiScale();
    if (scale == 0.0)
        scale = Style::screenScale();
    // Adding 0.5 rounds to the nearest pixel: a scale of 1.5 gives 16.5 + 0.5 = 17.
    cellSize_ = int(11 * scale + 0.5);
    setMinimumHeight(cellSize_);
    imageRect_ = QRect(0, 0, -1, -1);
    update();
}

bool ColorPalette::colorAt(const QPoint& p, ColorExchange& out) const
{
    // Computes the colour from the position instead of reading the image, whose pixels are already
    // converted for the display. The offset of 2 is the frame's width, and a null image has size
    // 0, so no point matches.
    const int x = p.x() - 2, y = p.y() - 2;
    const int w = fieldImage_.width(), h = fieldImage_.height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return false;
    out = ColorExchange(fieldColor(x, y, w, h));
    return true;
}

void ColorPalette::buildPictures()
{
    const int W = width(), H = height();
    const QSize size(std::max(0, W - 4), std::max(0, H - 4));
    fieldImage_ = QImage(size, QImage::Format_ARGB32);
    fieldImage_.fill(0);
    greyImage_ = QImage(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(fieldImage_.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = fieldColor(x, y, size.width(), size.height()).rgba();
        // Must run before the grey loop, which reads the converted pixels; the grey picture then
        // needs no conversion of its own.
        convertRgbToDisplay(this, line, size.width());
        auto* grey = reinterpret_cast<QRgb*>(greyImage_.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb c = line[x];
            // The weights add up to 32, so white stays 255; pure red gives 11 * 255 / 32 = 87.
            const int g = (11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) / 32;
            grey[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
    imageRect_ = QRect(0, 0, W - 1, H - 1);
}

void ColorPalette::paintEvent(QPaintEvent*)
{
    const int W = width(), H = height();
    if (imageRect_ != QRect(0, 0, W - 1, H - 1))
        buildPictures();
    QPainter painter(this);
    painter.setPen(QPen(frameColor_, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline lands one pixel beyond the rectangle's size, so this reaches column W -
    // 1 and the inner one W - 2, leaving 2 to W - 3 for the image.
    painter.drawRect(QRect(QPoint(0, 0), QPoint(W - 2, H - 2)));
    painter.setPen(palette().color(QPalette::Window));
    painter.drawRect(QRect(QPoint(1, 1), QPoint(W - 3, H - 3)));
    painter.drawImage(2, 2, isEnabled() ? fieldImage_ : greyImage_);
}

void ColorPalette::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    if (isEnabled())
        setCursor(pickCursor_);
}

void ColorPalette::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!isEnabled())
        return;
    unsetCursor();
    emit colorHoverLeave();
}

void ColorPalette::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!isEnabled())
        return;
    const QPoint p = event->pos();
    ColorExchange c(QColor(0, 0, 0));
    if (p.x() >= 2 && p.x() <= width() - 3 && p.y() >= 2 && p.y() <= height() - 3 && colorAt(p, c)) {
        emit colorHoverEnter(c);
        if (event->buttons() & Qt::LeftButton) {
            selectedColor_ = c;
            emit colorSelected(c);
        }
    }
}

void ColorPalette::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    ColorExchange c(QColor(0, 0, 0));
    if (colorAt(event->pos(), c)) {
        selectedColor_ = c;
        emit colorSelected(c);
    }
}

void ColorPalette::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Sent even when the release falls outside the field, with the last colour selected.
    if (isEnabled() && event->button() == Qt::LeftButton)
        emit colorFinished(selectedColor_);
}

bool ColorPalette::event(QEvent* e)
{
    if (e->type() == QEvent::StyleChange)
        applyLayout();
    return QWidget::event(e);
}

void ColorPalette::resizeEvent(QResizeEvent* event)
{
    imageRect_ = QRect(0, 0, -1, -1);
    QWidget::resizeEvent(event);
}

} // namespace Orvex::GUI
