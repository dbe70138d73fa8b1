#pragma once
// Decoration: vector shapes and images that a tool, panel or the view itself draws over the image
// in a fast viewport (brush outlines, crop frames, guides, selection rectangles, labels). The owner
// adds shapes in image coordinates with caller ids and changes them by id; the decoration keeps
// the style new shapes copy, the image-to-view transform, the bounds of its visible shapes and the
// view area it covered when last drawn. It asks its viewport to repaint through Repaint(full) and
// serves the viewport as a DrawItemGPU.
//
// Flags: 0x01 connected, 0x02 initialising, 0x04 update lock, 0x08 shown, 0x10 has visible shapes,
// 0x20 view bounds dirty, 0x40 shapes dirty.
//
// Caller ids: 0 none (never found); only negative ids are hit-tested; per-id operations act on
// the first matching shape. Shape types: 1 dots, 2 line, 3 line list, 4 polyline, 5 area, 6 pie,
// 7 path, 8 image.
//
// Owners keep decorations by value and must disconnect them (and clear the clipper) before they
// go. GUI thread only; no locks.

#include "foundation/AffineTransform.h"
#include "gpu/base/ViewGeometry.h"
#include "gpu/decoration/PathSet.h"
#include "gpu/viewport/DrawItemGPU.h"

#include <QColor>
#include <QObject>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(Orvex::DAffineTransform)

namespace Orvex::DataStorage {
class DataPyramid;
class PixelPlane;
}  // namespace Orvex::DataStorage

namespace Orvex::GPU {

class cDecoShape;

struct sDecoStyle
{
    // 2 or 7 solid colour, 8 marching ants, 9 contrast ink; image shapes use 1 to 9.
    int32_t mode = 2;
    float opacity = 1.0f;
    QColor color = Qt::black;
    uint32_t stipple = 0x1ffff;
    double width = 1.0;
};

class Decoration : public QObject, public DrawItemGPU
{
    Q_OBJECT
    Q_INTERFACES(Orvex::GPU::DrawItemGPU)

public:
    enum Flags : uint32_t {
        Connected = 0x01,
        Initialising = 0x02,
        UpdateLock = 0x04,
        Shown = 0x08,
        HasVisibleShapes = 0x10,
        ViewBoundsDirty = 0x20,
        ShapesDirty = 0x40,
    };
    enum ShapeType { Dots = 1, Line = 2, Lines = 3, Polyline = 4, Area = 5, Pie = 6, Path = 7, Image = 8 };

    Decoration();
    ~Decoration() override;

    void Reset(int mode, float opacity, bool visible, int order);
    void Refresh();
    void SetColor(const QColor& color) { style_.color = color; }
    void SetOpacity(float opacity) { style_.opacity = opacity; }
    void SetStipple(uint32_t stipple) { style_.stipple = stipple; }
    void SetSmoothImages(bool smooth) { smoothImages_ = smooth; }
    void SetConnected(bool connected);

    // ---- Adding shapes (copies of the current style; no flag changes).
    void AddDots(const DPoint* points, int count, bool visible, int id);
    void AddLine(double x0, double y0, double x1, double y1, bool visible, int id);
    void AddLines(const DPoint* points, int count, bool visible, int id);
    void AddPolyline(const DPoint* points, int count, bool visible, int id);
    // Inclusive pixel corners: the area covers [x0, x1 + 1) x [y0, y1 + 1).
    void AddArea(double x0, double y0, double x1, double y1, bool filled, bool visible, int id);
    void AddPie(const DPoint& centre, double radius, double aspect, double start, double end, bool filled,
                bool visible, int id);
    void AddPath(const IPathSet::ptr_t& paths, bool visible, int id);
    void AddImage(const DataStorage::DataPyramid& pyramid, const IRect& source, const DPoint& offset, bool visible,
                  int id);
    void AddImage(const DataStorage::PixelPlane& plane, const IRect& source, const DPoint& offset, bool visible,
                  int id);
    void AddImageRef(DataStorage::DataPyramid* pyramid, const IRect& source, const DPoint& offset, bool visible,
                     int id);

    // ---- Changing shapes by id (nothing for id 0 or no match).
    void UpdateLine(int id, double x0, double y0, double x1, double y1);
    void UpdateLines(int id, const DPoint* points, int count);
    void UpdatePolyline(int id, const DPoint* points, int count);
    void UpdateArea(int id, double x0, double y0, double x1, double y1, bool filled);
    void UpdatePie(int id, const DPoint& centre, double radius, double aspect, double start, double end, bool filled);
    void UpdatePath(int id, const IPathSet::ptr_t& paths);
    void UpdateImage(int id, const DataStorage::PixelPlane& plane, const IRect& source, const DPoint& offset);
    void UpdateImage(int id, DataStorage::DataPyramid* pyramid, const IRect& source, const DPoint& offset);
    void SetShapeColor(int id, const QColor& color);
    void SetShapeOpacity(int id, float opacity);
    void SetShapeStipple(int id, uint32_t stipple);
    void SetShapeVisible(int id, bool visible);
    cDecoShape* FindShape(int type, int id) const;

    // ---- Visibility, batching, placement.
    void BeginUpdate();
    void EndUpdate();
    void SetVisible(bool visible);
    void SetClipper(ClipperItem* clipper);
    DRectT ViewBounds();
    std::vector<int> HitTest(const DPoint& point, int mode);
    bool ResetColorTransforms();

    // ---- DrawItemGPU
    bool CollectUpdate(FastViewport* viewport, RectList& updateRegion, const IRect& viewRect, bool animationTick,
                       int& pendingCount) override;
    bool IntersectsRegion(RectList& updateRegion) override;
    void Draw(FastViewport* viewport, RectList& updateRegion) override;
    bool HasTextures() const override;
    void ReleaseGPU(FastViewport* viewport) override;
    ClipperItem* GetClipper() const override { return clipper_; }

    uint32_t flags() const { return flags_; }
    int order() const { return order_; }
    const DRectT& bounds() const { return bounds_; }
    const DAffineTransform& transform() const { return transform_; }
    const sDecoStyle& style() const { return style_; }
    bool smoothImages() const { return smoothImages_; }
    const IRect& footprint() const { return footprint_; }
    int shapeCount() const { return int(shapes_.size()); }
    cDecoShape* shape(int i) const { return shapes_[size_t(i)].get(); }
    bool isConnected() const { return flags_ & Connected; }
    bool hasVisibleShapes() const { return flags_ & HasVisibleShapes; }

signals:
    void Repaint(bool full);

public slots:
    void SetTransform(const Orvex::DAffineTransform& transform);
    void ClipperDestroyed(QObject* pObject);
    void ClipperItemUpdated();

private:
    void recomputeVisibleShapes();
    void recomputeBounds();
    void recomputeViewBounds();
    // Some shape is shown and none of them can draw on the view rectangle.
    bool clearOf(const IRect& viewRect) const;
    // Some shape is shown and every shown one gave boxes along its strokes on the view rectangle.
    bool strokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const;
    // Adds the last footprint (its boxes, or the whole) clipped to the view; whether any was added.
    bool addFootprint(RectList& updateRegion, const IRect& viewRect) const;
    void append(cDecoShape* shape);
    cDecoShape* findTyped(int type, int id) const;
    void markGeometry() { flags_ |= ViewBoundsDirty | ShapesDirty; }

    uint32_t flags_ = Shown | ViewBoundsDirty | ShapesDirty;
    int32_t order_ = 0;
    DRectT bounds_;
    DRectT viewBounds_;
    DAffineTransform transform_;
    std::vector<std::unique_ptr<cDecoShape>> shapes_;
    sDecoStyle style_;
    bool smoothImages_ = false;
    IRect footprint_;
    // The last footprint as boxes along the strokes (a large ring crossing the view), or empty.
    std::vector<IRect> pieces_;
    ClipperItem* clipper_ = nullptr;
};

}  // namespace Orvex::GPU
