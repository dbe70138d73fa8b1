/*
 * Draws a fixed-height, checkable push button as a tab, leaving its look to the style. The
 * constructor makes it exclusive among its siblings, event sets the application's font again after
 * a style change, and paintEvent hands the current state to the style in a TabButtonStyleOption.
 */
#include "OrvexStyledPushBTab.h"

#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace Orvex::GUI {

OrvexStyledPushBTab::OrvexStyledPushBTab(QWidget* parent) : QPushButton(parent)
{
    setAutoFillBackground(true);
    setFont(QApplication::font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(20);
    // Not scaled: the styles' UI scaling would multiply the fixed height.
    Style::setIgnoreScale(this, true, false);
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    setAutoExclusive(true);
    setFlat(true);
}

OrvexStyledPushBTab::~OrvexStyledPushBTab() = default;

bool OrvexStyledPushBTab::event(QEvent* event)
{
    // setFont raises a FontChange event, not a StyleChange, so this does not trigger itself again.
    if (event->type() == QEvent::StyleChange)
        setFont(QApplication::font());
    return QPushButton::event(event);
}

void OrvexStyledPushBTab::paintEvent(QPaintEvent*)
{
    Orvex::Style::TabButtonStyleOption option;
    // Fills the general widget state first; the tab's own fields are then set on top of it.
    option.initFrom(this);
    option.dashedOutline = extraFlag;
    option.checked = isChecked();
    option.enabled = isEnabled();
    option.text = text();
    QPainter painter(this);
    style()->drawControl(Orvex::Style::CE_PushTab, &option, &painter, this);
}

} // namespace Orvex::GUI
