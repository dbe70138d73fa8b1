// The geometric queries of VPath: flattening into polylines, the inside test,
// length and anchors.
#include "algorithms/paths/VPath.h"

#include "algorithms/paths/PathGeometry.h"
#include "algorithms/paths/detail/Cubic.h"

#include <cmath>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

bool samePoint(const VPathPoint& a, const VPathPoint& b)
{
    return std::fabs(a.x - b.x) <= VPath::kTolerance && std::fabs(a.y - b.y) <= VPath::kTolerance;
}

// Appends the curve whose first control point is points[i] (it has two more after it), mapped,
// with its start point when asked. A curve on an empty path starts where its own first point is.
template <class Map>
void appendCurve(const VPathPoint* points, size_t i, const Map& map, double tolerance, bool withStart,
                 std::vector<DPoint>& out)
{
    const VPathPoint& p = points[i];
    const VPathPoint& e = points[i + 2];
    const VPathPoint& s = i > 0 ? points[i - 1] : p;
    if (withStart)
        out.push_back(map(s.pos()));
    // With each control point on its neighbouring end the cubic is a straight line, so its end
    // point alone is enough.
    if (samePoint(s, p) && samePoint(points[i + 1], e))
        out.push_back(map(e.pos()));
    else
        Detail::flattenCubic(Detail::Cubic{map(s.pos()), map(p.pos()), map(points[i + 1].pos()), map(e.pos())},
                             tolerance, out);
}

} // namespace

// Walks the points once, gathering the current subpath in w and handing it to out when the next
// move or the end of the list is reached. Points go through map before subdivision, so tolerance
// is measured in the mapped coordinates.
template <class Map>
void VPath::flatten(std::vector<Polyline>& out, const Map& map, int maxPoints, double tolerance) const
{
    out.clear();
    Polyline w;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const VPathPoint& p = points[i];
        switch (p.kind) {
        case VPathPoint::MoveTo:
            // A subpath of a single point has no segment and is discarded.
            if (w.size() >= 2)
                out.push_back(w);
            w.clear();
            // The finished polyline was copied into out, so w keeps its capacity from one subpath
            // to the next.
            if (w.capacity() < 16)
                w.reserve(16);
            w.push_back(map(p.pos()));
            break;
        case VPathPoint::LineTo:
            w.push_back(map(p.pos()));
            break;
        case VPathPoint::CurveTo: {
            if (i + 2 >= n)
                break;
            appendCurve(points.data(), i, map, tolerance, w.empty(), w);
            i += 2;
            break;
        }
        default:
            break;
        }
        // The limit applies to the polyline being gathered, and reaching it ends the whole walk;
        // polylines finished earlier stay in out. With maxPoints = 2 the walk stops after the
        // first segment.
        if (maxPoints > 1 && w.size() >= size_t(maxPoints)) {
            // A curve may have run past the limit within one step.
            w.resize(size_t(maxPoints));
            break;
        }
    }
    if (w.size() >= 2)
        out.push_back(std::move(w));
}

void VPath::Flatten(std::vector<Polyline>& out, int maxPoints, double tolerance) const
{
    flatten(
        out, [](const DPoint& p) { return p; }, maxPoints, tolerance);
}

void VPath::Flatten(std::vector<Polyline>& out, const tAffineTransform<double>& m, int maxPoints,
                    double tolerance) const
{
    flatten(
        out, [&m](const DPoint& p) { return m.map(p); }, maxPoints, tolerance);
}

// Sums signed crossings of the ray running from q towards negative x. For the rectangle (0, 0) to
// (10, 10) drawn by SetRect and q = (5, 5), the horizontal edges count 0, the right edge lies off
// the ray and the left edge, running towards smaller y, gives -1. The sum is non-zero and odd, so
// q is inside under both fill rules.
bool VPath::Contains(const DPoint& q) const
{
    if (points.empty())
        return false;
    const DRect b = GetBounds();
    if (!(b.left <= q.x && q.x < b.right && b.top <= q.y && q.y < b.bottom))
        return false;
    auto equalsQ = [&q](const VPathPoint& p) {
        return std::fabs(p.x - q.x) <= kTolerance && std::fabs(p.y - q.y) <= kTolerance;
    };
    int w = 0;
    // c is the current point and s the start of the current subpath, to which the closing edge
    // returns.
    DPoint c = points[0].pos(), s = c;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const VPathPoint& p = points[i];
        switch (p.kind) {
        case VPathPoint::MoveTo:
            if (equalsQ(p))
                return true;
            // The next move closes the subpath before it, since a fill treats open outlines as
            // closed.
            if (i > 0)
                w += countEdgeCrossing(c, s, q);
            c = s = p.pos();
            break;
        case VPathPoint::LineTo:
            if (equalsQ(p))
                return true;
            w += countEdgeCrossing(c, p.pos(), q);
            c = p.pos();
            break;
        case VPathPoint::CurveTo:
            if (i + 2 >= n)
                break;
            w += countCubicCrossings(c, p.pos(), points[i + 1].pos(), points[i + 2].pos(), q);
            c = points[i + 2].pos();
            i += 2;
            break;
        default:
            break;
        }
    }
    // The last subpath has no move after it, so its closing edge is added here.
    if (c.x != s.x || c.y != s.y)
        w += countEdgeCrossing(c, s, q);
    // The lowest bit is set for negative odd sums too, so the even-odd test needs no absolute
    // value.
    return isWindingFill() ? w != 0 : (w & 1) != 0;
}

double VPath::Length() const
{
    // Walked curve by curve, not flattened whole: a path of many huge curves
    // would hold millions of points at once.
    double sum = 0.0;
    size_t count = 0;
    DPoint last;
    auto add = [&](const DPoint& q) {
        if (count > 0)
            sum += std::hypot(q.x - last.x, q.y - last.y);
        last = q;
        ++count;
    };
    std::vector<DPoint> piece;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const VPathPoint& p = points[i];
        switch (p.kind) {
        case VPathPoint::MoveTo:
            // The length is that of the first subpath with a segment.
            if (count >= 2)
                return sum;
            sum = 0.0;
            count = 0;
            add(p.pos());
            break;
        case VPathPoint::LineTo:
            add(p.pos());
            break;
        case VPathPoint::CurveTo: {
            if (i + 2 >= n)
                break;
            piece.clear();
            // The start point is wanted only when nothing has been added yet; otherwise it is
            // already held in last, and the curve goes on from there.
            appendCurve(
                points.data(), i, [](const DPoint& q) { return q; }, 0.5, count == 0, piece);
            for (const DPoint& q : piece)
                add(q);
            i += 2;
            break;
        }
        default:
            break;
        }
    }
    return count >= 2 ? sum : 0.0;
}

std::vector<DPoint> VPath::AnchorPoints() const
{
    std::vector<DPoint> out;
    out.reserve(points.size());
    for (int i : AnchorIndices())
        out.push_back(points[size_t(i)].pos());
    return out;
}

std::vector<int> VPath::AnchorIndices() const
{
    std::vector<int> out;
    out.reserve(points.size());
    // Indices come out ascending. For the kinds MoveTo, CurveTo, CurveData, CurveData, LineTo the
    // result is 0, 3, 4: a curve is represented by its end point, and the walk jumps over its data
    // points.
    for (size_t a = 0; a < points.size(); ++a) {
        const int32_t k = points[a].kind;
        if (k == VPathPoint::MoveTo || k == VPathPoint::LineTo) {
            out.push_back(int(a));
        } else if (k == VPathPoint::CurveTo) {
            // A curve without its end point contributes no anchor.
            if (a + 2 < points.size())
                out.push_back(int(a + 2));
            a += 2;
        }
    }
    return out;
}

} // namespace DataStorage
} // namespace Orvex
