/*
 * Paints arrows, tool-bar grips, slider half discs, text halos and drop shadows, and supplies two
 * scope guards that undo temporary changes to a painter or a style option. drawHalfDisc leaves its
 * pen, brush and antialiasing hint on the painter, so a caller that goes on painting has to
 * restore them, the hint by a full save. drawDropShadow brackets its own work with save and
 * restore.
 */
#include "gui/styles/DrawingRoutines.h"

#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/UiScale.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStyleOption>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace Orvex::Style {

PainterStateGuard::PainterStateGuard(QPainter* painter, bool fullSave) : painter_(painter), fullSave_(fullSave)
{
    // The light form restores neither transform, font nor render hints. Its clip is in logical
    // coordinates, so the transform must be the same again at destruction.
    if (fullSave_) {
        painter_->save();
        return;
    }
    pen_ = painter_->pen();
    brush_ = painter_->brush();
    hadClip_ = painter_->hasClipping();
    if (hadClip_)
        clip_ = painter_->clipRegion();
}

PainterStateGuard::~PainterStateGuard()
{
    if (fullSave_) {
        painter_->restore();
        return;
    }
    painter_->setPen(pen_);
    painter_->setBrush(brush_);
    if (hadClip_)
        painter_->setClipRegion(clip_, Qt::ReplaceClip);
    else
        painter_->setClipping(false);
}

FakeDisabledGuard::FakeDisabledGuard(const QStyleOption* option, const QWidget* widget)
{
    // option_ stays null when the option is already enabled or the widget is not fake-disabled,
    // and the destructor then does nothing.
    if (!option || !widget || (option->state & QStyle::State_Enabled) || !isFakeDisabled(widget, false))
        return;
    option_ = const_cast<QStyleOption*>(option);
    state_ = option_->state;
    group_ = option_->palette.currentColorGroup();
    option_->state |= QStyle::State_Enabled;
    if (group_ == QPalette::Disabled)
        option_->palette.setCurrentColorGroup(QPalette::Active);
}

FakeDisabledGuard::~FakeDisabledGuard()
{
    if (!option_)
        return;
    option_->state = state_;
    option_->palette.setCurrentColorGroup(group_);
}

QColor mixColors(const QColor& first, const QColor& second, int percent)
{
    QColor c = first;
    // Integer mix that truncates: first 200, second 100 and 25 percent give (100 * 75 + 200 * 25)
    // / 100 = 125.
    const auto mix = [percent](int a, int b) { return (b * (100 - percent) + a * percent) / 100; };
    c.setRgb(mix(first.red(), second.red()), mix(first.green(), second.green()), mix(first.blue(), second.blue()),
             first.alpha());
    return c;
}

void drawArrowLines(QPainter* painter, QPoint tip, int count, int offset, int direction)
{
    if (count <= 0)
        return;
    // Each pair is the unit step towards the point. In the loop the line ends move back from the
    // tip and apart by one pixel each, so line i spans 2i + 1 pixels: direction 0 from (10, 10)
    // draws that point, then (11, 9) to (11, 11), then (12, 8) to (12, 12).
    static const int steps[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    const int a = steps[direction & 3][0];
    const int b = steps[direction & 3][1];
    tip += QPoint(a * offset, b * offset);
    QPoint start = tip;
    QPoint end = tip;
    for (int i = 0; i < count; ++i) {
        painter->drawLine(start, end);
        start += QPoint(b - a, a - b);
        end -= QPoint(a + b, a + b);
    }
}

void drawLine(QPainter* painter, const QPoint& from, const QPoint& to) { painter->drawLine(from, to); }

void drawToolBarHandleImage(QPainter* painter, const QStyleOption* option, const QRect& rect,
                            Qt::Orientation orientation, const QWidget* widget)
{
    const QPalette& pal = option->palette;
    const QColor border = pal.color(QPalette::Window).darker(178);
    QColor corner = mixColors(pal.color(widget ? widget->backgroundRole() : QPalette::Window), border, 50);
    corner.setAlpha(170);
    // The grip comes from the style's folder, else the base style's: never from the working folder.
    QImage image(stylePath(QStringLiteral("skin/toolbar-handle-simple.png")));
    if (image.isNull())
        image = QImage(QStringLiteral(":/Styles/OrvexStyle/skin/toolbar-handle-simple.png"));
    if (image.isNull())
        return;
    // Entries 1 to 3 of the colour table are replaced, so four must exist; other images keep their
    // own colours.
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() >= 4) {
        image.setColor(1, corner.rgba());
        image.setColor(2, mixColors(corner, pal.color(QPalette::Light), 50).rgba());
        image.setColor(3, pal.color(QPalette::Light).rgba());
    }
    const int iw = image.width();
    const int ih = image.height();
    if (orientation == Qt::Vertical) {
        // Each copy takes the image plus a gap of 2 pixels, and partial copies are left out: an
        // image 4 wide in 20 pixels gives 20 / 6 = 3 copies.
        const int n = rect.width() / (iw + 2);
        for (int i = 0; i < n; ++i)
            painter->drawImage(QPoint(rect.left() + i * (iw + 2), rect.top()), image);
    } else {
        const int n = rect.height() / (ih + 2);
        for (int i = 0; i < n; ++i)
            painter->drawImage(QPoint(rect.left(), rect.top() + i * (ih + 2)), image);
    }
}

// The palette's cache key makes the name change with the palette. Options that are not complex
// count 0 as their sub-controls.
QString uniqueName(const QString& key, const QStyleOption* option, const QSize& size)
{
    const auto* complex = qstyleoption_cast<const QStyleOptionComplex*>(option);
    return QString::asprintf("%s-%d-%d-%d-%lld-%dx%d", key.toLatin1().constData(), int(option->state),
                             int(option->direction), complex ? int(complex->activeSubControls) : 0,
                             qint64(option->palette.cacheKey()), size.width(), size.height());
}

QWindow* topLevelWindowHandle(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Null also while the top-level widget has no native window yet.
    return widget->window()->windowHandle();
}

QImage textGlow(const QImage& text, int reach, const QColor& colour)
{
    const QImage src = text.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const int w = src.width(), h = src.height();
    // Squared distances are compared with this limit, which rounds off the square search window:
    // at reach 3 it is 16, and a corner at 9 + 9 = 18 is dropped.
    const int limit = (reach + 1) * (reach + 1);
    const auto inked = [&](int x, int y) { return qAlpha(src.pixel(x, y)) > 20; };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (inked(x, y))
                continue;
            int best = 1000000;
            for (int yy = std::max(0, y - reach); yy <= std::min(h - 1, y + reach); ++yy)
                for (int xx = std::max(0, x - reach); xx <= std::min(w - 1, x + reach); ++xx)
                    if (inked(xx, yy))
                        best = std::min(best, (xx - x) * (xx - x) + (yy - y) * (yy - y));
            if (best >= limit)
                continue;
            // With reach 2 the limit is 9; squared distance 4 gives t = 0.67, k = 0.67 and alpha
            // 57. The colour's own alpha is not used.
            const float t = std::sqrt(float(best) / float(limit));
            const float k = 1.0f - 2.0f * std::fabs(0.5f - t);
            const int a = qRound(k * k * 128.0f);
            line[x] = qRgba(colour.red(), colour.green(), colour.blue(), a);
        }
    }
    return out;
}

void drawHalfDisc(QPainter* painter, const QRect& rect, bool left)
{
    const QRectF r(rect.x(), rect.y(), rect.width(), rect.height());
    painter->setPen(extendedColor(ExtendedRole::SliderHandleFrameColor));
    painter->setBrush(QBrush(extendedColor(ExtendedRole::SliderHandleColor)));
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path(r.center());
    // Positive angles run counter-clockwise, so 180 degrees from the top goes round the left side
    // and -180 round the right.
    path.arcTo(r, 90, left ? 180 : -180);
    path.closeSubpath();
    painter->fillPath(path, painter->brush());
    painter->drawPath(path);
}

void drawDropShadow(QPainter* painter, const QRect& rect, int reach, int radius, qreal opacity)
{
    if (reach <= 0 && radius <= 0)
        return;
    painter->save();
    painter->setPen(Qt::NoPen);
    const int a = reach;
    const int b = radius;
    const int e = a + b;
    // f is the share of the gradient radius that stays at full strength. With reach 8 and radius
    // 4, e is 12 and f is 1/3: the shade is full up to 4 pixels, 0.9 at 5.6 and 0.1 at 10.4, the
    // same fall-off that strip has beyond the edge.
    const qreal f = e > 0 ? qreal(b) / e : 0.0;
    const auto shade = [opacity](qreal k) { return QColor(0, 0, 0, qBound(0, qRound(255 * opacity * k), 255)); };
    const auto radial = [&](const QPoint& c) {
        QRadialGradient g(c, e);
        g.setColorAt(0, shade(1));
        g.setColorAt(f, shade(1));
        g.setColorAt(f + 0.2 * (1 - f), shade(0.9));
        g.setColorAt(f + 0.8 * (1 - f), shade(0.1));
        g.setColorAt(1, shade(0));
        painter->fillRect(QRect(c.x() - b, c.y() - b, e, e), g);
    };
    const int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();
    // The shadow is set in by reach / 2 + 2 at its upper and left ends: with reach 8 it starts 6
    // pixels below the top edge.
    const QPoint topRight(right - b, rect.top() + a / 2 + 2 + b);
    const QPoint bottomRight(right - b, bottom - b);
    const QPoint bottomLeft(rect.left() + a / 2 + 2 + b, bottom - b);
    radial(topRight);
    radial(bottomRight);
    radial(bottomLeft);
    const auto strip = [&](const QRect& r, const QPointF& from, const QPointF& to) {
        if (r.isEmpty())
            return;
        QLinearGradient g(from, to);
        g.setColorAt(0, shade(1));
        g.setColorAt(0.2, shade(0.9));
        g.setColorAt(0.8, shade(0.1));
        g.setColorAt(1, shade(0));
        painter->fillRect(r, g);
    };
    // The strip starts where the upper corner patch ends and stops where the lower one begins;
    // overlapping translucent fills would show as a darker band.
    strip(QRect(right, topRight.y() + a, a, (bottomRight.y() - b) - (topRight.y() + a)), QPointF(right, 0),
          QPointF(right + a, 0));
    strip(QRect(bottomLeft.x() + a, bottom, (bottomRight.x() - b) - (bottomLeft.x() + a), a), QPointF(0, bottom),
          QPointF(0, bottom + a));
    painter->restore();
}

} // namespace Orvex::Style
