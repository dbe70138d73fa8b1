/*
 * Holds panels by way of its DockPanelGroupLayout and paints a temporary highlight over the
 * header. startBlink attaches an animation whose values trigger repaints of the strip, and
 * On_BlickColorFinished detaches it, whether it ran out or was stopped early. The panel list lives
 * in the layout, so the methods here ask the layout for it.
 */
#include "gui/docks/DockPanelGroup.h"

#include "gui/docks/DockPanel.h"
#include "gui/docks/DockPanelGroupLayout.h"
#include "gui/widgets/ColorAnimation.h"
#include "gui/widgets/TabBar.h"

#include "foundation/SettingsArray.h"

#include <QPainter>

namespace Orvex::GUI {

DockPanelGroup::DockPanelGroup(QWidget* parent) : BaseDock(parent, Qt::WindowFlags())
{
    auto* layout = new DockPanelGroupLayout(this);
    connect(layout, &DockPanelGroupLayout::currentChanged, this, &DockPanelGroup::currentChanged);
    // Hidden explicitly, so showing the parent doesn't reveal an empty group;
    // DockPanelGroupLayout::showPanel shows it.
    hide();
}

DockPanelGroup::~DockPanelGroup() = default;

void DockPanelGroup::addPanel(DockPanel* panel, bool show)
{
    auto* layout = static_cast<DockPanelGroupLayout*>(this->layout());
    // The group must be set first, because setVisible reaches the layout through it.
    panel->setGroup(this);
    if (!panel->parent())
        panel->setParent(this);
    layout->addPanel(panel);
    if (show)
        panel->setVisible(true);
}

QList<DockPanel*> DockPanelGroup::panels() const
{
    return static_cast<DockPanelGroupLayout*>(layout())->panels();
}

fDockArea DockPanelGroup::allowedAreas() const
{
    // The areas of all panels are intersected; a group with no panels allows DockArea::All.
    fDockArea areas = DockArea::All;
    for (DockPanel* p : panels())
        areas &= p->allowedAreas();
    return areas;
}

bool DockPanelGroup::isHeaderAt(const QPoint& globalPos) const
{
    auto* layout = static_cast<DockPanelGroupLayout*>(this->layout());
    const QPoint p = mapFromGlobal(globalPos);
    const QRect header(layout->tabBar()->pos(), QSize(width(), layout->headerHeight()));
    return header.contains(p);
}

void DockPanelGroup::startBlink(ColorAnimation* animation)
{
    On_BlickColorFinished();
    blinkAnimation_ = animation;
    connect(animation, &ColorAnimation::valueChanged, this, &DockPanelGroup::On_BlickColorChanged);
    connect(animation, &QAbstractAnimation::finished, this, &DockPanelGroup::On_BlickColorFinished);
    animation->start();
}

void DockPanelGroup::On_BlickColorChanged(QColor value)
{
    if (!isVisible())
        return;
    blinkColor_ = value;
    auto* layout = qobject_cast<DockPanelGroupLayout*>(this->layout());
    // With a width of 200 and a strip of 24 this covers columns 1 to 198 and rows 1 to 22, leaving
    // a one-pixel border.
    if (layout)
        update(QRect(QPoint(1, 1), QPoint(width() - 2, layout->tabBar()->sizeHint().height() - 2)));
    else
        update();
}

void DockPanelGroup::On_BlickColorFinished()
{
    if (!blinkAnimation_)
        return;
    ColorAnimation* animation = blinkAnimation_;
    // sender() is read before the disconnect, which makes it invalid. The animation is deleted
    // later because this slot may be running inside its finished signal.
    const bool fromAnimation = sender() == animation;
    disconnect(animation, nullptr, this, nullptr);
    animation->deleteLater();
    blinkAnimation_.clear();
    if (!fromAnimation)
        update();
}

bool DockPanelGroup::isAreaAllowed(fDockArea areas) const { return (allowedAreas() & areas) != 0; }

// DockList::findTarget skips a dock whose type shares no bit with the dragged one, and this
// group's type is 0, so it doesn't become a target.
void DockPanelGroup::takeDock(QWidget*, PDockOptions) {}

void DockPanelGroup::saveSettings(SettingsGroupRW& group)
{
    SettingsArrayRW array(group, QStringLiteral("DockPanelGroup"), -1);
    // Panels are written in the layout's order, so tabs the user has moved are saved in their new
    // order.
    int i = 0;
    for (DockPanel* p : panels()) {
        array.setIndex(i++);
        array.setValue(QStringLiteral("Title"), p->title());
        array.setValue(QStringLiteral("Visible"), p->isPanelVisible());
        array.setValue(QStringLiteral("Pinned"), p->isPinned());
    }
}

void DockPanelGroup::paintEvent(QPaintEvent*)
{
    if (!blinkAnimation_ || !blinkColor_.isValid())
        return;
    auto* layout = qobject_cast<DockPanelGroupLayout*>(this->layout());
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(1, 1), QPoint(width() - 2, layout ? layout->headerHeight() - 2 : height() - 2)),
                     blinkColor_);
}

} // namespace Orvex::GUI
