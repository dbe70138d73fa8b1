#pragma once
// The shapes of a Decoration: dots, a line, line lists, polylines, axis-aligned areas, elliptical
// pies and vector paths, in image coordinates. Each knows its bounds, answers hit tests (image
// coordinates; only negative ids), rebuilds its view-space vertices for the decoration's transform
// when the decoration says its geometry is dirty (Prepare), and draws them through the widget's
// painter in its style's mode: 2 and 7 solid colour, 8 moving textured lines, 9 contrast ink.
// Vertices hold whole view pixels (rounded half away from zero), except the pie's arc.
//
// The image shape (type 8) shares the base and lives in ShapeImage.h. GUI thread only.

#include "gpu/decoration/Decoration.h"

#include <vector>

namespace Orvex::GPU {

class cDecoShape
{
public:
    cDecoShape(Decoration* owner, int id, bool visible, const sDecoStyle& style)
        : owner(owner), id(id), visible(visible), style(style)
    {
    }
    virtual ~cDecoShape() = default;

    virtual int GetType() const = 0;
    // Stores and returns the bounds in image coordinates; (0, 0, 0, 0) while invisible.
    virtual DRectT GetBounds() = 0;
    virtual void HitTest(const DPoint& point, int mode, std::vector<int>& ids) = 0;
    virtual void Prepare(const IRect& viewRect) = 0;
    virtual void Draw(FastViewport* viewport, RectList& updateRegion) = 0;
    virtual bool ResetColorTransform() { return false; }
    virtual bool HasTextures() const { return false; }
    virtual void ReleaseGPU(FastViewport*) {}
    // True when nothing the shape draws can reach the view rectangle, even where its bounds meet
    // it (an outline around the whole view).
    virtual bool ClearOf(const IRect&) const { return false; }
    // Appends view rectangles that hold all the shape draws on the view rectangle, when they are
    // worth more than its bounds (a long thin outline across the view); false: use the bounds.
    virtual bool StrokePieces(const IRect&, std::vector<IRect>&) const { return false; }

    Decoration* owner;
    int id;
    bool visible;
    sDecoStyle style;

protected:
    // Colour of modes 2 and 7: the style colour with its alpha times the opacity, clamped.
    QColor drawColour() const;
    // Common start of Prepare: the transform, and whether the (mapped) bounds meet the view.
    bool visibleIn(const IRect& viewRect, const DRectT& bounds) const;
    DPoint mapPoint(const DPoint& p) const;
    void drawVertices(FastViewport* viewport, const std::vector<float>& xy, bool strip, float width) const;

    DRectT bounds_;
};

// Distance of p to the segment a-b.
double segmentDistance(const DPoint& p, const DPoint& a, const DPoint& b);

class cShapeDots : public cDecoShape
{
public:
    cShapeDots(Decoration* o, int id, bool v, const sDecoStyle& s, const DPoint* points, int count);
    int GetType() const override { return Decoration::Dots; }
    DRectT GetBounds() override;
    void HitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void Prepare(const IRect& viewRect) override;
    void Draw(FastViewport* viewport, RectList& updateRegion) override;
    const std::vector<float>& vertices() const { return vertices_; }

private:
    std::vector<DPoint> points_;
    std::vector<float> vertices_;
};

// Line (type 2), line list (3) and polyline (4): points joined pairwise or in sequence.
class cShapeLines : public cDecoShape
{
public:
    cShapeLines(Decoration* o, int id, bool v, const sDecoStyle& s, int type, const DPoint* points, int count);
    int GetType() const override { return type_; }
    DRectT GetBounds() override;
    void HitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void Prepare(const IRect& viewRect) override;
    void Draw(FastViewport* viewport, RectList& updateRegion) override;
    // Boxes along the segments, widened by the line and its smoothing.
    bool StrokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const override;
    void setPoints(const DPoint* points, int count);
    const std::vector<float>& vertices() const { return vertices_; }

private:
    // f(xy, count) for each strip run of the vertices (one unless far points were clipped).
    template <class F>
    void forEachRun(F&& f) const;

    int type_;
    std::vector<DPoint> points_;
    std::vector<float> vertices_;
    std::vector<int> runStarts_;  // empty: one run
};

class cShapeArea : public cDecoShape
{
public:
    cShapeArea(Decoration* o, int id, bool v, const sDecoStyle& s, double x0, double y0, double x1, double y1,
               bool filled);
    int GetType() const override { return Decoration::Area; }
    DRectT GetBounds() override;
    void HitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void Prepare(const IRect& viewRect) override;
    void Draw(FastViewport* viewport, RectList& updateRegion) override;
    // Boxes along the outline (a filled solid area: its bounds).
    bool StrokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const override;
    void set(double x0, double y0, double x1, double y1, bool filled);
    const DRectT& rect() const { return rect_; }
    int vertexCount() const { return count_; }
    const float* vertices() const { return vertices_; }

private:
    bool filled_;
    DRectT rect_;
    float vertices_[10] = {};
    int count_ = 0;
    std::vector<float> farEdges_;  // segments of an outline with far corners (count_ 0 then)
};

class cShapePie : public cDecoShape
{
public:
    static constexpr int kMaxVertices = 252;
    cShapePie(Decoration* o, int id, bool v, const sDecoStyle& s, const DPoint& centre, double radius, double aspect,
              double start, double end, bool filled);
    int GetType() const override { return Decoration::Pie; }
    DRectT GetBounds() override;
    void HitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void Prepare(const IRect& viewRect) override;
    void Draw(FastViewport* viewport, RectList& updateRegion) override;
    // The outline of the whole ellipse drawn around the view: the view lies in its hole.
    bool ClearOf(const IRect& viewRect) const override;
    // Boxes along the drawn chords, widened by the line and its smoothing.
    bool StrokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const override;
    void set(const DPoint& centre, double radius, double aspect, double start, double end, bool filled);
    int vertexCount() const { return count_; }
    const float* vertices() const { return vertices_; }

private:
    bool filled_;
    DPoint centre_;
    double radius_, aspect_, start_, end_;
    float centreVertex_[2] = {};
    float vertices_[2 * kMaxVertices] = {};
    int count_ = 0;
    std::vector<float> farEdges_;  // chords of an outline reaching far out (count_ 0 then)
};

class cShapePath : public cDecoShape
{
public:
    cShapePath(Decoration* o, int id, bool v, const sDecoStyle& s, const IPathSet::ptr_t& paths);
    int GetType() const override { return Decoration::Path; }
    DRectT GetBounds() override;
    void HitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void Prepare(const IRect& viewRect) override;
    void Draw(FastViewport* viewport, RectList& updateRegion) override;
    // Boxes along the flattened outlines on the view (none for an outline around it).
    bool StrokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const override;
    void setPaths(const IPathSet::ptr_t& paths);
    const std::vector<std::vector<float>>& polylines() const { return polylines_; }

private:
    // Keeps the polyline of rounded view points when its box, grown by grow, meets the view.
    void keepIfMeets(const DPoint* points, size_t count, int grow, const IRect& viewRect);

    IPathSet::ptr_t paths_;
    std::vector<std::vector<float>> polylines_;
};

}  // namespace Orvex::GPU
