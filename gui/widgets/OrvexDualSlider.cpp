/*
 * Holds two handle positions as real numbers and maps them to a user range of integers and to
 * pixels. Mouse events pick a part with hitPart, turn pixels into real values and go through the
 * same setters as callers do, which clamp, store, signal and repaint. The least distance is kept
 * in real units. The user values are not stored but computed from the real ones, so changing the
 * user range changes the numbers and not the handles' places.
 */
#include "gui/widgets/OrvexDualSlider.h"

#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace Orvex::GUI {

OrvexDualSlider::OrvexDualSlider(QWidget* parent) : QWidget(parent)
{
    updateMetrics();
    // Moves without a button have to arrive too, for the hover highlight.
    setMouseTracking(true);
    Style::setIgnoreScale(this, true, false);
}

OrvexDualSlider::~OrvexDualSlider() = default;

void OrvexDualSlider::updateMetrics()
{
    QStyle* style = QApplication::style();
    // At least 1, so a style that reports 0 still leaves handles with a size.
    handleWidth_ = std::max(1, style->pixelMetric(QStyle::PM_SliderLength, nullptr, this));
    barHeight_ = std::max(1, style->pixelMetric(QStyle::PM_SliderThickness, nullptr, this));
    // Handles with equal values stand one handle width apart instead of covering each other.
    handleGap_ = handleWidth_;
    setFixedHeight(barHeight_);
}

bool OrvexDualSlider::event(QEvent* e)
{
    // Handle size and fixed height come from the style, so a new style means reading them again.
    if (e->type() == QEvent::StyleChange)
        updateMetrics();
    return QWidget::event(e);
}

QSize OrvexDualSlider::sizeHint() const { return QSize(100, barHeight_); }
QSize OrvexDualSlider::minimumSizeHint() const { return QSize(handleGap_ + 2 * handleWidth_, barHeight_); }

// Linear map, clamped at both ends; the ends return the real limits themselves, free of rounding
// error. User 0 to 200 over real 0 to 1 maps 50 to 0.25. An empty user range gives the real
// minimum.
double OrvexDualSlider::userToReal(int u) const
{
    if (userMin_ >= userMax_ || u <= userMin_)
        return realMin_;
    if (u >= userMax_)
        return realMax_;
    return realMin_ + (u - userMin_) * (realMax_ - realMin_) / (userMax_ - userMin_);
}

int OrvexDualSlider::realToUser(double r) const
{
    if (realMax_ <= realMin_ || r <= realMin_ || std::isnan(r))
        return userMin_;
    if (r >= realMax_)
        return userMax_;
    // Rounds to the nearest step, halves up: user 0 to 10 over real 0 to 1 maps 0.26 to 3.
    return userMin_ + int(std::floor((userMax_ - userMin_) * (r - realMin_) / (realMax_ - realMin_) + 0.5));
}

void OrvexDualSlider::setLeftRealValue(double v)
{
    // a NaN passes every clamp below and would become the handle's place
    if (std::isnan(v))
        return;
    v = std::min(v, rightValue_ - minDistance_);
    // Applied last, so the range's start wins over the least distance when both cannot hold.
    v = std::max(v, realMin_);
    if (v == leftValue_)
        return;
    leftValue_ = v;
    emit leftRealValueChanged(v);
    // Also sent when the rounded integer is the same as before; receivers have to cope with
    // repeats, as OrvexDualParam does by comparing with its box.
    emit leftUserValueChanged(realToUser(v));
    update();
}

void OrvexDualSlider::setRightRealValue(double v)
{
    if (std::isnan(v))
        return;
    v = std::min(v, realMax_);
    // Here the distance to the left handle is applied last and wins over the range's end.
    v = std::max(v, leftValue_ + minDistance_);
    if (v == rightValue_)
        return;
    rightValue_ = v;
    emit rightRealValueChanged(v);
    emit rightUserValueChanged(realToUser(v));
    update();
}

void OrvexDualSlider::setLeftUserValue(int u)
{
    // Compared as integers, so a handle between two steps is not moved by its own rounded value:
    // at 0.252 on a real 0 to 1 and user 0 to 100, setting 25 changes nothing.
    if (u != leftUserValue())
        setLeftRealValue(userToReal(u));
}

void OrvexDualSlider::setRightUserValue(int u)
{
    if (u != rightUserValue())
        setRightRealValue(userToReal(u));
}

// Places both handles at once. One after the other would fail when moving from 10 and 20 to 50 and
// 60, as the left handle would stop at the old right one. The left value leaves room for the
// distance and the right one follows: 98 and 20 in 0 to 100 with distance 5 give 95 and 100. Both
// are stored before the first signal, so a slot sees the finished pair.
void OrvexDualSlider::setUserValues(int a, int b)
{
    double l = std::max(std::min(userToReal(a), realMax_ - minDistance_), realMin_);
    double r = std::max(std::max(std::min(userToReal(b), realMax_), realMin_ + minDistance_), l + minDistance_);
    const bool lc = l != leftValue_, rc = r != rightValue_;
    leftValue_ = l;
    rightValue_ = r;
    if (lc || rc)
        update();
    if (lc) {
        emit leftRealValueChanged(l);
        emit leftUserValueChanged(realToUser(l));
    }
    if (rc) {
        emit rightRealValueChanged(r);
        emit rightUserValueChanged(realToUser(r));
    }
}

void OrvexDualSlider::setMinDistance(double x)
{
    minDistance_ = x;
    bool lc = false, rc = false;
    // The right handle gives way first, and the left one moves only if the range's end stopped it:
    // 90 and 95 in 0 to 100 with distance 20 become 100 on the right, then 80 on the left.
    if (rightValue_ < leftValue_ + x) {
        const double r = std::max(std::min(leftValue_ + x, realMax_), realMin_);
        rc = r != rightValue_;
        rightValue_ = r;
    }
    if (leftValue_ > rightValue_ - x) {
        const double l = std::max(std::min(rightValue_ - x, realMax_), realMin_);
        lc = l != leftValue_;
        leftValue_ = l;
    }
    if (lc || rc)
        update();
    if (lc) {
        emit leftRealValueChanged(leftValue_);
        emit leftUserValueChanged(leftUserValue());
    }
    if (rc) {
        emit rightRealValueChanged(rightValue_);
        emit rightUserValueChanged(rightUserValue());
    }
}

void OrvexDualSlider::setUserRange(int a, int b)
{
    if (a == userMin_ && b == userMax_)
        return;
    userMin_ = a;
    userMax_ = b;
    emit userRangeChanged(a, b);
    // The real values stay, but they now stand for other integers, so both are announced.
    emit leftUserValueChanged(leftUserValue());
    emit rightUserValueChanged(rightUserValue());
    update();
}

void OrvexDualSlider::setRealRange(double a, double b)
{
    if (a == realMin_ && b == realMax_)
        return;
    realMin_ = a;
    realMax_ = b;
    emit realRangeChanged(a, b);
    const double l = leftValue_, r = rightValue_;
    // Parks the handles just outside the new range. The left setter is then not held back by the
    // old right value, and both setters see a change and signal. Real positions are kept where
    // they fit: 20 and 80 moved to a range of 0 to 50 become 20 and 50.
    leftValue_ = realMin_ - 1;
    rightValue_ = realMax_ + 1;
    setLeftRealValue(std::min(std::max(l, a), b));
    setRightRealValue(std::min(std::max(r, a), b));
    update();
}

// Pixels a handle can travel. With width 100 and handles 10 wide it is 79: the left centre runs
// from 5 to 84, the right one from 15 to 94.
int OrvexDualSlider::trackLength() const { return width() - 2 * (handleWidth_ / 2) - handleGap_ - 1; }

int OrvexDualSlider::leftPos() const
{
    const double span = realMax_ - realMin_;
    return handleWidth_ / 2 + (span > 0 ? int(trackLength() * (leftValue_ - realMin_) / span) : 0);
}

int OrvexDualSlider::rightPos() const
{
    const double span = realMax_ - realMin_;
    return handleWidth_ / 2 + handleGap_ + (span > 0 ? int(trackLength() * (rightValue_ - realMin_) / span) : 0);
}

// Tells what lies under x: 1 the left handle, 2 the right one, 3 the stretch between them if it
// may be dragged, 0 nothing. Small handles still get a grip of about 5 pixels to each side.
int OrvexDualSlider::hitPart(int x) const
{
    const int half = handleWidth_ / 2;
    const int t = half >= 6 ? half : 5;
    const int l = leftPos(), r = rightPos();
    if (r - l > handleWidth_) {
        if (std::abs(x - l) < t)
            return 1;
        if (std::abs(x - r) < t)
            return 2;
        if (l < x && x < r && rangeDrag)
            return 3;
        return 0;
    }
    // Handles this close share the space at their midpoint, so both can still be grabbed: with
    // centres 50 and 60, x 55 takes the left one and 56 the right one.
    const int m = (l + r) / 2;
    if (x >= l - t && x <= m)
        return 1;
    if (x > m && x <= r + t)
        return 2;
    return 0;
}

void OrvexDualSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    hoverHandle_ = hitPart(int(std::floor(event->localPos().x() + 0.5)));
    if (hoverHandle_ == 0)
        return;
    dragging_ = true;
    pressedHandle_ = hoverHandle_;
    // One number is enough for the release to see whether something moved, as a drag moves one
    // handle or shifts both the same way.
    pressSum_ = leftValue_ + rightValue_;
    lastX_ = event->pos().x();
    update();
}

void OrvexDualSlider::mouseMoveEvent(QMouseEvent* event)
{
    const int px = int(std::floor(event->localPos().x() + 0.5));
    if (!(event->buttons() & Qt::LeftButton)) {
        if (event->buttons() == Qt::NoButton) {
            const int h = hitPart(px);
            if (h != hoverHandle_) {
                hoverHandle_ = h;
                update();
            }
        }
        // The button is already up although no release arrived here, so one is made up to end the
        // drag and send editingFinished.
        if (dragging_) {
            QMouseEvent release(QEvent::MouseButtonRelease, event->localPos(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            mouseReleaseEvent(&release);
        }
        return;
    }
    if (!dragging_)
        return;
    const int half = handleWidth_ / 2, W = width();
    int x = event->pos().x();
    // Further movement beyond an end is ignored, but the first step past it goes on and is
    // clamped, so a fast drag still reaches the end.
    if ((x < half && lastX_ <= half) || (x > W - 1 - half && lastX_ >= W - 1 - half))
        return;
    x = std::clamp(x, half, W - 1 - half);
    const int L = std::max(1, trackLength());
    const double span = realMax_ - realMin_;
    if (pressedHandle_ == 1 || pressedHandle_ == 2) {
        // Reverses leftPos and rightPos. With half 5, track 79 and a range of 0 to 100, x 44 gives
        // 49.4 for the left handle, which then snaps to 49.
        const int offset = pressedHandle_ == 1 ? half : handleGap_ + half;
        const double r = realMin_ + (x - offset) * span / L;
        const int u = realToUser(r);
        if (pressedHandle_ == 1 && u != leftUserValue())
            setLeftRealValue(userToReal(u));
        else if (pressedHandle_ == 2 && u != rightUserValue())
            setRightRealValue(userToReal(u));
    } else if (pressedHandle_ == 3) {
        const double d = (x - lastX_) * span / L;
        const double w = rightValue_ - leftValue_;
        // The leading handle moves first and may stop at the range's end; the other is then set at
        // the old width from it. 60 and 90 shifted by 20 in 0 to 100 give 70 and 100. The other
        // order would squeeze the pair against the handle still standing in the way.
        if (d > 0) {
            setRightRealValue(rightValue_ + d);
            setLeftRealValue(rightValue_ - w);
        } else if (d < 0) {
            setLeftRealValue(leftValue_ + d);
            setRightRealValue(leftValue_ + w);
        }
    }
    lastX_ = x;
}

void OrvexDualSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    // A shifted pair moves without snapping, so small steps are not lost; at the end both handles
    // go to whole user steps. pressedHandle_ is cleared only afterwards, so slots called here
    // still see what was held.
    if (pressedHandle_ == 3)
        setUserValues(leftUserValue(), rightUserValue());
    pressedHandle_ = 0;
    update();
    // A click that moved nothing ends without a signal.
    if (leftValue_ + rightValue_ != pressSum_) {
        pressSum_ = leftValue_ + rightValue_;
        emit editingFinished();
    }
}

void OrvexDualSlider::leaveEvent(QEvent* event)
{
    if (hoverHandle_ != 0) {
        hoverHandle_ = 0;
        update();
    }
    QWidget::leaveEvent(event);
}

// Collects positions, states and brushes into an option and leaves the drawing to the style.
void OrvexDualSlider::paintEvent(QPaintEvent*)
{
    Style::DualSliderStyleOption option;
    option.initFrom(this);
    auto gradientBrush = [&](bool lighter) {
        // A gradient needs two colours, and one alone would divide by zero below. Three colours
        // land at 0, 0.5 and 1.
        if (colors.size() < 2)
            return QBrush(Qt::transparent);
        QLinearGradient g(option.rect.topLeft(), option.rect.bottomRight());
        for (int i = 0; i < colors.size(); ++i)
            g.setColorAt(double(i) / (colors.size() - 1), lighter ? colors[i].lighter(150) : colors[i]);
        return QBrush(g);
    };
    option.lighterGradient = gradientBrush(true);
    option.gradient = gradientBrush(false);
    option.buttonBrush = palette().brush(QPalette::Button);
    option.midlightBrush = QBrush(palette().color(QPalette::Midlight));
    option.halfHandle = handleWidth_ / 2;
    // Takes the odd pixel: a width of 11 splits into 5 and 6.
    option.otherHalf = handleWidth_ - option.halfHandle;
    option.offsetY = 0;
    option.leftPos = leftPos();
    option.rightPos = rightPos();
    // True for the stretch between the handles as well, where neither the left nor the right flag
    // is set.
    option.anyHovered = hoverHandle_ != 0;
    option.anyPressed = pressedHandle_ != 0;
    option.rightHovered = hoverHandle_ == 2;
    option.rightPressed = pressedHandle_ == 2;
    option.leftHovered = hoverHandle_ == 1;
    option.leftPressed = pressedHandle_ == 1;
    option.handleWidth = handleWidth_;
    option.scale = int(Style::uiScale());
    QPainter painter(this);
    style()->drawComplexControl(Style::CC_DualSlider, &option, &painter, this);
}

} // namespace Orvex::GUI
