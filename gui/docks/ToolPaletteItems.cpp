/*
 * Pairs actions with the widgets that stand for them in a palette's layout. The kinds differ
 * mainly in how the widget ends: buttons are deleted later, separators at once, and a widget
 * action's widget goes back to its action. Separator items also reshape their sizes to suit a row
 * or a column.
 */
#include "gui/docks/ToolPaletteItems.h"

#include "gui/docks/ToolPalette.h"
#include "gui/docks/ToolPaletteButton.h"
#include "gui/docks/ToolPaletteLayout.h"
#include "gui/docks/ToolPaletteSeparator.h"
#include "gui/styles/StyleIcons.h"

#include <QAction>
#include <QStyle>
#include <QWidgetAction>

namespace Orvex::GUI {

ToolPaletteItem::ToolPaletteItem(QWidget* widget, QAction* action) : QWidgetItem(widget), action_(action) {}
ToolPaletteItem::~ToolPaletteItem() = default;

// Goes by the action, not by the widget as QWidgetItem does: a new widget starts out hidden and
// must still count, so that the layout gives it a place and shows it.
bool ToolPaletteItem::isEmpty() const { return !action_ || !action_->isVisible(); }

namespace {
ToolPaletteButton* makeButton(ToolPalette* palette, QAction* action)
{
    auto* button = new ToolPaletteButton(palette);
    button->setMinimumSize(29, 29);
    button->setProperty("orvexShape", QByteArray("ToolType"));
    button->setProperty("orvexIconSize", QSize(-1, -1));
    const QByteArray iconName = action->property("orvexIcon").toByteArray();
    if (!iconName.isEmpty()) {
        button->setProperty("orvexIcon", iconName);
        // An icon the action already has is kept. Otherwise the named one is set on the action
        // itself, so other widgets showing that action get it too.
        if (action->icon().isNull())
            action->setIcon(Style::styleIcon(QString::fromUtf8(iconName), QSize(-1, -1)));
    }
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // Current values are copied because the signals connected below report later changes only.
    button->setIconSize(palette->paletteLayout()->iconSize());
    button->setToolButtonStyle(palette->toolButtonStyle());
    QObject::connect(palette, &ToolPalette::iconSizeChanged, button, &QToolButton::setIconSize);
    QObject::connect(palette, &ToolPalette::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
    button->setDefaultAction(action);
    // Carries clicks on the default action as well as choices from its menu.
    QObject::connect(button, &QToolButton::triggered, palette, &ToolPalette::actionTriggered);
    return button;
}
} // namespace

ToolPaletteButtonItem::ToolPaletteButtonItem(ToolPalette* palette, QAction* action)
    : ToolPaletteItem(makeButton(palette, action), action)
{
}

ToolPaletteButtonItem::~ToolPaletteButtonItem()
{
    // Deferred because triggering an action may remove it while its button is still handling the
    // click.
    if (QWidget* w = widget())
        w->deleteLater();
}

ToolPaletteButton* ToolPaletteButtonItem::button() const { return static_cast<ToolPaletteButton*>(wid); }

ToolPaletteWidgetItem::ToolPaletteWidgetItem(QWidget* widget, QAction* action) : ToolPaletteItem(widget, action) {}

ToolPaletteWidgetItem::~ToolPaletteWidgetItem()
{
    // The QWidgetAction owns this widget: it takes a default widget back and disposes of one it
    // created.
    if (auto* wa = qobject_cast<QWidgetAction*>(action()); wa && widget())
        wa->releaseWidget(widget());
}

ToolPaletteSeparatorItem::ToolPaletteSeparatorItem(ToolPaletteSeparator* separator, QAction* action)
    : ToolPaletteItem(separator, action)
{
}

// takeAt may already have queued a deleteLater; the QObject destructor discards that pending
// event.
ToolPaletteSeparatorItem::~ToolPaletteSeparatorItem() { delete widget(); }

int ToolPaletteSeparatorItem::extent() const
{
    QWidget* w = wid;
    return w ? w->style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, w) : 0;
}

Qt::Orientation ToolPaletteSeparatorItem::orientation() const
{
    auto* s = static_cast<ToolPaletteSeparator*>(wid);
    return s ? s->orientation() : Qt::Vertical;
}

QSize ToolPaletteSeparatorItem::sizeHint() const
{
    // The -1 makes the layout stretch the separator across the whole palette. With an extent of 6
    // in a row, the hint is 6 by -1, the minimum 6 by 0 and the maximum 6 by 16777215.
    return orientation() == Qt::Horizontal ? QSize(extent(), -1) : QSize(-1, extent());
}

QSize ToolPaletteSeparatorItem::minimumSize() const
{
    return orientation() == Qt::Horizontal ? QSize(extent(), 0) : QSize(0, extent());
}

QSize ToolPaletteSeparatorItem::maximumSize() const
{
    return orientation() == Qt::Horizontal ? QSize(extent(), 16777215) : QSize(16777215, extent());
}

Qt::Orientations ToolPaletteSeparatorItem::expandingDirections() const
{
    // Grows across the palette only, so a separator takes no share of spare length.
    return orientation() == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
}

} // namespace Orvex::GUI
