/*
 * Picks and remembers the dock that a drag would drop into. updateDockZone drops the old target,
 * searches again and lays the new target's overlay over its zone; comeToMe hands the dragged
 * widget to that target. Both slots learn what is dragged from sender(), so they depend on being
 * reached through a signal of the dragged dock.
 */
#include "gui/docks/DockList.h"

#include "gui/docks/BaseDock.h"
#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/FloatingDock.h"
#include "gui/docks/LineDock.h"
#include "gui/docks/Overlay.h"

#include <QWidget>

#include <algorithm>
#include <vector>

// Qt's receiver of the current mouse press (exported by QtWidgets): the widget that gets the
// moves and the release of the press, whichever window they arrive in.
extern QWidget* qt_button_down;

namespace Orvex::GUI {

namespace {
bool g_dockingEnabled = true;

int rank(const BaseDock* dock)
{
    if (qobject_cast<const LineDock*>(dock))
        return 1;
    if (qobject_cast<const DockPanelGroup*>(dock))
        return 10;
    return 100;
}
} // namespace

DockList* DockList::instance()
{
    static DockList list;
    return &list;
}

DockList::DockList() = default;
DockList::~DockList() = default;

void DockList::registerDock(BaseDock* dock) { docks_.push_back(dock); }

void DockList::unregisterDock(BaseDock* dock)
{
    // The dock's destructor calls this while its overlay still exists, so the target can be
    // cleared before its raw pointer dangles.
    if (target_ && target_->first == dock)
        clearTarget();
    docks_.remove(dock);
}

void DockList::moveToEnd(BaseDock* dock)
{
    docks_.remove(dock);
    docks_.push_back(dock);
}

void DockList::clearTarget()
{
    if (!target_)
        return;
    Overlay* overlay = target_->first->overlay();
    overlay->hide();
    overlay->setGeometry(QRect());
    overlay->update();
    target_.reset();
}

std::shared_ptr<DockList::Target> DockList::findTarget(const QPoint& globalPos, QWidget* dragged,
                                                       fDockType dockType, fDockArea areas) const
{
    std::vector<BaseDock*> sorted(docks_.begin(), docks_.end());
    // The sort is stable, so docks of equal rank stay in list order, which moveToEnd changes on
    // activation.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BaseDock* a, const BaseDock* b) { return rank(a) < rank(b); });
    for (BaseDock* dock : sorted) {
        if (!dock->isAreaAllowed(areas) || (dock->dockType() & dockType) == 0
            || (dock->windowState() & Qt::WindowMinimized))
            continue;
        bool inside = false;
        // A dock can't be dropped into itself or its own contents: the walk up the parents ends at
        // the dragged widget or at the dock's window.
        if (dragged) {
            const QWidget* top = dock->window();
            for (const QWidget* w = dock; w; w = w->parentWidget()) {
                if (w == dragged) {
                    inside = true;
                    break;
                }
                if (w == top)
                    break;
            }
        }
        if (inside)
            continue;
        if (PDockOptions options = dock->dockOptionsAt(globalPos, areas, dragged))
            return std::make_shared<Target>(dock, options);
    }
    return {};
}

void DockList::updateDockZone(const QPoint& cusorPos, fDockType dockType, fDockArea areas)
{
    auto* dragged = qobject_cast<FloatingDock*>(sender());
    clearTarget();
    target_ = findTarget(cusorPos, dragged, dockType, areas);
    if (!target_)
        return;
    Overlay* overlay = target_->first->overlay();
    const QRect zone = target_->second->rect;
    overlay->setGeometry(zone);
    overlay->zoneRect = QRect(QPoint(0, 0), zone.size());
    // An invalid zone shows no overlay, yet the target stays set and comeToMe still uses it.
    if (zone.isValid()) {
        overlay->show();
        overlay->raise();
        overlay->update();
    }
}

void DockList::comeToMe()
{
    if (target_) {
        // The copy keeps the pair alive through takeDock, even if that call unregisters the dock
        // and so resets target_.
        const std::shared_ptr<Target> target = target_;
        target->first->takeDock(qobject_cast<QWidget*>(sender()), target->second);
    }
    clearTarget();
}

bool isDockingEnabled() { return g_dockingEnabled; }
void setDockingEnabled(bool on) { g_dockingEnabled = on; }

void takeOverMousePress(QWidget* dock) { qt_button_down = dock; }
QWidget* mousePressReceiver() { return qt_button_down; }

} // namespace Orvex::GUI
