/*
 * Maps a painter path through an affine transform, and counts how edges and cubics cross the ray
 * from q towards lower x. Crossings are signed, +1 towards higher y and -1 towards lower, so their
 * sum over a closed outline gives its winding number around q.
 */
#include "algorithms/paths/PathGeometry.h"

#include "algorithms/paths/detail/Cubic.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

void mapPainterPath(QPainterPath& target, const QPainterPath& source, const tAffineTransform<double>& m)
{
    if (m.isIdentity()) {
        target = source;
        return;
    }
    if (m.isTranslation()) {
        target = source.translated(m.m[6], m.m[7]);
        return;
    }
    const int n = source.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = source.elementAt(i);
        const DPoint p = m.map(DPoint(e.x, e.y));
        if (e.type == QPainterPath::MoveToElement) {
            target.moveTo(p.x, p.y);
        } else if (e.type == QPainterPath::LineToElement) {
            target.lineTo(p.x, p.y);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < n) {
            // QPainterPath keeps a cubic as three elements: the curve element holds the first
            // control point, the next two hold the second control point and the end.
            const QPainterPath::Element e1 = source.elementAt(i + 1), e2 = source.elementAt(i + 2);
            const DPoint c2 = m.map(DPoint(e1.x, e1.y)), end = m.map(DPoint(e2.x, e2.y));
            target.cubicTo(p.x, p.y, c2.x, c2.y, end.x, end.y);
            i += 2;
        }
    }
}

int countEdgeCrossing(const DPoint& a, const DPoint& b, const DPoint& q)
{
    if (std::fabs(a.y - b.y) <= tAffineTransform<double>::kTolerance)
        return 0;
    const DPoint& lo = a.y < b.y ? a : b;
    const DPoint& hi = a.y < b.y ? b : a;
    // Half-open in y, so a vertex shared by two edges counts once: with edges from y 0 to 5 and 5
    // to 10, q.y = 5 meets only the second.
    if (!(lo.y <= q.y && q.y < hi.y))
        return 0;
    const double x = (hi.x - lo.x) / (hi.y - lo.y) * (q.y - lo.y) + lo.x;
    if (q.x >= x)
        return a.y < b.y ? 1 : -1;
    return 0;
}

int countCubicCrossings(const DPoint& p0, const DPoint& p1, const DPoint& p2, const DPoint& p3, const DPoint& q,
                        int depth)
{
    const double top = std::min(std::min(p0.y, p1.y), std::min(p2.y, p3.y));
    const double bottom = std::max(std::max(p0.y, p1.y), std::max(p2.y, p3.y));
    // The curve stays within the box of its control points, so a piece whose box misses q.y cannot
    // cross.
    if (!(top <= q.y && q.y < bottom))
        return 0;
    const double left = std::min(std::min(p0.x, p1.x), std::min(p2.x, p3.x));
    const double right = std::max(std::max(p0.x, p1.x), std::max(p2.x, p3.x));
    if (depth < 32 && (right - left >= 0.001 || bottom - top >= 0.001)) {
        Detail::Cubic a, b;
        Detail::splitHalf(Detail::Cubic{p0, p1, p2, p3}, a, b);
        return countCubicCrossings(a.p0, a.p1, a.p2, a.p3, q, depth + 1) +
               countCubicCrossings(b.p0, b.p1, b.p2, b.p3, q, depth + 1);
    }
    // The piece is now treated as a point: p0 gives the side, p0 to p3 the direction.
    if (q.x >= p0.x)
        return p3.y > p0.y ? 1 : -1;
    return 0;
}

} // namespace DataStorage
} // namespace Orvex
