#pragma once
// FloatingLUT: the frameless, application-modal floating window that carries the LUT editor, a
// line dock of the dock framework in a window of its own. It is moved by its title strip (opaque)
// or by the title of a panel group inside it (at opacity 0.75 until the release), and resized
// from its edges and corners, the pointer kept on an edge that a size limit stops. The style
// draws windows with the dynamic property "LUT" accordingly. A soft drop shadow lies just behind
// it: its Qt parent, an input-transparent translucent window that follows every move and resize
// (none without a compositor, where it would show black). GUI thread only.

#include "gui/docks/LineDock.h"

#include <QPointer>

#include <memory>

namespace Orvex::GUI {

class CornerHolder;
class RoundedWidget;

class FloatingLUT : public LineDock
{
    Q_OBJECT

public:
    explicit FloatingLUT(QWidget* parent);
    ~FloatingLUT() override;

    // The window's one panel (the LUT editor); it keeps the title strip clear.
    void addPanel(QWidget* panel);
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    void setMoving(bool moving) { moving_ = moving; }
    bool isMoving() const { return moving_; }
    int resizeEdges() const { return resizeEdges_; }
    int cursorEdges() const { return cursorEdges_; }
    QRect titleRect() const { return titleRect_; }
    RoundedWidget* shadow() const;
    const std::shared_ptr<CornerHolder>& cornerHolder() const { return cornerHolder_; }
    void setCornerHolder(std::shared_ptr<CornerHolder> holder) { cornerHolder_ = std::move(holder); }

    // The edges (1 left, 2 top, 4 right, 8 bottom) that a press at the local point would drag.
    int hitEdges(const QPoint& p) const;

    bool isAreaAllowed(fDockArea areas) const override;
    void saveSettings(SettingsGroupRW& group) override;
    bool isFloating() const override { return true; }

signals:
    void showDockZone(const QPoint& cursorPos, fDockType dockType, fDockArea areas);
    void takeMe();

public slots:
    void adjustSize();
    // Hidden while the main window is minimised.
    void onParentStateChanged(Qt::WindowStates state);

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
    // The dock base's hover and style operations under the names the LUT window uses.
    void hoverEnter(QHoverEvent* event) { hoverEnterEvent(event); }
    void hoverLeave(QHoverEvent* event) { hoverLeaveEvent(event); }
    void hoverMove(QHoverEvent* event) { hoverMoveEvent(event); }
    void refreshStyle() { updateStyleMetrics(); }

private:
    int titleHeight() const;
    void setStyleMargins();
    void keepTitleClear();
    void startPress(const QPoint& globalPos);
    bool filterPanelPress(QObject* watched, QMouseEvent* press);

    bool moving_ = false;
    QString title_;
    int resizeEdges_ = 0;
    int cursorEdges_ = 0;
    QRect titleRect_;
    QPoint lastGlobalPos;
    QPoint pressGlobalPos;
    QPoint pressWindowPos;
    std::shared_ptr<CornerHolder> cornerHolder_;
    QPointer<QWidget> panel_;
};

} // namespace Orvex::GUI
