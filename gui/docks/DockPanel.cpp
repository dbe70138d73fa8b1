/*
 * Keeps a panel's visible flag, its toggle action and its group's layout in step. Showing and
 * hiding both pass through setVisible, which sets the flag and then has the layout add or remove
 * the tab.
 */
#include "gui/docks/DockPanel.h"

#include "gui/docks/DockPanelGroup.h"
#include "gui/docks/DockPanelGroupLayout.h"

#include <QAction>
#include <QWidget>

namespace Orvex::GUI {

DockPanel::DockPanel(const QString& title, QWidget* widget, QObject* parent)
    : QObject(parent), widget_(widget), toggleAction_(new QAction(title, this))
{
    toggleAction_->setCheckable(true);
    // triggered comes from the user or trigger(), not from setChecked, so setPanelVisibleFlag can
    // tick the action without calling setVisible again.
    connect(toggleAction_, &QAction::triggered, this, &DockPanel::setVisible);
}

DockPanel::~DockPanel() = default;

QString DockPanel::title() const { return toggleAction_->text(); }

void DockPanel::setPanelVisibleFlag(bool v)
{
    visible_ = v;
    toggleAction_->setChecked(v);
}

void DockPanel::setVisible(bool v)
{
    // A panel already flagged visible goes on when its group is hidden, so that showPanel can show
    // the group again.
    const bool groupShown = group_ && !group_->isHidden();
    if (v == visible_ && groupShown == v)
        return;
    setPanelVisibleFlag(v);
    auto* layout = group_ ? qobject_cast<DockPanelGroupLayout*>(group_->layout()) : nullptr;
    if (v) {
        if (widget_ && layout)
            layout->showPanel(this);
    } else {
        if (group_)
            group_->On_BlickColorFinished();
        if (layout)
            layout->removePanel(this);
    }
}

void DockPanel::show()
{
    // also when only the group is hidden
    setVisible(true);
}

void DockPanel::hide_by_close()
{
    setVisible(false);
    emit hidden_by_close();
}

void DockPanel::setPinned(bool p)
{
    if (pinned_ != p)
        pinned_ = p;
}

} // namespace Orvex::GUI
