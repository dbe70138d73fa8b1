/*
 * Draws a gradient track with draggable markers and turns mouse input into stop positions. A press
 * searches order_, the front-to-back stacking list, for the stop under the pointer; dragTo then
 * maps pixels to a position, and setStopPosition applies the limits from neighbours and pairs.
 * During a drag a changed stop is only noted as pending, and the timer or the release reports it
 * if it differs from committed_. The vectors holding one entry per stop must keep equal lengths,
 * which setStops establishes.
 */
#include "gui/colour/RangeGradientSlider.h"

#include "gui/styles/UiScale.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace Orvex::GUI {

namespace {
// The cast truncates towards zero, so halves move away from it: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }
// Non-zero while a timer report is being delivered. It is shared by the sliders, so a slot that
// runs an event loop does not set off a second report.
int g_reporting = 0;
// Positions at most this far apart count as the same place.
constexpr float kSame = 1e-6f;
} // namespace

RangeGradientSlider::RangeGradientSlider(QWidget* parent) : QWidget(parent)
{
    setStops({0.0f});
    setMouseTracking(true);
}

RangeGradientSlider::~RangeGradientSlider() { stopTimer(); }

int RangeGradientSlider::markerHalfWidth() const { return roundHalfAway(4 * Style::uiScale()); }
int RangeGradientSlider::markerHeight() const { return roundHalfAway(8 * Style::uiScale()); }
// Leaves half a marker free at each end so that markers at 0 and 1 fit: a width of 209 with
// half-width 4 gives 200.
int RangeGradientSlider::trackWidth() const { return width() - 1 - 2 * markerHalfWidth(); }
int RangeGradientSlider::markerCentre(float p) const { return markerHalfWidth() + roundHalfAway(trackWidth() * p); }

// Takes the positions as given, without clamping or sorting, so ordered mode needs them ascending.
// They count as already reported and no signal is sent; the first stop starts in front.
void RangeGradientSlider::setStops(const std::vector<float>& positions)
{
    const size_t n = positions.size();
    positions_ = positions;
    committed_ = positions;
    order_.resize(n);
    for (size_t i = 0; i < n; ++i)
        order_[i] = float(i);
    fillColors_.assign(n, QColor(Qt::white));
    outlineColors_.assign(n, QColor(Qt::black));
    markerCache_.resize(n);
    update();
}

void RangeGradientSlider::setStopColors(int index, const QColor& fill, const QColor& outline)
{
    if (index < 0 || index >= stopCount())
        return;
    fillColors_[index] = fill;
    outlineColors_[index] = outline;
    // A null picture fails the size test in paintEvent, which then draws this marker anew.
    markerCache_[index] = QPixmap();
    update();
}

void RangeGradientSlider::setGradientColors(const QColor& start, const QColor& end)
{
    if (start == startColor_ && end == endColor_)
        return;
    startColor_ = start;
    endColor_ = end;
    // No track has this width, so the next paint rebuilds the brush.
    gradientWidth_ = -1;
}

void RangeGradientSlider::setUnordered(bool on)
{
    if (on == freeMode_)
        return;
    freeMode_ = on;
    for (QPixmap& p : markerCache_)
        p = QPixmap();
    // The limits of ordered mode are read from the adjacent entries, which bound a stop only while
    // the positions ascend.
    if (!on)
        std::sort(positions_.begin(), positions_.end());
}

void RangeGradientSlider::setPairMode(bool on)
{
    if (on == pairMode_)
        return;
    pairMode_ = on;
    for (QPixmap& p : markerCache_)
        p = QPixmap();
}

// Compares within kSame. A negative index asks whether any stop lies at x, a negative x matches
// every index below the count, and an index past the end matches nothing.
bool RangeGradientSlider::isStopAt(int i, float x) const
{
    if (i < 0 && x >= 0) {
        return std::any_of(positions_.begin(), positions_.end(), [x](float p) { return std::abs(p - x) <= kSame; });
    }
    if (i >= stopCount())
        return false;
    if (x < 0)
        return true;
    return i >= 0 && std::abs(x - positions_[i]) <= kSame;
}

// Pairs are (0, 1), (2, 3) and so on; the last stop of an odd count has no partner and gives -1.
int RangeGradientSlider::partnerOf(int i) const
{
    if (i % 2 == 1)
        return i - 1;
    return i + 1 < stopCount() ? i + 1 : -1;
}

// Clamps the position, narrows it to the room between the neighbours, adjusts the partner in pair
// mode and then stores it. How the change is announced depends on whether signals are blocked or a
// drag is running.
void RangeGradientSlider::setStopPosition(int a, float x, bool linked)
{
    if (a < 0 || a >= stopCount())
        return;
    x = std::clamp(x, 0.0f, 1.0f);
    if (isStopAt(a, x))
        return;
    const int n = stopCount();
    if (!freeMode_) {
        float lo = 0, hi = 1;
        const int d = pairMode_ ? partnerOf(a) : -1;
        if (d < 0) {
            if (a >= 1)
                lo = positions_[a - 1];
            if (a < n - 1)
                hi = positions_[a + 1];
        } else if (a % 2 == 1) {
            // The stop's own partner is no limit, since it can be moved along: stop 3 is held
            // between stops 1 and 4.
            if (a >= 2)
                lo = positions_[a - 2];
            if (a < n - 1)
                hi = positions_[a + 1];
        } else {
            // Likewise for a left half: stop 2 is held between stops 1 and 4, not by its partner
            // 3.
            if (a >= 1)
                lo = positions_[a - 1];
            if (a < n - 2)
                hi = positions_[a + 2];
        }
        // Stays defined even if lo exceeds hi, where std::clamp is not; hi then wins.
        x = std::min(std::max(x, lo), hi);
        // The limits may have brought x back to where the stop already is, and then there is
        // nothing to repaint or report.
        if (isStopAt(a, x))
            return;
        if (d >= 0) {
            const float g = positions_[d];
            const bool joined = isStopAt(a, g);
            // A left half reaches its partner by going right, a right half by going left.
            const bool reaches = (a % 2 == 0) ? x >= g : x <= g;
            const bool partnerAtX = isStopAt(d, x);
            if (reaches && !partnerAtX) {
                if (joined && firstMove_ && linked) {
                    std::swap(dragIndex_, partnerIndex_);
                    std::swap(dragStart_, partnerStart_);
                } else {
                    // The moving half takes its partner along: a left half going from 0.4 to 0.6
                    // past a right half at 0.5 puts both at 0.6.
                    positions_[d] = x;
                }
            } else if (!reaches && !partnerAtX && joined && !linked) {
                // Halves that were together stay together when moved away without linking, so the
                // marker travels whole.
                positions_[d] = x;
            }
            // Joining or parting changes the shape of both halves, so neither cached picture fits
            // any longer.
            if (isStopAt(d, x) != joined)
                markerCache_[a] = markerCache_[d] = QPixmap();
        }
        firstMove_ = false;
    }
    positions_[a] = x;
    update();
    if (signalsBlocked()) {
        // Recorded as already reported, so no later tick or release announces a value set
        // silently.
        committed_[a] = x;
    } else if (dragging_) {
        pendingIndex_ = a;
        // Every accepted move restarts the count, so the report waits until the pointer rests.
        tickCount_ = 0;
        if (!timerId_)
            timerId_ = startTimer(32, Qt::CoarseTimer);
    } else {
        emit valueChanged(a, x);
    }
}

void RangeGradientSlider::stopTimer()
{
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void RangeGradientSlider::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_ || timerId_ == 0)
        return;
    if (++tickCount_ < 8)
        return;
    // Reset before the checks below, so a report held back by them is tried again after eight more
    // ticks.
    tickCount_ = 0;
    if (g_reporting || pendingIndex_ < 0 || pendingIndex_ >= stopCount())
        return;
    if (positions_[pendingIndex_] != committed_[pendingIndex_]) {
        ++g_reporting;
        emit valueChanged(pendingIndex_, positions_[pendingIndex_]);
        emit defferedValueChanged();
        --g_reporting;
        committed_[pendingIndex_] = positions_[pendingIndex_];
    }
}

// Inverts markerCentre, with the grab offset added: track 200, half-width 4, offset 3 and x 101
// give (3 + 101 - 4) / 200 = 0.5.
void RangeGradientSlider::dragTo(int x, bool linked)
{
    const int T = trackWidth();
    if (T <= 0 || dragIndex_ < 0)
        return;
    setStopPosition(dragIndex_, float(dragOffset_ + x - markerHalfWidth()) / float(T), linked);
}

void RangeGradientSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || stopCount() == 0 || dragging_)
        return;
    dragIndex_ = partnerIndex_ = -1;
    dragOffset_ = 0;
    firstMove_ = false;
    const int e = markerHalfWidth(), W = width(), H = height(), T = trackWidth();
    // The same size limit as in paintEvent: where no marker can be drawn, none can be grabbed.
    if (W - 1 - e < e || H - 1 - e < 1)
        return;
    // Clamping to the track lets a press in the side margins still hit a marker at 0 or 1.
    const int m = std::clamp(event->pos().x() - e, 0, T);
    // Runs from front to back, so the marker seen on top wins where several overlap.
    for (float of : order_) {
        const int t = int(of);
        const int A = roundHalfAway(T * positions_[t]);
        const int c = pairMode_ ? partnerOf(t) : -1;
        const bool split = c >= 0 && positions_[t] >= 0 && std::abs(positions_[t] - positions_[c]) > kSame;
        if (c >= 0 && ((event->modifiers() & Qt::ControlModifier) || split)) {
            // A left half is hit to the left of its position and a right half to the right, with
            // one pixel to spare: at pixel 100 with half-width 4, 95 to 100 and 100 to 105.
            auto inHalf = [&](int s) {
                const int As = roundHalfAway(T * positions_[s]);
                return s % 2 == 0 ? (m >= As - e - 1 && m <= As) : (m >= As && m <= As + e + 1);
            };
            if (inHalf(t)) {
                dragIndex_ = t;
                partnerIndex_ = c;
            } else if (inHalf(c)) {
                dragIndex_ = c;
                partnerIndex_ = t;
            } else {
                continue;
            }
        } else if (m >= A - e - 1 && m <= A + e + 1) {
            // A whole marker is grabbed with partnerIndex_ left at -1; setStopPosition still finds
            // the other half through partnerOf.
            dragIndex_ = t;
        } else {
            continue;
        }
        break;
    }
    if (dragIndex_ < 0)
        return;
    dragStart_ = positions_[dragIndex_];
    partnerStart_ = partnerIndex_ >= 0 ? positions_[partnerIndex_] : dragStart_;
    // Keeps the marker from jumping to the pointer: a marker at pixel 100 pressed at 98 keeps an
    // offset of 2.
    dragOffset_ = roundHalfAway(T * positions_[dragIndex_]) - m;
    dragging_ = true;
    firstMove_ = true;
    // At the ends of the track a half can be stuck against the next pair. With stops 1 and 2 both
    // at 0, stop 1 has no room to either side, so stop 2 is dragged instead; stops meeting at 1
    // are handled in mirror image.
    if (pairMode_ && partnerIndex_ >= 0) {
        const int t = dragIndex_;
        int other = -1;
        if (t % 2 == 1 && std::abs(positions_[t]) <= kSame && t + 1 < stopCount() && positions_[t + 1] == positions_[t])
            other = t + 1;
        else if (t % 2 == 0 && t > 0 && positions_[t] == 1.0f && positions_[t - 1] == positions_[t])
            other = t - 1;
        if (other >= 0) {
            dragIndex_ = other;
            partnerIndex_ = -1;
            firstMove_ = false;
            dragStart_ = partnerStart_ = positions_[other];
            dragOffset_ = roundHalfAway(T * positions_[other]) - m;
        }
    }
    const std::vector<float> before = order_;
    auto it = std::find(order_.begin(), order_.end(), float(dragIndex_));
    if (it != order_.end())
        order_.erase(it);
    // The grabbed stop moves to the front and its partner right behind it, which changes both the
    // painting order and the search order of the next press.
    order_.insert(order_.begin(), float(dragIndex_));
    if (pairMode_ && partnerIndex_ >= 0) {
        auto p = std::find(order_.begin(), order_.end(), float(partnerIndex_));
        if (p != order_.end())
            order_.erase(p);
        order_.insert(order_.begin() + 1, float(partnerIndex_));
    }
    if (order_ != before)
        update();
}

void RangeGradientSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    if (event->buttons() & Qt::LeftButton) {
        dragTo(event->pos().x(), event->modifiers() & Qt::ControlModifier);
        return;
    }
    // The button is up although the drag still runs, so a release is made up to finish it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(event->pos()), Qt::LeftButton, Qt::NoButton, event->modifiers());
    mouseReleaseEvent(&release);
}

void RangeGradientSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    // Cleared before the last dragTo, so that a final step takes the direct path in
    // setStopPosition instead of starting the timer again.
    dragging_ = false;
    dragTo(event->pos().x(), event->modifiers() & Qt::ControlModifier);
    stopTimer();
    // Delivers a move that the timer had not yet reported.
    if (pendingIndex_ >= 0 && pendingIndex_ < stopCount() && positions_[pendingIndex_] != committed_[pendingIndex_]) {
        emit valueChanged(pendingIndex_, positions_[pendingIndex_]);
        emit defferedValueChanged();
        committed_[pendingIndex_] = positions_[pendingIndex_];
    }
    if (dragIndex_ >= 0 && committed_.size() == positions_.size())
        committed_[dragIndex_] = positions_[dragIndex_];
    // Compares with the positions at the press, so a drag that ends where it began commits
    // nothing.
    const bool moved = dragIndex_ >= 0 && (!isStopAt(dragIndex_, dragStart_)
                                           || (partnerIndex_ >= 0 && !isStopAt(partnerIndex_, partnerStart_)));
    if (moved)
        emit valueCommit();
    dragIndex_ = partnerIndex_ = -1;
}

void RangeGradientSlider::paintEvent(QPaintEvent*)
{
    const int e = markerHalfWidth(), m8 = markerHeight(), W = width(), H = height(), T = trackWidth();
    if (e > W - 1 - e || H - 1 - e < 1)
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Midlight), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(e - 1, 0), QPoint(W - 1 - e, H - 1 - e)));
    if (gradientWidth_ != T + 1) {
        QLinearGradient g(0, 0, T + 1, 0);
        g.setColorAt(0, startColor_);
        g.setColorAt(1, endColor_);
        gradientBrush_ = QBrush(g);
        gradientWidth_ = T + 1;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradientBrush_);
    painter.drawRect(QRect(QPoint(e, 1), QPoint(W - 1 - e, H - 1 - e)));
    const int n = stopCount();
    for (int i = 0; i < n; ++i) {
        // Catches pictures that were dropped as well as those drawn at another interface scale.
        if (markerCache_[i].size() == QSize(2 * e + 1, m8))
            continue;
        // Outside pair mode the shape is the same for every stop, so equal colours can share one
        // picture.
        if (!pairMode_ && i > 0 && fillColors_[i] == fillColors_[i - 1] && outlineColors_[i] == outlineColors_[i - 1]
            && markerCache_[i - 1].size() == QSize(2 * e + 1, m8)) {
            markerCache_[i] = markerCache_[i - 1];
            continue;
        }
        int shape = 0; // 0 whole, 1 left half, 2 right half, 3 nothing
        // A joined pair is drawn whole by its even stop and not at all by its odd one; parted
        // halves each draw their own side. A negative partner position counts as joined.
        if (pairMode_) {
            const int c = partnerOf(i);
            const bool joined = c >= 0 && std::abs(positions_[i] - positions_[c]) <= kSame;
            const bool negative = c >= 0 && positions_[c] < 0;
            if (i % 2 == 0)
                shape = (c < 0 || joined || negative) ? 0 : 1;
            else
                shape = (joined || negative) ? 3 : 2;
        }
        QPixmap picture(2 * e + 1, m8);
        picture.fill(Qt::transparent);
        if (shape != 3) {
            QPainter p(&picture);
            p.setPen(outlineColors_[i]);
            p.setBrush(fillColors_[i]);
            QPolygon polygon;
            polygon << QPoint(e, 0);
            if (shape != 2)
                polygon << QPoint(0, e) << QPoint(0, m8 - 1);
            polygon << QPoint(e, m8 - 1);
            if (shape != 1)
                polygon << QPoint(2 * e, m8 - 1) << QPoint(2 * e, e);
            p.drawPolygon(polygon, Qt::OddEvenFill);
            if (pairMode_ && shape == 0)
                p.drawLine(e, m8 - 1 - roundHalfAway(3 * Style::uiScale()), e, m8 - 1);
        }
        markerCache_[i] = picture;
    }
    // Paints from back to front, so the first entry of order_ ends on top, in agreement with the
    // press search.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const int i = int(*it);
        if (pairMode_ && i % 2 == 1) {
            const int c = partnerOf(i);
            if (c >= 0 && (std::abs(positions_[i] - positions_[c]) <= kSame || positions_[c] < 0))
                continue;
        }
        // This is markerCentre less the half-width, which puts the picture's middle column on the
        // stop.
        painter.drawPixmap(roundHalfAway(T * positions_[i]), H - m8, markerCache_[i]);
    }
}

} // namespace Orvex::GUI
