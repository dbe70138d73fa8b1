#include "gui/colour/GradientEdit.h"

#include "gui/colour/GradientContextUI.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/DisplayColor.h"
#include "gui/widgets/PopupDialog.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Orvex::GUI {

using DataStorage::GradientData;
using DataStorage::GradientStop;

namespace {
int roundHalfAway(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }

QColor greyOf(const QColor& c)
{
    const int g = (11 * c.red() + 16 * c.green() + 5 * c.blue()) / 32;
    const int v = int(std::floor(g * 8 / 10.0)) + 51;
    return QColor(v, v, v, c.alpha());
}

QBrush checkerboard()
{
    QImage tile(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, ((x < 4) == (y < 4)) ? qRgb(0xC0, 0xC0, 0xC0) : qRgb(0xFF, 0xFF, 0xFF));
    return QBrush(tile);
}
} // namespace

void drawGradientStrip(QPainter* painter, const QWidget* widget, const GradientData& g, int x1, int y1, int x2, int y2,
                       bool enabled)
{
    painter->save();
    painter->setPen(QColor(0x80, 0x80, 0x80));
    painter->setBrush(checkerboard());
    painter->drawRect(QRect(QPoint(x1 - 1, y1 - 1), QPoint(x2, y2)));
    const int n = g.stops.size();
    if (n == 0) {
        painter->restore();
        return;
    }
    const CMM::cProfile::ptr_t display = screenProfileFor(widget);
    QVector<QColor> colors(n);
    for (int i = 0; i < n; ++i) {
        colors[i] = g.stops[i].color.toQColor(display);
        colors[i].setAlphaF(g.stops[i].opacity / 100.0);
    }
    const double s = g.smooth * 0.01;
    const bool allColor = g.allColorEnabled(), allOpacity = g.allOpacityEnabled();
    auto pos = [&](int i) { return double(g.stops[i].position); };
    // Outside its two stops (before the first stop, after the last one) a column keeps to the
    // nearer stop's colour instead of extrapolating beyond the colours; two stops at one place are
    // an edge from the one to the other. A pair in falling order (a file's) blends as the fill
    // blends it, from the lower position's colour up to the higher one's.
    auto weight = [&](int A, int B, double t) {
        const double span = pos(B) - pos(A);
        const double v = span != 0 ? (t - pos(A)) / span : (t > pos(A) ? 1.0 : 0.0);
        const float u = float(v >= 0 ? std::min(v, 1.0) : 0.0);
        return double((3 - 2 * u) * u * u) * s + (1 - s) * u;
    };
    int w = 0;
    for (int x = x1; x <= x2; ++x) {
        const double t = double(x - x1) / double(x2 - x1 + 1);
        QColor c;
        if (t <= 0 || n == 1) {
            c = colors.first();
        } else if (t >= 1) {
            c = colors.last();
        } else {
            while (w + 1 <= n - 2 && pos(w + 1) < t)
                ++w;
            int L = w, R = w + 1, Lo = w, Ro = w + 1;
            if (!allColor) {
                while (L > 0 && (t <= pos(L) || !g.stops[L].colorEnabled))
                    --L;
                while (R < n - 1 && (t > pos(R) || !g.stops[R].colorEnabled))
                    ++R;
            }
            if (!allOpacity) {
                while (Lo > 0 && (t <= pos(Lo) || !g.stops[Lo].opacityEnabled))
                    --Lo;
                while (Ro < n - 1 && (t > pos(Ro) || !g.stops[Ro].opacityEnabled))
                    ++Ro;
            }
            const double wc = weight(L, R, t);
            const double wo = (L == Lo && R == Ro) ? wc : weight(Lo, Ro, t);
            const QColor& a = colors[L];
            const QColor& b = colors[R];
            // A smoothness beyond 0..100 (files keep any) bends the weight past 0 and 1: the mix
            // keeps to a channel's range, where QColor would refuse it and draw black.
            auto mix = [](int p, int q, double k) { return int(std::clamp(p * (1 - k) + q * k, 0.0, 255.0)); };
            c = QColor(mix(a.red(), b.red(), wc), mix(a.green(), b.green(), wc), mix(a.blue(), b.blue(), wc),
                       mix(colors[Lo].alpha(), colors[Ro].alpha(), wo));
        }
        if (!enabled)
            c = greyOf(c);
        painter->setPen(c);
        painter->drawLine(x, y1, x, y2);
    }
    painter->restore();
}

GradientEdit::GradientEdit(QWidget* parent) : QWidget(parent)
{
    heldStop_.color = DataStorage::ColorExchange(QColor(0, 0, 0));
    setMouseTracking(true);
    stopPanel_ = new GradientContextUI(nullptr);
    connect(stopPanel_, &GradientContextUI::ParamsChanged, this, &GradientEdit::OnContextChanged);
}

GradientEdit::~GradientEdit()
{
    if (stopPanel_ && !stopPanel_->parent())
        stopPanel_->deleteLater();
    if (popup_ && !popup_->parent())
        popup_->deleteLater();
}

int GradientEdit::markerRadius() const { return roundHalfAway(6 * Style::uiScale()); }

namespace {
// A stored stop may lie anywhere (NaN, 1e30, below 0): its marker keeps to the widget's
// neighbourhood, so that its x stays an int and no square of a distance overflows.
double shownPosition(float p) { return p == p ? std::clamp(double(p), -1.0, 2.0) : 0.0; }
} // namespace

int GradientEdit::markerX(float p) const
{
    const int g = markerRadius();
    return int(g + shownPosition(p) * (width() - 1 - 2 * g));
}

float GradientEdit::positionAt(int x) const
{
    const int g = markerRadius();
    const int span = width() - 1 - 2 * g;
    return span > 0 ? float(x - g) / float(span) : 0.0f;
}

int GradientEdit::hitTest(const QPoint& p)
{
    const int g = markerRadius(), H = height();
    for (int i = 0; i < gradient.stops.size(); ++i) {
        const int cx = markerX(gradient.stops[i].position);
        const int dx = cx - p.x(), dy = H - 3 - g - p.y();
        if (dx * dx + dy * dy < g * g) {
            currentStop_ = i;
            markerX_ = cx;
            return i == 0 ? 2 : (i == gradient.stops.size() - 1 ? 3 : 4);
        }
    }
    return (p.y() >= H - 3 - 2 * g && p.y() < H - 3) ? 1 : 0;
}

// A file's end stops may lie inside 0..1: a dragged stop stops at them, as passing one would make
// it an end, which no drag removes.
float GradientEdit::withinEnds(float p) const
{
    if (gradient.stops.size() < 2)
        return p;
    const float lo = gradient.stops.first().position, hi = gradient.stops.last().position;
    return lo <= hi ? std::clamp(p, lo, hi) : p;
}

bool GradientEdit::popupOpen() const { return popup_ && popup_->isVisible(); }

void GradientEdit::updateCursor() { setCursor(hoverState_ == 1 ? Qt::PointingHandCursor : Qt::ArrowCursor); }

void GradientEdit::enterEvent(QEvent* event)
{
    updateCursor();
    QWidget::enterEvent(event);
}

void GradientEdit::leaveEvent(QEvent*) {}

void GradientEdit::mousePressEvent(QMouseEvent* event)
{
    if (popupOpen())
        return;
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        hoverState_ = hitTest(event->pos());
        if (hoverState_ == 1) {
            const float p = positionAt(event->pos().x());
            // Only between the end stops: a file's gradient need not span 0 to 1, and a stop
            // added beyond its last one became an end that could not be dragged off. Where
            // nothing is added no drag starts, which would bring back the stop held earlier.
            const int n = gradient.stops.size();
            const bool inner = n >= 2 && p > gradient.stops.first().position && p < gradient.stops.last().position;
            const int added = inner && p > 0.01f && p < 0.99f ? gradient.insertStopAt(p) : -1;
            if (added >= 0) {
                currentStop_ = added;
                markerX_ = event->pos().x();
                hoverState_ = 4;
                update();
            }
        }
        dragOffset_ = markerX_ - event->pos().x();
        return;
    }
    if (event->button() == Qt::RightButton && !(event->buttons() & Qt::LeftButton)) {
        hoverState_ = hitTest(event->pos());
        if (hoverState_ >= 2)
            OpenStopPopup(currentStop_);
    }
    QWidget::mousePressEvent(event);
}

void GradientEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (popupOpen())
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        hoverState_ = hitTest(event->pos());
        updateCursor();
    } else if (hoverState_ == 4) {
        const int g = markerRadius();
        const float at = float(dragOffset_ + event->pos().x() - g) / float(width() - 1 - 2 * g);
        // (written so that a NaN position of a strip without width counts as off)
        const bool off = !(at >= 0.01f && at <= 0.99f) || event->pos().y() < 0 || event->pos().y() >= height();
        const float p = withinEnds(at);
        bool changed = true;
        if (currentStop_ == -1) {
            if (off) {
                changed = false;
            } else {
                heldStop_.position = p;
                currentStop_ = gradient.addStop(heldStop_);
            }
        } else if (off) {
            // Set aside only what was removed: an end stop stays, and must not come back twice.
            const int before = gradient.stops.size();
            heldStop_ = gradient.stops[currentStop_];
            gradient.removeStop(currentStop_);
            changed = gradient.stops.size() < before;
            if (changed)
                currentStop_ = -1;
        } else if (gradient.stops[currentStop_].position == p) {
            changed = false;
        } else {
            gradient.stops[currentStop_].position = p;
            currentStop_ = gradient.sortStop(currentStop_);
        }
        if (changed)
            update();
    }
    QWidget::mouseMoveEvent(event);
}

void GradientEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        if (hoverState_ == 4)
            emit dataChanged();
    }
    QWidget::mouseReleaseEvent(event);
}

void GradientEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (popupOpen())
        return;
    if (!pressed_) {
        const int state = hitTest(event->pos());
        if (state >= 2) {
            hoverState_ = state;
            OpenStopPopup(currentStop_);
            return;
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

void GradientEdit::OpenStopPopup(int i)
{
    if (i < 0 || i >= gradient.stops.size() || !stopPanel_)
        return;
    stopPanel_->stop = gradient.stops[i];
    stopPanel_->isEndStop = i == 0 || i == gradient.stops.size() - 1;
    stopPanel_->UpdateControls();
    if (!popup_) {
        popup_ = new PopupDialog(this, true);
        auto* layout = new QVBoxLayout(popup_);
        if (Style::isModernStyle())
            layout->setContentsMargins(3, 3, 7, 7);
        else
            layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(2);
        layout->addWidget(stopPanel_);
        connect(popup_, &PopupDialog::finished, this, &GradientEdit::StopPopupForm);
    }
    const QRect r = PopupDialog::popupGeometry(QCursor::pos() - QPoint(2, 2), popup_);
    popup_->showAt(r.topLeft());
    emit EyedropperEnabled(true, currentStop_);
}

void GradientEdit::StopPopupForm(int)
{
    if (popup_)
        emit EyedropperEnabled(false, 0);
}

void GradientEdit::OnContextChanged()
{
    if (currentStop_ < 0 || currentStop_ >= gradient.stops.size() || !stopPanel_)
        return;
    gradient.stops[currentStop_] = stopPanel_->stop;
    currentStop_ = gradient.sortStop(currentStop_);
    update();
    emit dataChanged();
}

void GradientEdit::setGradient(const GradientData& g)
{
    if (&g != &gradient)
        gradient.stops = g.stops;
    gradient.smooth = g.smooth;
    // A drag in progress held an index into the old list: it ends here, so that a move cannot
    // drag another gradient's stop (or an end) or read past its list.
    if (pressed_ && hoverState_ == 4) {
        hoverState_ = 0;
        currentStop_ = -1;
    }
    update();
}

void GradientEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int g = markerRadius(), W = width(), H = height();
    drawGradientStrip(&painter, this, gradient, g + 1, 1, W - g - 2, H - 2, isEnabled());
    painter.setRenderHint(QPainter::Antialiasing);
    for (const GradientStop& stop : gradient.stops) {
        const QPointF centre(g + 1 + shownPosition(stop.position) * (W - 2 * g - 2), H - g - 3);
        painter.setPen(QColor(0xFF, 0xFF, 0xFF));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, g + 1, g + 1);
        QColor fill = stop.color.toQColor();
        if (!isEnabled())
            fill = greyOf(fill);
        painter.setPen(isEnabled() ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
        painter.setBrush(fill);
        painter.drawEllipse(centre, g, g);
    }
}

} // namespace Orvex::GUI
