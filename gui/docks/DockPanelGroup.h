#pragma once

#include "gui/docks/BaseDock.h"

#include <QColor>
#include <QPointer>

#include "gui/widgets/ColorAnimation.h"

// A group of dock panels shown as tabs in one place, with a header of close, minimise, menu and
// pin buttons (laid out by DockPanelGroupLayout). Line docks keep a group with a visible pinned
// panel at their start or end, scroll it into view on request (scrollGroup) and restrict a
// floating dock to the areas all its panels allow. GUI thread only.

namespace Orvex::GUI {

class ColorAnimation;
class DockPanel;

class DockPanelGroup : public BaseDock
{
    Q_OBJECT
public:
    explicit DockPanelGroup(QWidget* parent = nullptr);
    ~DockPanelGroup() override;

    // Adds a panel (the group takes its widget as a child); shown when `show`.
    void addPanel(DockPanel* panel, bool show = true);
    QList<DockPanel*> panels() const;
    fDockArea allowedAreas() const;
    // Whether a global point lies on the group's header (the tab strip band).
    bool isHeaderAt(const QPoint& globalPos) const;

    // A running highlight of the tab strip (the group repaints its strip while it runs).
    void startBlink(ColorAnimation* animation);
    ColorAnimation* blinkAnimation() const { return blinkAnimation_.data(); }
    QColor blinkColor() const { return blinkColor_; }

    bool isAreaAllowed(fDockArea areas) const override;
    fDockType dockType() const override { return 0; }
    void takeDock(QWidget* dragged, PDockOptions options) override;
    void saveSettings(SettingsGroupRW& group) override;

signals:
    void currentChanged(int index);
    void scrollGroup();
    void forcePushing();

public slots:
    void On_BlickColorFinished();

private slots:
    void On_BlickColorChanged(QColor value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ColorAnimation> blinkAnimation_;
    QColor blinkColor_;
};

} // namespace Orvex::GUI
