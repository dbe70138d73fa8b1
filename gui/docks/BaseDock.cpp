/*
 * Gives docks their shared behaviour: construction enters a dock in the DockList and destruction
 * takes it out, so the list holds no deleted dock. The defaults accept no area and no kind of
 * contents, so a subclass must override both tests to become a drop target.
 */
#include "gui/docks/BaseDock.h"

#include "gui/docks/DockList.h"
#include "gui/docks/OrvexMainWindow.h"
#include "gui/docks/Overlay.h"

#include <QEvent>

namespace Orvex::GUI {

BaseDock::BaseDock(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    overlay_ = new Overlay(this);
    DockList::instance()->registerDock(this);
}

BaseDock::~BaseDock() { DockList::instance()->unregisterDock(this); }

bool BaseDock::isAreaAllowed(fDockArea) const { return false; }
fDockType BaseDock::dockType() const { return 0; }

PDockOptions BaseDock::dockOptionsAt(const QPoint& globalPos, fDockArea, QWidget*)
{
    const QPoint p = mapFromGlobal(globalPos);
    const QRect all(0, 0, width(), height());
    if (isVisible() && all.contains(p))
        return std::make_shared<DockOptions>(all);
    return {};
}

void BaseDock::saveSettings(SettingsGroupRW&) {}

bool BaseDock::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        // The loop climbs to the nearest ancestor carrying one of these window bits; docks inside
        // the main window keep their place in the list.
        QWidget* window = this;
        while (window && !(window->windowFlags() & Qt::WindowType(0x1 | 0x2 | 0x8)))
            window = window->parentWidget();
        if (window && !qobject_cast<OrvexMainWindow*>(window))
            DockList::instance()->moveToEnd(this);
    }
    return QWidget::event(e);
}

} // namespace Orvex::GUI
