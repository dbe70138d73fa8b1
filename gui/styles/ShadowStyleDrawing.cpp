// The shadow styles' drawing: primitives, controls and complex controls.
#include "gui/styles/ShadowStyles.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/detail/StyleHelpers.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <QApplication>
#include <QLayoutItem>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

namespace Orvex::Style {

using detail::corners;
using detail::dockedItem;
using detail::flag;
using detail::shapeOf;

namespace {


// Paints the dark shadow theme by sending each drawing request through one of three switches
// (primitives, controls, complex controls) to a helper, with ModernStyle taking the requests not
// handled here. A helper typically casts the option to the type it needs, returns without painting
// when the cast or version test fails, and then draws from palette colours, extended roles and
// flags looked up on the widget. State flags such as hover, pressed and focus choose colours and
// pen widths, and rectangles are inset by half the pen so strokes land on whole pixels. Some
// shading and arrow brightness depends on the object name of the application's style, which need
// not be the object doing the drawing. Paint order matters throughout, because later shapes cover
// the ends or corners of earlier ones.
QString appStyleName() { return QApplication::style()->objectName(); }

} // namespace

// ------------------------------------------------------------------ primitives
void ModernDarkShadow::drawPrimitive(PrimitiveElement element, const QStyleOption* opt, QPainter* p,
                                     const QWidget* w) const
{
    FakeDisabledGuard fake(opt, w);
    // The lines below read palette and rect through opt, so a null option has to leave here; the
    // base class gets the call unchanged.
    if (!opt) {
        ModernStyle::drawPrimitive(element, opt, p, w);
        return;
    }
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;

    // Switching on the unsigned value lets this style's own element numbers stand as cases beside
    // Qt's, which the PrimitiveElement type alone would not cover cleanly.
    switch (unsigned(element)) {
    case PE_FrameLineEdit:
        drawFrameLineEdit(opt, p, w);
        return;
    case PE_PanelButtonCommand:
        drawPanelButtonCommand(opt, p, w);
        return;
    case PE_PanelButtonTool:
        drawPanelButtonTool(opt, p, w);
        return;
    case PE_IndicatorRadioButton:
        drawIndicatorRadioButton(opt, p);
        return;
    case PE_PanelStatusBar: {
        PainterStateGuard g(p, true);
        // The fill starts one pixel below the top of the rect and the line is drawn over that
        // first filled row. For a bar 20 pixels high at y = 0, row 0 stays untouched, row 1 is the
        // line and rows 2 to 19 show the fill. The fill comes from the application palette, while
        // the line uses the option's own palette.
        QRect R = r;
        R.setTop(R.top() + 1);
        p->fillRect(R, QGuiApplication::palette().brush(QPalette::Window));
        p->setPen(pal.color(QPalette::Active, QPalette::Midlight));
        p->drawLine(R.topLeft(), R.topRight());
        return;
    }
    case PE_ItemViewItemBase: {
        const auto* vi = qstyleoption_cast<const QStyleOptionViewItem*>(opt);
        // An option of another type or an older version paints nothing and is not passed on to
        // ModernStyle, so a failed test leaves the item's background as it was.
        if (vi && vi->version >= 4)
            p->fillRect(r, pal.color(QPalette::Base));
        return;
    }
    case PE_ToolButtonHighlight: {
        if (!qstyleoption_cast<const QStyleOptionToolButton*>(opt))
            return;
        QPainterPath path;
        // A one-pixel margin is kept on each side: a 24 by 24 button gets a 22 by 22 highlight
        // starting at (1, 1).
        path.addRoundedRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2), scaled(4), scaled(4));
        p->fillPath(path, pal.color(QPalette::Base));
        return;
    }
    case PE_ShadowFrame:
        drawShadowFrame(opt, p);
        return;
    default:
        ModernStyle::drawPrimitive(element, opt, p, w);
        return;
    }
}


// Draws the field's background and border in one call, since the brush set first also fills the
// shape the pen outlines. The modern flag gives a rounded field and takes precedence over NoFrame;
// without it the field is a plain rectangle. With NoFrame and no modern flag nothing is painted,
// background included.
void ModernDarkShadow::drawFrameLineEdit(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt);
    if (!f || f->version < 3)
        return;
    PainterStateGuard g(p);
    p->setBrush(flag(w, "About") ? QColor(85, 85, 85) : ext(ExtendedRole::ButtonNormalColor));
    const bool focused = opt->state & State_HasFocus;
    if (flag(w, "qlineEditModernStyle")) {
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(QPen(focused ? focus : ext(ExtendedRole::ComboBoxFrameColor), focused ? 2.0 : 1.0, Qt::SolidLine,
                       Qt::SquareCap, Qt::BevelJoin));
        // The half-pixel inset centres a 1-pixel pen on pixel centres. When focused, the pen is 2
        // wide, so the rectangle shrinks by another pixel per side to keep the thicker stroke
        // inside. For a 100-wide field, the normal outline runs from 0.5 to 99.5 and the focused
        // one from 1.5 to 98.5, whose stroke reaches 0.5 and 99.5.
        QRectF R(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1);
        if (focused)
            R.adjust(1, 1, -1, -1);
        p->drawRoundedRect(R, 4, 4, Qt::AbsoluteSize);
        p->setRenderHint(QPainter::Antialiasing, false);
    } else if (!flag(w, "NoFrame")) {
        // Half the line width is taken off at each edge so the stroke's outer side meets the rect
        // exactly. A focused 100-wide field gives x = 1 and width 98, and the stroke covers 0 to
        // 100. Dividing by 2.0 matters, because integer division would turn the 1-pixel case into
        // no inset.
        const int lw = focused ? 2 : 1;
        QPen pen(focused ? focus : pal.color(QPalette::Active, QPalette::Midlight), lw);
        pen.setJoinStyle(Qt::MiterJoin);
        p->setPen(pen);
        p->drawRect(QRectF(r.left() + lw / 2.0, r.top() + lw / 2.0, r.width() - lw, r.height() - lw));
    }
}

// Draws a push button's face and frame. The colours are settled first from the state, then focus
// may replace the frame colour and width, and a single rectangle or rounded rectangle is drawn
// with both.
void ModernDarkShadow::drawPanelButtonCommand(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    if (!qstyleoption_cast<const QStyleOptionButton*>(opt))
        return;
    QColor fill, frame;
    // The first matching state wins, so the order of these tests is a rule: hover, then checked,
    // then pressed, then normal. A checked button under the mouse therefore shows the hover
    // colours, and a disabled button falls through to the last branch whatever its other flags.
    if (enabled && (opt->state & State_MouseOver)) {
        fill = ext(ExtendedRole::ButtonHoveredColor);
        frame = ext(ExtendedRole::ButtonHoveredFrame);
    } else if (enabled && (opt->state & State_On)) {
        fill = frame = ext(ExtendedRole::ButtonCheckedColor);
    } else if (enabled && (opt->state & State_Sunken)) {
        fill = ext(ExtendedRole::ButtonClickedColor);
        frame = ext(ExtendedRole::ButtonClickedFrame);
    } else {
        fill = ext(ExtendedRole::ButtonNormalColor);
        frame = ext(ExtendedRole::ComboBoxFrameColor);
        if (!enabled) {
            fill = fill.lighter(100);
            frame = frame.lighter(100);
        }
    }
    qreal pw = qRound(scaled(1));
    // Focus overrides the frame chosen above but leaves the fill alone, so a focused button still
    // shows whether it is hovered or checked. The focus frame has a fixed width of 2 and does not
    // grow with the interface scale.
    if (opt->state & State_HasFocus) {
        frame = focus;
        pw = 2;
    }
    PainterStateGuard g(p);
    const qreal rad = scaled(4);
    // Depends on the final pen width, so it has to follow the focus test. With pw = 2 an 80 by 24
    // button gives (1, 1, 78, 22), and the stroke then fills the outer two pixels without leaving
    // the rect.
    const QRectF R(r.left() + pw / 2, r.top() + pw / 2, r.width() - pw, r.height() - pw);
    p->setPen(QPen(frame, pw, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p->setBrush(fill);
    const bool aa = p->testRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::Antialiasing, true);
    if (flag(w, "RectangularPushButton"))
        p->drawRect(R);
    else
        p->drawRoundedRect(R, rad, rad, Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, aa);
}

// Paints a tool button's panel in one of two ways, chosen by its shape name. The shapes
// "ToolButton" and "None" get a self-contained tinted rectangle and return; the rest get a
// highlight or a plain background, followed by an optional frame.
void ModernDarkShadow::drawPanelButtonTool(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const bool hovered = opt->state & State_MouseOver;
    const bool sunken = opt->state & State_Sunken;
    const bool on = opt->state & State_On;
    QString shape = shapeOf(w);
    // A widget without a shape of its own takes its parent's, so a container can set the look for
    // the buttons directly inside it. The lookup goes one level up and no further.
    if (shape.isEmpty() && w)
        shape = shapeOf(w->parentWidget());
    if (shape == QLatin1String("ToolButton") || shape == QLatin1String("None")) {
        PainterStateGuard g(p);
        const QColor h = ext(ExtendedRole::ToolButtonHighlight, pal.color(QPalette::Dark));
        p->setPen(extendedColor(ExtendedRole::TooLButtonBorder));
        // Each state that is absent adds to the percentage handed to mixColors. Pressed, hovered
        // and checked together give 55, hover alone gives 55 + 15 + 20 = 90, and an idle button
        // gives 100.
        const int pct = 55 + (sunken ? 0 : 15) + (hovered ? 0 : 10) + (on ? 0 : 20);
        p->setBrush(mixColors(ext(ExtendedRole::ButtonNormalColor), h, pct));
        const int t = sc(1);
        // A pen-stroked QRect covers one pixel more than its width and height, so the right and
        // bottom edges are pulled in to make room for the border.
        p->drawRect(corners(r.left(), r.top(), r.right() - t, r.bottom() - t));
        return;
    }
    // Hover counts only while the button is enabled, but a checked button is highlighted even when
    // disabled. NoBG suppresses the plain background and has no effect on the highlight.
    if ((hovered && enabled) || on)
        drawToolPanelHighlight(opt, p, w);
    else if (!flag(w, "NoBG"))
        p->fillRect(r, ext(ExtendedRole::ToolButtonBG));
    // The frame goes on after the background so that it stays visible. Checked buttons, auto-raise
    // buttons and the "ToolType" and "ToolBar" shapes are left without one.
    if (shape != QLatin1String("ToolType") && shape != QLatin1String("ToolBar") && !on &&
        !(opt->state & State_AutoRaise))
        drawToolPanelFrame(opt, p, w);
}

// Picks a skin image for the indicator and adds a focus ring around it in code. The image is
// placed at the rect's top left in its own size and is not stretched to the rect.
void ModernDarkShadow::drawIndicatorRadioButton(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const bool on = opt->state & State_On;
    // Disabled outranks pressed, and pressed outranks hovered. A checked, enabled button under the
    // mouse yields "skin/radiobutton-checked-hovered.svg", while an idle unchecked one has no
    // suffix: "skin/radiobutton-normal.svg".
    const char* state = !enabled ? "-disabled" : (opt->state & State_Sunken) ? "-clicked"
                        : (opt->state & State_MouseOver) ? "-hovered" : "";
    QPixmap pm;
    // The byte array made by toLatin1() lives until the end of this statement, so the pointer is
    // valid for the duration of the call. Keeping that pointer in a variable for later use would
    // leave it dangling.
    loadSkinPixmap(QString::asprintf("skin/radiobutton-%s%s.svg", on ? "checked" : "normal", state).toLatin1().constData(), pm);
    // If no image was loaded the indicator is skipped, but the focus ring below is still drawn.
    if (!pm.isNull())
        p->drawPixmap(r.topLeft(), pm);
    if (opt->state & State_HasFocus) {
        PainterStateGuard g(p);
        const bool aa = p->testRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addEllipse(QRectF(QPointF(r.left() + 1, r.top() + 1), QPointF(r.right() - 2, r.bottom() - 2)));
        p->setBrush(Qt::NoBrush);
        // The same ellipse is stroked twice. The 3-wide stroke in the window colour goes first and
        // the 1.75-wide focus stroke lies on top, leaving about 0.6 of a pixel of window colour on
        // each side to set the ring off from the image. Swapping the two would hide the ring.
        p->setPen(QPen(pal.color(QPalette::Window), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p->drawPath(path);
        p->setPen(QPen(focus, 1.75, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p->drawPath(path);
        p->setRenderHint(QPainter::Antialiasing, aa);
    }
}

void ModernDarkShadow::drawShadowFrame(const QStyleOption* opt, QPainter* p) const
{
    const auto* sf = qstyleoption_cast<const ShadowStyleOption*>(opt);
    if (!sf || sf->version < 1)
        return;
    p->setRenderHint(QPainter::Antialiasing, true);
    const qreal rad = qRound(uiScale() * 8);
    QPainterPath path;
    // The size comes from frameRect but its position is not used: the outline starts at a fixed
    // (4.5, 4.5). A 200 by 100 frame gives a path of 199 by 99. The .5 centres the 1-pixel pen on
    // a pixel column.
    path.addRoundedRect(QRectF(4.5, 4.5, sf->frameRect.width() - 1, sf->frameRect.height() - 1), rad, rad);
    p->setPen(QPen(extendedColor(ExtendedRole::FloatingDockFrameColor), 1));
    p->drawPath(path);
}

// ------------------------------------------------------------------ controls
void ModernDarkShadow::drawControl(ControlElement element, const QStyleOption* opt, QPainter* p,
                                   const QWidget* w) const
{
    FakeDisabledGuard fake(opt, w);
    // The helpers called from the switch dereference opt straight away without testing it
    // themselves, so they rely on this check having been made.
    if (!opt) {
        ModernStyle::drawControl(element, opt, p, w);
        return;
    }

    switch (unsigned(element)) {
    case CE_TabBarTabShape:
        drawTabBarTabShape(opt, p, w);
        return;
    case CE_MenuItem:
        drawMenuItem(element, opt, p, w);
        return;
    case CE_ScrollBarSlider:
        drawScrollBarSlider(opt, p, w);
        return;
    case CE_ComboBoxLabel: {
        // the modern label, with the painter's clip given back
        PainterStateGuard g(p);
        ModernStyle::drawControl(element, opt, p, w);
        return;
    }
    // These numbers belong to the style's own controls, not to Qt's enumeration, so they are cast
    // to the type the switch works on.
    case unsigned(CE_ToolPalettePanel):
        drawToolPalettePanel(opt, p, w);
        return;
    case unsigned(CE_MouseInfoPanel):
        drawMouseInfoPanel(opt, p, w);
        return;
    case unsigned(CE_PushTab):
        drawPushTab(element, opt, p, w);
        return;
    default:
        ModernStyle::drawControl(element, opt, p, w);
        return;
    }
}


// Draws one tab in layers: first a band strip behind it, then either an open outline for an
// unselected tab or a filled shape for the selected one. A bar with a single tab skips the band
// and takes the filled path even if the tab is not selected. The geometry is worked out once in T,
// and the later rectangles are derived from it.
void ModernDarkShadow::drawTabBarTabShape(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
    if (!tab || tab->version < 3)
        return;
    PainterStateGuard g(p);
    // T below is deliberately larger than the tab, so the clip is what cuts off the unwanted
    // edges. Without it they would be painted over the neighbouring tabs.
    p->setClipRect(r);
    const auto* bar = qobject_cast<const QTabBar*>(w);
    const QWidget* parent = w ? w->parentWidget() : nullptr;
    const bool prefTab = flag(parent, "PrefTab"), allTabs = flag(parent, "AllTabs"), tabDoc = flag(parent, "TabDoc");
    const bool orvexBar = w && w->inherits("Orvex::GUI::TabBar");
    const bool inDock = orvexBar && isInFloatingDock(w);
    const bool selected = opt->state & State_Selected;
    const bool first = tab->position == QStyleOptionTab::Beginning || tab->position == QStyleOptionTab::OnlyOneTab;
    const QColor line = pal.color(QPalette::Active, QPalette::Midlight);
    const QColor band = ext(ExtendedRole::ActiveTabHeaderColor);
    QColor active = ext(ExtendedRole::TabRealBackgroundColor);
    // A colour set on the tab bar replaces the theme's colour for the selected tab, both in the
    // fill and in the line that joins the tab to its page.
    if (w && w->property("ActiveTabColor").isValid())
        active = w->property("ActiveTabColor").value<QColor>();
    // P pushes the tab's outer edge beyond the clip, and b does the same for the starting edge of
    // the first tab. At y = 0 the top stroke is centred on 0.5 - P: with P = 0 it is fully
    // visible, with P = 1 it lies between -1 and 0 and disappears, and with 0.7 a faint part
    // remains.
    qreal P = 0, b = 0;
    if (orvexBar || tabDoc) {
        P = (orvexBar && !tabDoc && !inDock) ? 0.7 : 1.0;
        b = first ? 1 : 0;
    }
    const qreal x = r.x(), y = r.y(), wd = r.width(), ht = r.height();
    // Qt numbers the rounded shapes north, south, west, east as 0 to 3 and the triangular ones in
    // the same order as 4 to 7, so the remainder gives the side for both families.
    const int side = tab->shape % 4;
    QRectF T;
    // Each case stretches the outer edge by P and the starting edge by b, and stops one pixel
    // short on the side facing the page. A first north tab at (0, 0), 80 by 24, with P = 1 and b =
    // 1 gives (-1, -1, 81, 24), which ends at y = 23.
    switch (side) {
    case 1: T = QRectF(x - b, y + 1, wd + b, ht + P - 1); break;
    case 2: T = QRectF(x - P, y - b, wd + P - 1, ht + b); break;
    case 3: T = QRectF(x + 1, y - b, wd + P - 1, ht + b); break;
    default: T = QRectF(x - b, y - P, wd + b, ht + P - 1); break;
    }
    const qreal rr = scaled(6);
    // Without a QTabBar the count is taken as 1, which leads to the filled drawing and means that
    // the code for several tabs can rely on bar being set.
    const int count = bar ? bar->count() : 1;
    p->setRenderHint(QPainter::Antialiasing, true);
    if (count > 1) {
        const QRectF B(T.x(), T.y(), T.width(), T.height() - 1);
        QPainterPath path;
        // The line along the top of the band is full length for tabs in the middle. Where the band
        // has a rounded end it is cut to a piece rr long at the opposite end, so it does not cross
        // the rounded corner.
        QLineF L(B.left(), B.top() + 0.5, B.right(), B.top() + 0.5);
        if (first && (allTabs || prefTab)) {
            path.moveTo(B.bottomLeft());
            path.lineTo(B.left(), B.top() + rr);
            // Qt measures arc angles counter-clockwise from three o'clock. Starting at 180 and
            // sweeping -90 goes clockwise from the left side to the top, which rounds the top left
            // corner; 90 with -90 rounds the top right one.
            path.arcTo(QRectF(B.left(), B.top(), 2 * rr, 2 * rr), 180, -90);
            path.lineTo(B.topRight());
            path.lineTo(B.bottomRight());
            L.setP1(QPointF(B.right() - rr, L.y1()));
        } else if (tab->position == QStyleOptionTab::End) {
            path.moveTo(B.topLeft());
            path.lineTo(B.right() - rr, B.top());
            path.arcTo(QRectF(B.right() - 2 * rr, B.top(), 2 * rr, 2 * rr), 90, -90);
            path.lineTo(B.bottomRight());
            path.lineTo(B.bottomLeft());
            L.setP2(QPointF(B.left() + rr, L.y2()));
        } else {
            path.addRect(B);
        }
        p->fillPath(path, band);
        p->setPen(line);
        p->drawLine(L);
    }
    // Unselected tabs are only outlined, so the band painted above shows through as their
    // background. The early return keeps them out of the filled drawing below.
    if (!selected && count > 1) {
        p->setPen(line);
        p->setBrush(Qt::NoBrush);
        const QRectF R(T.x() + 0.5, T.y() + 0.5, T.width() - 1, T.height() - 1);
        QPainterPath path;
        if (first && !allTabs && !prefTab && !inDock) {
            path.moveTo(R.bottomLeft());
            path.lineTo(R.topLeft());
            path.lineTo(R.topRight());
        } else {
            int current = bar ? bar->currentIndex() : 0;
            // The tab's index is found by asking the bar which tab lies under the centre of the
            // rect. The first tab is known to be 0 in the flagged and docked cases, so no lookup
            // is made there.
            int index = (first && (allTabs || prefTab || inDock)) ? 0 : (bar ? bar->tabAt(r.center()) : 0);
            // The outline is left open on the side facing the selected tab. With tab 1 selected,
            // tab 3 gets its curve and side edge on the right and tab 0, when it reaches this
            // branch, gets them on the left, so neighbouring tabs do not draw a shared edge twice.
            if (current < index) {
                path.moveTo(R.topLeft());
                path.lineTo(R.right() - rr, R.top());
                path.arcTo(QRectF(R.right() - 2 * rr, R.top(), 2 * rr, 2 * rr), 90, -90);
                path.lineTo(R.bottomRight());
            } else {
                const qreal r2 = (first && inDock) ? scaled(8) : rr;
                path.moveTo(R.bottomLeft());
                path.lineTo(R.left(), R.top() + r2);
                path.arcTo(QRectF(R.left(), R.top(), 2 * r2, 2 * r2), 180, -90);
                path.lineTo(R.topRight());
            }
        }
        if (!path.isEmpty())
            p->drawPath(path);
        return;
    }
    p->setPen(line);
    p->setBrush(selected ? active : band);
    const QRectF R(T.x() + 0.5, T.y() + 0.5, T.width() - 1, T.height() - 1);
    QPainterPath path;
    // The shape is a union of overlapping pieces, and with the default odd-even rule the overlaps
    // would become holes. The call to simplified() at the end merges the pieces so the pen follows
    // only the outer contour.
    path.setFillRule(Qt::WindingFill);
    const qreal s6 = scaled(6), s8 = scaled(8);
    if (!first || allTabs || prefTab) {
        path.addRoundedRect(R, s6, s6);
        // A plain rectangle laid over the rounded one squares off the two corners facing the page.
        // For a north tab it starts s6 below the top, so the upper corners stay round and the
        // lower ones become square.
        switch (side) {
        case 1: path.addRect(R.x(), R.y(), R.width(), R.height() - s6); break;
        case 2: path.addRect(R.x() + s6, R.y(), R.width() - s6, R.height()); break;
        case 3: path.addRect(R.x(), R.y(), R.width() - s6, R.height()); break;
        default: path.addRect(R.x(), R.y() + s6, R.width(), R.height() - s6); break;
        }
    } else {
        // The first tab's top left corner is built separately. The rounded rectangle starts s8 / 2
        // further in and supplies the top right curve, and the rectangle after it squares the
        // bottom. In a floating dock an ellipse then gives the top left a radius of s8; elsewhere
        // a rectangle makes it square.
        path.addRoundedRect(QRectF(R.x() + s8 / 2, R.y(), R.width() - s8 / 2, R.height()), s6, s6);
        path.addRect(R.x(), R.y() + s8, R.width(), R.height() - s8);
        if (inDock)
            path.addEllipse(QRectF(R.x(), R.y(), 2 * s8, 2 * s8));
        else
            path.addRect(R.x(), R.y(), R.width() - s6, R.height());
    }
    p->drawPath(path.simplified());
    // The edge towards the page is painted over in the tab's own colour, so the selected tab
    // appears to run into its page. The line stops one pixel short at both ends to keep the side
    // strokes whole, and it must follow drawPath, which draws the border being covered.
    if (selected) {
        p->setPen(active);
        switch (side) {
        case 1: p->drawLine(QPointF(R.left() + 1, R.top()), QPointF(R.right() - 1, R.top())); break;
        case 2: p->drawLine(QPointF(R.right(), R.top() + 1), QPointF(R.right(), R.bottom() - 1)); break;
        case 3: p->drawLine(QPointF(R.left(), R.top() + 1), QPointF(R.left(), R.bottom() - 1)); break;
        default: p->drawLine(QPointF(R.left() + 1, R.bottom()), QPointF(R.right() - 1, R.bottom())); break;
        }
    }
}

// Draws separators completely, hands ordinary items to ModernStyle, and treats sub-menu items as
// an ordinary item plus an arrow of its own.
void ModernDarkShadow::drawMenuItem(ControlElement element, const QStyleOption* opt, QPainter* p,
                                    const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const bool enabled = opt->state & State_Enabled;
    const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
    if (!mi)
        return;
    if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
        PainterStateGuard g(p);
        p->fillRect(r, pal.color(QPalette::Window).lighter(103));
        const int m = sc(5);
        // Space taken by the caption, including a margin after it. It stays 0 for a separator
        // without text, so the rule then spans the whole item.
        int l = 0;
        if (!mi->text.isEmpty()) {
            p->setFont(mi->font);
            drawItemText(p, corners(x1 + m, y1, x2 - m, y2), Qt::AlignLeft | Qt::AlignVCenter, pal, enabled, mi->text,
                         QPalette::Text);
            l = m + mi->fontMetrics.horizontalAdvance(mi->text);
        }
        const bool rtl = opt->direction == Qt::RightToLeft;
        p->setPen(ext(ExtendedRole::MenuAndComboboxSplittersColor));
        const int y = (y1 + y2) / 2;
        // The rule gives way to the caption on the side where reading starts. With m = 5, x1 = 0,
        // x2 = 199 and a caption 40 wide, l is 45: the line runs from 50 to 196 left to right, and
        // from 5 to 151 right to left.
        p->drawLine(x1 + m + (rtl ? 0 : l), y, x2 - m + 2 - (rtl ? l : 0), y);
        return;
    }
    // Other items are the modern drawing with this style's metrics; the sub-menu arrow sits a
    // little differently.
    if (mi->menuItemType != QStyleOptionMenuItem::SubMenu) {
        ModernStyle::drawControl(element, opt, p, w);
        return;
    }
    // The caller's option is const, so a copy carries the changes. Presenting it as a Normal item
    // leaves the arrow to this method, and the same copy is then reused with the arrow's rect.
    QStyleOptionMenuItem copy = *mi;
    copy.menuItemType = QStyleOptionMenuItem::Normal;
    ModernStyle::drawControl(element, &copy, p, w);
    // The arrow box is sized from the item's height and centred vertically. For an item on rows 0
    // to 23, d is 20 and t is 12 - 5 = 7, giving a 10 by 10 box on rows 7 to 16 that ends 4 pixels
    // before the right edge. visualRect mirrors it for right-to-left layouts, and the arrow's
    // direction is switched to match.
    const int d = y2 - y1 - 3;
    const int t = y1 + (y2 - y1 + 1) / 2 - d / 4;
    copy.rect = visualRect(opt->direction, r, corners(x2 - d / 2 - 3, t, x2 - 4, t + d / 2 - 1));
    drawPrimitive(opt->direction == Qt::RightToLeft ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &copy, p, w);
}

// Draws the scroll bar's thumb as a pill. Flags on the widget move individual edges by a pixel,
// and the bar's orientation decides which flags are consulted.
void ModernDarkShadow::drawScrollBarSlider(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const bool hovered = opt->state & State_MouseOver;
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!bar)
        return;
    PainterStateGuard g(p);
    p->setPen(ext(ExtendedRole::SliderFrame, pal.color(QPalette::Active, QPalette::Mid)));
    QColor fill = ext(ExtendedRole::ScrollSliderColor);
    // Pressing brightens the thumb only in combination with hover: 110 for hover alone, 120 for
    // hover with pressed or on, and the plain colour without hover.
    if (hovered)
        fill = fill.lighter((opt->state & (State_Sunken | State_On)) ? 120 : 110);
    p->setBrush(fill);
    int left, top, right, bottom;
    if (bar->orientation == Qt::Horizontal) {
        left = x1;
        top = y1 + 2;
        right = x2;
        bottom = flag(w, "noDownBorder") ? y2 + 1 : y2;
    } else {
        left = flag(w, "noScrollLeftBorder") ? x1 - 1 : x1;
        right = flag(w, "noScrollRightBorder") ? x2 - 1 : x2 - 2;
        top = y1;
        bottom = y2;
    }
    // Half the shorter side becomes the corner radius, which makes the ends semicircular. A
    // vertical thumb at (0, 0), 12 by 60 with no flags has left = 0 and right = 9, so R is (1.5,
    // -0.5, 9, 59) and the radius is 4.5.
    const QRectF R(left + 1.5, top - 0.5, right - left, bottom - top);
    const qreal m = std::min(R.width(), R.height());
    const bool aa = p->testRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->drawRoundedRect(R, m / 2, m / 2, Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, aa);
}

// Fills the palette's background and, if it can be moved, draws its drag handle on top. The
// background follows the widget's own rect when there is a widget, not the option's rect.
void ModernDarkShadow::drawToolPalettePanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const double u = uiScale();
    const auto* tp = qstyleoption_cast<const ToolPaletteStyleOption*>(opt);
    if (!tp || tp->version < 1)
        return;
    PainterStateGuard g(p);
    QRect b = w ? w->rect() : r;
    // The cast truncates towards zero, so the bottom edge rises by whole pixels: 1 at a scale of
    // 1.5 and 2 at a scale of 2.
    b.setBottom(b.bottom() + int(-u));
    const QColor c = ext(ExtendedRole::ToolBarBackground, pal.color(QPalette::Window));
    p->setPen(c);
    p->setBrush(c);
    p->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    if (isInFloatingDock(w))
        path.addRoundedRect(QRectF(b), 8 * u, 8 * u);
    else
        path.addRect(QRectF(b));
    p->fillPath(path, c);
    p->drawPath(path);
    p->setRenderHint(QPainter::Antialiasing, false);
    if (tp->movable) {
        const QRect h = subElementRect(SE_ToolBarHandle, opt, w);
        if (h.isValid()) {
            const_cast<QStyleOption*>(opt)->rect = h;
            drawPrimitive(PE_IndicatorToolBarHandle, opt, p, w);
        }
    }
}

// Draws a popup panel together with its shadow inside the widget's own area. It works from the
// origin and uses just the size of the widget or rect, so the painter's origin has to be the
// panel's top left corner.
void ModernDarkShadow::drawMouseInfoPanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    PainterStateGuard g(p);
    const int pr = qRound(scaled(4)), q = qRound(scaled(6));
    const QSize size = w ? w->size() : r.size();
    // The panel is made smaller by pr on the right and bottom to leave room for the shadow. With
    // pr = 4 a 200 by 100 widget gives a panel of 196 by 96. The shadow has to be drawn before the
    // panel, which covers the area they share.
    const QRect R = corners(0, 0, size.width() - 1 - pr, size.height() - 1 - pr);
    drawDropShadow(p, R, pr, q, 0.3);
    p->setPen(pal.color(QPalette::Midlight));
    QColor fill = pal.color(QPalette::Base);
    // If both flags are set, NewsWidgetsContainer wins.
    if (flag(w, "NewsWidgetsContainer"))
        fill = pal.color(QPalette::Window);
    else if (flag(w, "TXTpopup"))
        fill = ext(ExtendedRole::ComboboxNormalColor);
    p->setBrush(fill);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->drawRoundedRect(QRectF(0.5, 0.5, R.width() - 1, R.height() - 1), q, q);
    p->setRenderHint(QPainter::Antialiasing, false);
}

// Draws one button of a pair of push tabs. The Before and After properties say which half of the
// tab shape this button contributes, and a widget with neither property is left to ModernStyle.
void ModernDarkShadow::drawPushTab(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const double u = uiScale();
    const auto* tab = static_cast<const TabButtonStyleOption*>(opt);
    // The option is identified by its type and version fields, and nothing is read through tab
    // until this test has passed.
    if (opt->type != QStyleOption::SO_ToolButton || opt->version < 1)
        return;
    if (!w || (!w->property("Before").isValid() && !w->property("After").isValid())) {
        ModernStyle::drawControl(element, opt, p, w);
        return;
    }
    // After takes precedence when both properties are true. If they exist but are both false, no
    // tab shape is added, and what remains is the background, the text and, when unchecked, the
    // bottom line.
    const bool after = w->property("After").toBool();
    const bool before = !after && w->property("Before").toBool();
    PainterStateGuard g(p, true);
    const qreal x = r.x(), y = r.y(), wd = r.width(), ht = r.height(), cx = x + wd / 2;
    const QPalette wp = w->palette();
    p->fillRect(r, wp.color(QPalette::Window));
    p->setRenderHint(QPainter::Antialiasing, true);
    // t is the pen width rounded to whole pixels, a is half of it for placing strokes, and q is
    // the corner radius.
    const qreal t = qRound(u), a = t / 2, q = 5 * u;
    p->setBrush(wp.color(QPalette::Base));
    QPen pen(wp.color(QPalette::Midlight), t, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    if (tab->checked || tab->dashedOutline) {
        if (!tab->checked)
            pen.setStyle(Qt::DashLine);
        p->setPen(pen);
        QPainterPath path;
        // As with the tab bar, overlapping pieces are merged under the winding rule so that no
        // inner edges are stroked. A "before" button ends up with a rounded top right corner and
        // an "after" button with a rounded top left one; the last rectangle in each branch squares
        // the bottom corner on that same side.
        path.setFillRule(Qt::WindingFill);
        if (before) {
            path.addRect(x - a, y - a, wd / 2, ht + 2 * a);
            // For a 100-wide button at x = 0 with a = 0.5 and q = 5, this piece runs from 45 to
            // 99.5. It overlaps the left piece by enough to hide its own rounded left corners.
            path.addRoundedRect(QRectF(cx - q, y - a, q + wd - wd / 2 - a, ht + 2 * a), q, q);
            path.addRect(cx, y + ht / 2, wd - wd / 2 - a, ht + a - ht / 2);
        } else if (after) {
            path.addRoundedRect(QRectF(x + a, y - a, wd / 2 - 2 * a, ht + 2 * a), q, q);
            path.addRect(cx - q, y - a, q + a + wd - wd / 2, ht + 2 * a);
            path.addRect(x + a, y + ht / 2, wd / 2 - 2 * a, ht + a - ht / 2);
        }
        p->drawPath(path.simplified());
    }
    // The checked tab has no bottom line, which leaves it open towards what lies beneath. The
    // style is set back to solid because the dashed-outline case above changed the same pen.
    if (!tab->checked) {
        pen.setStyle(Qt::SolidLine);
        p->setPen(pen);
        p->drawLine(QPointF(a, ht - a), QPointF(wd - a, ht - a));
    }
    QFont font = w->font();
    font.setWeight(tab->checked ? QFont::Bold : QFont::Normal);
    p->setFont(font);
    QApplication::style()->drawItemText(p, r, Qt::AlignCenter, wp, tab->enabled, tab->text, QPalette::ButtonText);
}

// ------------------------------------------------------------------ complex controls
void ModernDarkShadow::drawComplexControl(ComplexControl control, const QStyleOptionComplex* opt, QPainter* p,
                                          const QWidget* w) const
{
    FakeDisabledGuard fake(opt, w);
    // As in drawControl, the helpers below use opt without testing it, so a null option must not
    // get past this point.
    if (!opt) {
        ModernStyle::drawComplexControl(control, opt, p, w);
        return;
    }

    switch (unsigned(control)) {
    case CC_SpinBox:
        drawSpinBox(opt, p, w);
        return;
    case CC_ComboBox:
        drawComboBox(opt, p, w);
        return;
    case CC_ScrollBar:
        // The cast serves as a type test: an option that is not a slider option draws nothing.
        if (qstyleoption_cast<const QStyleOptionSlider*>(opt))
            drawFlatScrollBar(opt, p, w, QPalette::Base, true);
        return;
    case CC_Slider:
        drawSlider(opt, p, w);
        return;
    case unsigned(CC_MainWindowFrame):
        drawMainWindowFrame(opt, p);
        return;
    case unsigned(CC_LineDockFrame):
        drawLineDockFrame(opt, p, w);
        return;
    case unsigned(CC_FloatingDockFrame):
        drawFloatingDockFrame(opt, p, w);
        return;
    case unsigned(CC_PanelHeader):
        drawPanelHeader(opt, p);
        return;
    case unsigned(CC_ColorSliderGroove):
        drawColorSliderGroove(opt, p, w);
        return;
    case unsigned(CC_DualSlider):
        drawDualSlider(opt, p, w);
        return;
    default:
        ModernStyle::drawComplexControl(control, opt, p, w);
        return;
    }
}


// Draws the spin box's frame and field, with a shaded inner edge while it is idle. The number
// itself is not drawn here, and the down arrow appears only for widgets flagged to have one.
void ModernDarkShadow::drawSpinBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const bool focused = opt->state & State_HasFocus;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const QString name = appStyleName();
    if (!qstyleoption_cast<const QStyleOptionSpinBox*>(opt))
        return;
    PainterStateGuard g(p);
    const bool active = enabled && (opt->state & (State_MouseOver | State_Sunken | State_On));
    const QColor field = ext(active ? ExtendedRole::ComboboxHoveredColor : ExtendedRole::ComboboxNormalColor);
    // v is the opacity of the shading, chosen by the application style's name. It stays 0 while
    // the box is hovered, pressed or on, and the whole shading block is then skipped, leaving a
    // flat field.
    double v = 0.0;
    if (!active)
        v = name == QLatin1String("ModernLightShadow") ? 0.05 : name == QLatin1String("ModernMidShadow") ? 0.1 : 0.2;
    const bool box = flag(w, "boxBorder");
    const QColor penColor = (focused || active) ? focus : ext(ExtendedRole::ComboBoxFrameColor);
    const qreal pw = focused ? 2.0 : box ? 1.0 : qRound(scaled(1));
    p->setRenderHint(QPainter::Antialiasing, true);
    const QRectF R(r.x() + pw / 2, r.y() + pw / 2, r.width() - pw, r.height() - pw);
    p->setPen(QPen(penColor, pw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p->setBrush(field);
    const qreal rad = scaled(4);
    if (box) {
        p->drawRect(R);
    } else {
        p->drawRoundedRect(R, rad, rad, Qt::AbsoluteSize);
        if (v != 0.0) {
            // m is half the shorter side, so a cannot exceed 0.5 and the gradient stops stay in
            // rising order. A 100 by 20 field gives m = 10 and a = 0.1, with stops at 0, 0.1,
            // 0.28, 0.82 and 1. The width test avoids a division by zero for a collapsed box.
            const qreal m = 0.5 * std::max(0.0, std::min(R.width(), R.height()));
            const qreal a = R.width() > 0 ? m / R.width() : 0.0;
            const auto black = [](double alpha) {
                QColor c(Qt::black);
                c.setAlphaF(alpha);
                return c;
            };
            // The centre sits just outside the top right corner and the radius equals the width,
            // so the darkness is strongest there and fades to nothing towards the left.
            QRadialGradient grad(QPointF(R.x() + R.width() + 1, R.y() + 1), R.width());
            grad.setColorAt(0, black(v));
            grad.setColorAt(a, black(v));
            grad.setColorAt(a + 0.2 * (1 - a), black(0.9 * v));
            grad.setColorAt(a + 0.8 * (1 - a), black(0.1 * v));
            grad.setColorAt(1, black(0));
            p->setPen(Qt::NoPen);
            p->setBrush(grad);
            p->drawRoundedRect(R, rad, rad, Qt::AbsoluteSize);
            p->setBrush(ext(ExtendedRole::SpinBoxBackgroundColor));
            // The inner panel covers most of the gradient and leaves a strip 2 pixels wide along
            // the top and the right, which is what reads as a shadow. With R = (0.5, 0.5, 99, 19)
            // and pw = 1 the panel is (1, 3, 96, 16). It must come after the gradient.
            p->drawRoundedRect(QRectF(R.x() + pw / 2, R.y() + pw / 2 + 2, R.width() - pw - 2, R.height() - pw - 2), rad,
                               rad, Qt::AbsoluteSize);
        }
    }
    if (flag(w, "SpinBoxDownArrow")) {
        const QRect D = subControlRect(CC_SpinBox, opt, SC_SpinBoxDown, w);
        // The offsets move from the middle of the button area to the point at which the pixmap is
        // placed; they are scaled along with the interface.
        drawLighterPixmap(p, arrowPath("components", enabled ? "normal" : "disabled"),
                          QPointF((D.left() + D.right()) / 2 - scaled(6), (D.top() + D.bottom()) / 2 + scaled(1)),
                          name == QLatin1String("ModernGray") ? 150 : 100);
    }
    p->setRenderHint(QPainter::Antialiasing, false);
}

// Draws the combo box's frame, field and arrow. The current text is not part of this, as it
// belongs to the CE_ComboBoxLabel control.
void ModernDarkShadow::drawComboBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const bool enabled = opt->state & State_Enabled;
    const bool focused = opt->state & State_HasFocus;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const QString name = appStyleName();
    const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (!cb)
        return;
    PainterStateGuard g(p);
    const bool active = enabled && (opt->state & (State_MouseOver | State_Sunken | State_On));
    const bool editable = enabled && cb->editable;
    const QColor brush = ext(active ? ExtendedRole::ComboboxHoveredColor
                             : (opt->state & State_Sunken) ? ExtendedRole::ComboboxClickedColor
                                                           : ExtendedRole::ComboboxNormalColor);
    const QRect F = subControlRect(CC_ComboBox, opt, SC_ComboBoxFrame, w);
    p->setRenderHint(QPainter::Antialiasing, true);
    const qreal pw = focused ? 2.0 : qRound(scaled(1));
    p->setPen(QPen(active ? focus : ext(ExtendedRole::ComboBoxFrameColor), pw, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p->setBrush(brush);
    p->drawRoundedRect(QRectF(F).adjusted(pw / 2, pw / 2, -pw / 2, -pw / 2), scaled(4), scaled(4), Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, false);
    const QRect A = subControlRect(CC_ComboBox, opt, SC_ComboBoxArrow, w);
    // The "checked" arrow is kept for an active box that cannot be edited; an editable one keeps
    // the normal arrow under the mouse.
    const char* state = !enabled ? "disabled" : (active && !editable) ? "checked" : "normal";
    drawLighterPixmap(p, arrowPath("topbar", state),
                      QPointF(A.x() + A.width() * 0.5 - scaled(4), A.y() + A.height() * 0.5 + scaled(1)),
                      name == QLatin1String("ModernDarkShadow") ? 150 : 100);
}

// Draws the groove as two separately coloured parts that meet under the middle of the handle, then
// the handle over the join.
void ModernDarkShadow::drawSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const bool enabled = opt->state & State_Enabled;
    const QColor midlight = pal.color(QPalette::Active, QPalette::Midlight);
    const double u = uiScale();
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!slider)
        return;
    PainterStateGuard g(p);
    const QRect G = subControlRect(CC_Slider, opt, SC_SliderGroove, w);
    QBrush left = ext(ExtendedRole::SliderLeftColor), right = ext(ExtendedRole::SliderRightColor);
    // The plain slider cast succeeds for the extended option too, so the version number is what
    // shows that the extra groove brush exists. The static_cast must stay behind this test.
    if (slider->version >= GradientSliderStyleOption::Version) {
        const auto* gs = static_cast<const GradientSliderStyleOption*>(slider);
        // A solid transparent groove brush means that none was supplied, and the two theme colours
        // are kept. Any other brush is used for both parts.
        if (!(gs->groove.style() == Qt::SolidPattern && gs->groove.color() == QColor(Qt::transparent)))
            left = right = gs->groove;
    }
    const int t = int(scaled(pixelMetric(PM_SliderGrooveInset, opt, w)));
    // Centres a groove of thickness t across the slider. With a thickness of 20 and t = 4, d is 8
    // and a horizontal groove takes rows 8 to 11 below the top of the groove rect.
    const int d = (pixelMetric(PM_SliderThickness, opt, w) - t) / 2;
    const QRect H = subControlRect(CC_Slider, opt, SC_SliderHandle, w);
    const qreal k = qRound(3 * u);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(midlight);
    p->setBrush(Qt::NoBrush);
    // Strokes the outline with whatever pen is current, then fills the same shape. It relies on
    // the brush being empty at this point, so the handle's brush must not be set until both parts
    // are drawn.
    const auto part = [&](const QRect& rect, const QBrush& brush) {
        p->drawRoundedRect(rect, k, k, Qt::AbsoluteSize);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), k, k);
        p->fillPath(path, brush);
    };
    if (slider->orientation == Qt::Horizontal) {
        const QRect strip = corners(G.left(), G.top() + d, G.right(), G.top() + d + t - 1);
        // The first part ends at mid - 1 and the second starts at mid, so they neither overlap nor
        // leave a gap. Their rounded inner ends are hidden by the handle, which is why the handle
        // is drawn last.
        const int mid = H.left() + H.width() / 2;
        part(corners(strip.left(), strip.top(), mid - 1, strip.bottom()), left);
        part(corners(mid, strip.top(), strip.right(), strip.bottom()), right);
    } else {
        const QRect strip = corners(G.left() + d, G.top(), G.left() + d + t - 1, G.bottom());
        const int mid = H.top() + H.height() / 2;
        part(corners(strip.left(), strip.top(), strip.right(), mid - 1), left);
        part(corners(strip.left(), mid, strip.right(), strip.bottom()), right);
    }
    p->setBrush(ext(enabled ? ExtendedRole::SliderHandleColor : ExtendedRole::SliderDisableHandleColor));
    p->setPen(ext(enabled ? ExtendedRole::SliderHandleFrameColor : ExtendedRole::SliderDisableHandleFrameColor));
    p->drawEllipse(QRectF(H).adjusted(0.5, 0.5, -0.5, -0.5));
    p->setRenderHint(QPainter::Antialiasing, false);
}

// Draws separator lines along the edges of docked panels. For left, top and bottom docks the
// panel's contents margins decide which edges get a line: a margin of 0 means no line there. Right
// docks always get their left edge and nothing else.
void ModernDarkShadow::drawMainWindowFrame(const QStyleOptionComplex* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const auto* mw = qstyleoption_cast<const MainWindowStyleOption*>(opt);
    if (!mw)
        return;
    p->setPen(pal.color(QPalette::Midlight));
    for (int i = 0; i < mw->leftDocks.size(); ++i) {
        if (QLayoutItem* it = dockedItem(mw->leftDocks, i)) {
            const QRect g = it->geometry();
            const QMargins m = it->widget()->contentsMargins();
            if (m.left() > 0)
                p->drawLine(g.left(), g.top() - 1, g.left(), g.bottom());
            if (m.right() > 0)
                p->drawLine(g.right(), g.top() - 1, g.right(), g.bottom());
        }
        if (QLayoutItem* it = dockedItem(mw->rightDocks, i)) {
            const QRect g = it->geometry();
            p->drawLine(g.left(), g.top() - 1, g.left(), g.bottom() + 1);
        }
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

void ModernDarkShadow::drawLineDockFrame(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x2 = r.right();
    const int y2 = r.bottom();
    const auto* ld = qstyleoption_cast<const LineDockStyleOption*>(opt);
    if (!ld)
        return;
    const QSize size = w ? w->size() : r.size();
    p->setBrush(pal.brush(QPalette::Base));
    p->setPen(Qt::NoPen);
    // The fill leaves the outermost column on each side free for the border lines: a widget 100
    // wide is filled from column 1 to 98. The pen is switched off first because a stroked
    // rectangle would spill over by a pixel.
    p->drawRect(corners(1, 0, size.width() - 2, size.height() - 1));
    p->setPen(pal.color(QPalette::Midlight));
    const QRect M = ld->trailingSeparator;
    switch (ld->sides) {
    case 1:
        p->drawLine(0, y2, x2, y2);
        if (ld->margins.left() > 0)
            p->drawLine(0, 0, 0, y2);
        if (ld->margins.right() > 0)
            p->drawLine(x2, 0, x2, y2);
        // An empty separator rect has its right edge before its left, or its bottom above its top,
        // so this test skips the line when there is no separator.
        if (M.right() >= M.left() && M.bottom() >= M.top())
            p->drawLine(M.left(), M.bottom(), M.right(), M.bottom());
        break;
    case 2:
        p->drawLine(0, y2, x2, y2);
        if (ld->margins.left() == 0)
            p->drawLine(0, 0, 0, y2);
        if (ld->margins.right() > 0)
            p->drawLine(x2, 0, x2, y2);
        break;
    case 4:
    case 8:
        p->drawLine(-1, -4, -1, y2);
        p->drawLine(x2, -4, x2, y2);
        if (ld->margins.top() > 0)
            p->drawLine(0, 0, x2, 0);
        if (ld->margins.bottom() > 0)
            p->drawLine(0, y2, x2, y2);
        break;
    default:
        p->drawLine(0, 0, 0, y2);
        p->drawLine(x2, 0, x2, y2);
        break;
    }
}

// Draws the rounded body of a floating dock and, when the widget's LUT property is true, a title
// band across its top with a line beneath.
void ModernDarkShadow::drawFloatingDockFrame(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const double u = uiScale();
    if (opt->type < QStyleOption::SO_Complex)
        return;
    PainterStateGuard g(p, true);
    p->setPen(pal.color(QPalette::Midlight));
    p->setBrush(pal.brush(QPalette::Base));
    p->setRenderHint(QPainter::Antialiasing, true);
    const qreal rad = qRound(8 * u + 1);
    QPainterPath path;
    path.addRoundedRect(QRectF(x1 + 0.5, y1 + 0.5, r.width() - 1, r.height() - 1), rad, rad);
    p->drawPath(path);
    if (w && w->property("LUT").toBool()) {
        // At scale 1, h is 25 and k is 14. The band's rounded path covers y = 2 to 25, and the
        // plain rectangle then fills rows 14 to 24, squaring the band's lower corners so it meets
        // the line at y = 25 cleanly.
        const int h = int(27 * u - 2);
        const int ww = x2 - x1;
        const int k = int(27 * u * 0.5) + 1;
        QPainterPath band;
        band.addRoundedRect(QRectF(1, 2, ww - 1, h - 2), rad, rad);
        p->fillPath(band, pal.color(QPalette::Window));
        p->fillRect(QRect(1, k, ww - 2, h - k), pal.color(QPalette::Window));
        p->setPen(pal.color(QPalette::Midlight));
        p->drawLine(1, h, ww - 1, h);
    }
}

// Draws a panel's header strip, with round corners on request, followed by the dividing line, an
// optional bottom line and the title. Apart from the bottom line, the vertical layout follows
// headerHeight and not the option's rect.
void ModernDarkShadow::drawPanelHeader(const QStyleOptionComplex* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const QColor midlight = pal.color(QPalette::Active, QPalette::Midlight);
    const double u = uiScale();
    const auto* ph = qstyleoption_cast<const PanelHeaderStyleOption*>(opt);
    if (!ph)
        return;
    PainterStateGuard g(p, true);
    const QColor c = ext(ExtendedRole::TabBackgroundColor);
    const int W = x2 - x1, H = ph->headerHeight;
    if (ph->rounded) {
        const int k = qRound(8 * u);
        // The clip below ends at row H - 3. A docked header is made k taller so that its lower
        // corners fall beyond the clip and look square, while a floating one keeps them partly
        // visible. With H = 30 and k = 8 the docked shape reaches 36.5 and the floating one 28.5.
        const QRectF R = ph->floating ? QRectF(-0.5, -0.5, W + 2, H - 1) : QRectF(-0.5, -0.5, W + 2, k + H - 1);
        QPainterPath path;
        path.addRoundedRect(R, k + 1, k + 1);
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setClipRect(corners(-1, -1, W + 1, H - 3));
        p->setPen(ext(ExtendedRole::FloatingDockFrameColor));
        p->setBrush(c);
        p->drawPath(path);
        // Clipping has to be off before the divider is drawn, because row H - 2 lies just below
        // the clipped area.
        p->setClipping(false);
        p->setRenderHint(QPainter::Antialiasing, false);
    } else {
        p->fillRect(corners(0, 0, W - 1, H - 3), c);
    }
    p->setPen(midlight);
    p->drawLine(0, H - 2, x2, H - 2);
    if (ph->bottomLine && !ph->floating)
        p->drawLine(0, y2, x2, y2);
    if (ph->titleFlag == 1) {
        QFont f = p->font();
        f.setWeight(QFont::Bold);
        p->setFont(f);
        p->setPen(pal.color(QPalette::WindowText));
        p->drawText(corners(11, 0, W - 10, H - 5), Qt::AlignLeft | Qt::AlignVCenter, ph->title);
    }
}

// Draws a colour bar with a triangular pointer below it. The margin h serves both as the bar's
// inset on each side and as half the pointer's width, so the two have to change together.
void ModernDarkShadow::drawColorSliderGroove(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const double u = uiScale();
    const auto* cs = qstyleoption_cast<const ColorSliderStyleOption*>(opt);
    if (!cs)
        return;
    PainterStateGuard g(p, true);
    const int q = pixelMetric(PM_SliderControlThickness, opt, w) / 2;
    const int h = cs->margin;
    const QRect wr = w ? w->rect() : r;
    const QRect B = corners(wr.left() + h, 1, wr.right() - h, q);
    p->setRenderHint(QPainter::Antialiasing, true);
    const qreal k = qRound(3 * u);
    QPainterPath path;
    path.addRoundedRect(QRectF(B), k, k);
    p->fillPath(path, cs->groove);
    p->setPen(QColor(Qt::darkGray));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(corners(B.left() - 1, 0, B.right(), q), k, k, Qt::AbsoluteSize);
    QPen pen(extendedColor(ExtendedRole::SliderHandleColor));
    pen.setWidthF(1.1);
    p->setPen(pen);
    p->setBrush(ext(ExtendedRole::SliderHandleColor));
    const int t = int(u), x = cs->handleOffset;
    // handleOffset is the pointer's left corner and its tip is h further right, so an offset of 0
    // puts the tip at the bar's left end when the widget rect starts at 0. With h = 5, t = 1 and x
    // = 40 the corners are (45, 9), (40, 17) and (50, 17).
    p->drawPolygon(QPolygon({QPoint(x + h, 2 * h - t), QPoint(x, 3 * h + 3 - t), QPoint(x + 2 * h, 3 * h + 3 - t)}),
                   Qt::OddEvenFill);
}

// Draws a slider with two handles: the groove over the full width, the selected range between the
// handles, and finally the two half-disc handles covering the ends of that range.
void ModernDarkShadow::drawDualSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const QColor midlight = pal.color(QPalette::Active, QPalette::Midlight);
    const double u = uiScale();
    const auto* ds = qstyleoption_cast<const DualSliderStyleOption*>(opt);
    if (!ds)
        return;
    PainterStateGuard g(p, true);
    p->setPen(midlight);
    const int t = int(scaled(pixelMetric(PM_SliderGrooveInset, opt, w)));
    // The extra -1 goes with the groove being t + 1 pixels high here. With a thickness of 20 and t
    // = 4, d is 7, and both the outline and the fill cover rows 7 to 11.
    const int d = (pixelMetric(PM_SliderThickness, opt, w) - t) / 2 - 1;
    p->setRenderHint(QPainter::Antialiasing, true);
    const qreal k = qRound(3 * u);
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(corners(x1, y1 + d, x2, y1 + d + t), k, k, Qt::AbsoluteSize);
    QPainterPath groove;
    groove.addRoundedRect(QRectF(r.x(), y1 + d, r.width(), t + 1), k, k);
    // An unset or transparent brush selects the theme's groove colour; the range between the
    // handles uses the same test for its own brush below.
    const bool transparentGroove = ds->lighterGradient.style() == Qt::NoBrush ||
                                   ds->lighterGradient.color() == QColor(Qt::transparent);
    p->fillPath(groove, transparentGroove ? QBrush(ext(ExtendedRole::SliderRightColor)) : ds->lighterGradient);
    // The range starts at leftPos and is as wide as the distance between the two positions: 30 and
    // 80 give a bar 50 wide starting 30 pixels in.
    const QRect middle(x1 + ds->leftPos, y1 + (r.height() - t) / 2, ds->rightPos - ds->leftPos, t);
    QBrush mid = ds->gradient;
    if (ds->gradient.style() == Qt::NoBrush || ds->gradient.color() == QColor(Qt::transparent)) {
        QColor m = extendedColor(ExtendedRole::DualSliderMiddleArea);
        // The brightening applies to the theme colour and not to a supplied gradient. Pressing
        // counts only while something is hovered, raising the factor from 120 to 130.
        if (ds->anyHovered)
            m = m.lighter(ds->anyPressed ? 130 : 120);
        mid = m;
    }
    p->drawRect(middle);
    p->fillRect(middle, mid);
    const int o = isModernStyle() ? 1 : 0;
    drawHalfDisc(p, QRect(x1 + ds->leftPos - ds->halfHandle + o, y1, ds->handleWidth, r.height()), true);
    drawHalfDisc(p, QRect(x1 + ds->rightPos - ds->otherHalf + 1, y1, ds->handleWidth, r.height()), false);
}

} // namespace Orvex::Style
