/*
 * Edits six weights by mapping a point of a hexagon to a sector and a weight, and paints with the
 * inverse mapping, so that the drawn edge follows the pointer. A press picks the active sector and
 * a drag changes that sector alone. Changes made while dragging_ is set only raise pendingChange_,
 * and the release turns them into one changed signal. hitTest and paintEvent share the radii 15
 * and 64, times the UI scale, for the weights -2 and 3.
 */
#include "gui/widgets/GrayMixer.h"

#include "gui/styles/UiScale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace Orvex::GUI {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Start angles in degrees by weight index, growing clockwise because y points down: index 0 covers
// -60 to 0, the upper right.
const int kSectorStart[6] = {-60, 60, -180, 120, -120, 0};
// hitTest counts its segments counter-clockwise from the right, so this table turns them into
// weight indices: segment 1, from 60 to 120 degrees, is the top sector, index 4.
const int kSectorOfSegment[6] = {0, 4, 2, 3, 1, 5};
const QColor kBright[6] = {QColor(0xff, 0, 0), QColor(0, 0xff, 0), QColor(0, 0, 0xff),
                           QColor(0, 0xff, 0xff), QColor(0xff, 0, 0xff), QColor(0xff, 0xff, 0)};
const QColor kMuted[6] = {QColor(200, 100, 100), QColor(100, 200, 100), QColor(100, 100, 200),
                          QColor(100, 200, 200), QColor(200, 100, 200), QColor(200, 200, 100)};

QPolygon hexagon(int cx, int cy, int R)
{
    // 14189 / 16384 is the sine of 60 degrees in integers; a radius of 64 gives a half height of
    // 55. Corners i and i + 3 lie opposite each other, which paintEvent relies on for the
    // diagonals.
    const int h = int(qint64(R) * 14189 / 16384), half = R / 2;
    return QPolygon({QPoint(cx + R, cy), QPoint(cx + half, cy - h), QPoint(cx - half, cy - h), QPoint(cx - R, cy),
                     QPoint(cx - half, cy + h), QPoint(cx + half, cy + h)});
}

int roundUp(double v) { return int(std::floor(v + 0.5)); }
} // namespace

GrayMixer::GrayMixer(QWidget* parent) : QWidget(parent) {}
GrayMixer::~GrayMixer() = default;

QSize GrayMixer::sizeHint() const
{
    const float s = float(Style::uiScale());
    return QSize(int(64 * s), int(64 * s * 0.866f));
}

std::pair<int, float> GrayMixer::hitTest(int x, int y) const
{
    const float s = float(Style::uiScale());
    double theta = std::atan2(-double(y), double(x));
    if (theta < 0)
        theta += 2 * kPi;
    // The limit of 5 catches an angle that rounding has brought to a full turn.
    const int g = std::min(5, int(theta / (kPi / 3)));
    const int sector = kSectorOfSegment[g];
    // The point is projected on the sector's middle direction and scaled to the distance along a
    // corner, so points on a line parallel to the outer side have equal weight.
    const int rho = roundUp(std::sqrt(double(x) * x + double(y) * y) * std::cos(theta - (g * kPi / 3 + kPi / 6))
                            / std::cos(kPi / 6));
    // At scale 1 a distance of 15 gives -2, 64 gives 3, and 40 gives 25 * 5 / 49 - 2 = 0.55.
    const float weight = std::clamp((rho - 15 * s) * 5 / (49 * s) - 2, -2.0f, 3.0f);
    return {sector, weight};
}

void GrayMixer::setWeights(const Weights& given)
{
    // a NaN weight (a damaged preset) keeps the sector's weight: it has no radius to draw at
    Weights w = given;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (std::isnan(w[k]))
            w[k] = weights_[k];
    if (w == weights_)
        return;
    weights_ = w;
    update();
    if (dragging_)
        pendingChange_ = true;
    else
        emit changed();
}

void GrayMixer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    const QPoint p = event->pos();
    const auto [sector, weight] = hitTest(p.x() - (width() - 1) / 2, p.y() - (height() - 1) / 2);
    activeSector_ = sector;
    bool change = false;
    // A press on the central hexagon, or on the edge of weight -2, resets all six weights.
    if (weight <= -2.0f) {
        const Weights neutral{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        if (weights_ != neutral) {
            weights_ = neutral;
            change = true;
        }
    } else if (weights_[sector] != weight) {
        weights_[sector] = weight;
        change = true;
    }
    if (change) {
        update();
        pendingChange_ = true;
    }
}

void GrayMixer::mouseMoveEvent(QMouseEvent* event)
{
    if (activeSector_ < 0)
        return;
    const QPoint p = event->pos();
    const auto [sector, weight] = hitTest(p.x() - (width() - 1) / 2, p.y() - (height() - 1) / 2);
    // Outside the pressed sector the weight stays as it last was. A drag into the centre within
    // the sector sets -2 and does not reset the others.
    if (sector != activeSector_ || weights_[sector] == weight)
        return;
    weights_[sector] = weight;
    update();
    if (dragging_)
        pendingChange_ = true;
    else
        emit changed();
}

void GrayMixer::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before the signal, so that a setWeights call from a handler of changed is announced
    // at once.
    dragging_ = false;
    if (pendingChange_) {
        emit changed();
        pendingChange_ = false;
        event->accept();
    }
    activeSector_ = -1;
}

void GrayMixer::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

void GrayMixer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = Style::uiScale();
    const int cx = (width() - 1) / 2, cy = (height() - 1) / 2;
    auto at = [&](double r, double degrees) {
        const double a = degrees * kPi / 180;
        return QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
    };
    const double inner = 15 * s, outer = 64 * s;
    for (int k = 0; k < 6; ++k) {
        const double a0 = kSectorStart[k], a1 = a0 + 60;
        // The inverse of hitTest: a weight of 0.5 at scale 1 gives 2.5 / 5 * 49 + 15 = 39.5,
        // rounded to 40.
        const double rw = std::round(((weights_[k] + 2) / 5 * 49 + 15) * s);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBright[k]);
        painter.drawPolygon(QPolygonF({at(inner, a0), at(rw, a0), at(rw, a1), at(inner, a1)}));
        painter.setBrush(kMuted[k]);
        painter.drawPolygon(QPolygonF({at(rw, a0), at(outer, a0), at(outer, a1), at(rw, a1)}));
        const QLineF edge(at(rw, a0).toPoint(), at(rw, a1).toPoint());
        painter.setPen(QPen(palette().color(QPalette::Dark), 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(edge);
        painter.setPen(QPen(palette().color(QPalette::Light), 1));
        painter.drawLine(edge);
    }
    const QPolygon outerHex = hexagon(cx, cy, int(64 * s));
    // Three diagonals draw the borders of all six sectors.
    for (int i = 0; i < 3; ++i) {
        painter.setPen(QPen(palette().color(QPalette::Midlight), 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(outerHex[i], outerHex[i + 3]);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(outerHex[i], outerHex[i + 3]);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::darkGray);
    // Painted after the diagonals, to cover their crossing in the middle.
    painter.drawPolygon(hexagon(cx, cy, int(15 * s)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outerHex);
}

} // namespace Orvex::GUI
