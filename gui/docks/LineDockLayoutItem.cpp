/*
 * Answers the line dock layout's questions about one widget: the size hint depends on the kind of
 * widget, and a panel group's emptiness on its own layout.
 */
#include "gui/docks/LineDockLayoutItem.h"

#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/DockPanelGroupLayout.h"
#include "gui/docks/ToolPalette.h"

namespace Orvex::GUI {

LineDockLayoutItem::LineDockLayoutItem(QWidget* widget) : QWidgetItem(widget), guard_(widget) {}
LineDockLayoutItem::~LineDockLayoutItem() = default;

QSize LineDockLayoutItem::sizeHint() const
{
    QWidget* w = wid;
    if (!w)
        return QSize();
    if (qobject_cast<DockPanelGroup*>(w) || qobject_cast<ToolPalette*>(w))
        return QWidgetItem::sizeHint();
    return w->size();
}

bool LineDockLayoutItem::isEmpty() const
{
    QWidget* w = wid;
    if (!w)
        return true;
    const bool base = QWidgetItem::isEmpty();
    auto* groupLayout = qobject_cast<DockPanelGroupLayout*>(w->layout());
    if (!groupLayout)
        return base;
    const bool empty = groupLayout->count() == 0 || groupLayout->isGroupEmpty();
    // QWidgetItem counts a hidden widget as empty, so a mismatch means the group's visibility is
    // out of date; when both agree, setVisible() is not called.
    if (empty != base)
        w->setVisible(!empty);
    return empty;
}

void LineDockLayoutItem::setGeometry(const QRect& rect)
{
    if (isEmpty())
        return;
    // A rectangle beyond the maximum is cut, not centred.
    const QSize s = rect.size().boundedTo(maximumSize());
    wid->setGeometry(rect.x(), rect.y(), s.width(), s.height());
}

} // namespace Orvex::GUI
