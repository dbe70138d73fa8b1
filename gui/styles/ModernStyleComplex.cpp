// The modern style's complex controls.
#include "gui/styles/ModernStyle.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/detail/StyleHelpers.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <QApplication>
#include <QLayoutItem>
#include <QPainterPath>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

namespace Orvex::Style {

using detail::arrowFactor;
using detail::corners;
using detail::dockedItem;
using detail::flag;
using detail::roundedPath;
using detail::shapeOf;

// Draws in two stages: the fill and border lines from opt, then the slider through drawControl
// with a changed copy of the option. opt must be a QStyleOptionSlider, because the cast result is
// used without a test; drawComplexControl checks the type before it calls this.
void ModernStyle::drawFlatScrollBar(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w,
                                    QPalette::ColorRole fill, bool shadowLines) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    const QRect r = opt->rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    p->setPen(opt->palette.color(QPalette::Active, QPalette::Midlight));
    p->setBrush(opt->palette.brush(fill));
    p->fillRect(r, opt->palette.brush(fill));
    // The border properties are phrased as opt-outs, so a widget that sets none of them gets both
    // long edges and no end lines. A horizontal bar can drop its lower line only; a vertical one
    // can drop its left and right lines separately.
    const bool ends = flag(w, "drawScrollEndLines");
    if (bar->orientation == Qt::Horizontal) {
        drawLine(p, QPoint(x1, y1), QPoint(x2, y1));
        if (!flag(w, "noDownBorder"))
            drawLine(p, QPoint(x1, y2), QPoint(x2, y2));
        if (ends) {
            drawLine(p, QPoint(x1, y1), QPoint(x1, y2));
            drawLine(p, QPoint(x2, y1), QPoint(x2, y2));
        }
    } else {
        if (!flag(w, "noScrollLeftBorder"))
            drawLine(p, QPoint(x1, y1), QPoint(x1, y2));
        if (!flag(w, "noScrollRightBorder"))
            drawLine(p, QPoint(x2, y1), QPoint(x2, y2));
        if (ends) {
            drawLine(p, QPoint(x1, y1), QPoint(x2, y1));
            drawLine(p, QPoint(x1, y2), QPoint(x2, y2));
        }
        if (shadowLines && flag(w, "OnlyEndBorder"))
            drawLine(p, QPoint(x1, y2), QPoint(x2, y2));
    }
    // This line lies one pixel above the bottom edge, next to the border line at y2 rather than on
    // it, and is drawn for both orientations.
    if (shadowLines && flag(w, "LineDockScrollBar"))
        p->drawLine(QPointF(x1, y2 - 1), QPointF(x2, y2 - 1));
    // opt is const, so the slider's state and rectangle are adjusted in a copy. An empty range
    // (minimum equal to maximum) leaves nothing to scroll, and the slider is then drawn as
    // disabled.
    QStyleOptionSlider copy = *bar;
    if (copy.minimum == copy.maximum)
        copy.state &= ~State_Enabled;
    if (!(bar->subControls & SC_ScrollBarSlider))
        return;
    // copy.rect still holds the whole bar when subControlRect reads it, and only afterwards
    // becomes the slider's own rectangle, which is what CE_ScrollBarSlider expects. Setting it
    // earlier would make the geometry start from the wrong area.
    copy.rect = subControlRect(CC_ScrollBar, &copy, SC_ScrollBarSlider, w);
    if (!copy.rect.isValid())
        return;
    // The state flags describe the whole bar. Without this step the slider would light up or look
    // pressed while the mouse is over the groove.
    if (!(bar->activeSubControls & SC_ScrollBarSlider))
        copy.state &= ~(State_Sunken | State_MouseOver);
    drawControl(CE_ScrollBarSlider, &copy, p, w);
}

// ------------------------------------------------------------------ complex controls
void ModernStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* opt, QPainter* p,
                                     const QWidget* w) const
{
    FakeDisabledGuard fake(opt, w);
    if (!opt) {
        OrvexStyle::drawComplexControl(control, opt, p, w);
        return;
    }

    // Qt's CC_CustomBase is 0xf0000000, which is negative as a signed 32-bit int. Working in
    // unsigned keeps custom values above the standard ones, both here and in the range test below.
    switch (unsigned(control)) {
    case CC_SpinBox:
        drawSpinBox(opt, p, w);
        return;
    case CC_ComboBox:
        drawComboBox(opt, p, w);
        return;
    case CC_ScrollBar:
        // An option of another type draws nothing at all; it is not passed on to OrvexStyle.
        if (qstyleoption_cast<const QStyleOptionSlider*>(opt))
            drawFlatScrollBar(opt, p, w, QPalette::Window, false);
        return;
    case CC_Slider:
        drawSlider(opt, p, w);
        return;
    case CC_ToolButton:
        drawToolButton(control, opt, p, w);
        return;
    case unsigned(CC_IconButton):
        OrvexStyle::drawComplexControl(control, opt, p, w);
        // The outline comes after the base drawing so that the button's own picture cannot cover
        // it.
        drawFocusFrame(opt, p);
        return;
    default:
        break;
    }
    // Only offsets 3 to 10 above CC_CustomBase continue to the second switch. Standard controls
    // without a case above are smaller than the lower bound and leave here too. A new custom
    // control outside these bounds needs the range widened as well as a case, or it never reaches
    // its case.
    if (unsigned(control) < unsigned(CC_CustomBase) + 3 || unsigned(control) > unsigned(CC_CustomBase) + 10) {
        OrvexStyle::drawComplexControl(control, opt, p, w);
        return;
    }
    // The functions below need a complex option, so a plain QStyleOption is rejected before any
    // cast is tried.
    if (opt->type < QStyleOption::SO_Complex || opt->version < 1)
        return;
    switch (unsigned(control)) {
    case unsigned(CC_MainWindowFrame):
        drawMainWindowFrame(opt, p);
        return;
    case unsigned(CC_LineDockFrame):
        drawLineDockFrame(opt, p);
        return;
    case unsigned(CC_FloatingDockFrame):
        drawFloatingDockFrame(opt, p);
        return;
    case unsigned(CC_PanelHeader):
        drawPanelHeader(opt, p);
        return;
    case unsigned(CC_ColorSwatchPair):
    case unsigned(CC_ColorSwatchPairSmall):
        drawColorSwatchPair(control, opt, p, w);
        return;
    case unsigned(CC_ColorSliderGroove):
        drawColorSliderGroove(opt, p, w);
        return;
    case unsigned(CC_DualSlider):
        drawDualSlider(opt, p, w);
        return;
    default:
        return;
    }
}


// Draws the separating lines beside docked widgets. The lines are placed by the geometry of the
// layout items, not by opt->rect, so the painter must use the same coordinates as the main
// window's layout.
void ModernStyle::drawMainWindowFrame(const QStyleOptionComplex* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const auto* mw = qstyleoption_cast<const MainWindowStyleOption*>(opt);
    if (!mw)
        return;
    p->setPen(activeMidlight);
    // One index walks all four dock lists, with leftDocks giving the count. A slot for which
    // dockedItem returns null is skipped.
    for (int i = 0; i < mw->leftDocks.size(); ++i) {
        if (QLayoutItem* it = dockedItem(mw->leftDocks, i)) {
            const QRect g = it->geometry();
            // A dock's contents margins act as switches: a margin above 0 on a side means that a
            // line is drawn along that edge. The size of the margin does not matter here. For an
            // item at (0, 30) sized 200 x 400, the left line runs at x 0 from y 29 to y 429, and
            // the right one at x 199.
            const QMargins m = it->widget()->contentsMargins();
            if (m.left() > 0)
                p->drawLine(g.left(), g.top() - 1, g.left(), g.bottom());
            if (m.right() > 0)
                p->drawLine(g.right(), g.top() - 1, g.right(), g.bottom());
        }
        if (QLayoutItem* it = dockedItem(mw->rightDocks, i)) {
            const QRect g = it->geometry();
            const QMargins m = it->widget()->contentsMargins();
            if (m.left() > 0)
                p->drawLine(g.left(), g.top() - 1, g.left(), g.bottom() - 1);
            if (m.right() > 0)
                p->drawLine(g.right(), g.top() - 1, g.right(), g.bottom() + 1);
        }
        // Top and bottom docks share the same rule, with top and bottom margins and horizontal
        // lines that span exactly the item's width.
        for (const QList<QLayoutItem*>* list : {&mw->topDocks, &mw->bottomDocks}) {
            if (QLayoutItem* it = dockedItem(*list, i)) {
                const QRect g = it->geometry();
                const QMargins m = it->widget()->contentsMargins();
                if (m.top() > 0)
                    p->drawLine(g.topLeft(), g.topRight());
                if (m.bottom() > 0)
                    p->drawLine(g.bottomLeft(), g.bottomRight());
            }
        }
    }
}

// Coordinates start at 0 instead of at the rectangle's corner, so the option's rectangle is
// expected to begin at the painter's origin. For a 300 x 40 rectangle there, R is 299 and B is 39,
// the last column and row.
void ModernStyle::drawLineDockFrame(const QStyleOptionComplex* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const auto* ld = qstyleoption_cast<const LineDockStyleOption*>(opt);
    if (!ld)
        return;
    p->setPen(activeMidlight);
    const int R = r.right(), B = r.bottom();
    // For these two values the bottom line is fixed and the margins decide about the vertical
    // lines. For 4 and 8 it is the other way round: the verticals are fixed and the margins decide
    // about the horizontals. Any other value gets the two verticals only.
    if (ld->sides == 1 || ld->sides == 2) {
        p->drawLine(0, B, R, B);
        if (ld->margins.left() > 0)
            p->drawLine(0, 0, 0, B);
        if (ld->margins.right() > 0)
            p->drawLine(R, 0, R, B);
        // An invalid rectangle means there is no trailing separator. A valid one gets a line along
        // its lower edge, in addition to the frame.
        if (ld->trailingSeparator.isValid())
            p->drawLine(ld->trailingSeparator.bottomLeft(), ld->trailingSeparator.bottomRight());
    } else if (ld->sides == 4 || ld->sides == 8) {
        // The verticals begin 4 pixels above the origin, so they extend past the top of the frame;
        // a clip set to the rectangle would cut that part off.
        p->drawLine(0, -4, 0, B);
        p->drawLine(R, -4, R, B);
        if (ld->margins.top() > 0)
            p->drawLine(0, 0, R, 0);
        if (ld->margins.bottom() > 0)
            p->drawLine(0, B, R, B);
    } else {
        p->drawLine(0, 0, 0, B);
        p->drawLine(R, 0, R, B);
    }
}

// Paints in two layers: squares of frame colour in the four corners, then a rounded panel over
// them. What stays visible of each square is the small area outside the curve, which therefore
// shows the frame colour and not whatever was there before.
void ModernStyle::drawFloatingDockFrame(const QStyleOptionComplex* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const double u = uiScale();
    PainterStateGuard g(p);
    const QColor frame = extendedColor(ExtendedRole::FloatingDockFrameColor);
    p->setPen(frame);
    p->setBrush(pal.brush(QPalette::Window));
    const int c = qRound(8 * u);
    // Each square has a side of c + 1 because its origin is c pixels in from the last column or
    // row. At scale 1, c is 8: the right squares start at r.right() - 8 and, being 9 wide, end
    // exactly at r.right().
    for (const QPoint& corner : {r.topLeft(), QPoint(r.right() - c, r.top()), QPoint(r.left(), r.bottom() - c),
                                 QPoint(r.right() - c, r.bottom() - c)})
        p->fillRect(QRect(corner, QSize(c + 1, c + 1)), frame);
    const bool aa = p->testRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::Antialiasing, true);
    // With antialiasing a one-pixel pen is centred on the path. The half-pixel inset puts it on
    // whole pixels: for a width of 100 at x 0 the path runs from 0.5 to 99.5 and the stroke covers
    // 0 to 100, inside the rectangle.
    p->drawRoundedRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1), c, c, Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, aa);
}

// Paints the header band first, then the line on its last row, the optional line at the panel's
// bottom and finally the title. The lines and the title must follow the fill, which would
// otherwise cover those that lie inside the band.
void ModernStyle::drawPanelHeader(const QStyleOptionComplex* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const double u = uiScale();
    const auto* ph = qstyleoption_cast<const PanelHeaderStyleOption*>(opt);
    if (!ph)
        return;
    PainterStateGuard g(p, true);
    const int b = ph->headerHeight;
    // The band begins at the origin, whatever the rectangle's corner is. The difference r.right()
    // - r.left() is the width less one, so it names the last column.
    const QRect band = corners(0, 0, r.right() - r.left(), b - 1);
    const QColor k = ph->hasColor ? ph->color : pal.color(QPalette::Active, QPalette::Window);
    if (ph->rounded) {
        const int c = qRound(8 * u);
        // Only the upper corners may look rounded. When docked, the shape is made taller than the
        // band so that its lower curves fall outside the clip. At scale 1 with b = 24 and r.top()
        // = 0 it reaches from -0.5 to 32.5; the lower curves start at 24.5 and the clip ends at
        // 24. When floating, the shape follows the whole panel and the same clip keeps just the
        // header part.
        const QRectF R = ph->floating ? QRectF(r).adjusted(-0.5, -0.5, 0.5, 0.5)
                                      : QRectF(r.left() - 0.5, r.top() - 0.5, r.width() + 1, b + c + 1);
        p->setRenderHint(QPainter::Antialiasing, true);
        // The clip is one pixel larger at the left, top and right, because the outline runs half a
        // pixel outside the band there. It is not enlarged at the bottom, so the shape ends with
        // the band's last row.
        p->setClipRect(band.adjusted(-1, -1, 1, 0));
        p->setPen(extendedColor(ExtendedRole::FloatingDockFrameColor));
        p->setBrush(k);
        p->drawRoundedRect(R, c, c, Qt::AbsoluteSize);
        // The bottom line further down lies at r.bottom(), outside the band, so the clip has to be
        // gone before it is drawn.
        p->setClipping(false);
        p->setRenderHint(QPainter::Antialiasing, false);
    } else {
        p->fillRect(band, k);
    }
    p->setPen(extendedColor(ExtendedRole::TabLineHighlight, pal.color(QPalette::Dark)));
    p->drawLine(0, b - 1, band.right(), b - 1);
    if (ph->bottomLine && !ph->floating) {
        p->setPen(activeMidlight);
        p->drawLine(0, r.bottom(), band.right(), r.bottom());
    }
    // A title is drawn only for the value 1. Its box ends 2 pixels above the band's last row,
    // which moves the vertically centred text up by about one pixel, away from the line there.
    if (ph->titleFlag == 1) {
        QFont f = p->font();
        f.setWeight(QFont::Bold);
        p->setFont(f);
        p->setPen(pal.color(QPalette::WindowText));
        p->drawText(corners(band.left() + 11, band.top(), band.right() - 10, band.bottom() - 2),
                    Qt::AlignLeft | Qt::AlignVCenter, ph->title);
    }
}

// Draws back to front: the second colour's swatch, then the first colour's swatch over it, then
// the two small squares. Reordering these blocks changes which swatch appears on top. All
// rectangles come from subElementRect, so the positions are changed there and not here.
void ModernStyle::drawColorSwatchPair(ComplexControl control, const QStyleOptionComplex* opt, QPainter* p,
                                      const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const auto* pair = qstyleoption_cast<const ColorSwatchPairStyleOption*>(opt);
    if (!pair)
        return;
    PainterStateGuard g(p, true);
    // The two controls differ only in which sub-elements give the rectangles; colours, pens and
    // corner radius are the same code for both.
    const bool small = control == CC_ColorSwatchPairSmall;
    const QRect back = subElementRect(small ? SE_SwatchSmallBack : SE_SwatchBack, opt, w);
    const QRect front = subElementRect(small ? SE_SwatchSmallFront : SE_SwatchFront, opt, w);
    const QRect reset = subElementRect(small ? SE_SwatchSmallReset : SE_SwatchReset, opt, w);
    const QRect exchange = subElementRect(small ? SE_SwatchSmallExchange : SE_SwatchExchange, opt, w);
    const qreal k = qRound(scaled(2));
    const bool hasFocus = opt->state & State_HasFocus;
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(pal.color(QPalette::WindowText));
    QPainterPath bp = roundedPath(QRectF(back), k);
    p->fillPath(bp, pair->second);
    p->drawPath(bp);
    p->setPen(ext(ExtendedRole::WindowBase));
    p->drawRoundedRect(QRectF(back.adjusted(1, 1, -1, -1)), k, k, Qt::AbsoluteSize);
    if (hasFocus) {
        p->setPen(QPen(focus, 2));
        p->drawRoundedRect(QRectF(back), k, k, Qt::AbsoluteSize);
    }
    // The black outline lies one pixel outside the front swatch and sets it off from the back
    // swatch; the white outline further down runs on the swatch's own edge. Pen width 0 is
    // cosmetic in Qt: one pixel under any painter transform.
    p->setPen(QPen(Qt::black, 0));
    p->drawRoundedRect(QRectF(front.adjusted(-1, -1, 1, 1)), k, k, Qt::AbsoluteSize);
    QPainterPath fp = roundedPath(QRectF(front), k);
    p->fillPath(fp, pair->first);
    p->setPen(QColor(Qt::white));
    p->drawPath(fp);
    if (hasFocus) {
        p->setPen(QPen(focus, 2));
        p->drawRoundedRect(QRectF(front.adjusted(-1, -1, 1, 1)), k, k, Qt::AbsoluteSize);
    }
    // Antialiasing is switched off so that the straight edges of the small squares stay sharp. The
    // reset square is drawn second and covers the exchange square where they overlap.
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QColor(Qt::black));
    p->setBrush(QColor(Qt::white));
    p->drawRect(exchange);
    p->setPen(QColor(Qt::white));
    p->setBrush(QColor(Qt::black));
    p->drawRect(reset);
    if (hasFocus) {
        QPainterPath both;
        both.addRect(QRectF(exchange));
        both.addRect(QRectF(reset));
        // simplified() merges the two squares into one outline where they overlap, so the focus
        // stroke follows the outer contour and does not cross the inside.
        p->strokePath(both.simplified(), QPen(focus, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

// Draws the colour band in the upper part and a triangular handle whose tip points up at it.
// cs->margin is used three times: as the inset of the band, as half the width of the handle and as
// the unit for the handle's vertical position, so changing it moves all of them together.
void ModernStyle::drawColorSliderGroove(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const double u = uiScale();
    const auto* cs = qstyleoption_cast<const ColorSliderStyleOption*>(opt);
    if (!cs)
        return;
    PainterStateGuard g(p, true);
    const int k = pixelMetric(PM_SliderControlThickness, opt, w);
    const int h = cs->margin;
    // The band is sized from the widget's full rectangle when there is a widget; the option's
    // rectangle serves only without one.
    const QRect wr = w ? w->rect() : r;
    QRect b = corners(wr.left() + h, 1, wr.right() - h, k / 2);
    p->fillRect(b, cs->groove);
    // An aliased drawRect with a one-pixel pen paints one column and one row beyond the
    // rectangle's size. Moving only the left and top edges out by one therefore puts the frame
    // just outside the fill on all four sides.
    b.adjust(-1, -1, 0, 0);
    p->setPen(QColor(Qt::darkGray));
    p->setBrush(Qt::NoBrush);
    p->drawRect(b);
    QPen pen(extendedColor(ExtendedRole::RGBSliderHandleColor));
    pen.setWidthF(1.1);
    p->setPen(pen);
    p->setBrush(QColor(Qt::white));
    p->setRenderHint(QPainter::Antialiasing, true);
    // handleOffset is the handle's left corner, not its tip; the tip is h further right. With
    // offset 0 the tip stands at column h, where the band begins when the widget's rectangle
    // starts at 0. With h = 6 and scale 1, v is -1, the tip is at (6, 10) and the base runs from
    // (0, 19) to (12, 19).
    const int x = cs->handleOffset, v = -int(u);
    p->drawPolygon(QPolygon({QPoint(x + h, 2 * h + v - 1), QPoint(x, v + 3 * h + 2), QPoint(x + 2 * h, v + 3 * h + 2)}),
                   Qt::OddEvenFill);
}

// Layers the full band, the range between the two positions and the two half-disc handles, in that
// order, so the handles cover the ends of the range. leftPos and rightPos are relative to the left
// edge of the option's rectangle.
void ModernStyle::drawDualSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const auto* ds = qstyleoption_cast<const DualSliderStyleOption*>(opt);
    if (!ds)
        return;
    PainterStateGuard g(p, true);
    const int t = int(scaled(pixelMetric(PM_SliderGrooveInset, opt, w)));
    const QRect band(r.left(), r.top() + (r.height() - t) / 2, r.width(), t);
    // A solid, fully transparent brush stands for no brush given, and the band then takes a
    // darkened window colour.
    p->fillRect(band, ds->lighterGradient.color() == QColor(Qt::transparent) && ds->lighterGradient.style() == Qt::SolidPattern
                          ? QBrush(ext(ExtendedRole::WindowBase).darker(120))
                          : ds->lighterGradient);
    QBrush middle = ds->gradient;
    // The middle treats both an empty brush and a solid transparent one as not given and falls
    // back to a flat colour. Hovering lightens that by 120 and pressing by 130, but a press counts
    // only while anyHovered is set too. A given gradient is drawn the same in every state.
    if (ds->gradient.style() == Qt::NoBrush ||
        (ds->gradient.style() == Qt::SolidPattern && ds->gradient.color() == QColor(Qt::transparent))) {
        QColor m = extendedColor(ExtendedRole::DualSliderMiddleArea);
        if (ds->anyHovered)
            m = m.lighter(ds->anyPressed ? 130 : 120);
        middle = m;
    }
    p->setPen(Qt::NoPen);
    p->fillRect(corners(r.left() + ds->leftPos, band.top(), r.left() + ds->rightPos, band.bottom()), middle);
    // Each position is turned into the left edge of a handle by subtracting its own half width.
    // With leftPos 20 and halfHandle 7 the left handle starts at 13, or at 14 when isModernStyle()
    // is true.
    drawHalfDisc(p, QRect(r.left() + ds->leftPos - ds->halfHandle + (isModernStyle() ? 1 : 0), r.top(), ds->handleWidth, r.height()), true);
    drawHalfDisc(p, QRect(r.left() + ds->rightPos - ds->otherHalf + 1, r.top(), ds->handleWidth, r.height()), false);
}

// Paints the background, the frame and, on request, a down arrow. Neither the number nor step
// buttons are drawn here.
void ModernStyle::drawSpinBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt);
    if (!spin)
        return;
    PainterStateGuard g(p);
    const bool hasFocus = opt->state & State_HasFocus;
    const bool box = flag(w, "boxBorder");
    // Focus takes precedence over boxBorder. Only the ordinary frame follows the interface scale;
    // the focus width 2 and the box width 1 are fixed.
    const qreal wd = hasFocus ? 2 : box ? 1 : qRound(scaled(1));
    p->setBrush(ext(ExtendedRole::SpinBoxBackgroundColor));
    p->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(hasFocus ? focus : ext(ExtendedRole::SpinBoxFrameColor), wd);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
    // The path is inset by half the pen width so that the whole stroke stays within the control.
    // With wd = 2 and a width of 100 at x 0 the path runs from 1 to 99 and the stroke covers 0 to
    // 100.
    const QRectF R(r.left() + wd / 2, r.top() + wd / 2, r.width() - wd, r.height() - wd);
    if (box)
        p->drawRect(R);
    else
        p->drawRoundedRect(R, scaled(4), scaled(4), Qt::AbsoluteSize);
    if (flag(w, "SpinBoxDownArrow")) {
        // The arrow is centred on the down button's rectangle and then moved by scaled offsets, 3
        // left and 1 down. At scale 1 a button from x 80 to 99 gives 179 / 2 = 89 in integer
        // division, so the picture is centred at 86.
        const QRect d = subControlRect(CC_SpinBox, opt, SC_SpinBoxDown, w);
        drawLighterPixmap(p, arrowPath("components", enabled ? "normal" : "disabled"),
                          QPointF((d.left() + d.right()) / 2 - scaled(3), (d.top() + d.bottom()) / 2 + scaled(1)),
                          arrowFactor());
    }
    p->setRenderHint(QPainter::Antialiasing, false);
}

// Paints the frame, background and arrow picture; the text of the current item is not drawn here.
// Frame and arrow positions come from subControlRect and so follow any change made to the
// geometry.
void ModernStyle::drawComboBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const bool enabled = opt->state & State_Enabled;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (!cb)
        return;
    PainterStateGuard g(p);
    const bool highlighted = enabled && (opt->state & (State_MouseOver | State_Sunken | State_On));
    // A disabled box keeps the plain window brush. An enabled editable box takes the input-field
    // background even when hovered, so the highlight colour is left to boxes that are not
    // editable.
    QBrush brush = pal.brush(QPalette::Window);
    if (enabled && cb->editable)
        brush = ext(ExtendedRole::SpinBoxBackgroundColor);
    else if (highlighted)
        brush = ext(ExtendedRole::ActiveTabHeaderColor);
    const QRect F = subControlRect(CC_ComboBox, opt, SC_ComboBoxFrame, w);
    p->setRenderHint(QPainter::Antialiasing, true);
    const bool hasFocus = opt->state & State_HasFocus;
    const qreal wd = hasFocus ? 2 : qRound(scaled(1));
    p->setPen(QPen(hasFocus ? focus : ext(ExtendedRole::ComboBoxFrameColor), wd, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p->setBrush(brush);
    p->drawRoundedRect(QRectF(F).adjusted(wd / 2, wd / 2, -wd / 2, -wd / 2), scaled(4), scaled(4), Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, false);
    const QRect A = subControlRect(CC_ComboBox, opt, SC_ComboBoxArrow, w);
    // The picture follows the same rule as the background: an editable box does not switch to the
    // checked arrow on hover.
    const char* state = !enabled ? "disabled" : (highlighted && !cb->editable) ? "checked" : "normal";
    drawLighterPixmap(p, arrowPath("components", state),
                      QPointF(A.left() + A.width() / 2 - scaled(3), A.top() + A.height() / 2 + scaled(1)), arrowFactor());
}

void ModernStyle::drawSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const bool enabled = opt->state & State_Enabled;
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!slider)
        return;
    PainterStateGuard g(p);
    const QRect G = subControlRect(CC_Slider, opt, SC_SliderGroove, w);
    QBrush right = ext(ExtendedRole::WindowBase).darker(120);
    QBrush left = ext(ExtendedRole::SliderLeftColor);
    // The version number is the only evidence that the option is a GradientSliderStyleOption, and
    // the static_cast relies on it. A slider option of another type must not carry this version or
    // a higher one.
    if (slider->version >= GradientSliderStyleOption::Version) {
        const auto* gs = static_cast<const GradientSliderStyleOption*>(slider);
        // A solid transparent groove counts as not set and keeps the two-colour look. Any other
        // groove brush is used on both sides of the handle, which removes the difference between
        // them.
        if (!(gs->groove.style() == Qt::SolidPattern && gs->groove.color() == QColor(Qt::transparent)))
            left = right = gs->groove;
    }
    const int t = int(scaled(pixelMetric(PM_SliderGrooveInset, opt, w)));
    // Half of the space left over centres the band across the slider. With a thickness of 20 and t
    // = 4, o is 8 and the band covers offsets 8 to 11.
    const int o = (pixelMetric(PM_SliderThickness, opt, w) - t) / 2;
    const QRect H = subControlRect(CC_Slider, opt, SC_SliderHandle, w);
    p->setRenderHint(QPainter::Antialiasing, true);
    if (slider->orientation == Qt::Horizontal) {
        const QRect band(G.left(), G.top() + o, G.width(), t);
        // The two colours meet at the handle's centre without overlapping: a handle at x 40 with
        // width 16 gives c = 48, so the left part ends at 47 and the right part starts at 48. The
        // split goes by position, not by value; in the vertical case the left colour is the part
        // above the handle. The handle is drawn afterwards and hides the seam.
        const int c = H.left() + H.width() / 2;
        p->fillRect(corners(band.left(), band.top(), c - 1, band.bottom()), left);
        p->fillRect(corners(c, band.top(), band.right(), band.bottom()), right);
    } else {
        const QRect band(G.left() + o, G.top(), t, G.height());
        const int c = H.top() + H.height() / 2;
        p->fillRect(corners(band.left(), band.top(), band.right(), c - 1), left);
        p->fillRect(corners(band.left(), c, band.right(), band.bottom()), right);
    }
    p->setBrush(ext(enabled ? ExtendedRole::SliderHandleColor : ExtendedRole::SliderDisableHandleColor));
    p->setPen(ext(enabled ? ExtendedRole::SliderHandleFrameColor : ExtendedRole::SliderDisableHandleFrameColor));
    p->drawEllipse(QRectF(H.left() + 0.5, H.top() + 0.5, H.width() - 1, H.height() - 1));
    p->setRenderHint(QPainter::Antialiasing, false);
}

// Takes one of three routes: arrow buttons inside a tab bar are drawn completely here and return;
// buttons whose shape this style does not draw itself go to QCommonStyle with an adjusted palette;
// the remaining shapes are built up as panel, glow or icon, text, menu arrow and focus frame.
void ModernStyle::drawToolButton(ComplexControl control, const QStyleOptionComplex* opt, QPainter* p,
                                 const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const auto* toolWidget = qobject_cast<const QToolButton*>(w);
    // The test on toolWidget comes first and also ensures that w is not null when its parent is
    // asked for.
    if (toolWidget && toolWidget->arrowType() != Qt::NoArrow && qobject_cast<const QTabBar*>(w->parentWidget())) {
        PainterStateGuard g(p);
        QRect b = r;
        // drawRect paints one pixel beyond the given width and height, so both are reduced by at
        // least one. The second pixel is taken from the longer side; a square button counts as
        // wide.
        if (b.width() < b.height())
            b.adjust(0, 0, -1, -2);
        else
            b.adjust(0, 0, -2, -1);
        QColor arrow = ext(ExtendedRole::SliderArrow, pal.color(QPalette::BrightText));
        QColor fill = ext(ExtendedRole::ButtonNormalColor);
        if (enabled) {
            // Pressed or checked lightens more than hover alone (120 against 110), but only under
            // the mouse. A checked button without hover looks like a normal one.
            if (hovered) {
                const int f = (opt->state & (State_On | State_Sunken)) ? 120 : 110;
                arrow = arrow.lighter(f);
                fill = fill.lighter(f);
            }
        } else {
            arrow = mixColors(arrow, fill, 50);
        }
        p->setPen(activeMidlight);
        p->setBrush(fill);
        p->drawRect(b);
        p->setPen(arrow);
        const Qt::ArrowType type = toolWidget->arrowType();
        // Translates Qt's arrow types into the codes passed to drawArrowLines: left 0, up 1, right
        // 2, down 3.
        const int dir = type == Qt::LeftArrow ? 0 : type == Qt::DownArrow ? 3 : type == Qt::RightArrow ? 2 : 1;
        drawArrowLines(p, QPoint((b.left() + b.right()) / 2, (b.top() + b.bottom()) / 2), sc(4), sc(2), dir);
        return;
    }
    const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(opt);
    const QString shape = shapeOf(w);
    const bool own = shape == QLatin1String("None") || shape == QLatin1String("ToolType") ||
                     shape == QLatin1String("ToolButton") || shape == QLatin1String("AboutButton");
    if (!tb || !own) {
        if (!tb) {
            // QCommonStyle is called directly, which skips OrvexStyle's version. It still reaches
            // this style's drawPrimitive and drawControl, because it draws the panel and the label
            // through virtual calls.
            QCommonStyle::drawComplexControl(control, opt, p, w);
            return;
        }
        // The hover colours are put into a copy of the option, since the caller's option is const.
        // For buttons with a menu, a TopBar parent changes the Dark role in any state, a ToolBar
        // parent only on hover.
        QStyleOptionToolButton copy = *tb;
        if (enabled && hovered)
            copy.palette.setBrush(QPalette::ButtonText, pal.brush(QPalette::HighlightedText));
        const QString parentShape = w ? shapeOf(w->parentWidget()) : QString();
        if ((tb->features & QStyleOptionToolButton::HasMenu) &&
            ((parentShape == QLatin1String("ToolBar") && hovered) || parentShape == QLatin1String("TopBar")))
            copy.palette.setBrush(QPalette::Dark, pal.brush(QPalette::HighlightedText));
        QCommonStyle::drawComplexControl(control, &copy, p, w);
        if (opt->state & State_HasFocus) {
            PainterStateGuard g(p);
            QPen pen(focus, 2);
            pen.setJoinStyle(Qt::MiterJoin);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2));
        }
        return;
    }
    const bool hasIcon = tb->icon.actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off).isValid();
    const bool hasText = !tb->text.isEmpty();
    const bool plainShape = shape == QLatin1String("None") || shape == QLatin1String("AboutButton");
    // These two shapes have no panel as long as they have something to show; at most the widget's
    // own background is filled. With neither icon nor text they get the ordinary tool panel, as
    // the other shapes do.
    if (plainShape && (hasIcon || hasText)) {
        if (w && w->autoFillBackground())
            p->fillRect(r, w->palette().brush(QPalette::Window));
    } else {
        drawPrimitive(PE_PanelButtonTool, tb, p, w);
    }
    const bool textOnly = tb->toolButtonStyle == Qt::ToolButtonTextOnly;
    const bool glowCase = textOnly && shape == QLatin1String("None");
    const int g = qRound(scaled(5));
    const bool preferred = w && w->sizePolicy().verticalPolicy() == QSizePolicy::Preferred;
    if (glowCase && enabled && hovered) {
        // The glow is made from the text itself: the label is drawn into a transparent image and
        // textGlow turns that into a coloured halo, painted here. The sharp text follows further
        // down, over the halo. Alignment, left inset and the room kept at the bottom are set in
        // both places and must be changed together, or the halo drifts away from the letters.
        QImage text(r.size(), QImage::Format_ARGB32);
        // A QImage created from a size has undefined pixels, so it must be cleared before the text
        // is drawn.
        text.fill(Qt::transparent);
        {
            // The inner block ends this painter before textGlow receives the image. A new painter
            // on an image does not have the button's font, so it is set explicitly.
            QPainter tp(&text);
            tp.setFont(tb->font);
            QRect tr = corners(0, 0, r.width(), r.height() - (g + 1) / 2);
            int align = Qt::AlignCenter;
            if (preferred) {
                tr.setLeft(tr.left() + g);
                align = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
            }
            drawItemText(&tp, tr, align, pal, true, tb->text, QPalette::ButtonText);
        }
        p->drawImage(r.topLeft(), textGlow(text, g, ext(ExtendedRole::ProductModeHoveredColor)));
    } else if (!textOnly && hasIcon) {
        // The pressed look needs hover as well: a button held down with the mouse outside it shows
        // the normal icon.
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : !hovered ? QIcon::Normal
                                 : (opt->state & State_Sunken) ? QIcon::Selected : QIcon::Active;
        if (flag(w, "LearnPanelScrollButtons")) {
            p->fillRect(r, QColor(155, 155, 155));
            p->setPen(QColor(130, 130, 130));
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        if (flag(w, "LayoutScrollButtons")) {
            PainterStateGuard lg(p);
            const qreal b = qRound(scaled(1)), q = qRound(scaled(4));
            p->setPen(ext(ExtendedRole::ComboBoxFrameColor));
            p->setBrush(pal.brush(QPalette::Window));
            p->setRenderHint(QPainter::Antialiasing, true);
            const QRectF R(r.left() + b / 2, r.top() + b / 2, r.right() - r.left() - b, r.bottom() - r.top() - b);
            QPainterPath path = roundedPath(R, q);
            QPainterPath half;
            const bool left = flag(w, "left");
            // Adding a square-cornered half to the rounded shape leaves only the outer side
            // rounded: with the left property the right half is squared, without it the left half.
            // united() gives a single outline, so no edge shows in the middle.
            half.addRect(left ? QRectF(R.center().x(), R.top(), R.width() / 2, R.height())
                              : QRectF(R.left(), R.top(), R.width() / 2, R.height()));
            p->drawPath(path.united(half));
        }
        tb->icon.paint(p, r, Qt::AlignCenter, mode, (opt->state & State_On) ? QIcon::On : QIcon::Off);
    }
    if (hasText && tb->toolButtonStyle != Qt::ToolButtonIconOnly) {
        if (shape == QLatin1String("AboutButton")) {
            QPalette white = pal;
            white.setBrush(QPalette::All, QPalette::ButtonText, Qt::white);
            drawItemText(p, corners(r.left(), r.top(), r.right(), r.bottom() - sc(10)), Qt::AlignHCenter | Qt::AlignBottom,
                         white, enabled, tb->text, QPalette::ButtonText);
        } else {
            QRect tr = r;
            int align = tb->toolButtonStyle == Qt::ToolButtonTextUnderIcon ? int(Qt::AlignBottom | Qt::AlignHCenter)
                                                                          : int(Qt::AlignCenter);
            // Leaves (g + 1) / 2 pixels free below the text for the glow, 3 at scale 1 where g is
            // 5. This applies without hover too, so the text does not jump when the glow appears.
            if (glowCase) {
                tr.setBottom(tr.bottom() - (g + 1) / 2);
                if (preferred) {
                    tr.setLeft(tr.left() + g);
                    align = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
                }
            }
            drawItemText(p, tr, align, pal, enabled, tb->text, QPalette::ButtonText);
        }
    }
    if (tb->features & QStyleOptionToolButton::HasMenu) {
        QStyle::State ms = opt->state;
        // An auto-raised button that is not hovered loses its raised flag, so the menu part gets
        // no panel of its own unless it is pressed or checked.
        if ((opt->state & State_AutoRaise) && !hovered)
            ms &= ~State_Raised;
        if (tb->activeSubControls & SC_ToolButtonMenu)
            ms |= State_Sunken;
        // With a separate menu part, that part gets its own panel and arrow. Otherwise a small
        // arrow goes into the lower right corner, except for the shape None, which shows none.
        if (tb->subControls & SC_ToolButtonMenu) {
            QStyleOption plain;
            plain.palette = pal;
            plain.state = ms;
            plain.rect = subControlRect(CC_ToolButton, opt, SC_ToolButtonMenu, w);
            if (ms & (State_Sunken | State_On | State_Raised))
                drawPrimitive(PE_PanelButtonTool, &plain, p, w);
            plain.rect.adjust(1, 1, 0, -1);
            drawPrimitive(PE_IndicatorArrowDown, &plain, p, w);
        } else if (shape != QLatin1String("None")) {
            const int i = pixelMetric(PM_MenuButtonIndicator, opt, w), m = sc(6);
            QStyleOptionToolButton copy = *tb;
            // At scale 1, a 40 x 40 button at the origin with an indicator of 16 has m = 6: left
            // and top are 40 - 16 + 6 = 30 and the last column and row are 39, which makes a 10 x
            // 10 arrow area in the corner.
            copy.rect = corners(r.right() + 1 - i + m, r.height() - i + m, r.right(), r.height() - 1);
            drawPrimitive(PE_IndicatorArrowDown, &copy, p, w);
        }
    }
    // Comes last so that neither the panel nor the icon covers the outline. The two routes that
    // return earlier do not get here; the QCommonStyle route draws its own focus rectangle.
    drawFocusFrame(opt, p);
}

} // namespace Orvex::Style
