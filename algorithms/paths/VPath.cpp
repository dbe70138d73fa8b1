/*
 * Builds, moves and checks one outline stored as a flat point list, and keeps its bounding box and
 * painter path in step with it. The building methods append points and then call invalidate, which
 * marks the bounds stale and drops the cache; GetBounds and GetCache rebuild each on demand.
 * Translate and Transform instead carry existing results along under a new stamp. That stamp is
 * how a path set notices a change, so code that writes the points directly must call
 * SetStale(true) afterwards. Since copies share the cache, DetachCache has to come before an
 * in-place change of it.
 */
#include "algorithms/paths/VPath.h"

#include "algorithms/paths/detail/Cubic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace Orvex {
namespace DataStorage {

namespace {

bool sameCoordinate(double a, double b)
{
    return std::fabs(a - b) <= VPath::kTolerance;
}

bool samePoint(const VPathPoint& a, const VPathPoint& b)
{
    return sameCoordinate(a.x, b.x) && sameCoordinate(a.y, b.y);
}

bool samePoint(const VPathPoint& a, const DPoint& b)
{
    return sameCoordinate(a.x, b.x) && sameCoordinate(a.y, b.y);
}

bool samePoint(const DPoint& a, const DPoint& b)
{
    return sameCoordinate(a.x, b.x) && sameCoordinate(a.y, b.y);
}

// Relaxed order is enough because only the uniqueness of the number matters, not its order against
// other memory. Counting starts at 1, which leaves 0 free to mean "no cache".
std::atomic<int32_t> g_stamps{0};

} // namespace

int32_t VPath::sCache::nextStamp()
{
    return g_stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

VPath::VPath(const VPath& other)
    : RefCounted<MultiThreadedLocks>(other), Tagged(other), operation(other.operation), flags(other.flags),
      group(other.group), auxBytes(other.auxBytes), subpathStart(other.subpathStart), points(other.points),
      bounds(other.bounds), cache(other.cache)
{
}

VPath::~VPath() = default;

VPath* VPath::Detach(ptr_t& holder)
{
    VPath* p = holder.get();
    // A count below two means the holder is the sole owner, so the path can be changed in place.
    if (!p || p->refCount() < 2)
        return p;
    holder = ptr_t(new VPath(*p));
    return holder.get();
}

void VPath::invalidate()
{
    flags |= Stale;
    // This releases only this path's reference; copies that share the cache keep it.
    cache = cache_t();
}

void VPath::startSubpathOnDemand()
{
    if (!(flags & RequireMove))
        return;
    const DPoint at = points.empty() ? DPoint(0, 0) : points.back().pos();
    points.emplace_back(at.x, at.y, VPathPoint::MoveTo);
    subpathStart = int32_t(points.size() - 1);
    flags &= ~uint32_t(RequireMove);
    invalidate();
}

void VPath::MoveTo(double x, double y)
{
    // A move directly after a move overwrites it, so no subpath consisting of a lone point is left
    // behind.
    if (points.empty() || points.back().kind != VPathPoint::MoveTo)
        points.emplace_back(x, y, VPathPoint::MoveTo);
    else {
        points.back().x = x;
        points.back().y = y;
    }
    subpathStart = int32_t(points.size() - 1);
    flags &= ~uint32_t(RequireMove);
    invalidate();
}

void VPath::LineTo(double x, double y)
{
    startSubpathOnDemand();
    // A line on an empty path starts it at its own point.
    if (points.empty()) {
        MoveTo(x, y);
        return;
    }
    if (samePoint(points.back(), DPoint(x, y)))
        return;
    points.emplace_back(x, y, VPathPoint::LineTo);
    invalidate();
    // Four points with the last on the first are a move and three lines, a triangle, which is
    // convex. Any other count clears the bit, so a caller that knows better must set it after the
    // last line.
    setFlag(Convex, points.size() == 4 && IsClosed());
}

void VPath::CurveTo(const DPoint& c1, const DPoint& c2, const DPoint& end)
{
    // Only a curve whose four points all coincide is dropped; a loop that returns to its start
    // with distinct control points is kept.
    if (!points.empty() && samePoint(points.back(), c1) && samePoint(c1, end) && samePoint(c2, end))
        return;
    startSubpathOnDemand();
    if (points.empty())
        points.emplace_back(0.0, 0.0, VPathPoint::MoveTo);
    points.emplace_back(c1.x, c1.y, VPathPoint::CurveTo);
    points.emplace_back(c2.x, c2.y, VPathPoint::CurveData);
    points.emplace_back(end.x, end.y, VPathPoint::CurveData);
    invalidate();
}

void VPath::QuadTo(const DPoint& c, const DPoint& end)
{
    const DPoint p = points.empty() ? DPoint(0, 0) : points.back().pos();
    if (samePoint(p, c) && samePoint(c, end))
        return;
    // Each cubic control point lies two thirds of the way from an end to the quadratic's control
    // point. With p.x = 0, c.x = 3 and end.x = 6 they are (6 + 0) / 3 = 2 and (6 + 6) / 3 = 4.
    CurveTo(DPoint((2 * c.x + p.x) / 3, (2 * c.y + p.y) / 3), DPoint((2 * c.x + end.x) / 3, (2 * c.y + end.y) / 3),
            end);
}

void VPath::Clear()
{
    if (points.empty())
        return;
    points.clear();
    invalidate();
}

void VPath::SetRect(const DRect& r)
{
    Clear();
    // The negated comparisons also turn away a rectangle with a NaN side.
    if (!(r.left < r.right) || !(r.top < r.bottom))
        return;
    MoveTo(r.left, r.top);
    LineTo(r.right, r.top);
    LineTo(r.right, r.bottom);
    LineTo(r.left, r.bottom);
    LineTo(r.left, r.top);
    // Must follow the lines, since each LineTo that adds a point rewrites the same bit.
    SetClosed(true);
    SetSubpathEnded(true);
}

void VPath::SetOperation(int op)
{
    if (op == operation)
        return;
    operation = op;
    // The painter path does not depend on the operation, but a set's combined outline does.
    // Dropping the cache changes the stamp the set compares, which makes it combine its paths
    // again.
    cache = cache_t();
}

void VPath::SetStale(bool on)
{
    if (on)
        invalidate();
    else
        flags &= ~uint32_t(Stale);
}

bool VPath::IsClosed() const
{
    // A start outside the points (a damaged file) counts as not closed.
    if (points.size() < 2 || subpathStart < 0 || size_t(subpathStart) >= points.size())
        return false;
    // Looks only at the subpath begun last; earlier subpaths are not examined.
    return samePoint(points[size_t(subpathStart)], points.back());
}

DRect VPath::GetBounds() const
{
    if (!(flags & Stale))
        return bounds;
    DRect b(0, 0, 0, 0);
    if (!points.empty()) {
        double l = points[0].x, r = points[0].x, t = points[0].y, bo = points[0].y;
        // The else branches are sound because l <= r and t <= bo hold from the first point on, so
        // one value cannot pass both limits.
        auto include = [&](double x, double y) {
            if (x > r)
                r = x;
            else if (x < l)
                l = x;
            if (y > bo)
                bo = y;
            else if (y < t)
                t = y;
        };
        for (size_t i = 1; i < points.size(); ++i) {
            const VPathPoint& p = points[i];
            if (p.kind == VPathPoint::MoveTo || p.kind == VPathPoint::LineTo) {
                include(p.x, p.y);
            } else if (p.kind == VPathPoint::CurveTo) {
                // A curve cut off at the end of the list ends the walk, as its missing points
                // cannot be read.
                if (i + 2 >= points.size())
                    break;
                const VPathPoint &s = points[i - 1], &c2 = points[i + 1], &e = points[i + 2];
                if (samePoint(s, p) && samePoint(c2, e)) {
                    include(e.x, e.y);
                } else {
                    double cl, ct, cr, cb;
                    Detail::cubicExtent(Detail::Cubic{s.pos(), p.pos(), c2.pos(), e.pos()}, cl, ct, cr, cb);
                    include(cl, ct);
                    include(cr, cb);
                }
                i += 2;
            }
        }
        const double inf = std::numeric_limits<double>::infinity();
        // The box is kept from having zero width or height, because VPaths skips empty boxes and
        // Contains tests half-open ranges. A vertical line from (5, 0) to (5, 10) first gets the
        // next double above 5 as its right side, and below is widened to 5 + kTolerance. A single
        // point keeps the smallest possible extent.
        if (l == r)
            r = std::nextafter(r, inf);
        if (t == bo)
            bo = std::nextafter(bo, inf);
        if (std::fabs(r - l) <= kTolerance && bo - t > kTolerance)
            r = l + kTolerance;
        if (std::fabs(bo - t) <= kTolerance && r - l > kTolerance)
            bo = t + kTolerance;
        b = DRect(l, t, r, bo);
    }
    bounds = b;
    flags &= ~uint32_t(Stale);
    return b;
}

void VPath::rebuildPainterPath(QPainterPath& p) const
{
    p = QPainterPath();
    p.setFillRule(isWindingFill() ? Qt::WindingFill : Qt::OddEvenFill);
    for (size_t i = 0; i < points.size(); ++i) {
        const VPathPoint& q = points[i];
        switch (q.kind) {
        case VPathPoint::MoveTo:
            p.moveTo(q.x, q.y);
            break;
        case VPathPoint::LineTo:
            p.lineTo(q.x, q.y);
            break;
        case VPathPoint::CurveTo:
            // An incomplete curve is left out, and stray CurveData points fall through to the
            // default case.
            if (i + 2 < points.size()) {
                p.cubicTo(q.x, q.y, points[i + 1].x, points[i + 1].y, points[i + 2].x, points[i + 2].y);
                i += 2;
            }
            break;
        default:
            break;
        }
    }
}

const VPath::sCache& VPath::GetCache() const
{
    if (!cache) {
        cache_t c(new sCache);
        // A rebuilt cache gets a fresh stamp even if the points are the same as before, so a set
        // that recorded the old one will rebuild too.
        c->stamp = sCache::nextStamp();
        rebuildPainterPath(c->path);
        cache = c;
    }
    return *cache;
}

void VPath::DetachCache()
{
    if (!cache || cache->refCount() < 2)
        return;
    cache_t c(new sCache);
    // The copy has the same content and so the same stamp; the caller renews it once it changes
    // the path.
    c->stamp = cache->stamp;
    c->path = cache->path;
    cache = c;
}

void VPath::Translate(const DPoint& d)
{
    if (points.empty() || (std::fabs(d.x) <= kTolerance && std::fabs(d.y) <= kTolerance))
        return;
    for (VPathPoint& p : points) {
        p.x += d.x;
        p.y += d.y;
    }
    // Fresh bounds are shifted rather than recomputed; stale ones stay stale and are worked out
    // from the moved points later.
    if (!(flags & Stale))
        bounds = DRect(bounds.left + d.x, bounds.top + d.y, bounds.right + d.x, bounds.bottom + d.y);
    // The cache moves even while the bounds are stale: dropping it would leave the path with
    // stamp 0, the value a moved path set records, so a later change would go unnoticed there.
    if (cache) {
        DetachCache();
        cache->stamp = sCache::nextStamp();
        cache->path.translate(d.x, d.y);
    }
}

void VPath::Transform(const tAffineTransform<double>& m, bool clearAuxBytes)
{
    if (points.empty())
        return;
    // A pure translation can shift the bounds and the painter path without a rebuild. It returns
    // here, so auxBytes are kept whatever clearAuxBytes says.
    if (m.isTranslation()) {
        Translate(DPoint(m.m[6], m.m[7]));
        return;
    }
    for (VPathPoint& p : points) {
        const DPoint q = m.map(p.pos());
        p.x = q.x;
        p.y = q.y;
    }
    if (clearAuxBytes)
        auxBytes.clear();
    // Stale bounds mean nobody has asked for them since the last change, so the work is left to
    // the next query. Otherwise both results are renewed now, from the mapped points, since a
    // rotated box is not the box of the rotated outline.
    if (flags & Stale) {
        cache = cache_t();
        return;
    }
    flags |= Stale;
    GetBounds();
    if (cache) {
        DetachCache();
        cache->stamp = sCache::nextStamp();
        rebuildPainterPath(cache->path);
    }
}

bool VPath::IsValid(bool strict, bool singleSubpath) const
{
    const size_t n = points.size();
    if (n < 2)
        return true;
    if (IsClosed()) {
        // Counts the moves and segments of all subpaths together. A move with two lines, out and
        // back, gives 3 and passes; a move with one closed cubic gives 2 and is refused.
        size_t onCurve = 0;
        for (const VPathPoint& p : points)
            onCurve += p.kind != VPathPoint::CurveData;
        if (onCurve < 3)
            return false;
    }
    if (!strict)
        return true;
    for (size_t j = 0; j < n; ++j) {
        const VPathPoint& p = points[j];
        switch (p.kind) {
        case VPathPoint::MoveTo:
            if (j > 0 && (singleSubpath || points[j - 1].kind == VPathPoint::MoveTo))
                return false;
            break;
        case VPathPoint::LineTo:
            if (j == 0 || samePoint(p, points[j - 1]))
                return false;
            break;
        case VPathPoint::CurveTo:
            if (j == 0 || j + 2 >= n || points[j + 1].kind != VPathPoint::CurveData ||
                points[j + 2].kind != VPathPoint::CurveData)
                return false;
            break;
        case VPathPoint::CurveData: {
            if (j == 0)
                return false;
            // A CurveData point must be either the second control point, directly after CurveTo
            // with another CurveData behind it, or the end point two places after CurveTo. In the
            // kinds CurveTo, CurveData, CurveData, CurveData the last fits neither, so the path
            // fails.
            const bool second =
                points[j - 1].kind == VPathPoint::CurveTo && j + 1 < n && points[j + 1].kind == VPathPoint::CurveData;
            const bool end =
                points[j - 1].kind == VPathPoint::CurveData && j >= 2 && points[j - 2].kind == VPathPoint::CurveTo;
            if (!second && !end)
                return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

} // namespace DataStorage
} // namespace Orvex
