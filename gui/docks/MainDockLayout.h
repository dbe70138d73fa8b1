#pragma once

#include "gui/docks/DockTypes.h"

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QRect>

#include <map>

// The layout of the main-window frame: a central widget and, around it, concentric rings of
// docks on the four sides. Ring 0 lies along the window's edges, the last next to the central
// widget; entry i of the four side lists together is ring i, and a ring is either vertical (left
// and/or right entries) or horizontal (top and/or bottom). Dock rings hold line docks and are
// reported by count/itemAt/takeAt; widget rings hold plain widgets outside all dock rings.
// Between a resizable dock and the centre lies a splitter bar that the window drags. The layout
// also finds the drop zones of its sides for a dragged dock and reports where the central
// area's top corners are (newTopLeft, newTopRight) after every pass. It owns its items, never
// the widgets. GUI thread only.

namespace Orvex::GUI {

class LineDock;

class MainDockLayout : public QLayout
{
    Q_OBJECT
public:
    explicit MainDockLayout(QWidget* window);
    ~MainDockLayout() override;

    void addDockWidget(int area, QWidget* w, int ringIndex = -1, int position = -1);
    void setCentralWidget(QWidget* w);
    QWidget* centralWidget() const;
    void insertLineDock(int ringIndex, int area, QWidget* lineDock);
    void insertPlainWidget(int ringIndex, int area, QWidget* w);
    void removeDock(QWidget* lineDock);
    fDockArea dockArea(QWidget* w) const;
    QSize centralMinimumSize() const;

    // The side (1, 2, 4, 8) of the splitter bar under the point, 0 for none (sets splitterIndex).
    int splitterAt(const QPoint& globalPos);
    bool dragSplitter(int dx, int dy, int threshold);
    bool leftDropZone(const QPoint& localPos, QRect* zone, int* insertIndex) const;
    bool rightDropZone(const QPoint& localPos, QRect* zone, int* insertIndex) const;
    bool topDropZone(const QPoint& localPos, QRect* zone, int* insertIndex) const;
    bool bottomDropZone(const QPoint& localPos, QRect* zone, int* insertIndex) const;

    int ringCount() const { return leftDocks.size(); }
    int widgetRingCount() const { return leftWidgets.size(); }
    QList<QLayoutItem*>& docksOf(int area);
    const QList<QLayoutItem*>& docksOf(int area) const;
    const std::map<int, QRect>& splittersOf(int area) const;
    QRect centralRect() const { return centralRect_; }
    QRect dockAreaRect() const { return dockAreaRect_; }
    const PDockSideData& sideData(int area) const;

    QList<QLayoutItem*> leftWidgets, rightWidgets, topWidgets, bottomWidgets;
    QList<QLayoutItem*> leftDocks, rightDocks, topDocks, bottomDocks;
    bool splitterDragging = false;
    int splitterIndex = -1;
    int splitterArea = 0;
    QPoint lastMousePos;
    bool splitterCursorShown = false;
    QPoint topLeftOffset, topRightOffset;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

    void emitCorners();

signals:
    void newTopLeft(const QPoint& topLeft);
    void newTopRight(const QPoint& topRight);

private:
    struct Ring;
    void place(bool docks, int ringIndex, int area, QLayoutItem* item);
    bool findEntry(int index, int* ring, QList<QLayoutItem*>** list) const;
    void removeRingIfEmpty(int ring, QList<QLayoutItem*>& opposite);
    bool sideDropZone(int area, const QPoint& p, QRect* zone, int* insertIndex) const;

    QWidgetItem* centralItem_ = nullptr;
    std::map<int, QRect> leftSplitters_, rightSplitters_, topSplitters_, bottomSplitters_;
    QRect centralRect_;
    QRect dockAreaRect_;
    PDockSideData leftSideData_, rightSideData_, topSideData_, bottomSideData_;
};

} // namespace Orvex::GUI
