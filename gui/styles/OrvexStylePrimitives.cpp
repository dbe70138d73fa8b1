// The skinned style's primitive elements.
#include "gui/styles/OrvexStyle.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/detail/StyleHelpers.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleOptions.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPixmapCache>
#include <QStyleOption>
#include <qdrawutil.h>

namespace Orvex::Style {

using detail::corners;
using detail::dockedItem;
using detail::flag;
using detail::shapeOf;

namespace {


// Pulls each edge of r inward by its own amount: left, top, right, bottom. A one-pixel drawRect
// paints one column and one row beyond the rectangle it is given, so callers pass a right and
// bottom value one larger: a 10x10 rect at 0,0 with 1, 1, 2, 2 gives edges 1 to 7, and its outline
// lands on pixels 1 to 8.
QRect inset(const QRect& r, int l, int t, int rr, int b)
{
    // setCoords takes inclusive edges, matching right() and bottom(), so no width arithmetic is
    // needed.
    QRect out;
    out.setCoords(r.left() + l, r.top() + t, r.right() - rr, r.bottom() - b);
    return out;
}

// Picks the image by two indexes, the check value and then the interaction state. The row and
// column order of the table must stay in step with the numbers chosen above it. Enabled, On and
// MouseOver give kind 1 and state 1, the checked-hovered image.
const char* checkBoxImage(QStyle::State s)
{
    const bool enabled = s & QStyle::State_Enabled;
    // NoChange is tested before On, so a partial box stays partial even if both bits are set. With
    // neither bit the box counts as unchecked; State_Off is not consulted.
    const int kind = (s & QStyle::State_NoChange) ? 0 : (s & QStyle::State_On) ? 1 : 2;
    // Disabled beats pressed, and pressed beats hovered, so a disabled box under the mouse does
    // not light up.
    const int state = !enabled ? 3 : (s & QStyle::State_Sunken) ? 0 : (s & QStyle::State_MouseOver) ? 1 : 2;
    static const char* const names[3][4] = {
        {"skin/checkbox-partial-clicked.svg", "skin/checkbox-partial-hovered.svg", "skin/checkbox-partial.svg",
         "skin/checkbox-partial-disabled.svg"},
        {"skin/checkbox-checked-clicked.svg", "skin/checkbox-checked-hovered.svg", "skin/checkbox-checked.svg",
         "skin/checkbox-checked-disabled.svg"},
        {"skin/checkbox-normal-clicked.svg", "skin/checkbox-normal-hovered.svg", "skin/checkbox-normal.svg",
         "skin/checkbox-normal-disabled.svg"},
    };
    return names[kind][state];
}

// Same scheme as checkBoxImage with only two rows, since a radio button has no partial value here.
const char* radioImage(QStyle::State s)
{
    const bool enabled = s & QStyle::State_Enabled;
    const int kind = (s & QStyle::State_On) ? 0 : 1;
    const int state = !enabled ? 3 : (s & QStyle::State_Sunken) ? 0 : (s & QStyle::State_MouseOver) ? 1 : 2;
    static const char* const names[2][4] = {
        {"skin/radiobutton-checked-clicked.svg", "skin/radiobutton-checked-hovered.svg",
         "skin/radiobutton-checked.svg", "skin/radiobutton-checked-disabled.svg"},
        {"skin/radiobutton-normal-clicked.svg", "skin/radiobutton-normal-hovered.svg", "skin/radiobutton-normal.svg",
         "skin/radiobutton-normal-disabled.svg"},
    };
    return names[kind][state];
}

} // namespace

// Dispatches on the element: short cases paint inline, longer ones go to a helper. The helpers
// read opt without testing it, so they rely on the null check made here.
void OrvexStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    // Built before opt is tested, so it is handed null options as well, and it stays in scope for
    // the whole switch.
    FakeDisabledGuard fake(opt, w);
    // Without an option there is no palette or rectangle to work with. Only standard elements are
    // passed on, because the base style has no knowledge of elements from PE_CustomBase upward.
    if (!opt) {
        if (element < PE_CustomBase)
            QCommonStyle::drawPrimitive(element, opt, p, w);
        return;
    }
    const QPalette& pal = opt->palette;
    const QColor darkFrame = pal.color(QPalette::Window).darker(178);
    const QRect r = opt->rect;
    // Taken from the Active group whatever group the palette is currently on, so outlines drawn
    // with it keep their colour in inactive and disabled widgets.
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);

    // Switching on a plain unsigned value means the labels do not have to be enumerators of
    // PrimitiveElement, so custom elements can sit beside the standard ones.
    switch (unsigned(element)) {
    // A line width of zero, or an option of another type, draws nothing. The width is scaled and
    // rounded: 1 at scale 1.5 becomes 2. The null brush leaves the interior untouched.
    case PE_Frame: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(opt);
        if (frame && frame->lineWidth > 0)
            qDrawPlainRect(p, r, pal.color(QPalette::Midlight), qRound(frame->lineWidth * scale()), nullptr);
        return;
    }
    // These return without painting on purpose of the switch: falling to the default case would
    // let the base style draw its own focus rectangle, tab base line or menu bar panel.
    case PE_FrameDefaultButton:
    case PE_FrameFocusRect:
    case PE_FrameTabBarBase:
    case PE_PanelMenuBar:
        return;
    case PE_FrameDockWidget: {
        PainterStateGuard g(p);
        p->setPen(activeMidlight);
        p->drawRect(inset(r, 1, 1, 2, 2));
        return;
    }
    case PE_FrameGroupBox:
        drawFrameGroupBox(opt, p, w);
        return;
    // Fills with Base as well as drawing the outline, so it covers anything already painted inside
    // r.
    case PE_FrameLineEdit: {
        if (!qstyleoption_cast<const QStyleOptionFrame*>(opt))
            return;
        PainterStateGuard g(p);
        p->setPen(activeMidlight);
        p->setBrush(pal.brush(QPalette::Base));
        // The one-pixel outline extends one past the rectangle's size, so it is shrunk by one to
        // stay inside r: a width of 10 is drawn as 9 and touches columns 0 to 9.
        p->drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    // Two nested outlines, Dark on the outermost pixels and Light one pixel further in. The brush
    // is cleared so the menu background survives.
    case PE_FrameMenu: {
        PainterStateGuard g(p);
        p->setPen(pal.color(QPalette::Dark));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(0, 0, -1, -1));
        p->setPen(pal.color(QPalette::Light));
        p->drawRect(inset(r, 1, 1, 2, 2));
        return;
    }
    case PE_FrameStatusBarItem: {
        PainterStateGuard g(p);
        p->setPen(darkFrame);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    case PE_FrameTabWidget:
        drawFrameTabWidget(element, opt, p, w);
        return;
    case PE_FrameWindow:
        drawFrameWindow(opt, p, w);
        return;
    case PE_PanelButtonCommand:
        drawPanelButtonCommand(opt, p);
        return;
    // The drop-down part and the tool button panel share one painter, so a change to it affects
    // both.
    case PE_IndicatorButtonDropDown:
    case PE_PanelButtonTool:
        drawIndicatorButtonDropDown(opt, p, w);
        return;
    case PE_PanelLineEdit:
        drawPanelLineEdit(opt, p, w);
        return;
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight:
    case PE_IndicatorArrowUp:
        drawIndicatorArrowDown(element, opt, p, w);
        return;
    case PE_IndicatorBranch:
        drawIndicatorBranch(opt, p);
        return;
    // Item view checks use the same images as check boxes. The pixmap is drawn at its own size
    // from the top left corner, neither scaled nor centred in r, and a null pixmap leaves the area
    // unpainted.
    case PE_IndicatorItemViewItemCheck:
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
        QPixmap pm;
        loadSkinPixmap(element == PE_IndicatorRadioButton ? radioImage(opt->state) : checkBoxImage(opt->state), pm);
        if (!pm.isNull())
            p->drawPixmap(r.topLeft(), pm);
        return;
    }
    // The base style draws the arrow; this case only turns on antialiasing for it.
    case PE_IndicatorHeaderArrow: {
        PainterStateGuard g(p, true);
        p->setRenderHint(QPainter::Antialiasing, true);
        QCommonStyle::drawPrimitive(element, opt, p, w);
        return;
    }
    case PE_IndicatorMenuCheckMark:
        drawIndicatorMenuCheckMark(element, opt, p, w);
        return;
    case PE_IndicatorToolBarHandle:
        drawIndicatorToolBarHandle(opt, p, w);
        return;
    case PE_IndicatorToolBarSeparator:
        drawIndicatorToolBarSeparator(opt, p, w);
        return;
    case PE_IndicatorItemViewItemDrop:
        drawIndicatorItemViewItemDrop(opt, p);
        return;
    case PE_PanelItemViewRow:
        drawPanelItemViewRow(opt, p, w);
        return;
    case PE_PanelStatusBar: {
        PainterStateGuard g(p);
        // A default-constructed QPalette is the application palette, so colours set on the status
        // bar itself have no effect on this background.
        const QPalette app;
        p->fillRect(r, app.brush(QPalette::Window));
        p->setPen(app.color(QPalette::Midlight));
        p->drawLine(r.topLeft(), r.topRight());
        return;
    }
    // Only the enabled bit selects the group, so the base colour does not change when the window
    // loses focus.
    case PE_ItemViewItemBase:
        if (qstyleoption_cast<const QStyleOptionViewItem*>(opt))
            p->fillRect(r, pal.color((opt->state & State_Enabled) ? QPalette::Active : QPalette::Disabled, QPalette::Base));
        return;
    case PE_NewsItemBackground:
        drawNewsItemBackground(opt, p);
        return;
    case PE_ToolButtonFrame: {
        if (!qstyleoption_cast<const QStyleOptionToolButton*>(opt))
            return;
        PainterStateGuard g(p);
        p->setBrush(Qt::NoBrush);
        p->setPen(activeMidlight);
        p->drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    case PE_ToolButtonHighlight: {
        if (!qstyleoption_cast<const QStyleOptionToolButton*>(opt))
            return;
        QColor c = extendedColor(ExtendedRole::MenuItemHighlight);
        // An alpha of 128 out of 255 is about half transparent, which lets the button content
        // beneath show through.
        c.setAlpha(128);
        p->fillRect(r, c);
        return;
    }
    case PE_IndicatorPolygon:
        drawIndicatorPolygon(opt, p);
        return;
    case PE_ShadowFrame:
        return;
    case PE_ColorSliderStrip:
        // the colour slider asks for its strip as a primitive too; it is the complex control
        if (const auto* cs = qstyleoption_cast<const ColorSliderStyleOption*>(opt))
            drawComplexControl(CC_ColorSliderGroove, cs, p, w);
        return;
    // Unhandled standard elements fall back to the base style, while unknown custom ones are
    // ignored.
    default:
        if (element < PE_CustomBase)
            QCommonStyle::drawPrimitive(element, opt, p, w);
        return;
    }
}


// A flat box gets only a line along its top edge. Any other box goes back through drawPrimitive as
// PE_Frame and so follows that case's rules for line width and colour.
void OrvexStyle::drawFrameGroupBox(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(opt);
    if (!frame)
        return;
    if (frame->features & QStyleOptionFrame::Flat) {
        PainterStateGuard g(p);
        // A pen of width zero is still drawn one pixel wide in Qt, so a flat box with line width 0
        // shows its line, whereas the full frame would draw nothing.
        p->setPen(QPen(pal.brush(QPalette::Midlight), qRound(frame->lineWidth * scale()), Qt::SolidLine,
                       Qt::SquareCap, Qt::BevelJoin));
        p->drawLine(r.topLeft(), r.topRight());
    } else {
        drawPrimitive(PE_Frame, opt, p, w);
    }
}

// Paints only the triangular tab shapes itself. The fill comes before any edge is moved, so it
// covers the whole frame area while the line may sit one pixel further in.
void OrvexStyle::drawFrameTabWidget(PrimitiveElement element, const QStyleOption* opt, QPainter* p,
                                    const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* tw = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(opt);
    if (!tw)
        return;
    // The rounded shapes come first in QTabBar::Shape, ending with RoundedEast. Past this test
    // only the four triangular shapes remain, which is why the default branches below can stand
    // for TriangularEast.
    if (tw->shape <= QTabBar::RoundedEast) {
        QCommonStyle::drawPrimitive(element, opt, p, w);
        return;
    }
    PainterStateGuard g(p, true);
    QRect fr = r;
    if (w) {
        const QMargins m = w->contentsMargins();
        fr = fr.marginsRemoved(m);
    }
    p->fillRect(fr, pal.brush(QPalette::Window));
    p->setPen(ext(ExtendedRole::TabLineHighlight, pal.color(QPalette::Dark)));
    p->setBrush(Qt::NoBrush);
    // For tabs at the bottom, left or right, the edge next to the tabs moves in by one pixel. Tabs
    // at the top need no change here.
    if (tw->shape == QTabBar::TriangularSouth)
        fr.setBottom(fr.bottom() - 1);
    else if (tw->shape == QTabBar::TriangularWest)
        fr.setLeft(fr.left() + 1);
    else if (tw->shape == QTabBar::TriangularEast)
        fr.setRight(fr.right() - 1);
    const QString shape = shapeOf(w);
    // These two shapes get a single line, on the side where the tabs are, instead of a full
    // outline.
    if (shape == QLatin1String("BorderNone") || shape == QLatin1String("ScrollOver")) {
        switch (tw->shape) {
        case QTabBar::TriangularNorth: p->drawLine(fr.topLeft(), fr.topRight()); break;
        case QTabBar::TriangularSouth: p->drawLine(fr.bottomLeft(), fr.bottomRight()); break;
        case QTabBar::TriangularWest: p->drawLine(fr.topLeft(), fr.bottomLeft()); break;
        default: p->drawLine(fr.topRight(), fr.bottomRight()); break;
        }
    } else if (shape == QLatin1String("BorderOver") && tw->shape == QTabBar::TriangularNorth) {
        // The clip hides the sides of the rectangle drawn next, leaving only its top and bottom
        // lines.
        p->setClipRect(fr);
        QRect o;
        // With fr spanning columns 0 to 9 this rectangle spans -1 to 9, and its outline falls on
        // columns -1 and 10, both outside the clip. The bottom is raised by one so that its line
        // lands on the last row of fr.
        o.setCoords(fr.left() - 1, fr.top(), fr.right(), fr.bottom() - 1);
        p->drawRect(o);
    } else {
        p->drawRect(fr.adjusted(0, 0, -1, -1));
    }
}

// Draws the left, right and bottom borders of a window frame, two pixels thick. The sides start
// below the title bar height and nothing is drawn along the top.
void OrvexStyle::drawFrameWindow(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    PainterStateGuard g(p);
    const int t = pixelMetric(PM_TitleBarHeight, opt, w);
    const int top = r.top() + t;
    // The option is const, so the group is switched on a copy. Later lookups by role alone then
    // yield Disabled colours for an inactive window.
    QPalette copy = pal;
    const bool active = opt->state & State_Active;
    if (!active)
        copy.setCurrentColorGroup(QPalette::Disabled);
    const QColor hl = copy.color(QPalette::Highlight);
    const QColor win = copy.color(QPalette::Window);
    const int x1 = r.left(), x2 = r.right(), y2 = r.bottom();
    p->setPen(mixColors(hl, Qt::black, 50));
    // The outer lines each stop one pixel short of the bottom corners, so the corner pixels
    // themselves stay unpainted.
    p->drawLine(x1 + 1, y2, x2 - 1, y2);
    p->drawLine(x1, top, x1, y2 - 1);
    p->drawLine(x2, top, x2, y2 - 1);
    p->drawPoint(x1 + 1, y2 - 1);
    p->drawPoint(x2 - 1, y2 - 1);
    p->setPen(mixColors(hl, win, 55));
    p->drawPoint(x1 + 2, y2 - 1);
    p->drawPoint(x1 + 1, y2 - 2);
    p->drawPoint(x2 - 2, y2 - 1);
    p->drawPoint(x2 - 1, y2 - 2);
    // An active window blends highlight and window colours for its inner lines, while an inactive
    // one only darkens the window colour and so carries no highlight tint.
    p->setPen(active ? mixColors(hl, win, 50) : win.darker(120));
    p->drawLine(x1 + 1, top, x1 + 1, y2 - 2);
    p->setPen(active ? mixColors(hl, win, 57) : win.darker(130));
    p->drawLine(x2 - 1, top, x2 - 1, y2 - 2);
    p->drawLine(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
}

// The fill brightens only while the mouse is over an enabled button, more strongly if it is also
// pressed or checked. A checked button without the mouse over it keeps the plain Button colour.
void OrvexStyle::drawPanelButtonCommand(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    if (!qstyleoption_cast<const QStyleOptionButton*>(opt))
        return;
    QColor fill = pal.color(QPalette::Button);
    if ((opt->state & State_MouseOver) && (opt->state & State_Enabled))
        fill = fill.lighter((opt->state & (State_Sunken | State_On)) ? 120 : 110);
    PainterStateGuard g(p);
    p->setPen(activeMidlight);
    p->setBrush(fill);
    p->drawRect(r.adjusted(0, 0, -1, -1));
}

// Works in two modes chosen by the shape name: a tinted, outlined box for "ToolButton" and "None",
// and for all others a flat fill with an optional frame.
void OrvexStyle::drawIndicatorButtonDropDown(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    PainterStateGuard g(p);
    const bool hovered = opt->state & State_MouseOver;
    const bool sunken = opt->state & State_Sunken;
    const bool enabled = opt->state & State_Enabled;
    const bool on = opt->state & State_On;
    // Truncated, so scale 1.75 still gives an inset of 1.
    const int s = int(scale());
    QString shape = shapeOf(w);
    // A widget without a shape takes its parent's, so a button nested directly in a shaped
    // container is drawn to match it.
    if (shape.isEmpty() && w)
        shape = shapeOf(w->parentWidget());
    const QColor h = ext(ExtendedRole::ToolButtonHighlight, pal.color(QPalette::Dark));
    const QRect box = inset(r, s, s, s + 1, s + 1);
    if (shape == QLatin1String("ToolButton") || shape == QLatin1String("None")) {
        // The states add up: 100 when idle, 75 when pressed and hovered, 55 when checked as well.
        const int pct = 100 - (sunken ? 15 : 0) - (on ? 20 : 0) - (hovered ? 10 : 0);
        p->setPen(activeMidlight);
        p->setBrush(mixColors(pal.color(QPalette::Window), h, pct));
        p->drawRect(box);
        return;
    }
    // Hover counts only when enabled, but a checked button keeps its highlight even when disabled.
    if ((hovered && enabled) || on) {
        p->fillRect(r, h);
        if (on) {
            p->setPen(mixColors(pal.color(QPalette::Window), h, 40));
            QColor b = mixColors(pal.color(QPalette::Window), h, 85);
            // The checked box is half transparent over the highlight when enabled and opaque when
            // disabled.
            b.setAlphaF(enabled ? 0.5 : 1.0);
            p->setBrush(b);
            p->drawRect(box);
        }
    } else {
        p->fillRect(r, pal.brush(QPalette::Window));
    }
    // The frame is left out for the two tool shapes, for checked buttons, which already have their
    // box, and for auto-raise buttons.
    if (shape != QLatin1String("ToolType") && shape != QLatin1String("ToolBar") && !on &&
        !(opt->state & State_AutoRaise)) {
        const int f = pixelMetric(PM_DefaultFrameWidth, opt, w);
        QPen pen(pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Midlight));
        // When half the frame width rounds to 0 the pen keeps its default width of 1.
        if (f / 2 > 0) {
            pen.setWidth(f / 2);
            pen.setJoinStyle(Qt::MiterJoin);
        }
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // The insets keep a thicker pen within r, since it is centred on the path. For f = 4 the
        // pen is 2 wide, and f / 4 and k are both 1; on columns 0 to 9 the strokes then cover 0 to
        // 1 and 8 to 9.
        const int k = (f / 2 + 1) / 2;
        p->drawRect(inset(r, f / 4, f / 4, k, k));
    }
}

void OrvexStyle::drawPanelLineEdit(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    // Nothing is painted for an editor sitting directly in a combo box or spin box. Only the
    // immediate parent is checked.
    if (w && w->parentWidget() &&
        (qobject_cast<const QComboBox*>(w->parentWidget()) || qobject_cast<const QAbstractSpinBox*>(w->parentWidget())))
        return;
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(opt);
    if (!frame)
        return;
    const int lw = frame->lineWidth;
    p->fillRect(r.adjusted(lw, lw, -lw, -lw), pal.brush(QPalette::Base));
    // The line width only decides whether there is a frame; PE_FrameLineEdit draws its outline one
    // pixel thick however large the value is.
    if (lw >= 1)
        drawPrimitive(PE_FrameLineEdit, opt, p, w);
}

// Draws all four arrow directions through the pixmap cache: the picture is built once per key and
// later calls only blit it, centred in the rectangle.
void OrvexStyle::drawIndicatorArrowDown(PrimitiveElement element, const QStyleOption* opt, QPainter* p,
                                        const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int wd = r.width(), ht = r.height();
    // Also ensures that the size is at least 2 below, so the even image side never rounds down to
    // 0.
    if (wd <= 1 || ht <= 1)
        return;
    const int size = std::min(wd, ht);
    const QString shape = shapeOf(w);
    const bool tool = shape == QLatin1String("ToolButton") || shape == QLatin1String("ToolType");
    // The key must name whatever changes the picture. If a new input starts to affect the drawing,
    // add it here, or an older cached pixmap will be shown. The class name keeps subclasses of the
    // style apart, and the palette's cache key changes with the palette.
    const QString key = QString::asprintf("%s-%s-%d-%d-%d-%lld%d", "$orvex_ia", metaObject()->className(),
                                          int(opt->state), int(element), size, qint64(pal.cacheKey()),
                                          tool ? 1 : 0);
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        // The side is rounded down to an even number so m is an exact middle, and d is the margin.
        // Size 16 gives S = 16, d = 3, m = 8, so the plain down arrow has corners (3,8), (8,13)
        // and (13,8).
        const int S = (size / 2) * 2, d = size / 5, m = S / 2;
        QImage image(S, S, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPolygon tri;
        switch (element) {
        case PE_IndicatorArrowDown:
            // For the two tool shapes the down arrow becomes a right-angled triangle filling the
            // lower right corner. Its first two points are the ends of the diagonal, which the
            // shadow line below relies on.
            tri = tool ? QPolygon({QPoint(d, S - d), QPoint(S - d, d), QPoint(S - d, S - d)})
                       : QPolygon({QPoint(d, m), QPoint(m, S - d), QPoint(S - d, m)});
            break;
        case PE_IndicatorArrowLeft: tri = QPolygon({QPoint(d, m), QPoint(m, d), QPoint(m, S - d)}); break;
        case PE_IndicatorArrowRight: tri = QPolygon({QPoint(S - d, m), QPoint(m, d), QPoint(m, S - d)}); break;
        default: tri = QPolygon({QPoint(d, m), QPoint(m, d), QPoint(S - d, m)}); break;
        }
        QPainter ip(&image);
        const QRect b = tri.boundingRect();
        // Centres the triangle by its bounding box, then shifts it one pixel up and left. For the
        // size 16 down arrow the box is 3 to 13 by 8 to 13, so the offset is -1, -3.
        ip.translate(m - (b.left() + b.right()) / 2 - 1, m - (b.top() + b.bottom()) / 2 - 1);
        QColor c = (opt->state & (State_MouseOver | State_Selected))
                       ? ext(ExtendedRole::IndicatorArrowHidhlight, pal.color(QPalette::HighlightedText))
                       : ext(ExtendedRole::IndicatorArrowBase, pal.color(QPalette::Dark));
        // Comes after the hover and selection choice so that it overrides both for a disabled
        // arrow.
        if (!(opt->state & State_Enabled))
            c = ext(ExtendedRole::IndicatorArrowDisabled, pal.color(QPalette::HighlightedText));
        ip.setPen(c);
        ip.setBrush(c);
        ip.drawPolygon(tri, Qt::OddEvenFill);
        if ((opt->state & State_Enabled) && !(opt->state & (State_MouseOver | State_Selected)) && tool) {
            const QColor sh = ext(ExtendedRole::IndicatorArrowShadow, pal.color(QPalette::Dark));
            ip.setPen(sh);
            ip.setBrush(sh);
            ip.drawLine(tri.point(0), tri.point(1));
        }
        // Painting must be finished before the image is converted to a pixmap.
        ip.end();
        pm = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pm);
    }
    p->drawPixmap(r.left() + (wd - size) / 2, r.top() + (ht - size) / 2, pm);
}

// Builds the tree lines from half segments that meet at the centre, then paints the expander box
// last so that it covers the crossing.
void OrvexStyle::drawIndicatorBranch(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QColor midText = mixColors(pal.color(QPalette::Window), pal.color(QPalette::Text), 50);
    const QRect r = opt->rect;
    const int cx = r.left() + r.width() / 2, cy = r.top() + r.height() / 2;
    const QBrush brush(midText, Qt::Dense4Pattern);
    // The end points are inclusive, so equal coordinates give a one-pixel-thick strip. The dense
    // pattern brush makes it look dotted.
    const auto line = [&](int x1, int y1, int x2, int y2) {
        p->fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), brush);
    };
    // The arm reaches from the centre towards the item, which lies on the left in right-to-left
    // layouts.
    if (opt->state & State_Item) {
        if (opt->direction == Qt::RightToLeft)
            line(r.left(), cy, cx - 1, cy);
        else
            line(cx, cy, r.right(), cy);
    }
    if (opt->state & State_Sibling)
        line(cx, cy, cx, r.bottom());
    // The upper half joins the row above, so it is needed if any of these bits is set; the lower
    // half appears only when a sibling follows.
    if (opt->state & (State_Open | State_Children | State_Item | State_Sibling))
        line(cx, r.top(), cx, cy - 1);
    if (opt->state & State_Children) {
        PainterStateGuard g(p);
        const int k = int(3 * scale());
        const int bx = (r.left() + r.right()) / 2, by = (r.top() + r.bottom()) / 2;
        p->setPen(midText);
        p->setBrush(pal.brush(QPalette::Base));
        // At scale 1, k is 3 and the outline covers bx - 3 to bx + 5, so its true middle is bx +
        // 1. The sign below is drawn around that point, with L = 2 making it 5 pixels long.
        p->drawRect(QRect(QPoint(bx - k, by - k), QPoint(bx + k + 1, by + k + 1)));
        const int L = (k + 1) / 2;
        p->drawLine(bx + 1 - L, by + 1, bx + 1 + L, by + 1);
        // The upright stroke turns the minus into a plus, for a branch that is still closed.
        if (!(opt->state & State_Open))
            p->drawLine(bx + 1, by + 1 - L, bx + 1, by + 1 + L);
    }
}

// Draws a dot for exclusive items and for any combo box entry, and a tick otherwise. An unchecked
// item draws nothing.
void OrvexStyle::drawIndicatorMenuCheckMark(PrimitiveElement element, const QStyleOption* opt, QPainter* p,
                                            const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
    if (!mi) {
        QCommonStyle::drawPrimitive(element, opt, p, w);
        return;
    }
    if (!mi->checked)
        return;
    if (qobject_cast<const QComboBox*>(w) || mi->checkType == QStyleOptionMenuItem::Exclusive) {
        PainterStateGuard g(p, true);
        p->setBrush(pal.brush((opt->state & State_MouseOver) ? QPalette::HighlightedText : QPalette::ButtonText));
        p->setPen(Qt::NoPen);
        p->setRenderHint(QPainter::Antialiasing, true);
        const int rr = int(2 * scale());
        const int cx = (r.left() + r.right()) / 2, cy = (r.top() + r.bottom()) / 2;
        // The box is 2 * rr on each side: at scale 1 it runs from cx - 1 to cx + 2, a circle 4
        // pixels across.
        p->drawEllipse(QRect(QPoint(cx - rr + 1, cy + 1 - rr), QPoint(cx + rr, cy + rr)));
        return;
    }
    PainterStateGuard g(p);
    // Capped at the available width so the tick never becomes wider than its column.
    const int size = std::min(int(7 * scale()), r.width());
    const int x = r.left() + 1 + (r.width() - size) / 2;
    const int y = r.top() + (r.height() - size) / 2;
    const int y0 = int(3 * scale() + y);
    const int gap = int(2 * scale());
    const int half = size / 2;
    // The tick is a row of short vertical strokes, one per column, whose starting height falls and
    // then rises.
    QVector<QLineF> lines;
    for (int i = 0; i < half; ++i)
        lines << QLineF(x + i, y0 + i, x + i, y0 + i + gap);
    // Starts the rising part one row above the last falling stroke. At scale 1, size is 7 and half
    // is 3, so the strokes begin at rows 3, 4, 5, 4, 3, 2, 1 below y.
    const int x2 = x + half, y2 = y0 + half - 2;
    for (int j = 0; j < size - half; ++j)
        lines << QLineF(x2 + j, y2 - j, x2 + j, y2 - j + gap);
    p->setPen(pal.color((opt->state & State_On) ? QPalette::HighlightedText : QPalette::Text));
    p->drawLines(lines);
}

// Composes the handle in a pixmap the size of the rectangle: background first, then as many whole
// copies of the grip image as fit, centred along the handle.
void OrvexStyle::drawIndicatorToolBarHandle(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QColor darkFrame = pal.color(QPalette::Window).darker(178);
    const QColor softFrame =
        mixColors(pal.color(w ? w->backgroundRole() : QPalette::Window), darkFrame, 50);
    const QRect r = opt->rect;
    QPixmap pm(r.size());
    pm.fill(Qt::transparent);
    QPainter hp(&pm);
    const QRect l(0, 0, r.width(), r.height());
    hp.fillRect(l, pal.brush(w ? w->backgroundRole() : QPalette::Window));
    // The file under the style path has priority; the built-in resource is used only if that
    // cannot be loaded.
    QImage image(stylePath(QStringLiteral("skin/toolbar-handle.png")));
    if (image.isNull())
        image = QImage(QStringLiteral(":/Styles/OrvexStyle/skin/toolbar-handle.png"));
    // Recolouring works by replacing palette entries 1 to 3, so it needs an indexed image with at
    // least 4 colours. Entry 0 is kept, and an image in another format is drawn in its own
    // colours.
    if (!image.isNull() && image.format() == QImage::Format_Indexed8 && image.colorCount() >= 4) {
        QColor c1 = softFrame;
        c1.setAlpha(170);
        image.setColor(1, c1.rgba());
        image.setColor(2, mixColors(c1, pal.color(QPalette::Light), 50).rgba());
        image.setColor(3, pal.color(QPalette::Light).rgba());
    }
    const int o = shapeOf(w) == QLatin1String("ToolBar") ? 1 : 3;
    // Guards the divisions below against an image that failed to load; the handle then shows only
    // its background.
    if (image.width() > 0 && image.height() > 0) {
        if (opt->state & State_Horizontal) {
            // A height of 20 with an image 3 high gives 6 copies starting at row 1. If not even
            // one copy fits, n is 0 and none is drawn.
            const int n = r.height() / image.height();
            const int start = (r.height() - n * image.height()) / 2;
            for (int i = 0; i < n; ++i)
                hp.drawImage(o, start + i * image.height(), image);
        } else {
            const int n = r.width() / image.width();
            const int start = (r.width() - n * image.width()) / 2;
            for (int i = 0; i < n; ++i)
                hp.drawImage(start + i * image.width(), o, image);
        }
    }
    hp.end();
    p->drawPixmap(r.topLeft(), pm);
}

// Draws two parallel lines, on the opposite edges of the rectangle, running across the toolbar's
// direction. In a rectangle one pixel thick they coincide and the Base line, drawn second, is the
// one that shows.
void OrvexStyle::drawIndicatorToolBarSeparator(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QColor darkFrame = pal.color(QPalette::Window).darker(178);
    const QColor softFrame =
        mixColors(pal.color(w ? w->backgroundRole() : QPalette::Window), darkFrame, 50);
    const QRect r = opt->rect;
    PainterStateGuard g(p);
    if (opt->state & State_Horizontal) {
        p->setPen(softFrame);
        p->drawLine(r.left(), r.top() + 1, r.left(), r.bottom() - 2);
        p->setPen(pal.color(QPalette::Base));
        p->drawLine(r.right(), r.top() + 1, r.right(), r.bottom() - 2);
    } else {
        p->setPen(softFrame);
        p->drawLine(r.left() + 1, r.top(), r.right() - 2, r.top());
        p->setPen(pal.color(QPalette::Base));
        p->drawLine(r.left() + 1, r.bottom(), r.right() - 2, r.bottom());
    }
}

// The rectangle's shape tells where the drop goes: zero height gives a horizontal line, zero width
// a vertical one, and a real area an outline around the item. The painter's current pen is used as
// it is.
void OrvexStyle::drawIndicatorItemViewItemDrop(const QStyleOption* opt, QPainter* p) const
{
    const QRect r = opt->rect;
    if (r.width() == 0 && r.height() == 0)
        return;
    if (r.height() == 0)
        p->drawLine(r.topLeft(), r.topRight());
    else if (r.width() == 0)
        p->drawLine(r.topLeft(), r.bottomLeft());
    else if (r.width() > 0 && r.height() > 0)
        p->drawRect(r.adjusted(0, 0, -1, -1));
}

// Paints a row background only if the row is selected or alternate; otherwise whatever lies
// beneath stays visible.
void OrvexStyle::drawPanelItemViewRow(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* vi = qstyleoption_cast<const QStyleOptionViewItem*>(opt);
    if (!vi)
        return;
    const QPalette::ColorGroup cg = !(opt->state & State_Enabled) ? QPalette::Disabled
                                    : (opt->state & State_Active) ? QPalette::Active
                                                                  : QPalette::Inactive;
    // The hint is asked through proxy() so that a wrapping style can override it. If it is off, a
    // selected row is treated like any other and can still get its alternate colour.
    if ((opt->state & State_Selected) && proxy()->styleHint(SH_ItemView_ShowDecorationSelected, opt, w))
        p->fillRect(r, pal.brush(cg, QPalette::Highlight));
    else if (vi->features & QStyleOptionViewItem::Alternate)
        p->fillRect(r, pal.brush(cg, QPalette::AlternateBase));
}

void OrvexStyle::drawNewsItemBackground(const QStyleOption* opt, QPainter* p) const
{
    const QRect r = opt->rect;
    if (!qstyleoption_cast<const QStyleOptionFrame*>(opt))
        return;
    const QColor c = ext(ExtendedRole::NotificationsNewsItemBackgroundColor);
    PainterStateGuard g(p);
    // Pen and brush share one colour, so the outline blends into the fill.
    p->setPen(c);
    p->setBrush(c);
    p->drawRect(r);
}

// The caller supplies the polygon in painter coordinates; this only colours it and adds the shadow
// edge.
void OrvexStyle::drawIndicatorPolygon(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const auto* poly = qstyleoption_cast<const ToolButtonPolygonOption*>(opt);
    if (!poly)
        return;
    const bool enabled = opt->state & State_Enabled;
    const QColor c = enabled ? extendedColor(ExtendedRole::IndicatorArrowBase, pal.color(QPalette::Dark))
                             : extendedColor(ExtendedRole::IndicatorArrowDisabled, pal.color(QPalette::HighlightedText));
    PainterStateGuard g(p);
    p->setPen(c);
    p->setBrush(c);
    p->drawPolygon(poly->polygon, Qt::OddEvenFill);
    // The shadow runs from the first to the second point, so the order of the caller's points
    // decides which edge gets it. The size test guards access to the second point, and disabled
    // polygons get no shadow.
    if (enabled && poly->polygon.size() > 1) {
        const QColor sh = extendedColor(ExtendedRole::IndicatorArrowShadow, pal.color(QPalette::Dark));
        p->setPen(sh);
        p->setBrush(sh);
        p->drawLine(poly->polygon.point(0), poly->polygon.point(1));
    }
}

} // namespace Orvex::Style
