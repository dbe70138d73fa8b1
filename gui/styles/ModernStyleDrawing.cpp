// The modern style's drawing: primitives and controls (complex controls: ModernStyleComplex.cpp).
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
#include <qdrawutil.h>

namespace Orvex::Style {

using detail::arrowFactor;
using detail::corners;
using detail::flag;
using detail::roundedPath;
using detail::shapeOf;

namespace {

// The flag is read from the parent of w, because a child such as a header is styled by a property
// set on the view that holds it. A null w gives false, while a widget without a parent hands a
// null pointer on to flag().
bool parentFlag(const QWidget* w, const char* name) { return w && flag(w->parentWidget(), name); }

} // namespace

// Does nothing unless the option exists and has State_HasFocus, so callers can call it
// unconditionally. The 0.7 opacity replaces the painter's current opacity and is not multiplied
// with it.
void ModernStyle::drawFocusFrame(const QStyleOption* opt, QPainter* p) const
{
    if (!opt || !(opt->state & State_HasFocus))
        return;
    PainterStateGuard g(p);
    // Opacity and the antialiasing hint are remembered here and put back by hand at the end, so
    // the caller's values return without depending on what the guard covers.
    const qreal opacity = p->opacity();
    const bool aa = p->testRenderHint(QPainter::Antialiasing);
    p->setOpacity(0.7);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(QPen(ext(ExtendedRole::OnKeyBoardFocusColor), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p->setBrush(Qt::NoBrush);
    const QRect r = opt->rect;
    // The pen is 2 wide and centred on the outline, so insetting by 1 keeps the stroke inside the
    // option's rectangle. For a 10 by 10 rectangle at the origin the outline is 1,1 with size 8 by
    // 8 and the stroke covers 0 to 10.
    p->drawRoundedRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2), scaled(4), scaled(4),
                       Qt::AbsoluteSize);
    p->setOpacity(opacity);
    p->setRenderHint(QPainter::Antialiasing, aa);
}

// Paints a tool button's background in up to two layers. A checked button first gets a layer in
// the border colour over the full rectangle. The highlight layer follows for checked and hovered
// buttons alike, set in by sc(1), so the border colour stays visible as a rim. drawPanelButtonTool
// decides when this is called.
void ModernStyle::drawToolPanelHighlight(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const QPalette& pal = opt->palette;
    const bool on = opt->state & State_On;
    const int i = sc(1);
    const bool rectangular = flag(w, "RectangularPushButton");
    PainterStateGuard g(p);
    const QColor hl = ext(ExtendedRole::ToolButtonHighlight);
    const QColor border = ext(ExtendedRole::TooLButtonBorder, pal.color(QPalette::Dark));
    if (on) {
        p->setPen(border);
        p->setBrush(hl);
        p->setRenderHint(QPainter::Antialiasing, true);
        if (rectangular) {
            p->fillRect(r, border);
            p->drawRect(r);
            p->drawRect(r.adjusted(i, i, -i, -i));
        } else {
            const QPainterPath outer = roundedPath(QRectF(r), 4);
            p->fillPath(outer, border);
            p->drawPath(outer);
            p->drawRoundedRect(corners(r.left() + i, r.top() + i, r.right() - i - 1, r.bottom() - i - 1), 4, 4);
        }
    }
    // This part must come after the checked layer, since it covers the middle of it. Without
    // State_On no border was painted, and the sc(1) margin around the highlight keeps whatever was
    // on the painter before.
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(hl);
    if (rectangular) {
        const QRect in = r.adjusted(i, i, -i, -i);
        p->fillRect(in, hl);
        p->drawRect(in);
    } else {
        const QPainterPath in = roundedPath(QRectF(r.left() + i, r.top() + i, r.width() - 1 - 2 * i, r.height() - 1 - 2 * i), 4);
        p->fillPath(in, hl);
        p->drawPath(in);
    }
    p->setRenderHint(QPainter::Antialiasing, false);
}

// Outlines a tool button with a pen half as wide as PM_DefaultFrameWidth. The colour comes from
// the Active or the Disabled palette group according to State_Enabled, so an enabled button in an
// inactive window keeps its active look.
void ModernStyle::drawToolPanelFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    PainterStateGuard g(p);
    const int f = pixelMetric(PM_DefaultFrameWidth, opt, w);
    QPen pen(opt->palette.color((opt->state & State_Enabled) ? QPalette::Active : QPalette::Disabled, QPalette::Midlight));
    // When half the frame width rounds down to 0 the pen keeps its default width. Otherwise mitred
    // joins keep the corners of a thicker frame square.
    if (f / 2 > 0) {
        pen.setWidth(f / 2);
        pen.setJoinStyle(Qt::MiterJoin);
    }
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // The insets keep the stroke inside the rectangle. With f = 4 the pen is 2 wide, the near
    // edges move in by f / 4 = 1 and k = (2 + 1) / 2 = 1. With f = 2 the pen is 1 wide, the near
    // inset is 0 and k is 1, which allows for drawRect placing its far line one pixel past the
    // rectangle.
    const int k = (f / 2 + 1) / 2;
    p->drawRect(corners(r.left() + f / 4, r.top() + f / 4, r.right() - k, r.bottom() - k));
}

// ------------------------------------------------------------------ primitives
void ModernStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    // drawPrimitive routes each element to its drawing method and hands elements without a case
    // here to OrvexStyle. The guard is created before the null check, so it receives a null opt as
    // well, and it stays in scope for the whole call so that the helpers draw while it is in
    // effect.
    FakeDisabledGuard fake(opt, w);
    if (!opt) {
        OrvexStyle::drawPrimitive(element, opt, p, w);
        return;
    }
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);

    // The switch runs on the unsigned value because the style's own elements, such as
    // PE_NewsItemBackground, are not among Qt's PrimitiveElement values.
    switch (unsigned(element)) {
    case PE_Frame:
        drawFrame(opt, p, w);
        return;
    case PE_FrameLineEdit:
        drawFrameLineEdit(opt, p, w);
        return;
    case PE_FrameMenu: {
        p->setPen(pal.color(QPalette::Midlight));
        p->setBrush(Qt::NoBrush);
        // With a thin pen drawRect paints its right and bottom lines at left + width and top +
        // height, one pixel outside the rectangle. Taking 1 off both sizes brings them back: a
        // rectangle 100 wide gets its lines at 0 and 99.
        p->drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    case PE_FrameTabWidget:
        drawFrameTabWidget(opt, p, w);
        return;
    case PE_FrameTabBarBase: {
        const auto* tb = qstyleoption_cast<const QStyleOptionTabBarBase*>(opt);
        if (!tb || tb->version < 2)
            return;
        p->setPen(activeMidlight);
        // QRect::bottom() is already the last pixel row, so the base line lands on the row above
        // it. The position comes from tabBarRect and not from the option's own rectangle.
        p->drawLine(tb->tabBarRect.left(), tb->tabBarRect.bottom() - 1, tb->tabBarRect.right(), tb->tabBarRect.bottom() - 1);
        return;
    }
    case PE_PanelButtonCommand:
        drawPanelButtonCommand(opt, p, w);
        return;
    case PE_PanelButtonTool:
        drawPanelButtonTool(opt, p, w);
        return;
    case PE_IndicatorCheckBox:
        drawIndicatorCheckBox(opt, p);
        return;
    case PE_IndicatorRadioButton:
        drawIndicatorRadioButton(opt, p);
        return;
    case PE_IndicatorToolBarHandle:
        drawIndicatorToolBarHandle(opt, p);
        return;
    case PE_IndicatorToolBarSeparator:
        drawIndicatorToolBarSeparator(opt, p);
        return;
    case PE_PanelStatusBar: {
        PainterStateGuard g(p);
        // The background uses the application palette, not the option's, so a status bar with a
        // palette of its own still gets the application's window colour. The line along the top
        // edge does follow the option's palette.
        p->fillRect(r, QGuiApplication::palette().brush(QPalette::Window));
        p->setPen(activeMidlight);
        p->drawLine(r.topLeft(), r.topRight());
        return;
    }
    case PE_ItemViewItemBase: {
        const auto* vi = qstyleoption_cast<const QStyleOptionViewItem*>(opt);
        if (vi && vi->version >= 4)
            p->fillRect(r, extendedColor(ExtendedRole::BrushPresetUncheckedColor));
        return;
    }
    case PE_NewsItemBackground:
        drawNewsItemBackground(opt, p);
        return;
    case PE_ToolButtonFrame:
        drawToolButtonFrame(opt, p);
        return;
    case PE_ToolButtonHighlight: {
        if (!qstyleoption_cast<const QStyleOptionToolButton*>(opt))
            return;
        QColor c = extendedColor(ExtendedRole::MenuItemHighlight);
        // An alpha of 128 out of 255 makes the highlight about half transparent, so what was
        // painted beneath it still shows through.
        c.setAlpha(128);
        p->fillPath(roundedPath(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2), scaled(4)), c);
        return;
    }
    case PE_IndicatorPolygon:
        drawIndicatorPolygon(opt, p);
        return;
    default:
        OrvexStyle::drawPrimitive(element, opt, p, w);
        return;
    }
}


// The widget's shape string picks the look: the three Rounded names get a style panel with rounded
// corners, and other shapes, including an empty one, get a plain rectangle. Options older than
// version 3 or with a line width of 0 or less draw nothing.
void ModernStyle::drawFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt);
    if (!f || f->version < 3 || f->lineWidth <= 0)
        return;
    const QString shape = shapeOf(w);
    const int lw = qRound(scaled(f->lineWidth));
    if (shape != QLatin1String("RoundedBox") && shape != QLatin1String("RoundedFill") &&
        shape != QLatin1String("RoundedFillBack")) {
        qDrawPlainRect(p, r, pal.color(QPalette::Midlight), lw, nullptr);
        return;
    }
    const int shadow = (opt->state & State_Sunken) ? QFrame::Sunken : (opt->state & State_Raised) ? QFrame::Raised : QFrame::Plain;
    // The brush is declared outside the conditions because fp points at it and must stay valid
    // until qDrawStylePanel has run. For "RoundedBox" fp stays null, so that shape passes no fill
    // brush, while the other two pass Midlight or Window.
    QBrush fill;
    const QBrush* fp = nullptr;
    if (shape == QLatin1String("RoundedFill"))
        fp = &(fill = pal.brush(QPalette::Midlight));
    else if (shape == QLatin1String("RoundedFillBack"))
        fp = &(fill = pal.brush(QPalette::Window));
    qDrawStylePanel(p, r, pal, shadow, lw, qRound(scaled(6)), fp);
}

// Paints the field's background together with its frame, since the Base brush set here fills the
// shapes drawn below. The qlineEditModernStyle flag selects rounded corners with a neutral frame
// colour; without it the frame is square. Focus switches both variants to the focus colour and a 2
// pixel pen.
void ModernStyle::drawFrameLineEdit(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt);
    if (!f || f->version < 3)
        return;
    PainterStateGuard g(p);
    p->setBrush(pal.brush(QPalette::Base));
    const bool hasFocus = opt->state & State_HasFocus;
    if (flag(w, "qlineEditModernStyle")) {
        const QColor c = hasFocus ? focus : ext(ExtendedRole::ComboBoxFrameColor);
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(QPen(c, hasFocus ? 2 : 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // For a field 20 wide at the origin the normal outline runs from 0.5 to 19.5, so its 1
        // pixel stroke covers 0 to 20. With focus it runs from 1.5 to 18.5 and the 2 pixel stroke
        // covers 0.5 to 19.5, half a pixel inside the edge.
        const QRectF R = hasFocus ? QRectF(r.left() + 1.5, r.top() + 1.5, r.width() - 3, r.height() - 3)
                                  : QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1);
        p->drawRoundedRect(R, 4, 4, Qt::AbsoluteSize);
        p->setRenderHint(QPainter::Antialiasing, false);
    } else {
        const int lw = hasFocus ? 2 : 1;
        QPen pen(hasFocus ? focus : activeMidlight, lw);
        pen.setJoinStyle(Qt::MiterJoin);
        p->setPen(pen);
        // Setting the outline in by half the pen width keeps the whole stroke inside the rectangle
        // for both widths. Dividing by 2.0 matters, because integer division would turn the half
        // pixel of a 1 pixel pen into 0.
        p->drawRect(QRectF(r.left() + lw / 2.0, r.top() + lw / 2.0, r.width() - lw, r.height() - lw));
    }
}

// Fills the page area with the window colour and then draws just the edges that the widget's shape
// or flags ask for. The branches are tried in order, so a shape string wins over the flags, and
// rawDialogTabs wins over rawDialogTabsIns and offsetLeftTabBorder.
void ModernStyle::drawFrameTabWidget(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* tw = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(opt);
    if (!tw || tw->version < 2)
        return;
    PainterStateGuard g(p, true);
    // The widget's contents margins are cut off first, so both the fill and the border lines stay
    // within the contents area. Without a widget the option's rectangle is used as it is.
    QRect fr = r;
    if (w)
        fr = fr.marginsRemoved(w->contentsMargins());
    p->fillRect(fr, pal.brush(QPalette::Window));
    p->setPen(pal.color(QPalette::Midlight));
    p->setBrush(pal.brush(QPalette::Window));
    const QString shape = shapeOf(w);
    const auto side = [&](bool opposite) {
        const int s = tw->shape % 4; // north, south, west, east for both shape families
        // Flipping the lowest bit swaps the paired sides: 0 with 1 (north and south) and 2 with 3
        // (west and east). A triangular west bar has shape 6, so s is 2 and the opposite side is
        // 3, which draws the right edge.
        const int which = opposite ? (s ^ 1) : s;
        switch (which) {
        case 0: p->drawLine(fr.topLeft(), fr.topRight()); break;
        case 1: p->drawLine(fr.bottomLeft(), fr.bottomRight()); break;
        case 2: p->drawLine(fr.topLeft(), fr.bottomLeft()); break;
        default: p->drawLine(fr.topRight(), fr.bottomRight()); break;
        }
    };
    if (shape == QLatin1String("BorderNone") || shape == QLatin1String("BorderOver") ||
        shape == QLatin1String("ScrollOver")) {
        // These three shapes get a line on the side where the tabs are, even "BorderNone".
        // "BorderOver" adds a second line on the far side.
        side(false);
        if (shape == QLatin1String("BorderOver"))
            side(true);
    } else if (flag(w, "rawDialogTabs")) {
        p->drawLine(fr.topLeft(), fr.topRight());
        p->drawLine(fr.bottomLeft(), fr.bottomRight());
    } else if (flag(w, "rawDialogTabsIns")) {
        p->drawLine(fr.topLeft(), fr.topRight());
    } else if (flag(w, "offsetLeftTabBorder")) {
        // Both vertical lines move one pixel to the left compared with the default border below,
        // so the left one lies just outside the page area.
        p->drawRect(corners(fr.left() - 1, fr.top(), fr.right() - 1, fr.bottom() - 1));
    } else {
        p->drawRect(corners(fr.left(), fr.top(), fr.right() - 1, fr.bottom() - 1));
    }
}

// Draws the button's background and frame; the text and icon come separately from
// drawPushButtonLabel. The fill depends on the state, the frame follows the fill in the hovered,
// checked and pressed states, and keyboard focus replaces the frame colour but leaves the fill
// alone.
void ModernStyle::drawPanelButtonCommand(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    if (!qstyleoption_cast<const QStyleOptionButton*>(opt))
        return;
    QColor fill, border;
    // The first matching state wins, in the order hovered, checked, pressed. Each test also needs
    // State_Enabled, so a disabled button that is checked or under the pointer falls through to
    // the normal colours.
    if (enabled && (opt->state & State_MouseOver)) {
        fill = border = ext(ExtendedRole::ButtonHoveredColor);
    } else if (enabled && (opt->state & State_On)) {
        fill = border = ext(ExtendedRole::ButtonCheckedColor);
    } else if (enabled && (opt->state & State_Sunken)) {
        fill = border = ext(ExtendedRole::ButtonClickedColor);
    } else {
        fill = ext(ExtendedRole::ButtonNormalColor);
        border = ext(ExtendedRole::ComboBoxFrameColor);
        if (!enabled) {
            fill = fill.lighter(100);
            border = border.lighter(100);
        }
    }
    PainterStateGuard g(p);
    int t = qRound(scaled(1));
    if (opt->state & State_HasFocus) {
        border = focus;
        t = 2;
    }
    // The outline sits half a pen width inside the edge, so the stroke is not cut off. With focus
    // t is 2, and a button of 100 by 30 at the origin gets the rectangle 1,1 with size 98 by 28,
    // whose stroke reaches exactly 0 and 100.
    const QRectF R(r.left() + t / 2.0, r.top() + t / 2.0, r.width() - t, r.height() - t);
    p->setPen(QPen(border, t, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p->setBrush(fill);
    const bool aa = p->testRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::Antialiasing, true);
    if (flag(w, "RectangularPushButton"))
        p->drawRect(R);
    else
        p->drawRoundedRect(R, scaled(4), scaled(4), Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, aa);
}

// The shape string selects between two looks. "ToolButton" and "None" get an outlined box in a
// mixed colour and return early. Other shapes get either the highlight from drawToolPanelHighlight
// or a flat fill, and then possibly the frame from drawToolPanelFrame.
void ModernStyle::drawPanelButtonTool(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const bool sunken = opt->state & State_Sunken;
    const bool on = opt->state & State_On;
    const bool hovered = opt->state & State_MouseOver;
    QString shape = shapeOf(w);
    // A button without a shape of its own takes its parent's, so setting the shape once on a tool
    // bar or panel covers the buttons placed directly in it.
    if (shape.isEmpty() && w)
        shape = shapeOf(w->parentWidget());
    const int i = sc(1);
    if (shape == QLatin1String("ToolButton") || shape == QLatin1String("None")) {
        PainterStateGuard g(p);
        p->setPen(activeMidlight);
        // The weight handed to mixColors falls as the button becomes more active. An idle button
        // gives 65 + 15 + 20 = 100, a hovered one 90, a hovered and pressed one 75, and one that
        // is also checked 55. The result stays between 55 and 100.
        const int pct = 65 + (sunken ? 0 : 15) - (hovered ? 10 : 0) + (on ? 0 : 20);
        p->setBrush(mixColors(ext(ExtendedRole::ButtonNormalColor),
                              ext(ExtendedRole::ToolButtonHighlight, pal.color(QPalette::Dark)), pct));
        p->drawRect(corners(r.left() + i, r.top() + i, r.right() - i - 1, r.bottom() - i - 1));
        return;
    }
    // Hover counts just for enabled buttons, but a checked button keeps its highlight even when
    // disabled, so its state can still be read.
    if ((hovered && enabled) || on)
        drawToolPanelHighlight(opt, p, w);
    else
        p->fillRect(r, ext(ExtendedRole::ButtonNormalColor));
    // The frame comes last so the fill cannot cover it. Checked buttons already have a rim from
    // the highlight, and auto-raise buttons and those shaped "ToolType" or "ToolBar" stay flat.
    if (shape != QLatin1String("ToolType") && shape != QLatin1String("ToolBar") && !on &&
        !(opt->state & State_AutoRaise))
        drawToolPanelFrame(opt, p, w);
}

// The box is a skin picture whose file name is put together from the state. An enabled, checked
// box under the pointer loads skin/checkbox-checked-hovered.svg. State_NoChange is tested before
// State_On, so a partly checked box shows "partial", and disabled wins over pressed, which wins
// over hovered.
void ModernStyle::drawIndicatorCheckBox(const QStyleOption* opt, QPainter* p) const
{
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const char* kind = (opt->state & State_NoChange) ? "partial" : (opt->state & State_On) ? "checked" : "normal";
    const char* state = !enabled ? "-disabled" : (opt->state & State_Sunken) ? "-clicked"
                        : (opt->state & State_MouseOver) ? "-hovered" : "";
    QPixmap pm;
    // The temporary byte array behind constData() lives until the end of this statement, which is
    // long enough for the call. Keeping the pointer in a variable for later use would leave it
    // dangling.
    loadSkinPixmap(QString::asprintf("skin/checkbox-%s%s.svg", kind, state).toLatin1().constData(), pm);
    // If no picture was loaded the box is left out, but the focus rectangle below is still drawn.
    if (!pm.isNull())
        p->drawPixmap(r.topLeft(), pm);
    if (opt->state & State_HasFocus) {
        PainterStateGuard g(p);
        p->setPen(QPen(focus, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->setBrush(Qt::NoBrush);
        p->drawRect(corners(r.left() + 1, r.top() + 1, r.right() - 1, r.bottom() - 1));
    }
}

// Uses the same naming scheme as the check box, but there is no partial kind. Focus adds two rings
// around the picture.
void ModernStyle::drawIndicatorRadioButton(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const QColor focus = ext(ExtendedRole::OnKeyBoardFocusColor);
    const char* kind = (opt->state & State_On) ? "checked" : "normal";
    const char* state = !enabled ? "-disabled" : (opt->state & State_Sunken) ? "-clicked"
                        : (opt->state & State_MouseOver) ? "-hovered" : "";
    QPixmap pm;
    loadSkinPixmap(QString::asprintf("skin/radiobutton-%s%s.svg", kind, state).toLatin1().constData(), pm);
    const bool hasFocus = opt->state & State_HasFocus;
    // With focus the picture moves one pixel to the right, in step with the focus ring, whose
    // rectangle below also starts at left + 1.
    if (!pm.isNull())
        p->drawPixmap(r.topLeft() + QPoint(hasFocus ? 1 : 0, 0), pm);
    if (hasFocus) {
        PainterStateGuard g(p);
        const bool aa = p->testRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setBrush(Qt::NoBrush);
        // The wide ring in the window colour paints over the outer edge of the picture, and the
        // thinner focus ring then goes on top. Swapping the two would let the wide ring cover the
        // focus colour.
        p->setPen(QPen(pal.color(QPalette::Window), 3));
        p->drawEllipse(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2));
        p->setPen(QPen(focus, 1.75, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p->drawEllipse(QRectF(r.left() + 1, r.top(), r.width() - 1, r.height() - 1));
        p->setRenderHint(QPainter::Antialiasing, aa);
    }
}

// The handle is a single line along the edge that borders the contents: the right edge in a
// horizontal bar and the bottom edge otherwise. drawToolPalettePanel also draws its handle through
// this element.
void ModernStyle::drawIndicatorToolBarHandle(const QStyleOption* opt, QPainter* p) const
{
    const QRect r = opt->rect;
    if (opt->version < 1)
        return;
    p->setPen(extendedColor(ExtendedRole::ActiveTabHeaderColor));
    if (opt->state & State_Horizontal)
        p->drawLine(r.topRight(), r.bottomRight());
    else
        p->drawLine(r.bottomLeft(), r.bottomRight());
}

// The separator is a pair of lines, a splitter-coloured one on the first edge of the rectangle and
// a Base-coloured one on the last, so a rectangle 2 pixels thick puts them side by side.
// State_Horizontal describes the tool bar, which is why it produces vertical lines.
void ModernStyle::drawIndicatorToolBarSeparator(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    PainterStateGuard g(p);
    const QColor split = ext(ExtendedRole::MenuAndComboboxSplittersColor);
    if (opt->state & State_Horizontal) {
        p->setPen(split);
        p->drawLine(r.left(), r.top() + 1, r.left(), r.bottom() - 2);
        p->setPen(pal.color(QPalette::Base));
        p->drawLine(r.right(), r.top() + 1, r.right(), r.bottom() - 2);
    } else {
        p->setPen(split);
        p->drawLine(r.left() + 1, r.top(), r.right() - 2, r.top());
        p->setPen(pal.color(QPalette::Base));
        p->drawLine(r.left() + 1, r.bottom(), r.right() - 2, r.bottom());
    }
}

// Pen and brush share one colour, so the rounded rectangle appears as a solid shape without a
// visible frame. The radius of 12 is fixed and does not follow the interface scale.
void ModernStyle::drawNewsItemBackground(const QStyleOption* opt, QPainter* p) const
{
    const QRect r = opt->rect;
    const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt);
    if (!f || f->version < 3)
        return;
    const QColor c = ext(ExtendedRole::NotificationsNewsItemBackgroundColor);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(c);
    p->setBrush(c);
    p->drawRoundedRect(QRectF(r), 12, 12, Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, false);
}

void ModernStyle::drawToolButtonFrame(const QStyleOption* opt, QPainter* p) const
{
    const QRect r = opt->rect;
    if (!qstyleoption_cast<const QStyleOptionToolButton*>(opt))
        return;
    p->setBrush(Qt::NoBrush);
    // The pen width is rounded to whole pixels and the outline is set in by half of it: 0.5 for a
    // 1 pixel pen and 1 for a 2 pixel pen. The stroke therefore fills the edge pixels exactly.
    const int wd = qRound(scaled(1));
    p->setPen(QPen(extendedColor(ExtendedRole::ComboBoxFrameColor), wd));
    p->setRenderHint(QPainter::Antialiasing, true);
    p->drawRoundedRect(QRectF(r.left() + wd / 2.0, r.top() + wd / 2.0, r.width() - wd, r.height() - wd), scaled(4),
                       scaled(4), Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, false);
}

// The polygon in the option is not drawn itself. Its bounding box just supplies the centre for an
// arrow picture, chosen for the normal or the disabled state.
void ModernStyle::drawIndicatorPolygon(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const bool enabled = opt->state & State_Enabled;
    const auto* poly = qstyleoption_cast<const ToolButtonPolygonOption*>(opt);
    if (!poly)
        return;
    const QColor c = enabled ? ext(ExtendedRole::IndicatorArrowBase, pal.color(QPalette::Dark))
                             : ext(ExtendedRole::IndicatorArrowDisabled, pal.color(QPalette::HighlightedText));
    p->setPen(c);
    p->setBrush(c);
    const double u = uiScale();
    // The picture is placed 5 units left of and 3 units above the centre, scaled with the
    // interface. At a scale of 1 a box centred on 20,10 gives the position 15,7.
    const QPointF centre = QRectF(poly->polygon.boundingRect()).center() + QPointF(-5 * u, -3 * u);
    p->setRenderHint(QPainter::Antialiasing, true);
    drawLighterPixmap(p, arrowPath("components", enabled ? "normal" : "disabled"), centre, arrowFactor());
    p->setRenderHint(QPainter::Antialiasing, false);
}

// ------------------------------------------------------------------ controls
void ModernStyle::drawControl(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    // drawControl works like drawPrimitive: each element goes to its method and the rest to
    // OrvexStyle. The guard needs a name here for a second reason, because the item view case asks
    // it whether it changed anything.
    FakeDisabledGuard fake(opt, w);
    if (!opt) {
        OrvexStyle::drawControl(element, opt, p, w);
        return;
    }
    const QRect r = opt->rect;

    switch (unsigned(element)) {
    case CE_PushButtonLabel:
        drawPushButtonLabel(opt, p, w);
        return;
    case CE_TabBarTab:
        drawTabBarTab(opt, p, w);
        return;
    case CE_TabBarTabShape:
        drawTabBarTabShape(opt, p, w);
        return;
    case CE_TabBarTabLabel:
        drawTabBarTabLabel(opt, p, w);
        return;
    case CE_MenuItem:
        drawMenuItem(opt, p, w);
        return;
    case CE_MenuBarItem:
        drawMenuBarItem(opt, p);
        return;
    case CE_HeaderSection:
        drawHeaderSection(opt, p, w);
        return;
    case CE_HeaderLabel: {
        const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(opt);
        if (!h)
            return;
        PainterStateGuard g(p);
        // Not clipped to the label rectangle: the section's height leaves it less room than a
        // line of the font, and its descenders would be cut off; the section still clips.
        const int align = parentFlag(w, "noDownBorder") ? Qt::AlignLeft : Qt::AlignCenter;
        // AlignLeft carries no vertical flag, so under a parent with noDownBorder the text starts
        // at the top left. AlignCenter centres it in both directions.
        p->drawText(QRectF(r), align | Qt::TextDontClip, h->text);
        return;
    }
    // Returning here without drawing keeps the scroll bar's arrow buttons invisible. Without these
    // cases the elements would reach OrvexStyle through the default branch.
    case CE_ScrollBarAddLine:
    case CE_ScrollBarSubLine:
        return;
    case CE_ScrollBarSlider:
        drawScrollBarSlider(opt, p, w);
        return;
    case CE_ComboBoxLabel:
        drawComboBoxLabel(opt, p, w);
        return;
    case CE_ItemViewItem: {
        // When the guard has altered the option the widget is withheld, so QCommonStyle works from
        // the option alone and cannot consult the widget.
        const QWidget* target = fake.changed() ? nullptr : w;
        const auto* vi = qstyleoption_cast<const QStyleOptionViewItem*>(opt);
        if (vi && vi->version >= 4 && !vi->icon.isNull()) {
            // Qt tints an icon for selected rows when it has no picture for that mode. Registering
            // the normal pictures again under QIcon::Selected keeps the icon's colours in a
            // selected row. This is done on a copy, so the caller's option and icon stay as they
            // were.
            QStyleOptionViewItem copy = *vi;
            for (const QSize& s : vi->icon.availableSizes(QIcon::Normal, QIcon::Off))
                copy.icon.addPixmap(vi->icon.pixmap(s, QIcon::Normal, QIcon::Off), QIcon::Selected, QIcon::Off);
            QCommonStyle::drawControl(element, &copy, p, target);
            return;
        }
        QCommonStyle::drawControl(element, opt, p, target);
        return;
    }
    case CE_ShapedFrame:
        drawShapedFrame(opt, p, w);
        return;
    case unsigned(CE_ToolPalettePanel):
        drawToolPalettePanel(opt, p, w);
        return;
    case unsigned(CE_MouseInfoPanel):
        drawMouseInfoPanel(opt, p, w);
        return;
    case unsigned(CE_ColorButton):
        drawColorButton(opt, p, w);
        return;
    case unsigned(CE_PushTab):
        drawPushTab(opt, p, w);
        return;
    default:
        OrvexStyle::drawControl(element, opt, p, w);
        return;
    }
}

// Draws a QFrame according to its frame shape, with plain frames in the active Midlight colour and
// sunken or raised ones through the shading helpers. Shapes without a case, such as NoFrame, draw
// nothing.
void ModernStyle::drawShapedFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const QColor activeMidlight = pal.color(QPalette::Active, QPalette::Midlight);
    const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt);
    if (!f || f->version < 3)
        return;
    const int shadow = (opt->state & State_Sunken) ? QFrame::Sunken : (opt->state & State_Raised) ? QFrame::Raised : QFrame::Plain;
    const bool sunken = shadow == QFrame::Sunken;
    const QColor c = activeMidlight;
    const QString shape = shapeOf(w);
    int lw = f->lineWidth, mlw = f->midLineWidth;
    // Line widths are scaled with the interface and rounded to whole pixels, unless the widget
    // sets IgnoreScale. The "Crutch" lines further down bypass this and read the unscaled width
    // from the option.
    if (!flag(w, "IgnoreScale")) {
        lw = qRound(scaled(lw));
        mlw = qRound(scaled(mlw));
    }
    switch (f->frameShape) {
    case QFrame::Box:
        if (shadow == QFrame::Plain)
            qDrawPlainRect(p, r, c, lw);
        else
            qDrawShadeRect(p, r, pal, sunken, lw, mlw);
        return;
    case QFrame::Panel:
        if (shape == QLatin1String("RoundedBox") || shape == QLatin1String("RoundedFill") ||
            shape == QLatin1String("RoundedFillBack")) {
            // As in drawFrame, the brush must outlive the pointer to it, and a null pointer means
            // that "RoundedBox" passes no fill.
            QBrush fill;
            const QBrush* fp = nullptr;
            if (shape == QLatin1String("RoundedFill"))
                fp = &(fill = pal.brush(QPalette::Midlight));
            else if (shape == QLatin1String("RoundedFillBack"))
                fp = &(fill = pal.brush(QPalette::Window));
            qDrawStylePanel(p, r, pal, shadow, lw, qRound(scaled(6)), fp);
        } else if (shadow == QFrame::Plain) {
            qDrawPlainRect(p, r, c, lw);
        } else {
            qDrawShadePanel(p, r, pal, sunken, lw);
        }
        return;
    case QFrame::WinPanel:
        if (shadow == QFrame::Plain)
            qDrawPlainRect(p, r, c, lw);
        else
            qDrawWinPanel(p, r, pal, sunken);
        return;
    case QFrame::StyledPanel:
        // The widget's own style may be a different object from this one, so the request goes
        // through it. If it does come back here, PE_Frame ends in drawFrame, which does not call
        // this method again, so there is no loop.
        if (w)
            w->style()->drawPrimitive(PE_Frame, opt, p, w);
        else
            drawPrimitive(PE_Frame, opt, p, w);
        return;
    case QFrame::HLine:
    case QFrame::VLine: {
        const bool h = f->frameShape == QFrame::HLine;
        // This flag is tested before needToHide, so a widget with both still shows its line. The
        // line keeps a fixed distance of one pixel from the top or left edge instead of being
        // centred.
        if (flag(w, "Crutch")) {
            const QPen old = p->pen();
            p->setPen(QPen(c, f->lineWidth));
            if (h)
                p->drawLine(x1, y1 + 1, x2 + 1, y1 + 1);
            else
                p->drawLine(x1 + 1, y1, x1 + 1, y2 + 1);
            p->setPen(old);
            return;
        }
        if (flag(w, "needToHide"))
            return;
        QPoint a, b;
        if (h) {
            // Centres the line's band in the frame and then steps to the middle of that band,
            // since a wide pen spreads to both sides. With a height of 10 and a width of 2 the
            // band starts at 4 and y is 5. The vertical case does the same with the width.
            const int y = y1 + (r.height() - lw) / 2 + lw / 2;
            a = QPoint(x1, y);
            b = QPoint(x1 + r.width(), y);
        } else {
            const int x = x1 + (r.width() - lw) / 2 + lw / 2;
            a = QPoint(x, y1);
            b = QPoint(x, y1 + r.height());
        }
        if (shadow == QFrame::Plain) {
            // There is no painter guard in this method, so the pen has to be saved and put back by
            // hand.
            const QPen old = p->pen();
            p->setPen(QPen(c, lw));
            p->drawLine(a, b);
            p->setPen(old);
        } else {
            qDrawShadeLine(p, a, b, pal, sunken, lw, mlw);
        }
        return;
    }
    default:
        return;
    }
}

// Lays out the icon and text as one centred block, shifts both when the button is pressed or
// checked, and draws the text last. The background is already there from drawPanelButtonCommand.
void ModernStyle::drawPushButtonLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const bool enabled = opt->state & State_Enabled;
    const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
    if (!b)
        return;
    QRect T = r;
    // Raising the top edge by one pixel makes the rectangle taller upwards, so vertically centred
    // content sits slightly higher.
    T.setTop(T.top() - 1);
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (shapeOf(w) == QLatin1String("PushWrapText"))
        flags |= Qt::TextWordWrap;
    if (!styleHint(SH_UnderlineShortcut, opt, w))
        flags |= Qt::TextHideMnemonic;
    const bool pressed = opt->state & (State_On | State_Sunken);
    const int sh = pixelMetric(PM_ButtonShiftHorizontal, opt, w), sv = pixelMetric(PM_ButtonShiftVertical, opt, w);
    if (!b->icon.isNull()) {
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : (opt->state & State_HasFocus) ? QIcon::Active : QIcon::Normal;
        const QPixmap pm = b->icon.pixmap(topLevelWindowHandle(w), b->iconSize, mode, (opt->state & State_On) ? QIcon::On : QIcon::Off);
        // A pixmap for a high-density screen has more device pixels than layout units. Dividing by
        // the pixel ratio gives the size used in layout: 32 pixels at a ratio of 2 take up 16.
        const int pw = int(pm.width() / pm.devicePixelRatioF()), ph = int(pm.height() / pm.devicePixelRatioF());
        int labelWidth = pw;
        if (!b->text.isEmpty())
            labelWidth += b->fontMetrics.boundingRect(r, flags, b->text).width() + 4;
        // Icon, gap and text are centred together. In a button 100 wide with a 16 wide icon and 40
        // wide text, labelWidth is 16 + 40 + 4 = 60, so the icon starts at 20. Without text the
        // icon is centred alone. visualRect then mirrors the position for right-to-left layouts.
        QRect iconRect(T.left() + (T.width() - labelWidth) / 2, T.top() + (T.height() - ph) / 2, pw, ph);
        iconRect = visualRect(opt->direction, r, iconRect);
        if (opt->direction == Qt::RightToLeft) {
            T.setRight(iconRect.left() - 4);
            flags |= Qt::AlignRight;
        } else {
            // right() is the icon's last pixel, so adding 5 leaves the gap of 4 that labelWidth
            // counted. With the icon on pixels 20 to 35 the text starts at 40.
            T.setLeft(iconRect.right() + 5);
            flags |= Qt::AlignLeft;
        }
        // The icon moves just now, after the text rectangle was derived from its resting place.
        // Moving it earlier would shift the text twice, because T gets its own shift below.
        if (pressed)
            iconRect.translate(sh, sv);
        p->drawPixmap(iconRect, pm);
    } else {
        flags |= Qt::AlignHCenter;
    }
    if (pressed)
        T.translate(sh, sv);
    // The room for the menu arrow is taken from the text rectangle alone, at the trailing edge.
    // The icon's position was settled before this and does not change.
    if (b->features & QStyleOptionButton::HasMenu) {
        const int m = pixelMetric(PM_MenuButtonIndicator, opt, w);
        if (opt->direction == Qt::RightToLeft)
            T.setLeft(T.left() + m);
        else
            T.setRight(T.right() - m);
    }
    const bool highlighted = enabled && (opt->state & (State_MouseOver | State_On | State_Sunken));
    drawItemText(p, T, flags, pal, enabled, b->text, highlighted ? QPalette::HighlightedText : QPalette::ButtonText);
}

// Draws the shape first and the label over it, both through drawControl. The selected tab is
// written in bold by setting the font on the painter, where the label code picks it up, and the
// saved font is put back at the end.
void ModernStyle::drawTabBarTab(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
    if (!tab || tab->version < 3)
        return;
    if (!(opt->state & State_Selected)) {
        drawControl(CE_TabBarTabShape, opt, p, w);
        drawControl(CE_TabBarTabLabel, opt, p, w);
        return;
    }
    const QFont saved = p->font();
    QFont bold = saved;
    bold.setWeight(QFont::Bold);
    p->setFont(bold);
    if (const auto* bar = qobject_cast<const QTabBar*>(w)) {
        QStyleOptionTab copy = *tab;
        // Bold text is wider, so a text shortened for the normal font may no longer fit. It is cut
        // again from the tab bar's full text for the current tab, measured with the bold font. A
        // widget that is not a QTabBar offers no full text, so the option's own text is drawn.
        copy.text = QFontMetrics(bold).elidedText(bar->tabText(bar->currentIndex()), bar->elideMode(),
                                                  subElementRect(SE_TabBarTabText, opt, w).width(), Qt::TextShowMnemonic);
        drawControl(CE_TabBarTabShape, &copy, p, w);
        drawControl(CE_TabBarTabLabel, &copy, p, w);
    } else {
        drawControl(CE_TabBarTabShape, opt, p, w);
        drawControl(CE_TabBarTabLabel, opt, p, w);
    }
    p->setFont(saved);
}

// Draws a tab with two rounded corners on its outer side and square ones towards the page. The
// remainder of the shape by 4 gives the side for both the rounded and triangular families: 0
// north, 1 south, 2 west, 3 east.
void ModernStyle::drawTabBarTabShape(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
    if (!tab || tab->version < 3)
        return;
    const QColor line = ext(ExtendedRole::TabLineHighlight, pal.color(QPalette::Dark));
    const QColor shadowLine = ext(ExtendedRole::TabLineShadow, pal.color(QPalette::Light));
    const QColor tabFill = ext(ExtendedRole::TabShadow, pal.color(QPalette::Mid));
    QColor active;
    // A valid ActiveTabColor property on the widget overrides the style's colour, which allows one
    // tab bar to have its own accent.
    if (w && w->property("ActiveTabColor").isValid())
        active = w->property("ActiveTabColor").value<QColor>();
    else
        active = ext(ExtendedRole::ActiveTabHeaderColor, pal.color(QPalette::Dark));
    PainterStateGuard g(p);
    // The clip is what makes the enlarged rectangle below work, since it hides the part that
    // reaches beyond this tab.
    p->setClipRect(r);
    const bool last = tab->position == QStyleOptionTab::End;
    const int side = tab->shape % 4;
    QRect t = r;
    switch (side) {
    case 1: t.setTop(t.top() + 1); if (!last) t.setRight(t.right() + 1); break;
    case 2: t.setRight(t.right() - 1); if (!last) t.setBottom(t.bottom() + 1); break;
    case 3: t.setLeft(t.left() + 1); if (!last) t.setBottom(t.bottom() + 1); break;
    // The page side gives up one pixel, and a tab not marked as the last grows by one towards its
    // neighbour so that its far outline is clipped away. For a north tab of 100 by 30 the
    // rectangle becomes 101 by 29 and its right line falls on pixel 100, outside the clip. The
    // next tab's own line then serves as the divider.
    default: t.setBottom(t.bottom() - 1); if (!last) t.setRight(t.right() + 1); break;
    }
    const bool selected = opt->state & State_Selected;
    p->setPen(selected ? line : shadowLine);
    p->setBrush(selected ? active : tabFill);
    p->setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel offset puts the 1 pixel pen on whole pixels, which keeps straight edges sharp
    // under antialiasing.
    const QRectF R(t.left() + 0.5, t.top() + 0.5, t.width() - 1, t.height() - 1);
    QPainterPath a = roundedPath(R, scaled(4));
    QRectF halfRect = R;
    // The half rectangle covers the page-side half of the tab. Joining it with the rounded path
    // fills in the two corners there and leaves the outer two round.
    switch (side) {
    case 1: halfRect.setBottom(R.center().y()); break;
    case 2: halfRect.setLeft(R.center().x()); break;
    case 3: halfRect.setRight(R.center().x()); break;
    default: halfRect.setTop(R.center().y()); break;
    }
    QPainterPath b;
    b.addRect(halfRect);
    a.setFillRule(Qt::WindingFill);
    b.setFillRule(Qt::WindingFill);
    p->drawPath(a.united(b));
    p->setRenderHint(QPainter::Antialiasing, false);
    if (selected) {
        // The selected tab paints over its outline on the page side with its own fill colour, so
        // it looks open towards the page. The line stops one pixel short at both ends to keep the
        // side lines intact.
        p->setPen(QPen(active, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        switch (side) {
        case 1: p->drawLine(t.left() + 1, t.top(), t.right() - 1, t.top()); break;
        case 2: p->drawLine(t.right(), t.top() + 1, t.right(), t.bottom() - 1); break;
        case 3: p->drawLine(t.left(), t.top() + 1, t.left(), t.bottom() - 1); break;
        default: p->drawLine(t.left() + 1, t.bottom(), t.right() - 1, t.bottom()); break;
        }
    } else {
        // An unselected tab gets the highlight line along the page side, which separates it from
        // the page and visually continues the selected tab's outline.
        p->setPen(line);
        switch (side) {
        case 1: p->drawLine(t.topLeft(), t.topRight()); break;
        case 2: p->drawLine(t.topRight(), t.bottomRight()); break;
        case 3: p->drawLine(t.topLeft(), t.bottomLeft()); break;
        default: p->drawLine(t.bottomLeft(), t.bottomRight()); break;
        }
    }
}

// Draws the icon and text of a tab. West and east tabs rotate the painter, so the layout and
// drawing below can treat them as horizontal.
void ModernStyle::drawTabBarTabLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const bool enabled = opt->state & State_Enabled;
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
    if (!tab || tab->version < 3)
        return;
    QStyleOptionTab copy = *tab;
    int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!styleHint(SH_UnderlineShortcut, opt, w))
        flags |= Qt::TextHideMnemonic;
    const int side = tab->shape % 4;
    const bool vertical = side >= 2;
    // The guard's second argument is true just for vertical tabs, the case in which the transform
    // is changed.
    PainterStateGuard g(p, vertical);
    if (vertical) {
        QTransform m;
        if (side == 2) {
            // Moves the origin to the bottom left corner and turns the axes so that text runs
            // upwards. For a tab 24 wide and 100 high at the origin, the local point 0,0 lands on
            // 0,100 and 100,24 lands on 24,0. East tabs start at the top right and run downwards.
            m.translate(x1, y2 + 1);
            m.rotate(-90);
        } else {
            m.translate(x2 + 1, y1);
            m.rotate(90);
        }
        // Passing true combines the rotation with the painter's existing transform; replacing it
        // would lose any offset already in place.
        p->setTransform(m, true);
    }
    // The icon size must be changed before tabLayout runs, because the positions of both icon and
    // text are worked out from this copy.
    if (parentFlag(w, "rawDialogTabs"))
        copy.iconSize = QSize(sc(32), sc(24));
    QRect textRect, iconRect;
    tabLayout(&copy, w, &textRect, &iconRect);
    if (!copy.icon.isNull()) {
        const QPixmap pm = copy.icon.pixmap(copy.iconSize, enabled ? QIcon::Normal : QIcon::Disabled,
                                            (opt->state & State_Selected) ? QIcon::On : QIcon::Off);
        p->drawPixmap(iconRect.topLeft(), pm);
    }
    // Moving the top up by 3 raises the vertically centred text by about half of that. The icon
    // has already been drawn and is not affected.
    textRect.setTop(textRect.top() - 3);
    drawItemText(p, textRect, flags, pal, enabled, tab->text,
                 (opt->state & State_Selected) ? QPalette::HighlightedText : QPalette::WindowText);
}

// Paints one menu row from back to front: background, check mark or checked backing, icon, text
// with its shortcut, and the submenu arrow. A separator is a case of its own that returns early.
void ModernStyle::drawMenuItem(const QStyleOption* opt, QPainter* p, const QWidget* w) const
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
    PainterStateGuard g(p);
    const bool rtl = opt->direction == Qt::RightToLeft;
    if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
        p->fillRect(r, pal.color(QPalette::Window).lighter(103));
        const int m = int(scaled(5));
        int o = 0;
        if (!mi->text.isEmpty()) {
            p->setFont(mi->font);
            drawItemText(p, corners(x1 + m, y1, x2 - m, y2), Qt::AlignLeft | Qt::AlignVCenter, pal, enabled, mi->text,
                         QPalette::Text);
            // The separator line starts after its caption. With a margin of 5 and a caption 40
            // wide, o is 45, so the line begins at x1 + 50 and leaves 5 pixels after the text. In
            // right-to-left menus the same amount is taken from the right end.
            o = m + mi->fontMetrics.horizontalAdvance(mi->text);
        }
        p->setPen(ext(ExtendedRole::MenuAndComboboxSplittersColor));
        const int y = (y1 + y2) / 2;
        p->drawLine(x1 + m + (rtl ? 0 : o), y, x2 - m + 2 - (rtl ? o : 0), y);
        return;
    }
    const QString shape = shapeOf(w);
    const bool toolMenu = shape == QLatin1String("ToolType") || shape == QLatin1String("ToolButton") ||
                          shape == QLatin1String("IconMenu");
    const bool selected = opt->state & State_Selected;
    p->fillRect(r, (selected && enabled) ? ext(ExtendedRole::MenuItemHighlight, pal.color(QPalette::Dark))
                                         : pal.color(QPalette::Window).lighter(103));
    const int smallIcon = pixelMetric(PM_SmallIconSize, opt, w);
    // This is the width of the column that holds the icon or check mark, and the text starts after
    // it. Its minimum of sc(14) matches the check mark drawn below, which is offset by 2 and 12 in
    // size, so rows keep their indent in menus without icons.
    const int c = toolMenu ? std::max(mi->maxIconWidth - sc(4), smallIcon) : std::max(mi->maxIconWidth, sc(14));
    if (mi->checkType != QStyleOptionMenuItem::NotCheckable) {
        // A checkable row without an icon hands its copied option to the check mark element, which
        // has no case in drawPrimitive and goes on to OrvexStyle. The hover state is added to the
        // copy so that the mark can match a highlighted row.
        if (mi->icon.isNull()) {
            const int cy = (y1 + y2) / 2;
            QStyleOptionMenuItem copy = *mi;
            copy.rect = visualRect(opt->direction, r,
                                   QRect(int(scaled(2) + x1), int(cy - scaled(12) * 0.5), int(scaled(12) + 1),
                                         int(scaled(12) + 1)));
            if (selected && enabled)
                copy.state |= State_MouseOver;
            drawPrimitive(PE_IndicatorMenuCheckMark, &copy, p, w);
        } else if (mi->checked) {
            PainterStateGuard cg(p);
            const int a = toolMenu ? c : mi->maxIconWidth;
            // The square can be taller than the row when the icon column is wide, so it is cut to
            // the row. It has to be painted before the icon, for which it serves as a checked
            // background.
            const QRect sq = visualRect(opt->direction, r, QRect(x1, y1 + (r.height() - a) / 2, a, a)).intersected(r);
            const QColor k = ext(ExtendedRole::ToolButtonHighlight, pal.color(QPalette::Dark));
            QColor b = mixColors(pal.color(QPalette::Window), k, 85);
            b.setAlphaF(selected ? 0.5 : 1.0);
            p->setBrush(b);
            p->setPen(mixColors(pal.color(QPalette::Window), k, 40));
            const int i = sc(1);
            p->drawRect(sq.adjusted(i, i, -i, -i));
        }
    }
    const QRect column = visualRect(opt->direction, r, QRect(x1, y1, c, r.height()));
    if (!mi->icon.isNull()) {
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
        const QPixmap pm = mi->icon.pixmap(QSize(smallIcon, smallIcon), mode,
                                           (mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked) ? QIcon::On : QIcon::Off);
        PainterStateGuard ig(p);
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::NoBrush);
        p->drawPixmap(column.left() + (column.width() - pm.width()) / 2, column.top() + (column.height() - pm.height()) / 2, pm);
    }
    p->setPen((selected && enabled) ? pal.color(QPalette::HighlightedText) : pal.brush(QPalette::ButtonText).color());
    const int xm = sc(3) + c, ym = sc(2);
    if (!mi->text.isEmpty()) {
        PainterStateGuard tg(p, true);
        const int x = x1 + xm;
        // Since x already includes xm, the two cancel out and the right edge is x2 - tabWidth -
        // sc(15) + 1. That leaves room at the end of the row for the shortcut column and the
        // submenu arrow.
        QRect textRect = visualRect(opt->direction, r,
                                    corners(x, y1 + ym, x + (x2 - x1) - mi->tabWidth - xm - sc(15) + 1, y2 - ym));
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine | Qt::TextShowMnemonic;
        if (!styleHint(SH_UnderlineShortcut, opt, w))
            flags |= Qt::TextHideMnemonic;
        QString text = mi->text;
        QFont font = mi->font;
        if (mi->menuItemType == QStyleOptionMenuItem::DefaultItem)
            font.setWeight(QFont::Bold);
        p->setFont(font);
        // Qt puts the shortcut after a tab character in the item's text. For "Open\tCtrl+O" the
        // part after the tab is drawn 4 pixels to the right of the text rectangle, and "Open" is
        // then drawn in the rectangle itself.
        const int tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            p->drawText(visualRect(opt->direction, r, corners(textRect.right() + 4, textRect.top(), x2, textRect.bottom())),
                        flags, text.mid(tab + 1));
            text = text.left(tab);
        }
        p->drawText(textRect, flags, text);
    }
    if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
        const int d = r.height() - 4;
        // The arrow gets a box half as large as d. In a row 24 high d is 20, the top is y1 + 12 -
        // 5 = y1 + 7, and the box spans x2 - 13 to x2 - 4 and y1 + 7 to y1 + 16.
        const int top = y1 + r.height() / 2 - d / 4;
        QStyleOptionMenuItem copy = *mi;
        copy.rect = visualRect(opt->direction, r, corners(x2 - d / 2 - 3, top, x2 - 4, top + d / 2 - 1));
        drawPrimitive(rtl ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &copy, p, w);
    }
}

// An item that is selected and enabled gets a rounded highlight, and the others a flat window
// background. The text follows if the option is a menu item option.
void ModernStyle::drawMenuBarItem(const QStyleOption* opt, QPainter* p) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const bool enabled = opt->state & State_Enabled;
    if (!(opt->state & State_Selected) || !enabled) {
        p->fillRect(r, pal.brush(QPalette::Window));
    } else {
        PainterStateGuard g(p);
        p->setPen(pal.color(QPalette::Highlight));
        p->setBrush(pal.color(QPalette::Highlight));
        p->setRenderHint(QPainter::Antialiasing, true);
        p->drawRoundedRect(r.adjusted(0, 0, -1, -1), scaled(4), scaled(4), Qt::AbsoluteSize);
        p->setRenderHint(QPainter::Antialiasing, false);
    }
    if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
        const bool hot = (opt->state & (State_MouseOver | State_On | State_Sunken)) || ((opt->state & State_Selected) && enabled);
        // The text is drawn with QPalette::NoRole, for which Qt keeps the painter's pen, so the
        // colour must be set before that call. Hovered or pressed items take the selected colour
        // even without State_Selected.
        p->setPen(hot ? ext(ExtendedRole::TabSelectedTextColor) : pal.color(QPalette::Text));
        const int m = sc(5);
        drawItemText(p, corners(x1 + m, y1, x2 - m, y2), Qt::AlignLeft | Qt::AlignVCenter, mi->palette, enabled, mi->text,
                     QPalette::NoRole);
    }
}

// Paints a header section's background and borders; the text comes from CE_HeaderLabel.
void ModernStyle::drawHeaderSection(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    const int x1 = r.left();
    const int y1 = r.top();
    const int x2 = r.right();
    const int y2 = r.bottom();
    const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(opt);
    if (!h)
        return;
    PainterStateGuard g(p);
    const QColor border = ext(ExtendedRole::WindowBorder);
    const QColor fill = ext(ExtendedRole::WindowBase);
    // Sections in a row reach one pixel into the previous one, to the left in a horizontal header
    // and upwards in a vertical one, so neighbouring borders overlap instead of lying side by
    // side. A horizontal header with a single section has no neighbour and stays within its own
    // rectangle.
    const int e = (h->orientation == Qt::Horizontal && h->position != QStyleOptionHeader::OnlyOneSection) ? 1 : 0;
    const int f = h->orientation == Qt::Vertical ? 1 : 0;
    const QRect b = corners(x1 - e, y1 - f, x2 - 1, y2 - 1);
    p->setBrush(fill);
    if (parentFlag(w, "noDownBorder")) {
        // Drawing the outline in the fill colour hides it, and the two lines below then supply
        // borders at the bottom and right edges alone.
        p->setPen(fill);
        p->drawRect(b);
        p->setPen(border);
        p->drawLine(b.left(), b.bottom() + 1, b.right(), b.bottom() + 1);
        p->drawLine(x2, y2, x2, y1);
    } else {
        p->setPen(border);
        p->drawRect(b);
        // A second outline one pixel further in thickens the border. It also repaints the inside
        // with the same fill, so no gap appears between the two.
        p->drawRect(corners(x1 + 1 - e, y1 + 1 - f, x2 - 2, y2 - 2));
    }
}

void ModernStyle::drawScrollBarSlider(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const bool hovered = opt->state & State_MouseOver;
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!bar)
        return;
    PainterStateGuard g(p);
    p->setPen(ext(ExtendedRole::SliderFrame, pal.color(QPalette::Active, QPalette::Mid)));
    QColor fill = ext(ExtendedRole::ScrollSliderColor);
    // Pressing brightens the slider just while the pointer is over it: 120 percent when pressed,
    // 110 percent when merely hovered.
    if (hovered)
        fill = fill.lighter((opt->state & (State_On | State_Sunken)) ? 120 : 110);
    p->setBrush(fill);
    QRect b = r;
    if (bar->orientation == Qt::Horizontal) {
        // The slider keeps 2 pixels free at the ends of its travel and 1 along its sides. The
        // widget's border flags each give back one side pixel, so the slider reaches the edge
        // where no border is wanted.
        b.adjust(2, 1, -2, flag(w, "noDownBorder") ? 0 : -1);
    } else {
        b.adjust(1, 2, -1, -2);
        if (flag(w, "noScrollLeftBorder"))
            b.setLeft(b.left() - 1);
        if (flag(w, "noScrollRightBorder"))
            b.setRight(b.right() + 1);
    }
    p->setRenderHint(QPainter::Antialiasing, true);
    const QRectF R(b.left() + 0.5, b.top() + 0.5, b.width() - 1, b.height() - 1);
    // Half of the shorter side gives fully rounded ends in both orientations. A vertical slider of
    // 12 by 60 shrinks to 10 by 56, the outline is 9 by 55 and the radius is 4.5.
    const qreal rad = std::min(R.width(), R.height()) / 2;
    p->drawRoundedRect(R, rad, rad, Qt::AbsoluteSize);
    p->setRenderHint(QPainter::Antialiasing, false);
}

// Draws the icon and current text of a combo box inside its edit field area, or a placeholder when
// the text is empty.
void ModernStyle::drawComboBoxLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const bool enabled = opt->state & State_Enabled;
    const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (!cb)
        return;
    QRect E = subControlRect(CC_ComboBox, cb, SC_ComboBoxEditField, w);
    p->setClipRect(E);
    if (!cb->currentIcon.isNull()) {
        const QPixmap pm = cb->currentIcon.pixmap(cb->iconSize, enabled ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
        const QRect I = alignedRect(cb->direction, Qt::AlignLeft | Qt::AlignVCenter,
                                    QSize(cb->iconSize.width() + 4, E.height()), E);
        if (cb->editable)
            p->fillRect(I, pal.brush(QPalette::Window));
        drawItemPixmap(p, I, Qt::AlignCenter, pm);
        const QRect old = E;
        // Moving the area past the icon and cutting it with its old position narrows it from the
        // icon's side. An area of 100 with a 16 wide icon moves by 20 and keeps the last 80
        // pixels; right-to-left layouts move the other way.
        E.translate(cb->direction == Qt::RightToLeft ? -(cb->iconSize.width() + 4) : cb->iconSize.width() + 4, 0);
        E = E.intersected(old);
    }
    // In an editable box the text belongs to the line edit placed on top, so drawing it here would
    // show it twice. An area of 8 pixels or less has no useful room for text.
    if (cb->editable || E.width() <= 8)
        return;
    if (!cb->currentText.isEmpty()) {
        // The pen set here reaches the text because it is drawn with QPalette::NoRole. In the
        // other states the text uses the pen the painter came with.
        if (enabled && (opt->state & (State_MouseOver | State_Sunken | State_On)))
            p->setPen(ext(ExtendedRole::TabSelectedTextColor));
        const QFontMetrics fm(w ? w->font() : p->font());
        const bool left = flag(w, "leftTextAlign");
        E.translate(left ? 5 : 1, 0);
        const QString text = fm.elidedText(cb->currentText, Qt::ElideRight, E.width());
        drawItemText(p, E, visualAlignment(cb->direction, left ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter), pal,
                     enabled, text, QPalette::NoRole);
    } else if (w) {
        // The placeholder is a property on the widget, so it needs a widget and an empty current
        // text. It uses the disabled text colour to look different from a real choice.
        const QString placeholder = w->property("PlaceholderText").toString();
        if (!placeholder.isEmpty()) {
            p->setPen(pal.color(QPalette::Disabled, QPalette::WindowText));
            drawItemText(p, E.translated(1, 0), visualAlignment(cb->direction, Qt::AlignCenter), pal, true, placeholder,
                         QPalette::NoRole);
        }
    }
}

// Fills the panel's rounded background and, for a movable palette, adds the drag handle on top.
void ModernStyle::drawToolPalettePanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const double u = uiScale();
    if (opt->version < 1)
        return;
    PainterStateGuard g(p);
    QRect b = w ? w->rect() : r;
    // The background ends 5 units above the widget's bottom edge. The conversion to int drops the
    // fraction, so a scale of 1.5 gives 7 pixels.
    b.setBottom(b.bottom() + int(-5 * u));
    const QColor c = pal.color(QPalette::Active, QPalette::Window);
    p->setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath path = roundedPath(QRectF(b), 4);
    p->fillPath(path, c);
    p->setPen(c);
    p->drawPath(path);
    p->setRenderHint(QPainter::Antialiasing, false);
    const auto* tp = qstyleoption_cast<const ToolPaletteStyleOption*>(opt);
    // The handle needs both a movable palette option and a valid handle rectangle. The handle
    // element draws along the edges of the option's rectangle, which is why that is set to the
    // handle area before the call.
    if (tp && tp->movable) {
        const QRect h = subElementRect(SE_ToolBarHandle, opt, w);
        if (h.isValid()) {
            const_cast<QStyleOption*>(opt)->rect = h;
            drawPrimitive(PE_IndicatorToolBarHandle, opt, p, w);
        }
    }
}

void ModernStyle::drawMouseInfoPanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = opt->rect;
    PainterStateGuard g(p);
    const QSize size = w ? w->size() : r.size();
    // The box leaves 4 pixels free at the right and bottom, so a panel of 104 by 54 has its
    // corners at 0,0 and 99,49. The shadow is drawn before the box, which then covers the part
    // lying beneath it.
    const QRect R = corners(0, 0, size.width() - 1 - 4, size.height() - 1 - 4);
    drawDropShadow(p, R, 4, 6, 0.3);
    p->setPen(extendedColor(ExtendedRole::WindowBorder));
    p->setBrush(extendedColor(ExtendedRole::ViewportBackground));
    p->setRenderHint(QPainter::Antialiasing, true);
    p->drawRoundedRect(QRectF(R.left() + 0.5, R.top() + 0.5, R.width() - 1, R.height() - 1), 6, 6);
    p->setRenderHint(QPainter::Antialiasing, false);
}

// Draws a colour swatch with an inner and an outer frame and, while animating, a moving dashed
// outline inside them. The option's type and version are tested before its own fields are read, so
// new reads belong below that test.
void ModernStyle::drawColorButton(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const double u = uiScale();
    const auto* cb = static_cast<const ColorButtonStyleOption*>(opt);
    if (opt->type != QStyleOption::SO_ToolButton || opt->version < 1)
        return;
    PainterStateGuard g(p);
    const QRectF R(cb->colorRect);
    // t is a whole number of pixels kept as qreal, so that a can be a half. At a scale of 1, t is
    // 1, a is 0.5 and the corner radius q is 4.
    const qreal t = qRound(u), a = t / 2, q = 4 * u;
    const QPalette wp = w ? w->palette() : pal;
    QBrush fill;
    // A disabled widget hides its colour behind the window background. A missing or fully
    // transparent colour shows the empty pattern, so it cannot be mistaken for a real one.
    if (w && !w->isEnabled())
        fill = wp.brush(QPalette::Window);
    else if (cb->color.alpha() != 0 && cb->hasColor)
        fill = QBrush(cb->color);
    else
        fill = QBrush(emptyPattern());
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(QPen(wp.color(QPalette::Active, QPalette::Mid), t, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p->setBrush(fill);
    p->drawRoundedRect(R.adjusted(t + a, t + a, -(t + a), -(t + a)), q, q, Qt::AbsoluteSize);
    const bool hasFocus = opt->state & State_HasFocus;
    const qreal b = hasFocus ? 2 : t;
    p->setPen(QPen(hasFocus ? ext(ExtendedRole::OnKeyBoardFocusColor) : ext(ExtendedRole::SpinBoxFrameColor), b));
    p->setBrush(Qt::NoBrush);
    // At a scale of 1 this frame covers pixels 0 to 1 and the inner one 1 to 2, so they touch
    // without overlapping. With focus b is 2, and the wider ring also covers the inner frame,
    // which is why it must be drawn second.
    p->drawRoundedRect(R.adjusted(b / 2, b / 2, -b / 2, -b / 2), b + q, b + q, Qt::AbsoluteSize);
    if (cb->animating) {
        const qreal d = 2 * t + 0.5, rad = q - (a + 0.5);
        // The solid white outline goes first and fills the gaps between the dashes drawn over it,
        // which keeps the dashes visible on dark colours. The pen is copied so that the dash
        // offset can change without touching the option.
        p->setPen(QColor(Qt::white));
        p->drawRoundedRect(R.adjusted(d, d, -d, -d), rad, rad, Qt::AbsoluteSize);
        QPen pen = cb->animationPen;
        pen.setDashOffset(cb->dashOffset);
        p->setPen(pen);
        p->drawRoundedRect(R.adjusted(d, d, -d, -d), rad, rad, Qt::AbsoluteSize);
    }
    p->setRenderHint(QPainter::Antialiasing, false);
}

// Draws a button shaped like a tab. A checked one has a solid outline left open at the bottom, and
// an unchecked one has a line along the bottom, plus a dashed outline when hovered or when
// dashedOutline is set.
void ModernStyle::drawPushTab(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QPalette& pal = opt->palette;
    const QRect r = opt->rect;
    const bool hovered = opt->state & State_MouseOver;
    const double u = uiScale();
    const auto* tab = static_cast<const TabButtonStyleOption*>(opt);
    if (opt->type != QStyleOption::SO_ToolButton || opt->version < 1)
        return;
    PainterStateGuard g(p, true);
    const QPalette wp = w ? w->palette() : pal;
    const qreal ww = r.width(), hh = r.height();
    p->fillRect(r, (w && w->backgroundRole() == QPalette::Base) ? wp.color(QPalette::Base) : wp.color(QPalette::Window));
    const QColor k = ext(ExtendedRole::TabLineHighlight, wp.color(QPalette::Dark));
    p->setRenderHint(QPainter::Antialiasing, true);
    // These are the pen width, half of it, the distance of the tab's sides from the edge, and the
    // corner radius. At a scale of 1 they are 1, 0.5, 1.5 and 5.
    const qreal t = qRound(u), a = t / 2, f = t + a, rr = 5 * u;
    const bool dashed = !tab->checked && (hovered || tab->dashedOutline);
    p->setPen(QPen(k, t, dashed ? Qt::DashLine : Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p->translate(r.topLeft());
    if (tab->checked || dashed) {
        // The path starts with a short foot at the bottom left, climbs the left side, crosses the
        // top and comes down to a matching foot on the right. It is not closed, so no line
        // separates a checked tab from what lies below.
        QPainterPath path(QPointF(a, hh - a));
        path.lineTo(f, hh - a);
        path.lineTo(f, a + rr);
        // Qt measures arc angles counter-clockwise from the right, so starting at 180 and sweeping
        // by -90 goes clockwise from the left side to the top. The second arc continues from 90
        // down to 0, the right side.
        path.arcTo(QRectF(f, a, 2 * rr, 2 * rr), 180, -90);
        path.lineTo(ww - f - rr, a);
        path.arcTo(QRectF(ww - f - 2 * rr, a, 2 * rr, 2 * rr), 90, -90);
        path.lineTo(ww - f, hh - a);
        path.lineTo(ww - a, hh - a);
        p->drawPath(path);
    }
    if (!tab->checked) {
        p->setPen(QPen(k, t, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p->drawLine(QPointF(ww - a, hh - a), QPointF(a, hh - a));
    }
    // The path used coordinates relative to the button's corner, while r is in the painter's
    // original ones. The shift has to be undone before the text is drawn or the text would be
    // offset twice.
    p->translate(-r.topLeft());
    QFont font = w ? w->font() : p->font();
    font.setWeight(tab->checked ? QFont::Bold : QFont::Normal);
    p->setFont(font);
    // The text goes through the application's style, not directly through this object, and uses
    // the widget's palette together with the enabled flag from the option.
    QApplication::style()->drawItemText(p, r, Qt::AlignCenter, wp, tab->enabled, tab->text, QPalette::ButtonText);
}

} // namespace Orvex::Style
