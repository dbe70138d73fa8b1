/*
 * Lets the user pick a hue by angle and a saturation by distance on a colour wheel. setFromPoint
 * turns a pointer position into the two values and paintEvent inverts that to place the marker,
 * both with a grey centre of a tenth of the radius. The wheel's pixels come from hslColor and are
 * kept in wheel_ between paints. During a drag changes are collected in pendingChange_ and
 * announced once, at the release.
 */
#include "gui/widgets/HueSaturationWidget.h"

#include "gui/styles/UiScale.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace Orvex::GUI {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

HueSaturationWidget::HueSaturationWidget(QWidget* parent) : QWidget(parent) {}
HueSaturationWidget::~HueSaturationWidget() = default;

QColor HueSaturationWidget::hslColor(float a, float b)
{
    if (b <= 0)
        return QColor(0x80, 0x80, 0x80);
    // atan2 gives the wheel's angles as -0.5 to 0.5 turns, so negative ones are brought round:
    // -0.25 becomes 0.75, h is 4.5, and full saturation gives (128, 0, 255).
    if (a < 0)
        a += 1;
    const double S = std::min(1.0f, b), L = 0.5;
    const double C = S; // (1 - |2L - 1|) S at L = 0.5
    const double h = std::fmod(a, 1.0) * 6.0;
    const double X = C * (1 - std::abs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, bl = 0;
    if (h < 1) { r = C; g = X; }
    else if (h < 2) { r = X; g = C; }
    else if (h < 3) { g = C; bl = X; }
    else if (h < 4) { g = X; bl = C; }
    else if (h < 5) { r = X; bl = C; }
    else { r = C; bl = X; }
    const double m = L - C / 2;
    auto byte = [](double v) { return int(v * 255 + 0.5); };
    return QColor(byte(r + m), byte(g + m), byte(bl + m));
}

void HueSaturationWidget::setFromPoint(const QPoint& p)
{
    // y grows downwards, so the hue runs clockwise from red at the right.
    const double a = p.x() - (width() - 1) / 2, b = p.y() - (height() - 1) / 2;
    double hue = std::atan2(b, a) / (2 * kPi);
    if (hue < 0)
        hue += 1;
    const double radius = std::min(width() - 1, height() - 1) / 2.0;
    const double l = radius > 0 ? std::sqrt(a * a + b * b) / radius : 0;
    // The grey centre takes no saturation and the rest is stretched over 0..1: at 0.55 of the
    // radius it is 0.45 / 0.9 = 0.5. Points beyond the rim count as full saturation, so a drag may
    // leave the wheel.
    const double sat = l >= 1 ? 1.0 : (l < 0.1 ? 0.0 : (l - 0.1) / 0.9);
    // Compared as floats, as they are stored; the unrounded doubles would mostly differ and report
    // a change where there is none.
    if (float(hue) == hue_ && float(sat) == saturation_)
        return;
    hue_ = float(hue);
    saturation_ = float(sat);
    update();
    if (dragging_)
        pendingChange_ = true;
    else
        emit changed();
}

void HueSaturationWidget::setValue(float hue, float saturation)
{
    if (hue == hue_ && saturation == saturation_)
        return;
    hue_ = hue;
    saturation_ = saturation;
    update();
    if (dragging_)
        pendingChange_ = true;
    else
        emit changed();
}

void HueSaturationWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Set first, so that the change made by the press itself also waits for the release.
    dragging_ = true;
    setFromPoint(event->pos());
}

void HueSaturationWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        setFromPoint(event->pos());
}

void HueSaturationWidget::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    if (pendingChange_) {
        // Cleared before the signal, so that a handler finds no change pending.
        pendingChange_ = false;
        emit changed();
    }
}

void HueSaturationWidget::paintEvent(QPaintEvent*)
{
    const int n = std::min(width(), height()) - 1;
    if (n <= 0)
        return;
    const double f = n / 2.0;
    // The wheel is computed pixel by pixel, so it is rebuilt only when its size changes.
    if (wheel_.size() != QSize(n, n)) {
        wheel_ = QImage(n, n, QImage::Format_ARGB32);
        wheel_.fill(Qt::transparent);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const int dy = int(i - f), dx = int(j - f);
                const double d = std::sqrt(double(dx) * dx + double(dy) * dy);
                if (d > f)
                    continue;
                // The same stretch as in setFromPoint, so that the colour shown at a point is the
                // one picked there.
                const double t = d / f < 0.1 ? 0.0 : (d / f - 0.1) / 0.9;
                wheel_.setPixel(j, i, hslColor(float(std::atan2(dy, dx) / (2 * kPi)), float(t)).rgba());
            }
    }
    QPainter painter(this);
    const int x = (width() - n) / 2, y = (height() - n) / 2;
    painter.drawImage(x, y, wheel_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(x + 0.5, y + 0.5, n, n));
    const QPointF centre((width() - 1) / 2, (height() - 1) / 2);
    painter.setPen(QPen(Qt::black, 0.5));
    painter.drawEllipse(centre, n * 0.05, n * 0.05);
    // The inverse of that stretch: a saturation of 0.5 lies at 0.55 of the radius. Zero goes to
    // the exact centre, not to the rim of the grey circle.
    const double distance = saturation_ > 0 ? (0.9 * saturation_ + 0.1) * f : saturation_ * f;
    const double angle = hue_ * 2 * kPi;
    const QPointF marker(centre.x() + distance * std::cos(angle), centre.y() + distance * std::sin(angle));
    const double radius = 2.5 * Style::uiScale();
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(marker, radius, radius);
}

} // namespace Orvex::GUI
