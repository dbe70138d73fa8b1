/*
 * Replaces QSlider's mouse handling with a direct mapping from pointer position to value and
 * paints itself through the style. The press, move and release handlers all go through valueAt and
 * setValue, while pressed_ tells OnValueChanged to hold back finalizedValue until the release.
 * handleMargin_, half the style's handle length, is shared by that mapping and by the gradient, so
 * that colours line up with the values under the handle's centre.
 */
#include "gui/widgets/GeneralSlider.h"

#include "gui/styles/StyleOptions.h"
#include "gui/widgets/DisplayColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace Orvex::GUI {

GeneralSlider::GeneralSlider(QWidget* parent) : QSlider(parent)
{
    connect(this, &QAbstractSlider::valueChanged, this, &GeneralSlider::OnValueChanged);
    handleMargin_ = styleHandleMargin();
    setMouseTracking(true);
    // setValue emits valueChanged whatever the tracking; here the setting decides whether a drag
    // also emits finalizedValue at each move.
    setTracking(false);
}

GeneralSlider::~GeneralSlider() = default;

int GeneralSlider::styleHandleMargin() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_SliderLength, &option, this) / 2;
}

void GeneralSlider::OnValueChanged(int)
{
    if (!pressed_)
        emit finalizedValue(value());
}

void GeneralSlider::OnReleasedValue() { OnValueChanged(value()); }

// d is the distance from the end where the minimum lies, which is the bottom of an upright
// vertical slider. With a width of 201, a margin of 10 and a range of 0..100, x = 100 gives 90 *
// 100 / 180 = 50, and x = 0 gives -6, which setValue bounds to the minimum.
int GeneralSlider::valueAt(const QPoint& pos) const
{
    const bool horizontal = orientation() == Qt::Horizontal;
    const int L = (horizontal ? width() : height()) - 1;
    const int m = handleMargin_;
    double d;
    if (horizontal)
        d = invertedAppearance() ? L - pos.x() : pos.x();
    else
        d = invertedAppearance() ? pos.y() : L - pos.y();
    const int span = L - 2 * m;
    // A slider no longer than its handle has no travel to divide by.
    if (span <= 0)
        return minimum();
    return qRound(minimum() + (d - m) * (maximum() - minimum()) / double(span));
}

void GeneralSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Set before setValue, so that the change made by the press is not announced as final.
    pressed_ = true;
    handleHovered_ = false;
    setValue(valueAt(event->pos()));
    update();
}

void GeneralSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_) {
        if (event->buttons() & Qt::LeftButton) {
            setValue(valueAt(event->pos()));
            if (hasTracking())
                emit finalizedValue(value());
            update();
        } else {
            // The button is up although no release arrived here, so one is made up to end the drag
            // in the usual way.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(event->pos()), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            mouseReleaseEvent(&release);
        }
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const bool hovered = handle.contains(event->pos());
    if (hovered != handleHovered_) {
        handleHovered_ = hovered;
        update();
    }
}

void GeneralSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    setValue(valueAt(event->pos()));
    // Cleared after setValue, so that the last change does not emit finalizedValue through
    // OnValueChanged as well. The signal below is sent even when the value did not change.
    pressed_ = false;
    handleHovered_ = true;
    emit finalizedValue(value());
    update();
}

bool GeneralSlider::event(QEvent* e)
{
    if (e->type() == QEvent::StyleChange) {
        handleMargin_ = styleHandleMargin();
        update();
    }
    return QSlider::event(e);
}

void GeneralSlider::resizeEvent(QResizeEvent* event)
{
    updateGradient();
    QSlider::resizeEvent(event);
}

void GeneralSlider::setGradient(const std::vector<QColor>& colors)
{
    if (&colors != &colors_)
        colors_ = colors;
    updateGradient();
    update();
}

void GeneralSlider::setGradient(std::initializer_list<QColor> colors)
{
    colors_.assign(colors.begin(), colors.end());
    convertToDisplay(this, colors_);
    updateGradient();
    update();
}

void GeneralSlider::updateGradient()
{
    const bool horizontal = orientation() == Qt::Horizontal;
    const int L = (horizontal ? width() : height()) - 1;
    const int m = handleMargin_;
    // The gradient spans the travel of the handle's centre, not the whole widget: 10 to 191 for a
    // width of 201 and a margin of 10. The vertical gradient runs from stop to start, which puts
    // the first colour at the bottom, by the minimum.
    int start = m, stop = L - m + 1;
    if (invertedAppearance())
        std::swap(start, stop);
    QLinearGradient gradient = horizontal ? QLinearGradient(start, 0, stop, 0) : QLinearGradient(0, stop, 0, start);
    const size_t n = colors_.size();
    if (n == 0) {
        grooveBrush_ = QBrush(Qt::transparent);
        return;
    }
    gradient.setColorAt(0.0, colors_[0]);
    if (n == 1)
        gradient.setColorAt(1.0, colors_[0]);
    // Stops are evenly spaced, three colours at 0, 0.5 and 1. A single colour skips this loop and
    // its division by n - 1 = 0.
    for (size_t i = 1; i < n; ++i)
        gradient.setColorAt(double(i) / double(n - 1), colors_[i]);
    grooveBrush_ = QBrush(gradient);
}

void GeneralSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Style::GradientSliderStyleOption option;
    initStyleOption(&option);
    // qstyleoption_cast checks the version, by which a style can tell this option from a plain
    // slider option.
    option.version = Style::GradientSliderStyleOption::Version;
    option.groove = grooveBrush_;
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != QSlider::NoTicks)
        option.subControls |= QStyle::SC_SliderTickmarks;
    if (pressed_ || handleHovered_)
        option.activeSubControls = QStyle::SC_SliderHandle;
    if (pressed_)
        option.state |= QStyle::State_Sunken;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

} // namespace Orvex::GUI
