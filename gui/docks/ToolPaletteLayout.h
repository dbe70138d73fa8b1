#pragma once

#include <QLayout>
#include <QList>
#include <QSize>

#include <memory>
#include <vector>

class QAction;
class QMouseEvent;

// The layout of a tool palette: its items in one column or row, a drag handle at the start while
// the palette is movable and docking is on, the style's tool-bar metrics. Across the orientation
// the palette is exactly as thick as its thickest item needs. A press on the handle followed by a
// move of more than 25 pixels floats the palette out of its line dock into a new floating dock.
// GUI thread only.

namespace Orvex::GUI {

class ToolPalette;

struct ToolPaletteItemGeom {
    QSize hint, maximum, minimum;
    bool expanding = false;
};

class ToolPaletteLayout : public QLayout
{
    Q_OBJECT
public:
    explicit ToolPaletteLayout(ToolPalette* palette);
    ~ToolPaletteLayout() override;

    void insertAction(int index, QAction* action);
    int indexOf(QAction* action) const;
    using QLayout::indexOf;
    bool handleMousePress(QMouseEvent* event);
    bool handleMouseMove(QMouseEvent* event);
    void updateGeomArray() const;

    Qt::Orientation orientation() const { return orientation_; }
    void setOrientationValue(Qt::Orientation o) { orientation_ = o; }
    bool isMovable() const { return movable_; }
    void setMovableValue(bool on) { movable_ = on; }
    QSize iconSize() const { return iconSize_; }
    void setIconSizeValue(const QSize& s) { iconSize_ = s; }
    bool isDirty() const { return dirty_; }
    const QPoint* dragStart() const { return dragStart_.get(); }
    // The handle's extent when it is shown, else 0.
    int handleExtent() const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override { return false; }
    int heightForWidth(int) const override { return -1; }
    void invalidate() override;

private:
    void floatPalette(const QPoint& globalPos);

    QList<QLayoutItem*> items_;
    Qt::Orientation orientation_ = Qt::Vertical;
    bool movable_ = true;
    mutable bool dirty_ = true;
    mutable QSize minSize_{-1, -1}, hint_{-1, -1}, maxSize_{-1, -1};
    QSize iconSize_{-1, -1};
    std::unique_ptr<QPoint> dragStart_;
    mutable std::vector<ToolPaletteItemGeom> geomArray_;
};

} // namespace Orvex::GUI
