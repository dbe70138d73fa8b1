#pragma once

#include "gui/docks/BaseDock.h"

namespace Orvex {
class SettingsArrayRW;
class SettingsGroupRW;
}

// The dock container of the main window's sides and the base of every floating dock: its
// contents (tool palettes, panel groups, plain widgets) stand in one line laid out by a
// LineDockLayout. The dock adds the splitter cursor and handle dragging, the drop positions it
// offers a dragged dock (between its items or after the last), taking over a dragged floating
// dock's contents, painting through the style and saving its state. An emptied dock hides, leaves
// the main window's layout and deletes itself on the next event-loop turn. GUI thread only.

namespace Orvex::GUI {

class LineDockLayout;

class LineDock : public BaseDock
{
    Q_OBJECT
public:
    class Options : public DockOptions
    {
    public:
        Options(const QRect& r, int a, int index) : DockOptions(r), area(a), insertIndex(index) {}
        int area;
        int insertIndex; // before this item; -1 appends
    };

    LineDock(fDockArea area, QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
    ~LineDock() override;

    bool isAreaAllowed(fDockArea areas) const override;
    fDockType dockType() const override;
    PDockOptions dockOptionsAt(const QPoint& globalPos, fDockArea areas, QWidget* dragged) override;
    void takeDock(QWidget* source, PDockOptions options) override;
    void saveSettings(SettingsGroupRW& group) override;

    virtual void addWidget(QWidget* w);
    virtual int insertWidget(int index, QWidget* w, bool show, bool scrollTo);
    virtual void removeWidget(QWidget* w);
    virtual QWidget* takeWidget(int index);

    // The size the dock needs laid out in orientation o (the main window sizes its sides by it).
    QSize minimumSizeFor(Qt::Orientation o) const;
    int itemCount() const;
    Qt::Orientation orientation() const;
    void setSideData(const PDockSideData& data);
    LineDockLayout* dockLayout() const { return layout_; }
    // A dock in a window of its own: its layout tells it when to fit its size and reports the
    // presses of its first item to it.
    virtual bool isFloating() const { return false; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    virtual void hoverEnterEvent(QHoverEvent* event);
    virtual void hoverLeaveEvent(QHoverEvent* event);
    virtual void hoverMoveEvent(QHoverEvent* event);
    virtual void updateStyleMetrics();

    void emptied();
    // The groups' and palettes' state into the elements of the dock's settings array.
    void saveItems(SettingsArrayRW& array);

private:
    LineDockLayout* layout_;
};

} // namespace Orvex::GUI
