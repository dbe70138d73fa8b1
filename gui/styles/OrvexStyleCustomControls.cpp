// The skinned style's own control elements: tool palette panel, pointer-information panel, colour
// button, tab-like push button, colour swatch and its selection mark.
#include "gui/styles/OrvexStyle.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QStyleOption>

namespace Orvex::Style {

// Each case checks the option it needs, paints and returns, and an unlisted element or a null
// option paints nothing. The element arrives as a plain number so that the style's own CE_ values
// can stand as case labels. The option must belong to the element passed, because two of the cases
// cast it without a check that tells them apart.
void OrvexStyle::drawSkinnedCustomControl(unsigned element, const QStyleOption* opt, QPainter* p,
                                          const QWidget* w) const
{
    if (!opt)
        return;
    const QRect r = opt->rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    switch (element) {
    case unsigned(CE_ToolPalettePanel): {
        if (opt->version < 1)
            return;
        // The Active colour group is named explicitly, so the panel keeps its colour when its
        // window loses focus.
        p->fillRect(r, opt->palette.color(QPalette::Active, QPalette::Window));
        const auto* tp = qstyleoption_cast<const ToolPaletteStyleOption*>(opt);
        if (tp && tp->movable) {
            // For an option that is not a tool bar option, subElementRect returns a strip inside
            // the widget's margins: along the left edge with State_Horizontal set, along the top
            // otherwise. The strip is invalid when the panel is too small to hold it, and then no
            // handle is drawn.
            const QRect h = subElementRect(SE_ToolBarHandle, opt, w);
            if (h.isValid()) {
                const_cast<QStyleOption*>(opt)->rect = h;
                drawPrimitive(PE_IndicatorToolBarHandle, opt, p, w);
            }
        }
        return;
    }
    case unsigned(CE_MouseInfoPanel): {
        if (!w)
            return;
        PainterStateGuard g(p);
        if (qstyleoption_cast<const QStyleOptionFrame*>(opt))
            QApplication::style()->drawPrimitive(PE_FrameMenu, opt, p, w);
        p->setPen(extendedColor(ExtendedRole::ComboBoxFrameColor));
        QPainterPath path;
        // A one-pixel outline covers one column and one row more than the rectangle's size, hence
        // the minus one: a widget 100 wide gets its edges in columns 0 and 99. Filling before
        // stroking keeps the outline on top.
        path.addRect(QRectF(0, 0, w->width() - 1, w->height() - 1));
        p->fillPath(path, QBrush(extendedColor(ExtendedRole::WindowBase)));
        p->drawPath(path);
        return;
    }
    case unsigned(CE_ColorButton): {
        const auto* cb = static_cast<const ColorButtonStyleOption*>(opt);
        // The colour button and the tab option both travel as SO_ToolButton, so this test rejects
        // foreign options but cannot tell those two apart. Fields of cb are read only after it.
        if (!w || opt->type != QStyleOption::SO_ToolButton || opt->version < 1)
            return;
        PainterStateGuard g(p);
        const QRect c = cb->colorRect;
        // Rounding to whole pixels keeps both frames equally thick: a scale of 1.25 gives 1, and
        // 1.5 gives 2.
        const qreal s = qRound(uiScale());
        QBrush fill;
        if (!w->isEnabled())
            fill = w->palette().brush(QPalette::Window);
        else if (cb->hasColor)
            fill = QBrush(cb->color);
        else
            fill = QBrush(emptyPattern());
        const QPalette wp = w->palette();
        p->setPen(QPen(QBrush(wp.color(QPalette::Active, QPalette::Mid)), s, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p->setBrush(fill);
        // Two rings of width s lie side by side, this inner one centred 1.5 s from the edge and
        // the outer one s / 2. With s = 2 the outer ring covers 0 to 2 and this one 2 to 4. Only
        // this call fills; the brush is cleared before the outer ring, which would otherwise paint
        // over the colour.
        p->drawRect(QRectF(c.left() + 1.5 * s, c.top() + 1.5 * s, c.width() - 3 * s, c.height() - 3 * s));
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(QBrush(wp.color(QPalette::Active, QPalette::Midlight)), s, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p->drawRect(QRectF(c.left() + s / 2, c.top() + s / 2, c.width() - s, c.height() - s));
        if (cb->animating) {
            const int k = qRound(2 * s);
            QRect dash;
            // The extra minus one makes up for the outline reaching one pixel past the rectangle.
            // With columns 0 to 19 and k = 2, the edges fall in columns 2 and 17, two pixels in on
            // both sides.
            dash.setCoords(c.left() + k, c.top() + k, c.right() - k - 1, c.bottom() - k - 1);
            // A solid white line goes down first so that the gaps between the dashes show white.
            // The dash offset comes from the option, so the movement depends on the caller
            // changing it between repaints.
            p->setPen(QColor(Qt::white));
            p->drawRect(dash);
            QPen pen = cb->animationPen;
            pen.setDashOffset(cb->dashOffset);
            p->setPen(pen);
            p->drawRect(dash);
        }
        return;
    }
    case unsigned(CE_PushTab): {
        const auto* tab = static_cast<const TabButtonStyleOption*>(opt);
        if (!w || opt->type != QStyleOption::SO_ToolButton || opt->version < 1)
            return;
        PainterStateGuard g(p, true);
        const QPalette wp = w->palette();
        const int ww = w->width() - 1, hh = w->height() - 1;
        p->fillRect(r, wp.color(QPalette::Window));
        const QColor line = ext(ExtendedRole::TabLineHighlight, wp.color(QPalette::Dark));
        if (tab->checked) {
            p->setPen(line);
            // The checked tab is open at the bottom and has just two short stubs of base line at
            // its corners, so it appears joined to the page below. An unchecked tab gets the base
            // line across its full width.
            p->drawPolyline(QPolygon({QPoint(1, hh), QPoint(1, 0), QPoint(ww - 1, 0), QPoint(ww - 1, hh)}));
            p->drawLine(0, hh, 1, hh);
            p->drawLine(ww - 1, hh, ww, hh);
        } else {
            if (tab->dashedOutline) {
                p->setPen(QPen(QColor(Qt::gray), 1, Qt::DashLine));
                p->drawPolyline(QPolygon({QPoint(1, hh), QPoint(1, 1), QPoint(ww - 1, 1), QPoint(ww - 1, hh)}));
            }
            // The base line is drawn after the dashed outline, so it covers the feet of the
            // dashes.
            p->setPen(line);
            p->drawLine(0, hh, ww + 1, hh);
        }
        QFont f = w->font();
        f.setWeight(tab->checked ? QFont::Bold : QFont::Normal);
        p->setFont(f);
        QApplication::style()->drawItemText(p, r, Qt::AlignCenter, wp, tab->enabled, tab->text, QPalette::ButtonText);
        return;
    }
    case unsigned(CE_ColorSwatch): {
        const auto* sw = qstyleoption_cast<const ColorSwatchOption*>(opt);
        if (!sw)
            return;
        PainterStateGuard g(p, true);
        QColor c = sw->color;
        if (!sw->enabled) {
            // The weights add up to 32 and the shift divides by 32, so the result stays within 0
            // to 255: white gives 255, pure red 2805 >> 5 = 87. Alpha is kept, so a fully
            // transparent colour still gets the pattern below when disabled.
            const int grey = (c.red() * 11 + c.green() * 16 + c.blue() * 5) >> 5;
            c = QColor(grey, grey, grey, c.alpha());
        }
        const QBrush fill = c.alpha() ? QBrush(c) : QBrush(emptyPattern());
        const int f = sw->frameWidth;
        // Without a frame the radius, bevel and inner border are ignored.
        if (f == 0) {
            p->fillRect(r, fill);
            return;
        }
        if (sw->radius > 0) {
            p->setRenderHint(QPainter::Antialiasing, true);
            const qreal rad = sw->radius;
            QBrush frameBrush(sw->frameColor);
            if (sw->bevel) {
                p->setPen(extendedColor(ExtendedRole::ColorPaletteInnerFrame, QColor(217, 217, 217)));
                p->setBrush(sw->innerBorder ? QBrush(Qt::NoBrush) : fill);
                // The rectangle sits half a pixel further out than the frame width at the sides
                // and half a pixel further in at top and bottom. For a 20 by 20 swatch with f = 1
                // it starts at (0.5, 1.5) and measures 19 by 17.
                p->drawRoundedRect(QRectF(x1 + f - 0.5, y1 + f + 0.5, r.width() - 2 * (f - 0.5), r.height() - 2 * (f + 0.5)),
                                   rad, rad, Qt::AbsoluteSize);
                QLinearGradient grad(QPointF(x1, y1), QPointF(x1, y2));
                // The shading changes over the height of the corners and stays flat between them:
                // radius 4 on a height of 20 puts the middle stops at 0.2 and 0.8. The bounds
                // below keep the stops legal when the radius exceeds the height.
                const qreal k = r.height() > 0 ? rad / r.height() : 0.0;
                grad.setColorAt(0, extendedColor(ExtendedRole::ColorPaletteGradient0, QColor(119, 119, 119)));
                grad.setColorAt(qBound(0.0, k, 1.0), extendedColor(ExtendedRole::ColorPaletteGradient1, QColor(185, 185, 185)));
                grad.setColorAt(qBound(0.0, 1 - k, 1.0), extendedColor(ExtendedRole::ColorPaletteGradient1, QColor(185, 185, 185)));
                grad.setColorAt(1, extendedColor(ExtendedRole::ColorPaletteGradient2, QColor(Qt::white)));
                frameBrush = QBrush(grad);
            }
            p->setPen(QPen(frameBrush, f, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            // The fill is painted by exactly one of the three rounded rectangles: the inner one
            // with innerBorder, the bevel one with bevel alone, this one with neither. Painting it
            // twice would darken a translucent colour.
            p->setBrush((sw->innerBorder || sw->bevel) ? QBrush(Qt::NoBrush) : fill);
            p->drawRoundedRect(QRectF(x1 + f / 2.0, y1 + f / 2.0, r.width() - f, r.height() - f), rad, rad, Qt::AbsoluteSize);
            QRect inner = r.adjusted(f, f, -f, -f);
            if (sw->bevel)
                inner.adjust(0, 1, 0, -1);
            if (sw->innerBorder) {
                p->setBrush(fill);
                p->setPen(extendedColor(ExtendedRole::ColorPaletteDelimiter, QColor(Qt::white)));
                p->drawRoundedRect(QRectF(inner.left() + 0.5, inner.top() + 0.5, inner.width() - 1, inner.height() - 1), rad,
                                   rad, Qt::AbsoluteSize);
            }
            return;
        }
        // Zero radius means square corners; a negative one draws nothing unless the frame width
        // was zero.
        if (sw->radius < 0)
            return;
        const int m = f / 2;
        p->setPen(QPen(QBrush(sw->frameColor), f, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        if (sw->bevel) {
            // Setting a plain colour replaces the wide pen with a one-pixel one, so in bevel mode
            // the frame width affects just the position of the lines and the inner area.
            p->setPen(extendedColor(ExtendedRole::ColorPalette1, QColor(0, 0, 0, 100)));
            p->drawLine(x1 + m, y1 + m, x2 - m - 1, y1 + m);
            p->drawLine(x1 + m, y1 + m + 1, x1 + m, y2 - m - 1);
            p->setPen(extendedColor(ExtendedRole::ColorPalette2, QColor(255, 255, 255, 155)));
            // The four lines share no corner pixel: the right one owns both of its corners, and
            // the others stop or start one pixel short. The fallback colours are translucent, so
            // an overlap would show as a darker or lighter dot.
            p->drawLine(x2 - m, y1 + m, x2 - m, y2 - m);
            p->drawLine(x1 + m, y2 - m, x2 - m - 1, y2 - m);
        } else {
            p->setBrush(Qt::NoBrush);
            QRect o;
            o.setCoords(x1 + m, y1 + m, x2 - m - 1, y2 - m - 1);
            p->drawRect(o);
        }
        QRect inner = r.adjusted(f, f, -f, -f);
        if (sw->innerBorder) {
            p->setPen(opt->palette.color(QPalette::Window));
            p->setBrush(Qt::NoBrush);
            QRect o;
            o.setCoords(inner.left(), inner.top(), inner.right() - 1, inner.bottom() - 1);
            p->drawRect(o);
            // The fill area shrinks by the pixel just used for the inner border, which the fill
            // would otherwise cover.
            inner.adjust(1, 1, -1, -1);
        }
        p->fillRect(inner, fill);
        return;
    }
    case unsigned(CE_ColorSwatchMark): {
        const auto* mark = qstyleoption_cast<const ColorSwatchMarkStyleOption*>(opt);
        if (!mark)
            return;
        PainterStateGuard g(p);
        p->setPen(extendedColor(ExtendedRole::ColorWidget2Pen, QColor(200, 0, 0)));
        const qreal i = mark->inset;
        // This is the same half-pixel placement as the swatch's bevel line, with the inset in
        // place of the frame width: inset 3 on a 20 by 20 cell gives a start of (2.5, 3.5) and a
        // size of 15 by 13.
        p->drawRoundedRect(QRectF(x1 + i - 0.5, y1 + i + 0.5, r.width() - 2 * (i - 0.5), r.height() - 2 * (i + 0.5)),
                           mark->radius, mark->radius, Qt::AbsoluteSize);
        return;
    }
    default:
        return;
    }
}

} // namespace Orvex::Style
