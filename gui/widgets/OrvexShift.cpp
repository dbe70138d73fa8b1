/*
 * Turns mouse positions into a two-dimensional offset and draws the marker for it. Press, move and
 * release each pass the pointer through valueAt to setShift, which clamps, stores, emits
 * shiftChanged and repaints; release then emits valueChanged. Apart from pixel rounding, valueAt
 * and markerPosition are inverse mappings built on the same inset, margin and centre. paintEvent
 * uses that inset and margin too, so a change to the geometry must be made in all three.
 */
#include "gui/widgets/OrvexShift.h"

#include "gui/styles/UiScale.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Orvex::GUI {

namespace {
// The cast truncates towards zero, so the half is added away from zero: -2.5 becomes -3.
int roundHalfAway(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }
} // namespace

OrvexShift::OrvexShift(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }
OrvexShift::~OrvexShift() = default;

QSize OrvexShift::sizeHint() const
{
    const int M = roundHalfAway(3 * Style::uiScale());
    const int c = 2 * M + 1;
    return QSize(roundHalfAway(12.0 * c), roundHalfAway(10.0 * c));
}

int OrvexShift::inset() const
{
    if (frameStyle() == 0)
        return 0;
    if (frameStyle() == 2)
        return lineWidth();
    return frameWidth();
}

void OrvexShift::setShift(const QPointF& s)
{
    // std::clamp passes a NaN through; such a coordinate keeps the current one
    const auto bounded = [](double v, double current) { return std::isnan(v) ? current : std::clamp(v, -1.0, 1.0); };
    const QPointF c(bounded(s.x(), shift_.x()), bounded(s.y(), shift_.y()));
    // A change within 1e-12 on both axes is dropped without a signal or repaint, so repeated moves
    // on one pixel stay quiet.
    if (std::abs(c.x() - shift_.x()) <= 1e-12 && std::abs(c.y() - shift_.y()) <= 1e-12)
        return;
    shift_ = c;
    emit shiftChanged(shift_);
    update();
}

QPointF OrvexShift::valueAt(const QPoint& p) const
{
    const int d = inset(), B = roundHalfAway(3 * Style::uiScale()), o = d + B;
    const int W = width(), H = height(), cx = (W - 1) / 2, cy = (H - 1) / 2;
    // Each side has its own span because an even width has no middle pixel: 84 wide without a
    // frame at scale 1 gives cx 41, left 38 and right 39, so pixels 3 and 80 map to -1 and 1. The
    // least span of 1 prevents division by zero in a tiny field.
    const int left = std::max(1, cx - o), right = std::max(1, W - 1 - o - cx);
    const int upper = std::max(1, cy - o), lower = std::max(1, H - 1 - o - cy);
    const double u = double(p.x() - cx) / (p.x() < cx ? left : right);
    const double v = -double(p.y() - cy) / (p.y() < cy ? upper : lower);
    return QPointF(std::clamp(u, -1.0, 1.0), std::clamp(v, -1.0, 1.0));
}

QPoint OrvexShift::markerPosition() const
{
    const int d = inset(), B = roundHalfAway(3 * Style::uiScale()), o = d + B;
    const int W = width(), H = height(), cx = (W - 1) / 2, cy = (H - 1) / 2;
    const int left = std::max(1, cx - o), right = std::max(1, W - 1 - o - cx);
    const int upper = std::max(1, cy - o), lower = std::max(1, H - 1 - o - cy);
    // The y sign is flipped before a span is chosen, because pixel rows grow downwards while the
    // offset grows upwards.
    const double mx = std::clamp(shift_.x(), -1.0, 1.0), my = std::clamp(-shift_.y(), -1.0, 1.0);
    return QPoint(cx + roundHalfAway(mx * (mx < 0 ? left : right)), cy + roundHalfAway(my * (my < 0 ? upper : lower)));
}

void OrvexShift::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setShift(valueAt(event->pos()));
}

void OrvexShift::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        setShift(valueAt(event->pos()));
}

void OrvexShift::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setShift(valueAt(event->pos()));
    emit valueChanged(shift_);
}

void OrvexShift::paintEvent(QPaintEvent* event)
{
    if (frameStyle() != 0)
        QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const int d = inset(), M = roundHalfAway(3 * Style::uiScale());
    const int W = width(), H = height();
    const QRect field(QPoint(d, d), QPoint(W - 1 - d, H - 1 - d));
    if (field.width() >= 2 * M + 1 && field.height() >= 2 * M + 1)
        painter.fillRect(field, Qt::darkGray);
    const int h = d + M, l = d + M, g = W - 1 - d - M, k = H - 1 - d - M;
    if (g >= h && k >= l) {
        painter.setPen(Qt::lightGray);
        // The outline pen adds one pixel at the right and bottom, so corners at g - 1 and k - 1
        // put the lines on g and k.
        painter.drawRect(QRect(QPoint(h, l), QPoint(g - 1, k - 1)));
        painter.drawLine(h, (l + k) / 2, g, (l + k) / 2);
        painter.drawLine((h + g) / 2, l, (h + g) / 2, k);
    }
    const QPoint m = markerPosition();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(QPoint(m.x() - M, m.y() - M), QPoint(m.x() + M - 1, m.y() + M - 1)));
}

} // namespace Orvex::GUI
