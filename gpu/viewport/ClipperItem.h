#pragma once
// ClipperItem: restricts where a draw item shows in a viewport. It holds clip shapes (areas) with a
// transform into viewport pixels and a mode: inside (flag 0x01: the item shows only inside the
// shapes) or outside. The viewport's paint pass draws the shapes into the widget's clip mask
// before the items that use the clipper. Owners build a clip as Clear, AddArea..., SetTransform,
// RecomputeBounds; the last emits the one Invalidate of the update (flag 0x02 keeps SetTransform
// quiet in between); a later SetTransform alone emits Invalidate itself.
//
// Flags: 0x01 inside mode; 0x02 set-up in progress; 0x04 view bounds stale; 0x08 shapes to be
// projected again; 0x400 may share the clip mask with a preceding clipper that has it too.
//
// GUI thread only. A decoration bound to a clipper must be unbound before the clipper goes.

#include "foundation/AffineTransform.h"
#include "gpu/base/ViewGeometry.h"

#include <QObject>

#include <memory>
#include <vector>

namespace Orvex::GPU {

class ClipperItem;
class FastViewport;
class RectList;

class cClipShape
{
public:
    virtual ~cClipShape() = default;
    // 0: an area.
    virtual int Kind() const { return 0; }
    virtual DRectT Bounds() const = 0;
    virtual void Project() = 0;
    virtual void Draw(FastViewport* viewport) = 0;
};

class cClipShapeArea : public cClipShape
{
public:
    cClipShapeArea(ClipperItem* owner, const DRectT& rect) : owner_(owner), rect_(rect) {}
    DRectT Bounds() const override { return rect_; }
    void Project() override;
    void Draw(FastViewport* viewport) override;
    const IPoint* quad() const { return quad_; }

private:
    ClipperItem* owner_;
    DRectT rect_;
    IPoint quad_[5];
};

class ClipperItem : public QObject
{
    Q_OBJECT

public:
    enum Flags : int32_t {
        InsideMode = 0x01,
        SettingUp = 0x02,
        ViewBoundsStale = 0x04,
        ProjectShapes = 0x08,
        SharesMask = 0x400,
    };

    ClipperItem();
    ~ClipperItem() override;

    void Clear(bool inside);
    // Right and bottom inclusive.
    void AddArea(double left, double top, double right, double bottom);
    void SetTransform(const DAffineTransform& transform);
    void RecomputeBounds();
    DRectT ViewBounds();

    // Widens the accumulator by the viewport pixels the clipper's effect can reach.
    virtual void Footprint(IRect& accumulator, const IRect& clipRect);
    // Draws the shapes into the clip mask; clipRects is not used here.
    virtual void DrawClip(FastViewport* viewport, const RectList& clipRects);

    int32_t flags() const { return flags_; }
    const DRectT& bounds() const { return bounds_; }
    const DAffineTransform& transform() const { return transform_; }
    int shapeCount() const { return int(shapes_.size()); }
    const cClipShape* shape(int i) const { return shapes_[size_t(i)].get(); }

signals:
    void Invalidate();

protected:
    int32_t flags_ = ViewBoundsStale | ProjectShapes;
    DRectT bounds_;
    DRectT viewBounds_;
    DAffineTransform transform_;
    std::vector<std::unique_ptr<cClipShape>> shapes_;
};

}  // namespace Orvex::GPU
