#pragma once

#include "gui/docks/DockTypes.h"

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QRect>

#include <map>
#include <vector>

// The layout of a line dock: its contents in one line (a row when the dock's area has 4 or 8, a
// column otherwise). Between resizable items it keeps splitter handles; dragging one resizes the
// item before it. Tool palettes and groups with a visible pinned panel at the start or end of the
// line are pinned and stay fixed; the items between them scroll with their own scroll bar when
// the line is longer than the dock, separated from the pinned runs by strips the style draws.
//
// Per-item size records and the dock's hint, minimum and maximum are cached and rebuilt after an
// invalidate (an invalidate from inside a layout pass is ignored). The line dock's side record
// (DockSideData) limits the thickness of panel-group docks. A floating dock is told when its
// height should follow the contents (FloatingDockAdjustSize). When its last item is taken the
// dock deletes itself on the next event-loop turn. GUI thread only.

namespace Orvex::GUI {

class LineDockScrollBar;

class LineDockLayout : public QLayout
{
    Q_OBJECT
public:
    struct ItemInfo {
        QSize size, maximumSize, minimumSize;
        bool pinned = false, canGrow = false, canShrink = false;
        int itemIndex = 0; // index in the item list
    };

    LineDockLayout(int area, QWidget* dock);
    ~LineDockLayout() override;

    void insertWidget(int index, QWidget* w, bool show, bool scrollTo);
    int visibleCount() const;
    void resetCache();
    void addResizeFlags(int flags);
    // Whether a splitter handle lies under the point (sets handleIndex); true while dragging.
    bool handleAt(const QPoint& globalPos);
    bool dragHandle(const QPoint& globalPos);

    int area() const { return area_; }
    bool isHorizontal() const { return isHorizontalArea(area_); }
    Qt::Orientation orientation() const { return isHorizontal() ? Qt::Horizontal : Qt::Vertical; }
    fDockType dockType() const { return dockType_; }
    LineDockScrollBar* scrollBar() const { return scrollBar_; }
    int overflow() const { return overflow_; }
    int scrollOffset() const { return scrollOffset_; }
    const std::map<int, QRect>& handles() const { return handles_; }
    QRect leadingSeparator() const { return leadingSeparator_; }
    QRect trailingSeparator() const { return trailingSeparator_; }
    const std::vector<ItemInfo>& itemInfos() const { return itemInfos_; }
    QSize transposedMinimumSize() const;
    QSize cachedMinimumSize() const;
    QSize cachedSizeHint() const { return cachedSizeHint_; }
    void setSideData(const PDockSideData& data);
    const PDockSideData& sideData() const { return sideData_; }

    bool handleDragActive = false;
    int handleIndex = -1;
    QPoint lastPos;
    int resizeFlags = 0;
    bool cursorShown = false;
    bool resizeFromTop = false;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

signals:
    void FloatingDockAdjustSize();
    void scrollToWidget(const QWidget* widget);

private slots:
    void onValueChanged(int value);
    void onChildGroupTabChanged(int);
    void onScrollToWidget(const QWidget* widget);
    void onShowScrollBar();
    void onScrollGroup();

private:
    int len(const QSize& s) const { return isHorizontal() ? s.width() : s.height(); }
    int thick(const QSize& s) const { return isHorizontal() ? s.height() : s.width(); }
    QSize make(int length, int thickness) const
    {
        return isHorizontal() ? QSize(length, thickness) : QSize(thickness, length);
    }
    void calculateSizes() const;
    void connectGroup(QWidget* w);
    void disconnectGroup(QWidget* w);
    bool scrollBarShown() const;
    // The pieces of setGeometry.
    struct Room {
        int extra = 0;     // length to share out (negative: to take)
        int remaining = 0; // items that take part
    };
    struct LineRun {
        int offset = 0;      // the scroll offset asked for
        int accumulated = 0; // length of the scrolling items
        int pinStart = 0, pinEnd = 0;
    };
    bool fixedLength(const ItemInfo& rec) const;
    void passHeightChange(std::vector<ItemInfo>& infos, int d);
    int lineExtent(const std::vector<ItemInfo>& infos, int gap, int sep) const;
    Room roomToShare(std::vector<ItemInfo>& infos, bool lengthChanged) const;
    LineRun shareRoom(std::vector<ItemInfo>& infos, const QRect& r, int gap, Room room) const;
    void placeScrollBar(QRect& S);
    std::vector<QRect> placeItems(const std::vector<ItemInfo>& infos, const QRect& r, const QRect& S, int gap, int sep,
                                  bool scrolling);
    void applyItemGeometry(const std::vector<ItemInfo>& infos, const std::vector<QRect>& rects, const QRect& r,
                           const QRect& inside);

    QList<QLayoutItem*> items_;
    std::map<int, QRect> handles_;
    int area_;
    fDockType dockType_ = DockKind::PanelGroups | DockKind::ToolPalettes;
    LineDockScrollBar* scrollBar_;
    mutable bool dirty_ = true;
    int overflow_ = 0;
    int scrollOffset_ = 0;
    mutable std::vector<ItemInfo> itemInfos_;
    mutable QSize cachedSizeHint_{0, 0};
    mutable QSize cachedMinimumSize_{0, 0};
    mutable QSize cachedMaximumSize_{0, 0};
    mutable QSize transposedMinimumSize_{-1, -1};
    bool inSetGeometry_ = false;
    PDockSideData sideData_;
    QRect leadingSeparator_;
    QRect trailingSeparator_;
};

} // namespace Orvex::GUI
