/*
 * Turns mouse drags into moves of four positions on a circle and paints the band between them. A
 * press chooses a handle or a zone, each move turns the pointer's travel since lastPos_ into calls
 * of moveHandle, and the release ends the drag. With deferral on, a move only resets an idle
 * count, and the timer emits once that count runs out; the release emits what emittedPos shows to
 * be still unreported.
 */
#include "gui/colour/HueSaturationSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace Orvex::GUI {

namespace {

constexpr float kMinGap = 0.01f;
constexpr int kTickMs = 32;
constexpr int kRestTicks = 8;
// Shared by every strip: a slot answering valueChanged may spin the event loop.
int emitting = 0;

// Rounds to whole pixels first; a strip without width gives 0 instead of a division by zero.
float fractionOf(const QPointF& pos, int width)
{
    return width > 0 ? float(std::lround(pos.x())) / float(width) : 0.0f;
}

} // namespace

HueSaturationSlider::HueSaturationSlider(QWidget* parent) : QWidget(parent)
{
    setMaximumHeight(8);
    // Tracking also delivers moves with no button held, from which mouseMoveEvent notices a
    // release that did not arrive.
    setMouseTracking(true);
}

HueSaturationSlider::~HueSaturationSlider()
{
    if (timerId_)
        killTimer(timerId_);
}

void HueSaturationSlider::setPositions(float p0, float p1, float p2, float p3)
{
    const std::array<float, 4> next{p0, p1, p2, p3};
    if (next == positions_)
        return;
    positions_ = next;
    update();
}

void HueSaturationSlider::activate()
{
    if (active_)
        return;
    active_ = true;
    update();
}

void HueSaturationSlider::deactivate()
{
    if (!active_)
        return;
    active_ = false;
    update();
}

// Moves one handle and hands the rest of the push to its neighbour, round the circle. The first
// pass sets how many handles may move: 0 allows five passes, 2 three, and 4 moves one handle
// without pushing.
void HueSaturationSlider::moveHandle(int index, float delta, int firstPass)
{
    for (int pass = firstPass; pass <= 4; ++pass) {
        // Ends the chain once nothing is left to push; NaN fails both comparisons and stops here
        // too.
        if (!(delta > 0) && !(delta < 0))
            return;
        const bool forward = delta > 0;
        const int other = forward ? (index + 1) % 4 : (index + 3) % 4;
        float gap = forward ? positions_[other] - positions_[index] : positions_[index] - positions_[other];
        // A neighbour beyond the wrap gives a negative difference, and one turn makes it a
        // distance again: from 0.9 forward to 0.1 is -0.8 + 1 = 0.2.
        if (!(gap > 0))
            gap += 1;
        float& p = positions_[index];
        p += delta;
        // A drag far past the strip's ends moves by more than one turn.
        if (p < 0 || p > 1)
            p -= std::floor(p);
        // The neighbour moves just far enough to restore the minimum gap: delta 0.05 with gap 0.03
        // pushes it by 0.03, leaving 0.01 between them.
        delta = forward ? std::max(0.0f, delta + kMinGap - gap) : -std::max(0.0f, kMinGap - gap - delta);
        index = other;
    }
}

void HueSaturationSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !active_)
        return;
    const int w = width();
    if (w <= 0)
        return;
    pressed_ = true;
    const float f = fractionOf(event->localPos(), w);
    // The hit width comes from the handle picture, which does not exist before the first paint.
    if (inner_.isNull())
        buildHandles(height());
    const float g = float(inner_.width() + 2) / float(w);
    // The windows follow the painted shapes: the outer handles lie mostly outside their position,
    // the inner ones are centred on it. With a 5 pixel picture on a width of 100, the outer left
    // window runs from p - 0.05 to p + 0.02.
    const float offsets[4] = {g - 2.0f / float(w), g / 2, g / 2, 2.0f / float(w)};
    for (int i = 0; i < 4; ++i) {
        const float start = positions_[i] - offsets[i];
        if (f > start && f < start + g) {
            lastPos_ = f;
            grabbedHandle_ = i;
            return;
        }
    }
    grabbedHandle_ = grabbedSegment_ = -1;
    for (int i = 0; i < 3; ++i) {
        const float a = positions_[i], b = positions_[i + 1];
        // A zone whose end is below its start wraps: a 0.9, b 0.1 contains both 0.95 and 0.05.
        const bool inside = b > a ? (f > a && f < b) : (f > a || f < b);
        if (inside) {
            lastPos_ = f;
            grabbedSegment_ = i;
            return;
        }
    }
}

void HueSaturationSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        QMouseEvent release(QEvent::MouseButtonRelease, event->localPos(), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        mouseReleaseEvent(&release);
        return;
    }
    if ((grabbedHandle_ < 0 && grabbedSegment_ < 0) || !active_)
        return;
    const float f = fractionOf(event->localPos(), width());
    const float delta = f - lastPos_;
    if (grabbedHandle_ >= 0) {
        moveHandle(grabbedHandle_, delta, 0);
    } else if (grabbedSegment_ == 1) {
        // The core takes all four handles along by the same amount, so the gaps stay as they are
        // and no pushing is wanted.
        for (int i = 0; i < 4; ++i)
            moveHandle(i, delta, 4);
    } else {
        // The segment is 0 or 2 here. Starting at pass 2 lets the leading handle push the two
        // beyond it and stops before the push comes round to the trailing one.
        const int s = grabbedSegment_, next = (s + 1) % 4;
        // The leading handle pushes, the trailing one follows.
        moveHandle(delta > 0 ? next : s, delta, 2);
        moveHandle(delta > 0 ? s : next, delta, 4);
    }
    lastPos_ = f;
    update();
    if (deferred_) {
        idleTicks_ = 0;
        if (!timerId_)
            timerId_ = startTimer(kTickMs, Qt::CoarseTimer);
    } else {
        emit valueChanged();
    }
}

void HueSaturationSlider::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_) {
        QWidget::timerEvent(event);
        return;
    }
    if (++idleTicks_ < kRestTicks)
        return;
    idleTicks_ = 0;
    // The count is already reset, so a report held back by another strip's running slot is tried
    // again after a further eight ticks.
    if (emitting || lastPos_ == emittedPos)
        return;
    emitting = 1;
    emit valueChanged();
    emitting = 0;
    emittedPos = lastPos_;
}

void HueSaturationSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    // A timer exists only if a deferred move took place, so a plain click emits nothing.
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
        if (lastPos_ != emittedPos) {
            emittedPos = lastPos_;
            emit valueChanged();
        }
    }
    grabbedHandle_ = grabbedSegment_ = -1;
}

// A zone that wraps is painted in two pieces: a 90, b 10 on a width of 100 fills 90 to 99 and 0 to
// 9.
void HueSaturationSlider::fillZone(QPainter& p, int a, int b) const
{
    const int h = height();
    if (a < b) {
        p.drawRect(a, 0, b - a, h);
        return;
    }
    p.drawRect(a, 0, width() - a, h);
    p.drawRect(0, 0, b, h);
}

void HueSaturationSlider::paintEvent(QPaintEvent*)
{
    if (!active_)
        return;
    QPainter p(this);
    p.fillRect(rect(), palette().brush(QPalette::Window));
    const int w = width(), h = height();
    int x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = int(float(w) * positions_[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 150));
    fillZone(p, x[0], x[1]);
    fillZone(p, x[2], x[3]);
    p.setBrush(QColor(120, 120, 120));
    fillZone(p, x[1], x[2]);
    if (inner_.height() != h)
        buildHandles(h);
    p.drawPixmap(x[0] - left_.width() + 2, 0, left_);
    p.drawPixmap(x[1] - inner_.width() / 2, 0, inner_);
    p.drawPixmap(x[2] - inner_.width() / 2, 0, inner_);
    p.drawPixmap(x[3] - 2, 0, right_);
}

// Draws the pictures at the strip's full height and 2q + 1 wide, so a height of 8 gives 5 by 8. At
// least one row is kept, as an image without rows would be null.
void HueSaturationSlider::buildHandles(int height)
{
    const int q = height / 4, h = height;
    auto draw = [&](const QPolygon& shape) {
        QImage image(2 * q + 1, std::max(h, 1), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(200, 200, 200));
        p.drawPolygon(shape, Qt::OddEvenFill);
        p.end();
        return QPixmap::fromImage(image);
    };
    inner_ = draw(QPolygon({QPoint(0, h - 1), QPoint(0, 2 * q), QPoint(q, -1), QPoint(2 * q, 2 * q), QPoint(2 * q, h - 1)}));
    left_ = draw(QPolygon({QPoint(0, h - 1), QPoint(0, 2 * q - 1), QPoint(2 * q - 1, 0), QPoint(2 * q - 1, h - 1)}));
    right_ = draw(QPolygon({QPoint(1, h - 1), QPoint(1, 0), QPoint(2 * q, 2 * q - 1), QPoint(2 * q, h - 1)}));
}

} // namespace Orvex::GUI
