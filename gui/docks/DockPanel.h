#pragma once

#include "gui/docks/DockTypes.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

// One named piece of dock contents: a widget with an icon, a checkable toggle action (whose text
// is the tab's text) and an optional menu, shown as a tab of its panel group. The user shows and
// hides it; a visible pinned panel keeps its group at the start or end of a line dock.
// sharesDock and claimsDock steer the group's emptiness test (DockPanelGroupLayout::isGroupEmpty).
// GUI thread only.

namespace Orvex::GUI {

class DockPanelGroup;

class DockPanel : public QObject
{
    Q_OBJECT
public:
    DockPanel(const QString& title, QWidget* widget, QObject* parent = nullptr);
    ~DockPanel() override;

    QWidget* widget() const { return widget_.data(); }
    QMenu* menu() const { return menu_; }
    void setMenu(QMenu* menu) { menu_ = menu; }
    QIcon icon() const { return icon_; }
    void setIcon(const QIcon& icon) { icon_ = icon; }
    DockPanelGroup* group() const { return group_; }
    void setGroup(DockPanelGroup* group) { group_ = group; }
    QAction* toggleAction() const { return toggleAction_; }
    QString title() const;
    bool isPanelVisible() const { return visible_; }
    void setPanelVisibleFlag(bool v);
    fDockArea allowedAreas() const { return allowedAreas_; }
    void setAllowedAreas(fDockArea areas) { allowedAreas_ = areas; }
    bool isPinned() const { return pinned_; }
    bool sharesDock = false;
    bool claimsDock = false;

signals:
    void hidden_by_close();

public slots:
    void show();
    void hide() { setVisible(false); }
    void hide_by_close();
    void setVisible(bool visible);
    void setPinned(bool pinned);

private:
    QPointer<QWidget> widget_;
    QMenu* menu_ = nullptr;
    QIcon icon_;
    DockPanelGroup* group_ = nullptr;
    QAction* toggleAction_;
    bool visible_ = false;
    fDockArea allowedAreas_ = DockArea::All;
    bool pinned_ = false;
};

} // namespace Orvex::GUI
