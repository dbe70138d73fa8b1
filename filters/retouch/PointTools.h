#pragma once
// The retouching tools that report image points rather than strokes:
//   LineTool   collects an open polyline (Linear Retouch): drawed_on when a line starts,
//              drawed_off when it is finished with two or more vertices; the filter reads vertices.
//   PatchTool  Patch Tool and Spot Remover: pointSelected(point, true) on a press inside the image,
//              (point, false) on a release elsewhere; draws the patch outline and the picked
//              patch's preview at the pointer.
//   PointTool  Selection Bucket, Magic Wand, Local Run: pointSelected on press and on release,
//              with the cursor the filter chooses per entry.
// Image points are the pointer mapped by the window and truncated toward zero. GUI thread only.

#include "gpu/decoration/Decoration.h"
#include "storage/PixelPlane.h"
#include "view/AbstractTool.h"

#include <QCursor>
#include <QObject>

#include <vector>

namespace Orvex::Document::Filters {

class LineTool : public QObject, public DataView::AbstractTool
{
    Q_OBJECT

public:
    static constexpr int kMaxVertices = 10240;

    LineTool();
    ~LineTool() override;

    void attach(DataView::ImageWindow* window) override;
    void detach() override;
    void UpdateCursor(int state) override;
    void onImageZoomed(double zoom) override;
    void onOffsetChanged(const QPoint& pos) override;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const DataView::TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time,
                           const DataView::TabletState* tablet) override;
    void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool* handled,
                        int time, const DataView::TabletState* tablet) override;
    void keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;
    void redrawPolyline();

    bool pressed = false;
    bool drawing = false;
    DPoint endPoint;
    std::vector<IPoint> vertices;
    GPU::Decoration cursorCross;
    GPU::Decoration lineShape;

signals:
    void drawed_on();
    void drawed_off();

private:
    bool hasImage() const;
    DPoint toImage(const QPoint& pos) const;
    void finish();
};

class PatchTool : public QObject, public DataView::AbstractTool
{
    Q_OBJECT

public:
    PatchTool();
    ~PatchTool() override;

    void setShape(bool circular, int size);
    void setPatchImage(const DataStorage::PixelPlane* plane);
    void updateOutline();
    void placeDecorations(const QPoint& viewportPoint);

    void attach(DataView::ImageWindow* window) override;
    void detach() override;
    void UpdateCursor(int state) override;
    void onImageZoomed(double zoom) override;
    void onOffsetChanged(const QPoint& pos) override;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const DataView::TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time,
                           const DataView::TabletState* tablet) override;
    void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool* handled,
                        int time, const DataView::TabletState* tablet) override;

    bool circular = false;
    IPoint pressPoint;
    int size = 30;
    bool hasPatch = false;
    DataStorage::PixelPlane patch;
    GPU::Decoration outline;
    GPU::Decoration preview;

signals:
    void pointSelected(QPoint point, bool pressed);

private:
    bool hasImage() const;
    IPoint toImageI(const QPoint& pos) const;
    bool inImage(const IPoint& p) const;
};

class PointTool : public QObject, public DataView::AbstractTool
{
    Q_OBJECT

public:
    PointTool();
    ~PointTool() override;

    void setCursorShape(const QCursor& cursor);

    void attach(DataView::ImageWindow* window) override;
    void detach() override;
    void UpdateCursor(int state) override;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const DataView::TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time,
                           const DataView::TabletState* tablet) override;

    QCursor cursor;

signals:
    void pointSelected(QPoint point, bool pressed);

private:
    void report(const QPoint& pos, Qt::MouseButton button, bool* handled, bool press);
};

} // namespace Orvex::Document::Filters
