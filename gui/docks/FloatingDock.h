#pragma once

#include "gui/docks/LineDock.h"

#include <memory>

// A frameless top-level line dock (a column; areas left, right and both corners) holding
// torn-off contents, typically a tool palette. The user moves it by its first item's grip or
// header, resizes it at its edges and corners (not while it holds a tool palette) and drops it
// onto another dock's zone: while dragged it emits showDockZone for the dock list, on release
// takeMe, upon which the target takes its contents and the emptied dock deletes itself. It can be
// held at a main-window corner (holdCorner). A ShadowWidget behind it paints its shadow; the
// dock is that window's child, so it stays above it. GUI thread only.

namespace Orvex::GUI {

class CornerHolder;
class ShadowWidget;

class FloatingDock : public LineDock
{
    Q_OBJECT
public:
    explicit FloatingDock(QWidget* parent);
    ~FloatingDock() override;

    std::shared_ptr<CornerHolder> holdCorner(int corner);
    const std::shared_ptr<CornerHolder>& cornerHolder() const { return cornerHolder_; }
    fDockArea allowedAreas() const;
    ShadowWidget* shadow() const;
    bool isFloating() const override { return true; }

    bool isAreaAllowed(fDockArea areas) const override;
    void saveSettings(SettingsGroupRW& group) override;

    // The edges (1 left, 2 top, 4 right, 8 bottom) that a press at the point would drag.
    int resizeEdgesAt(const QPoint& local) const;
    bool isDragging() const { return dragging_; }
    int resizeEdges() const { return resizeEdges_; }
    int cursorEdges() const { return cursorEdges_; }
    // Enters the dragging state with the pointer at globalPos (a torn-off palette's new dock).
    void beginDrag(const QPoint& globalPos);

signals:
    void showDockZone(const QPoint& cursorPos, fDockType dockType, fDockArea areas);
    void takeMe();

public slots:
    void adjustSize();
    void onParentStateChanged(Qt::WindowStates states);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void updateStyleMetrics() override;

private:
    bool dragging_ = false;
    int resizeEdges_ = 0;
    int cursorEdges_ = 0;
    QPoint lastPos_;
    std::shared_ptr<CornerHolder> cornerHolder_;
};

} // namespace Orvex::GUI
