#pragma once

#include "gui/docks/BaseDock.h"

#include <memory>

class QHoverEvent;

// The frame of the editor's main window: a dock whose MainDockLayout places a central widget
// and rings of line docks on the four sides. The user resizes docks by dragging the splitter bars
// between rings, and drops floating docks onto the sides (between rings), onto 50-pixel strips at
// the edges of the central area, or onto the central area's top corners, where the dock is then
// held and follows the corner. The frame writes its dock arrangement into the settings
// (saveSettings). It filters the application's events only while a splitter cursor is shown.
// GUI thread only.

namespace Orvex::GUI {

class CornerHolder;
class MainDockLayout;

class OrvexMainWindow : public BaseDock
{
    Q_OBJECT
public:
    class Options : public DockOptions
    {
    public:
        Options(const QRect& r, int a, int index) : DockOptions(r), area(a), insertIndex(index) {}
        int area;
        int insertIndex; // ring index; -1 after the last ring
    };

    explicit OrvexMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~OrvexMainWindow() override;

    void addDockWidget(int area, QWidget* w, int ringIndex = -1, int position = -1);
    void setCentralWidget(QWidget* w);
    MainDockLayout* dockLayout() const { return layout_; }
    std::shared_ptr<CornerHolder> topLeftHolder() const { return topLeftHolder_.lock(); }
    std::shared_ptr<CornerHolder> topRightHolder() const { return topRightHolder_.lock(); }

    bool isAreaAllowed(fDockArea areas) const override;
    fDockType dockType() const override;
    PDockOptions dockOptionsAt(const QPoint& globalPos, fDockArea areas, QWidget* dragged) override;
    void takeDock(QWidget* dragged, PDockOptions options) override;
    void saveSettings(SettingsGroupRW& group) override;

signals:
    void myStateChanged(Qt::WindowStates states);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    virtual void hoverEnterEvent(QHoverEvent* event);
    virtual void hoverLeaveEvent(QHoverEvent* event);
    virtual void hoverMoveEvent(QHoverEvent* event);

private:
    bool pressAt(const QPoint& globalPos);
    bool moveTo(const QPoint& globalPos);
    void releaseAt(const QPoint& globalPos);
    void releaseCorner(std::weak_ptr<CornerHolder>& holder, QWidget* dragged);

    MainDockLayout* layout_;
    std::weak_ptr<CornerHolder> topLeftHolder_;
    std::weak_ptr<CornerHolder> topRightHolder_;
};

} // namespace Orvex::GUI
