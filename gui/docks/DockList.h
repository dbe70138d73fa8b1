#pragma once

#include "gui/docks/DockTypes.h"

#include <QObject>
#include <QPoint>

#include <list>
#include <memory>
#include <utility>

class QWidget;

// The one registry of docks. While a floating dock is dragged it asks here for the drop zone
// under the pointer (updateDockZone): the docks are asked innermost first (line and floating
// docks, then panel groups, then the main window; among equals the most recently activated
// floating docks last), the first that offers a zone becomes the target and shows its overlay.
// On release (comeToMe) the target takes the dragged dock over. GUI thread only.

namespace Orvex::GUI {

class BaseDock;

class DockList : public QObject
{
    Q_OBJECT
public:
    static DockList* instance();

    using Target = std::pair<BaseDock*, PDockOptions>;

    const std::list<BaseDock*>& docks() const { return docks_; }
    const std::shared_ptr<Target>& target() const { return target_; }

    void registerDock(BaseDock* dock);
    void unregisterDock(BaseDock* dock);
    void moveToEnd(BaseDock* dock);
    void clearTarget();
    std::shared_ptr<Target> findTarget(const QPoint& globalPos, QWidget* dragged, fDockType dockType,
                                       fDockArea areas) const;

public slots:
    void comeToMe();
    void updateDockZone(const QPoint& cusorPos, fDockType dockType, fDockArea areas);

private:
    DockList();
    ~DockList() override;

    std::list<BaseDock*> docks_;
    std::shared_ptr<Target> target_;
};

// Tool palettes may show their handle and be dragged out (true from start-up).
bool isDockingEnabled();
void setDockingEnabled(bool on);

// Makes `dock` the receiver of the current mouse press, so that the following moves and the
// release of that press reach it (used when a drag turns a widget into a new floating dock).
void takeOverMousePress(QWidget* dock);
// The widget that holds the current press (null when none).
QWidget* mousePressReceiver();

} // namespace Orvex::GUI
