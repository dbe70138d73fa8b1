/*
 * Turns pointer positions into whole degrees on a round dial and paints the dial with its hand.
 * Press, move and release all go through setPointerAngle, which measures, snaps and bounds the
 * angle before it lands in value_. Programmatic changes take setValue, which announces only
 * shiftChanged. Measuring and painting derive the circle from the same inset and margin, so those
 * two must change together.
 */
#include "gui/widgets/OrvexAngle.h"

#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QStyle>

#include <cmath>

namespace Orvex::GUI {

namespace {
// Halves go away from zero on both sides (2.5 gives 3, -2.5 gives -3), so an angle and its mirror
// image round alike.
int roundHalfAway(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }
}

OrvexAngle::OrvexAngle(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }
OrvexAngle::~OrvexAngle() = default;

QSize OrvexAngle::sizeHint() const
{
    const int n = qRound(20 * Style::uiScale());
    return QSize(2 * n + 1, 2 * n + 1);
}

// Width of the border on one side, 0 without a frame. angleAt and paintEvent both subtract it.
int OrvexAngle::inset() const
{
    if (frameStyle() == 0)
        return 0;
    return frameStyle() == 2 ? lineWidth() : frameWidth();
}

// Shifts by whole spans until the angle is in range. Both ends stay as they are: with -180 and a
// full circle, 180 and -180 are kept and 190 becomes -170. The range is read at each call, so a
// new minimum or halfCircle reaches value_ at the next setValue.
int OrvexAngle::bounded(int a) const
{
    const int s = span();
    while (a < minimum)
        a += s;
    while (a > minimum + s)
        a -= s;
    return a;
}

int OrvexAngle::angleAt(const QPoint& p) const
{
    const int c = inset();
    const double w = width() - 2 * c - 4, h = height() - 2 * c - 4;
    const double cx = c + 2 + w / 2, cy = c + 2 + h / 2;
    // Screen y grows downwards, hence the negated y for atan2. A point straight below the centre
    // measures -90, which a clockwise dial returns as 90.
    const int d = roundHalfAway(std::atan2(-(p.y() - cy), p.x() - cx) * 57.29577951308232);
    return bounded(clockwise ? -d : d);
}

void OrvexAngle::setValue(int val)
{
    // Bounded before the comparison, so a full turn more than the current angle counts as no
    // change.
    val = bounded(val);
    if (val == value_)
        return;
    value_ = val;
    emit shiftChanged(val);
    update();
}

void OrvexAngle::setPointerAngle(const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    int a = angleAt(p);
    // Integer division snaps towards zero: 47 gives 45 with Shift and 40 with Ctrl, -47 gives -45.
    // Shift wins when both are held.
    if (modifiers & Qt::ShiftModifier)
        a = a / 5 * 5;
    else if (modifiers & Qt::ControlModifier)
        a = a / 10 * 10;
    // Snapping can leave the range: with a minimum of 3, angle 4 snaps to 0 and comes back as 360.
    a = bounded(a);
    if (a != value_) {
        value_ = a;
        emit shiftChanged(a);
        update();
    }
}

void OrvexAngle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setPointerAngle(event->pos(), event->modifiers());
}

void OrvexAngle::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        setPointerAngle(event->pos(), event->modifiers());
}

void OrvexAngle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setPointerAngle(event->pos(), event->modifiers());
    // Sent even when the drag ended on the angle it started from; OrvexAngleParam filters out
    // repeats.
    emit valueChanged(value_);
}

void OrvexAngle::paintEvent(QPaintEvent* event)
{
    if (frameStyle() != 0)
        QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor k = palette().color(QPalette::WindowText);
    const double u = Style::uiScale();
    const int c = inset();
    const double w = width() - 2 * c - 4, h = height() - 2 * c - 4;
    // Nothing fits inside the frame; this also keeps w from being 0 in the division below.
    if (w < 1 || h < 1)
        return;
    const QPointF centre(c + 2 + w / 2, c + 2 + h / 2);
    const double r = std::max(std::min(w, h), 0.0) / 2;
    if (Style::isShadowStyle()) {
        painter.save();
        const QColor face = Style::extendedColor(QStringLiteral("SpinBoxBackgroundColor"));
        const QColor rim = Style::extendedColor(QStringLiteral("ComboBoxFrameColor"));
        painter.setPen(rim);
        painter.setBrush(face);
        painter.drawEllipse(centre, r + 1, r + 1);
        const QStyle* style = QApplication::style();
        const double a = style->inherits("Orvex::Style::ModernLightShadow") ? 0.08
                         : style->inherits("Orvex::Style::ModernMidShadow") ? 0.1
                                                                             : 0.3;
        // The gradient has radius w, so j is the dial's radius as a fraction of it. On a square
        // dial j is 0.5 and the stops fall at 0, 0.5, 0.6, 0.9 and 1.
        const double j = r / w;
        QRadialGradient shade(QPointF(width() - c - 2, c + 3), w);
        shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, a));
        shade.setColorAt(j, QColor::fromRgbF(0, 0, 0, a));
        shade.setColorAt(j + 0.2 * (1 - j), QColor::fromRgbF(0, 0, 0, 0.9 * a));
        shade.setColorAt(j + 0.8 * (1 - j), QColor::fromRgbF(0, 0, 0, 0.1 * a));
        shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawEllipse(centre, r + 1, r + 1);
        painter.setBrush(face);
        // Covers the shade except for a narrow ring along the rim.
        painter.drawEllipse(centre, r - 2, r - 2);
        painter.restore();
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, r, r);
    }
    auto pointAt = [&](double t) {
        const double rad = t * 0.017453292519943295;
        return QPointF(centre.x() + r * std::cos(rad), centre.y() - r * std::sin(rad));
    };
    painter.setPen(QPen(k, 1.2));
    // Undoes the negation of angleAt, since pointAt counts counter-clockwise.
    const double t = clockwise ? -value_ : value_;
    // Over 180 degrees an angle and its opposite are the same line, so the whole diameter is
    // drawn.
    if (halfCircle)
        painter.drawLine(pointAt(t), pointAt(t + 180));
    else
        painter.drawLine(centre, pointAt(t));
    painter.setBrush(k);
    painter.drawEllipse(centre, 2 * u, 2 * u);
}

} // namespace Orvex::GUI
