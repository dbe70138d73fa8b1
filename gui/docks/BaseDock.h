#pragma once

#include "gui/docks/DockTypes.h"

#include <QWidget>

namespace Orvex {
class SettingsGroupRW;
}

// The base of every container that receives docked contents: the main-window frame, line and
// floating docks, panel groups. A dock registers itself with the one DockList for its lifetime,
// owns its drop-zone overlay, and answers the dock list's questions: which areas and kinds of
// contents it takes, which drop zone it offers under a point, and how it takes a dragged dock
// over. GUI thread only.

namespace Orvex::GUI {

class Overlay;

class BaseDock : public QWidget
{
    Q_OBJECT
public:
    BaseDock(QWidget* parent, Qt::WindowFlags flags);
    ~BaseDock() override;

    virtual bool isAreaAllowed(fDockArea areas) const;
    virtual fDockType dockType() const;
    // The dock's whole rectangle while it is visible and holds the point; else nothing.
    virtual PDockOptions dockOptionsAt(const QPoint& globalPos, fDockArea areas, QWidget* dragged);
    virtual void takeDock(QWidget* dragged, PDockOptions options) = 0;
    virtual void saveSettings(SettingsGroupRW& group);

    Overlay* overlay() const { return overlay_; }

protected:
    bool event(QEvent* event) override;

private:
    Overlay* overlay_;
};

} // namespace Orvex::GUI
