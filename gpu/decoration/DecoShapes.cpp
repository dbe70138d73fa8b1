/*
 * Turns decoration shapes into vertices in view coordinates, draws them through the viewport's
 * widget, and answers hit tests and stroke boxes. GetBounds caches the bounds that Prepare and
 * most hit tests read, so it has to run first, and again after a setter has emptied them. Prepare
 * then maps the geometry through the owner's transform, deals with far coordinates and stores
 * floats; Draw and StrokePieces only read that result. Prepare must therefore be repeated whenever
 * the view, the transform or the geometry changes.
 */
#include "gpu/decoration/DecoShapes.h"

#include "gpu/base/RectList.h"
#include "gpu/decoration/FarVertices.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"

#include <algorithm>
#include <cmath>

namespace Orvex::GPU {

namespace {

constexpr double kTolerance = 3.5;
constexpr double kFullSweep = 6.233185307179586;  // 2 pi - 0.05

// The chords of a pie's arc: more for a larger arc on screen.
int arcSteps(double viewRadius)
{
    // The count grows with the square root of the radius: 150 pixels give 250 * sqrt(0.25) = 125
    // chords, 600 pixels reach the cap of 250, and tiny arcs keep 6. The cap also bounds the
    // vertex array that cShapePie::Prepare fills.
    return std::clamp(int(std::lround(250.0 * std::sqrt(std::fabs(viewRadius) / 600.0))), 6, 250);
}

// (min x, min y, max x + 1, max y + 1) of the points, never empty for a point set.
DRectT pointBounds(const std::vector<DPoint>& points)
{
    // NaN or infinite points are no geometry: they neither set nor swallow the bounds.
    bool any = false;
    double l = 0, t = 0, r = 0, b = 0;
    for (const DPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        if (!any) {
            l = r = p.x;
            t = b = p.y;
            any = true;
        }
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    if (!any)
        return DRectT();
    return rectFromCorners(DPoint(l, t), DPoint(r + 1, b + 1));
}

// An empty rectangle stays empty; otherwise a shape without points would gain bounds from its line
// width alone.
DRectT grown(const DRectT& r, double d)
{
    if (r.isEmpty())
        return r;
    return DRectT(r.left - d, r.top - d, r.right + d, r.bottom + d);
}

bool inside(const DRectT& r, const DPoint& p) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; }

bool meets(const DRectT& b, const IRect& v)
{
    return b.right > v.left && b.left < v.right && b.bottom > v.top && b.top < v.bottom;
}

float roundedF(double v) { return float(roundHalfAway(v)); }

const GPUPoint* asPoints(const float* xy) { return reinterpret_cast<const GPUPoint*>(xy); }

// Boxes along a stroke on the view: runs of it about 48 pixels across, each widened by the
// margin (the line and its smoothing) and clipped to the view. Segments are first clipped to the
// view grown by the margin, so that every box holds coordinates near the view.
class StrokeBoxes
{
public:
    StrokeBoxes(const IRect& view, double margin, std::vector<IRect>& out)
        : view_(view), margin_(margin), out_(out), lx_(view.left - margin - 1), ly_(view.top - margin - 1),
          hx_(view.right + margin + 1), hy_(view.bottom + margin + 1)
    {
    }
    // A run still open after the last segment is pushed here, so the list of boxes is complete
    // only once the object has gone out of scope.
    ~StrokeBoxes() { flush(); }

    // False for a point that is not finite (the caller falls back to the bounds).
    bool segment(double ax, double ay, double bx, double by)
    {
        if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
            return false;
        // t0 and t1 bound the part of the segment inside the grown view. With a grown view from x
        // = -5 to 105, a horizontal segment from x = -205 to 195 enters at 200 / 400 = 0.5 and
        // leaves at 310 / 400 = 0.775, which keeps -5 to 105.
        double t0 = 0, t1 = 1;
        const double dx = bx - ax, dy = by - ay;
        // Liang-Barsky against the grown view.
        const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - lx_, hx_ - ax, ay - ly_, hy_ - ay};
        for (int i = 0; i < 4; ++i) {
            // The segment runs parallel to this edge: either it lies wholly outside, or the edge
            // sets no limit and the division by zero is skipped.
            if (p[i] == 0) {
                if (q[i] < 0) {
                    flush();
                    return true;
                }
                continue;
            }
            const double r = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
        }
        if (t0 > t1) {
            flush();
            return true;
        }
        const double x0 = ax + t0 * dx, y0 = ay + t0 * dy, x1 = ax + t1 * dx, y1 = ay + t1 * dy;
        // A segment that continues from the previous end point extends the current box; after a
        // gap, or after clipping moved the start, the old box is closed first so that it does not
        // span the empty stretch.
        if (!open_ || x0 != lastX_ || y0 != lastY_) {
            flush();
            add(x0, y0);
        }
        // Long segments are walked in steps of at most 48 pixels on the longer axis, so a diagonal
        // becomes a chain of small boxes instead of one large one: 110 pixels take 3 steps of
        // about 36.7.
        const int steps = std::max(1, int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) / kSpan)));
        for (int k = 1; k <= steps; ++k)
            add(x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps);
        lastX_ = x1;
        lastY_ = y1;
        return true;
    }

    void flush()
    {
        if (!open_)
            return;
        open_ = false;
        const IRect box(int(std::floor(x0_ - margin_)), int(std::floor(y0_ - margin_)), int(std::ceil(x1_ + margin_)),
                        int(std::ceil(y1_ + margin_)));
        const IRect r = box.intersected(view_);
        if (!r.isEmpty())
            out_.push_back(r);
    }

private:
    static constexpr double kSpan = 48;

    void add(double x, double y)
    {
        // The box takes in the new point before its size is checked. From -5, the points 31.7,
        // 68.3 and 105 give one box from -5 to 68.3, which is past 48 and closed, and a second
        // from 68.3 to 105.
        if (open_) {
            x0_ = std::min(x0_, x), x1_ = std::max(x1_, x);
            y0_ = std::min(y0_, y), y1_ = std::max(y1_, y);
            if (x1_ - x0_ <= kSpan && y1_ - y0_ <= kSpan)
                return;
            flush();
        }
        // A box ends at a point and the next starts there: the chord between them is in both.
        open_ = true;
        x0_ = x1_ = x;
        y0_ = y1_ = y;
    }

    IRect view_;
    double margin_;
    std::vector<IRect>& out_;
    double lx_, ly_, hx_, hy_;
    bool open_ = false;
    double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, lastX_ = 0, lastY_ = 0;
};

// The boxes of vertices xy (count points) joined in sequence (strip) or pairwise.
bool strokeBoxes(const float* xy, int count, bool strip, double width, const IRect& viewRect,
                 std::vector<IRect>& pieces)
{
    // False tells the caller that pieces is not a full cover. Boxes pushed before a non-finite
    // point stay in the list, so the list counts only when the result is true.
    if (viewRect.isEmpty())
        return false;
    StrokeBoxes boxes(viewRect, 3.0 + width, pieces);
    // Pairs advance by two vertices and strips by one; a last vertex without a partner is ignored,
    // and fewer than two vertices give true with no boxes.
    for (int i = 0; i + 1 < count; i += strip ? 1 : 2)
        if (!boxes.segment(xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3]))
            return false;
    return true;
}

}  // namespace

double segmentDistance(const DPoint& p, const DPoint& a, const DPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0.0)
        return std::hypot(p.x - a.x, p.y - a.y);
    // t is the place of the perpendicular's foot along the segment. For a = (0, 0) and b = (10,
    // 0), the point (5, 3) has t = 0.5 and distance 3, while (13, 4) has t = 1.3 and is measured
    // to b, giving 5.
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    if (t < 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    if (t > 1)
        return std::hypot(p.x - b.x, p.y - b.y);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// ---------------------------------------------------------------- base

QColor cDecoShape::drawColour() const
{
    QColor c = style.color;
    c.setAlphaF(std::clamp(double(c.alphaF()) * double(style.opacity), 0.0, 1.0));
    return c;
}

bool cDecoShape::visibleIn(const IRect& viewRect, const DRectT& bounds) const
{
    const DAffineTransform& t = owner->transform();
    if (t.isIdentity())
        return meets(bounds, viewRect);
    // The bounds are in the decoration's coordinates and the view rectangle is in pixels. Under a
    // rotation the mapped bounding box can be larger than the shape, so true may still mean that
    // nothing falls on the view.
    return meets(mapRectBounds(t, bounds), viewRect);
}

DPoint cDecoShape::mapPoint(const DPoint& p) const
{
    const DAffineTransform& t = owner->transform();
    return t.isIdentity() ? p : t.map(p);
}

void cDecoShape::drawVertices(FastViewport* viewport, const std::vector<float>& xy, bool strip, float width) const
{
    GPUWidget* w = viewport->widget();
    const int n = int(xy.size() / 2);
    // The mode picks the widget call: width reaches only the plain lines of modes 2 and 7, mode 9
    // uses no style colour, and a mode not listed draws nothing.
    switch (style.mode) {
    case 2:
    case 7:
        w->DrawLines(asPoints(xy.data()), n, strip, drawColour(), style.stipple, width);
        break;
    case 8:
        w->DrawTexturedLines(asPoints(xy.data()), n, strip, viewport->selectionPatternTexture(), drawColour());
        break;
    case 9:
        w->DrawContrastLines(asPoints(xy.data()), n, strip, style.stipple);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- dots

cShapeDots::cShapeDots(Decoration* o, int id, bool v, const sDecoStyle& s, const DPoint* points, int count)
    : cDecoShape(o, id, v, s)
{
    if (points && count > 0)
        points_.assign(points, points + count);
    vertices_.reserve(points_.size() * 2);
}

DRectT cShapeDots::GetBounds()
{
    // Hidden shapes report empty bounds. The value is also cached, since HitTest and Prepare rely
    // on it, so a change of visibility or width needs another call.
    bounds_ = visible ? grown(pointBounds(points_), style.width / 2) : DRectT();
    return bounds_;
}

void cShapeDots::HitTest(const DPoint& point, int mode, std::vector<int>& ids)
{
    // Only shapes with a negative id take part in hit tests. Mode 0 accepts any place within the
    // bounds; other modes measure the distance to the points, within 2.5 + 3.5 = 6 units for a
    // width of 5.
    if (id >= 0 || !visible || !inside(bounds_, point))
        return;
    if (mode == 0) {
        ids.push_back(id);
        return;
    }
    const double tol = style.width / 2 + kTolerance;
    for (const DPoint& p : points_)
        if (std::hypot(point.x - p.x, point.y - p.y) <= tol) {
            ids.push_back(id);
            return;
        }
}

void cShapeDots::Prepare(const IRect& viewRect)
{
    vertices_.clear();
    if (!visible || bounds_.isEmpty() || !visibleIn(viewRect, bounds_))
        return;
    for (const DPoint& p : points_) {
        const DPoint m = FarVertices::rounded(mapPoint(p));
        const double x = m.x, y = m.y;
        if (x >= viewRect.left && x < viewRect.right && y >= viewRect.top && y < viewRect.bottom) {
            vertices_.push_back(float(x));
            vertices_.push_back(float(y));
        }
    }
}

void cShapeDots::Draw(FastViewport* viewport, RectList&)
{
    if (!visible || vertices_.empty())
        return;
    const int n = int(vertices_.size() / 2);
    if (style.mode == 2 || style.mode == 7)
        viewport->widget()->DrawDots(asPoints(vertices_.data()), n, drawColour(), float(style.width));
    else if (style.mode == 9)
        viewport->widget()->DrawContrastDots(asPoints(vertices_.data()), n, float(style.width));
}

// ---------------------------------------------------------------- lines and polylines

cShapeLines::cShapeLines(Decoration* o, int id, bool v, const sDecoStyle& s, int type, const DPoint* points,
                         int count)
    : cDecoShape(o, id, v, s), type_(type)
{
    setPoints(points, count);
}

void cShapeLines::setPoints(const DPoint* points, int count)
{
    points_.clear();
    if (points && count > 0)
        points_.assign(points, points + count);
    vertices_.clear();
    runStarts_.clear();
    vertices_.reserve(points_.size() * 2);
    // Emptied bounds keep Prepare from producing vertices until GetBounds has run for the new
    // points.
    bounds_ = DRectT();
}

DRectT cShapeLines::GetBounds()
{
    bounds_ = visible ? grown(pointBounds(points_), style.width / 2) : DRectT();
    return bounds_;
}

void cShapeLines::HitTest(const DPoint& point, int mode, std::vector<int>& ids)
{
    if (id >= 0 || !visible || !inside(bounds_, point))
        return;
    if (mode == 0) {
        ids.push_back(id);
        return;
    }
    // Thin lines keep a grip of 3.5 units: a width of 2 would give only 2.75, while a width of 6
    // gives 4.75.
    const double tol = std::max(style.width / 2 + 1.75, kTolerance);
    const size_t n = points_.size();
    const bool pairs = type_ == Decoration::Lines;
    for (size_t i = 0; i + 1 < n; i += pairs ? 2 : 1)
        if (segmentDistance(point, points_[i], points_[i + 1]) <= tol) {
            ids.push_back(id);
            return;
        }
}

void cShapeLines::Prepare(const IRect& viewRect)
{
    vertices_.clear();
    runStarts_.clear();
    if (!visible || bounds_.isEmpty() || !visibleIn(viewRect, bounds_))
        return;
    std::vector<DPoint> mapped(points_.size());
    for (size_t i = 0; i < points_.size(); ++i)
        mapped[i] = FarVertices::rounded(mapPoint(points_[i]));
    // Near points go on as one unbroken list with runStarts_ left empty. When a point is far out,
    // the clipping may split the line, and runStarts_ then holds the vertex index at which each
    // run begins.
    if (!FarVertices::allNear(mapped.data(), mapped.size())) {
        FarVertices::clipped(mapped.data(), mapped.size(), type_ != Decoration::Lines,
                             FarVertices::guardBox(viewRect), vertices_, runStarts_);
        return;
    }
    for (const DPoint& m : mapped) {
        vertices_.push_back(float(m.x));
        vertices_.push_back(float(m.y));
    }
}

// Calls f once per connected run. With 10 vertices and starts 0 and 4, it passes 4 vertices from
// float 0 and then 6 from float 8, two floats being one vertex. Drawing the runs as one strip
// would join them across the gap.
template <class F>
void cShapeLines::forEachRun(F&& f) const
{
    const int n = int(vertices_.size() / 2);
    if (runStarts_.empty()) {
        f(vertices_.data(), n);
        return;
    }
    for (size_t r = 0; r < runStarts_.size(); ++r) {
        const int end = r + 1 < runStarts_.size() ? runStarts_[r + 1] : n;
        f(vertices_.data() + 2 * runStarts_[r], end - runStarts_[r]);
    }
}

bool cShapeLines::StrokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const
{
    if (!visible)
        return false;
    // The loop over the runs cannot be left early, so ok short-circuits the rest after the first
    // failure.
    bool ok = true;
    forEachRun([&](const float* xy, int count) {
        ok = ok && strokeBoxes(xy, count, type_ != Decoration::Lines, style.width, viewRect, pieces);
    });
    return ok;
}

void cShapeLines::Draw(FastViewport* viewport, RectList&)
{
    if (!visible || vertices_.empty())
        return;
    forEachRun([&](const float* xy, int count) {
        drawVertices(viewport, std::vector<float>(xy, xy + 2 * count), type_ != Decoration::Lines,
                     float(style.width));
    });
}

// ---------------------------------------------------------------- areas

cShapeArea::cShapeArea(Decoration* o, int id, bool v, const sDecoStyle& s, double x0, double y0, double x1,
                       double y1, bool filled)
    : cDecoShape(o, id, v, s)
{
    set(x0, y0, x1, y1, filled);
}

void cShapeArea::set(double x0, double y0, double x1, double y1, bool filled)
{
    filled_ = filled;
    // The given corners are pixels that belong to the area, while the rectangle's right and bottom
    // edges are exclusive: 10 to 19 is stored as 10 to 20.
    rect_ = rectFromCorners(DPoint(x0, y0), DPoint(x1 + 1, y1 + 1));
    count_ = 0;
    farEdges_.clear();
    bounds_ = DRectT();
}

DRectT cShapeArea::GetBounds()
{
    bounds_ = visible ? rect_ : DRectT();
    return bounds_;
}

void cShapeArea::HitTest(const DPoint& point, int mode, std::vector<int>& ids)
{
    // Tests rect_ and not the cached bounds, so a hit does not depend on an earlier GetBounds.
    // Modes other than 0 ask for a point near one of the four edges, taken along the outermost
    // pixels inside, even when the area is filled.
    if (id >= 0 || !visible || !inside(rect_, point))
        return;
    if (mode == 0) {
        ids.push_back(id);
        return;
    }
    const DPoint c[4] = {DPoint(rect_.left, rect_.top), DPoint(rect_.right - 1, rect_.top),
                         DPoint(rect_.right - 1, rect_.bottom - 1), DPoint(rect_.left, rect_.bottom - 1)};
    for (int i = 0; i < 4; ++i)
        if (segmentDistance(point, c[i], c[(i + 1) % 4]) <= kTolerance) {
            ids.push_back(id);
            return;
        }
}

void cShapeArea::Prepare(const IRect& viewRect)
{
    count_ = 0;
    farEdges_.clear();
    if (!visible || bounds_.isEmpty() || !visibleIn(viewRect, bounds_))
        return;
    const DPoint corners[4] = {DPoint(rect_.left, rect_.top), DPoint(rect_.right, rect_.top),
                               DPoint(rect_.right, rect_.bottom), DPoint(rect_.left, rect_.bottom)};
    double p[4][2];
    for (int i = 0; i < 4; ++i) {
        const DPoint m = FarVertices::rounded(mapPoint(corners[i]));
        p[i][0] = m.x;
        p[i][1] = m.y;
    }
    if (!filled_) {
        // The outline runs on the rectangle's own outermost pixels.
        double dx = p[1][0] - p[0][0], dy = p[1][1] - p[0][1];
        const double len = std::hypot(dx, dy);
        int D = 0;
        // A first edge mapped to zero length has no direction; D then stays 0 and the division is
        // avoided.
        if (len > 0) {
            dx /= len;
            dy /= len;
            D = roundHalfAway(std::atan2(dy, dx) * 57.29578);
        }
        if (D >= 0 && D < 90) {
            // Without rotation D is 0: both right corners move left by 1 and both bottom corners
            // up by 1, so a rectangle from 10 to 20 is outlined from 10 to 19.
            p[1][0] -= 1; p[2][0] -= 1; p[2][1] -= 1; p[3][1] -= 1;
        } else if (D >= 90 && D < 180) {
            p[2][0] -= 1; p[3][0] -= 1; p[3][1] -= 1; p[0][1] -= 1;
        } else if (D >= -90 && D < 0) {
            p[0][0] -= 1; p[1][0] -= 1; p[1][1] -= 1; p[2][1] -= 1;
        } else {
            p[3][0] -= 1; p[0][0] -= 1; p[0][1] -= 1; p[1][1] -= 1;
        }
    }
    const DPoint q[5] = {DPoint(p[0][0], p[0][1]), DPoint(p[1][0], p[1][1]), DPoint(p[2][0], p[2][1]),
                         DPoint(p[3][0], p[3][1]), DPoint(p[0][0], p[0][1])};
    const bool fill = filled_ && (style.mode == 2 || style.mode == 7);
    if (!FarVertices::allNear(q, 4) && !fill) {
        // Far corners: the edges clipped to the guard box, drawn as segments.
        FarVertices::clippedSegments(q, 5, FarVertices::guardBox(viewRect), farEdges_);
        // count_ stays 0 here, so Draw uses farEdges_ alone; at most one of the two results is set
        // after a Prepare.
        return;
    }
    // A filled rectangle held inside the guard box covers the same view pixels (exact while the
    // view is not rotated).
    for (const DPoint& c : q)
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            return;
    const DRectT box = FarVertices::guardBox(viewRect);
    // Only a filled area can still be far at this point. Its corners are clamped to the guard box
    // one axis at a time, before the narrowing to float.
    const bool far = !FarVertices::allNear(q, 4);
    for (int i = 0; i < 5; ++i) {
        vertices_[2 * i] = float(far ? std::clamp(q[i].x, box.left, box.right) : q[i].x);
        vertices_[2 * i + 1] = float(far ? std::clamp(q[i].y, box.top, box.bottom) : q[i].y);
    }
    count_ = 5;
}

bool cShapeArea::StrokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const
{
    // A filled area covers its interior, which boxes along the edges would miss, so the answer is
    // false.
    if (!visible || ((style.mode == 2 || style.mode == 7) && filled_))
        return false;
    if (!farEdges_.empty())
        return strokeBoxes(farEdges_.data(), int(farEdges_.size() / 2), false, 1.0, viewRect, pieces);
    return strokeBoxes(vertices_, count_, true, 1.0, viewRect, pieces);
}

void cShapeArea::Draw(FastViewport* viewport, RectList&)
{
    if (visible && !farEdges_.empty())
        drawVertices(viewport, farEdges_, false, 1.0f);
    if (!visible || count_ == 0)
        return;
    GPUWidget* w = viewport->widget();
    if ((style.mode == 2 || style.mode == 7) && filled_) {
        w->DrawArea(asPoints(vertices_), drawColour());
        return;
    }
    drawVertices(viewport, std::vector<float>(vertices_, vertices_ + 10), true, 1.0f);
}

// ---------------------------------------------------------------- pies

cShapePie::cShapePie(Decoration* o, int id, bool v, const sDecoStyle& s, const DPoint& centre, double radius,
                     double aspect, double start, double end, bool filled)
    : cDecoShape(o, id, v, s)
{
    set(centre, radius, aspect, start, end, filled);
}

void cShapePie::set(const DPoint& centre, double radius, double aspect, double start, double end, bool filled)
{
    filled_ = filled;
    centre_ = centre;
    radius_ = radius;
    aspect_ = aspect;
    start_ = start;
    end_ = end;
    count_ = 0;
    farEdges_.clear();
    bounds_ = DRectT();
}

DRectT cShapePie::GetBounds()
{
    if (!visible || radius_ <= 0) {
        bounds_ = DRectT();
        return bounds_;
    }
    const double ry = radius_ * aspect_;
    bounds_ = rectFromCorners(DPoint(centre_.x - radius_, centre_.y - ry), DPoint(centre_.x + radius_, centre_.y + ry));
    return bounds_;
}

void cShapePie::HitTest(const DPoint& point, int mode, std::vector<int>& ids)
{
    if (id >= 0 || !visible || !inside(bounds_, point) || start_ >= end_ || aspect_ == 0)
        return;
    // Dividing the vertical offset by the aspect turns the ellipse into a circle of radius_: with
    // radius 10 and aspect 0.5, a point 4 below the centre counts as 8 away and is inside. This is
    // why an aspect of 0 is refused above.
    const double rho = std::hypot(point.x - centre_.x, (point.y - centre_.y) / aspect_);
    if (mode != 0) {
        if (rho >= radius_ - kTolerance && rho <= radius_ + kTolerance)
            ids.push_back(id);
        return;
    }
    if (rho > radius_)
        return;
    if (end_ - start_ < kFullSweep) {
        auto arc = [&](double a) {
            return DPoint(centre_.x + radius_ * std::cos(a), centre_.y - radius_ * aspect_ * std::sin(a));
        };
        const DPoint a = arc(start_), b = arc(end_), m = arc((start_ + end_) / 2);
        // The sign tells on which side of the chord from a to b a point lies, and the arc's
        // midpoint marks the side that counts. For radius 10 around (0, 0), aspect 1 and a sweep
        // from 0 to a quarter turn, (6, -6) is a hit and (3, -3) is not.
        auto side = [&](const DPoint& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
        if ((side(point) >= 0) != (side(m) >= 0))
            return;
    }
    ids.push_back(id);
}

void cShapePie::Prepare(const IRect& viewRect)
{
    count_ = 0;
    farEdges_.clear();
    if (!visible || bounds_.isEmpty() || start_ >= end_ || !visibleIn(viewRect, bounds_))
        return;
    const DAffineTransform& t = owner->transform();
    const bool identity = t.isIdentity();
    const DPoint o = t.map(DPoint(0, 0)), e = t.map(DPoint(1, 0));
    // The length of the mapped unit x vector is the scale on screen, so the number of chords
    // follows the zoom and not just the radius in shape units.
    const double s = std::hypot(e.x - o.x, e.y - o.y);
    const int n = arcSteps(s * radius_);
    // Needs room for 252 points: up to 250 chords have 251 ends, and the closing point below may
    // add one.
    DPoint arc[kMaxVertices];
    for (int i = 0; i <= n; ++i) {
        const double a = start_ + i * (end_ - start_) / n;
        DPoint p(centre_.x + radius_ * std::cos(a), centre_.y - radius_ * aspect_ * std::sin(a));
        arc[count_++] = identity ? p : t.map(p);
    }
    // Compared as the stored floats round.
    const auto asStored = [](const DPoint& p) { return FarVertices::rounded(DPoint(float(p.x), float(p.y))); };
    const DPoint first = asStored(arc[0]), last = asStored(arc[count_ - 1]);
    // A partial arc gets its first point again, which closes it with a chord; a full circle
    // already ends where it began, and comparing rounded values keeps small sine and cosine errors
    // from adding a needless vertex.
    if (last.x != first.x || last.y != first.y)
        arc[count_++] = arc[0];
    const bool fill = filled_ && (style.mode == 2 || style.mode == 7);
    if (!fill && !FarVertices::allNear(arc, size_t(count_))) {
        // An arc reaching far out: its chords clipped to the guard box, drawn as segments.
        FarVertices::clippedSegments(arc, size_t(count_), FarVertices::guardBox(viewRect), farEdges_);
        count_ = 0;
        return;
    }
    for (int i = 0; i < count_; ++i) {
        vertices_[2 * i] = float(arc[i].x);
        vertices_[2 * i + 1] = float(arc[i].y);
    }
    const DPoint c = mapPoint(centre_);
    centreVertex_[0] = roundedF(c.x);
    centreVertex_[1] = roundedF(c.y);
}

bool cShapePie::ClearOf(const IRect& viewRect) const
{
    // True means that the whole view lies inside a closed outline, so none of its stroke can touch
    // the view. False is the cautious answer: it covers filled pies, partial sweeps and transforms
    // that the estimate below cannot handle.
    const bool outline = !filled_ || (style.mode != 2 && style.mode != 7);
    if (!visible || !outline || radius_ <= 0 || aspect_ == 0 || end_ - start_ < kFullSweep || viewRect.isEmpty())
        return false;
    const DAffineTransform& t = owner->transform();
    const double det = t[0] * t[4] - t[1] * t[3];
    // The inverse is needed below, and the norm estimate holds only for an affine map, so
    // projective and singular transforms are turned down.
    if (t.isProjective() || !std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    // The drawn chords lie inside the ellipse by at most their sagitta, on screen at most the
    // linear part's norm times the larger semi-axis; the line and its smoothing take two pixels.
    const double stretch = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[3] * t[3] + t[4] * t[4]);
    const double viewRadius = stretch * radius_ * std::max(1.0, std::fabs(aspect_));
    const double sweep = end_ - start_;
    // The widest angle a chord may span: the regular step, or the gap that a nearly full sweep
    // leaves for the closing chord.
    const double step = std::max(sweep / arcSteps(std::hypot(t[0], t[1]) * radius_), 2 * M_PI - sweep);
    // For an untransformed circle of radius 150, the step is 2 pi / 125 = 0.0503 and the norm
    // sqrt(2) makes viewRadius 212, so the chords add about 0.07 to the 3 pixels.
    const double margin = 3.0 + viewRadius * (1.0 - std::cos(step / 2));
    // The view widened by the margin inside the ellipse (convex): so is every point the outline
    // could reach on the view.
    const DAffineTransform back = t.inverted();
    const double x0 = viewRect.left - margin, y0 = viewRect.top - margin;
    const double x1 = viewRect.right + margin, y1 = viewRect.bottom + margin;
    for (const DPoint& corner : {DPoint(x0, y0), DPoint(x1, y0), DPoint(x0, y1), DPoint(x1, y1)}) {
        const DPoint q = back.map(corner);
        const double u = (q.x - centre_.x) / radius_, v = (q.y - centre_.y) / (radius_ * aspect_);
        // Written as a negated comparison so that a NaN also gives false.
        if (!(u * u + v * v < 1.0))
            return false;
    }
    return true;
}

bool cShapePie::StrokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const
{
    const bool outline = !filled_ || (style.mode != 2 && style.mode != 7);
    if (visible && outline && !farEdges_.empty())
        return strokeBoxes(farEdges_.data(), int(farEdges_.size() / 2), false, 1.0, viewRect, pieces);
    if (!visible || !outline || count_ < 2)
        return false;
    return strokeBoxes(vertices_, count_, true, 1.0, viewRect, pieces);
}

void cShapePie::Draw(FastViewport* viewport, RectList&)
{
    if (visible && !farEdges_.empty())
        drawVertices(viewport, farEdges_, false, 1.0f);
    if (!visible || count_ == 0)
        return;
    if ((style.mode == 2 || style.mode == 7) && filled_) {
        viewport->widget()->DrawPie(GPUPoint{centreVertex_[0], centreVertex_[1]}, asPoints(vertices_), count_,
                                    drawColour());
        return;
    }
    drawVertices(viewport, std::vector<float>(vertices_, vertices_ + 2 * count_), true, 1.0f);
}

// ---------------------------------------------------------------- paths

cShapePath::cShapePath(Decoration* o, int id, bool v, const sDecoStyle& s, const IPathSet::ptr_t& paths)
    : cDecoShape(o, id, v, s), paths_(paths)
{
}

void cShapePath::setPaths(const IPathSet::ptr_t& paths)
{
    paths_ = paths;
    // The old polylines go with the old paths, since Draw and StrokePieces read them without
    // looking at the paths again.
    bounds_ = DRectT();
    polylines_.clear();
}

DRectT cShapePath::GetBounds()
{
    if (!visible || !paths_) {
        bounds_ = DRectT();
        return bounds_;
    }
    bounds_ = grown(paths_->GetBounds(1), style.width / 2);
    return bounds_;
}

void cShapePath::HitTest(const DPoint& point, int mode, std::vector<int>& ids)
{
    if (id >= 0 || !visible || !paths_ || !inside(bounds_, point))
        return;
    // Mode 2 asks the path set itself, in the decoration's coordinates; the other modes, 0
    // included, measure along the prepared polylines.
    if (mode == 2) {
        for (int i = 0; i < paths_->pathCount(); ++i)
            if (paths_->contains(i, point)) {
                ids.push_back(id);
                return;
            }
        return;
    }
    // The polylines are already in view coordinates, so the point is mapped before the comparison
    // and the tolerance is in pixels whatever the zoom. Pieces that Prepare dropped as off the
    // view cannot be hit.
    const DPoint v = mapPoint(point);
    const double tol = std::max(style.width / 2 + 1.75, kTolerance);
    for (const std::vector<float>& line : polylines_)
        for (size_t k = 0; k + 3 < line.size(); k += 2)
            if (segmentDistance(v, DPoint(line[k], line[k + 1]), DPoint(line[k + 2], line[k + 3])) <= tol) {
                ids.push_back(id);
                return;
            }
}

void cShapePath::Prepare(const IRect& viewRect)
{
    polylines_.clear();
    if (!visible || !paths_ || bounds_.isEmpty() || !visibleIn(viewRect, bounds_))
        return;
    const DAffineTransform& t = owner->transform();
    // flatten applies the transform itself, so its points are only rounded afterwards and not sent
    // through mapPoint a second time.
    const DAffineTransform* through = t.isIdentity() ? nullptr : &t;
    const int grow = int(style.width / 2);
    std::vector<IPathSet::Polyline> flat;
    for (int i = 0; i < paths_->pathCount(); ++i) {
        paths_->flatten(i, flat, 0.5, -1, through);
        for (const IPathSet::Polyline& line : flat) {
            if (line.empty())
                continue;
            std::vector<DPoint> mapped(line.size());
            for (size_t k = 0; k < line.size(); ++k)
                mapped[k] = FarVertices::rounded(line[k]);
            if (FarVertices::allNear(mapped.data(), mapped.size())) {
                keepIfMeets(mapped.data(), mapped.size(), grow, viewRect);
                continue;
            }
            // Far points: the pieces inside the guard box, each run its own polyline.
            std::vector<float> xy;
            std::vector<int> starts;
            FarVertices::clipped(mapped.data(), mapped.size(), true, FarVertices::guardBox(viewRect), xy, starts);
            for (size_t r = 0; r < starts.size(); ++r) {
                const size_t end = r + 1 < starts.size() ? size_t(starts[r + 1]) : xy.size() / 2;
                std::vector<DPoint> run;
                for (size_t k = size_t(starts[r]); k < end; ++k)
                    run.emplace_back(xy[2 * k], xy[2 * k + 1]);
                keepIfMeets(run.data(), run.size(), grow, viewRect);
            }
        }
    }
}

void cShapePath::keepIfMeets(const DPoint* points, size_t count, int grow, const IRect& viewRect)
{
    std::vector<float> v;
    v.reserve(count * 2);
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t k = 0; k < count; ++k) {
        const float x = float(points[k].x), y = float(points[k].y);
        v.push_back(x);
        v.push_back(y);
        if (k == 0 || x < minX) minX = x;
        if (k == 0 || y < minY) minY = y;
        if (k == 0 || x > maxX) maxX = x;
        if (k == 0 || y > maxY) maxY = y;
    }
    // Saturating keeps huge coordinates from overflowing the int rectangle; the added 1 gives a
    // flat horizontal line a box at least one pixel high, which would otherwise be empty.
    IRect box(saturatedInt(std::floor(minX)), saturatedInt(std::floor(minY)), saturatedInt(std::ceil(maxX + 1)),
              saturatedInt(std::ceil(maxY + 1)));
    if (!box.isEmpty())
        box = IRect(box.left - grow, box.top - grow, box.right + grow, box.bottom + grow);
    if (rectsMeet(box, viewRect))
        polylines_.push_back(std::move(v));
}

bool cShapePath::StrokePieces(const IRect& viewRect, std::vector<IRect>& pieces) const
{
    if (!visible)
        return false;
    // One polyline that fails makes the whole answer false, because the boxes of the others do not
    // cover the path.
    for (const std::vector<float>& line : polylines_)
        if (!strokeBoxes(line.data(), int(line.size() / 2), true, style.width, viewRect, pieces))
            return false;
    return true;
}

void cShapePath::Draw(FastViewport* viewport, RectList&)
{
    if (!visible)
        return;
    for (const std::vector<float>& line : polylines_)
        drawVertices(viewport, line, true, float(style.width));
}

}  // namespace Orvex::GPU
