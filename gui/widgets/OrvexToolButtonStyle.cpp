/*
 * Paints a tool button in one pass: the option's state is copied and adjusted for an active menu
 * part, the icon and the menu arrow are drawn from that copy, and the text comes last. The two
 * rectangles come from the subControlRect this style inherits. Nothing is kept between paints.
 */
#include "OrvexToolButtonStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionToolButton>

namespace Orvex::GUI {

OrvexToolButtonStyle::~OrvexToolButtonStyle() = default;

void OrvexToolButtonStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                              QPainter* painter, const QWidget* widget) const
{
    if (control != CC_ToolButton) {
        QApplication::style()->drawComplexControl(control, option, painter, widget);
        return;
    }
    // The cast gives null for an option of another type, and nothing is drawn then.
    const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    if (!tb || tb->version < 1)
        return;

    const QRect buttonRect = subControlRect(control, tb, SC_ToolButton, widget);
    const QRect menuRect = subControlRect(control, tb, SC_ToolButtonMenu, widget);

    State state = tb->state;
    if ((state & State_AutoRaise) && !(state & State_MouseOver) && !(state & State_Enabled))
        state &= ~State_Raised;
    // An active menu part counts as pressed for the whole button: the flag also selects the icon's
    // On state below.
    if (tb->activeSubControls & SC_ToolButtonMenu)
        state |= State_Sunken;

    const bool enabled = tb->state & State_Enabled;
    if (tb->subControls & SC_ToolButton) {
        // The icon shrinks to fit the button but is not asked for above iconSize: 24x24 in a 16x16
        // button becomes 16x16.
        QSize size = tb->rect.size().boundedTo(tb->iconSize);
        QIcon::Mode mode = QIcon::Normal;
        if (!enabled)
            mode = QIcon::Disabled;
        else if ((tb->state & State_MouseOver) && (tb->state & State_AutoRaise))
            mode = QIcon::Active;
        const QIcon::State iconState = (state & (State_On | State_Sunken)) ? QIcon::On : QIcon::Off;
        const QPixmap pm = tb->icon.pixmap(size, mode, iconState);
        drawItemPixmap(painter, buttonRect, Qt::AlignCenter, pm);
    }

    if (tb->subControls & SC_ToolButtonMenu) {
        QStyleOption menuOption;
        menuOption.palette = tb->palette;
        menuOption.state = state;
        menuOption.rect = menuRect;
        if (state & (State_Sunken | State_On | State_Raised))
            drawPrimitive(PE_IndicatorButtonDropDown, &menuOption, painter, widget);
        drawPrimitive(PE_IndicatorArrowDown, &menuOption, painter, widget);
    }

    if (!tb->text.isEmpty())
        drawItemText(painter, buttonRect, Qt::AlignCenter, tb->palette, enabled, tb->text, QPalette::ButtonText);
}

} // namespace Orvex::GUI
