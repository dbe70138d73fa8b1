/*
 * Cuts segments with far-off or non-finite ends down to a box around the view, so that the float
 * vertices handed on stay within a bounded range. Callers can test points with allNear, take the
 * box from guardBox and then get either strip runs or separate segments. The output vectors are
 * appended to, not cleared.
 */
#include "gpu/decoration/FarVertices.h"

#include <cmath>

namespace Orvex::GPU::FarVertices {

DPoint rounded(const DPoint& p) { return DPoint(roundHalfAwayD(p.x), roundHalfAwayD(p.y)); }

bool allNear(const DPoint* points, size_t count)
{
    // Written as a negated "<=" so that NaN counts as far; no points at all count as near.
    for (size_t i = 0; i < count; ++i)
        if (!(std::fabs(points[i].x) <= kNear && std::fabs(points[i].y) <= kNear))
            return false;
    return true;
}

DRectT guardBox(const IRect& viewRect)
{
    return DRectT(viewRect.left - kGuard, viewRect.top - kGuard, viewRect.right + kGuard, viewRect.bottom + kGuard);
}

// Narrows the range t0 to t1 of the segment inside the four edges; a and b change only on success.
// With a box from 0 to 100, (-50, 50) to (50, 50) enters the left edge at t0 = 0.5 and becomes (0,
// 50) to (50, 50).
bool clipSegment(DPoint& a, DPoint& b, const DRectT& box)
{
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return false;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
    const double edge[4] = {box.left, box.right, box.top, box.bottom};
    double t0 = 0, t1 = 1;
    int e0 = -1, e1 = -1;
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the segment is either wholly outside it or not limited by it, and
        // dividing by zero is avoided.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0 && r > t0)
            t0 = r, e0 = i;
        else if (p[i] > 0 && r < t1)
            t1 = r, e1 = i;
    }
    if (t0 > t1)
        return false;
    // A clipped end lies exactly on its edge; only the other coordinate is interpolated (an
    // axis-aligned segment between points at 1e300 keeps its exact ends that way).
    const DPoint start = a;
    // Works from the copy in start, because a is overwritten before b is computed. Edges 0 and 1
    // fix x, 2 and 3 fix y.
    const auto at = [&](double t, int e) {
        DPoint c(start.x + t * dx, start.y + t * dy);
        (e < 2 ? c.x : c.y) = edge[e];
        return c;
    };
    if (e0 >= 0)
        a = at(t0, e0);
    if (e1 >= 0)
        b = at(t1, e1);
    return true;
}

// In a strip, a cut ends the run: for points inside, outside, inside, the runs start at vertices 0
// and 2. A list steps by pairs, records no runs and ignores an odd last point.
void clipped(const DPoint* points, size_t count, bool strip, const DRectT& box, std::vector<float>& xy,
             std::vector<int>& runStarts)
{
    bool open = false;
    for (size_t i = 0; i + 1 < count; i += strip ? 1 : 2) {
        DPoint a = points[i], b = points[i + 1];
        const bool whole = clipSegment(a, b, box);
        if (!whole) {
            open = false;
            continue;
        }
        if (!strip || !open || a.x != points[i].x || a.y != points[i].y) {
            if (strip)
                runStarts.push_back(int(xy.size() / 2));
            xy.push_back(float(a.x));
            xy.push_back(float(a.y));
        }
        xy.push_back(float(b.x));
        xy.push_back(float(b.y));
        // The next segment continues this run only from an end that was not clipped.
        open = b.x == points[i + 1].x && b.y == points[i + 1].y;
    }
}

// Joins the points in sequence but writes both ends of each segment, so gaps need no run starts:
// three points inside give 8 floats. A closed outline has to repeat its first point.
void clippedSegments(const DPoint* points, size_t count, const DRectT& box, std::vector<float>& xy)
{
    for (size_t i = 0; i + 1 < count; ++i) {
        DPoint a = points[i], b = points[i + 1];
        if (clipSegment(a, b, box))
            xy.insert(xy.end(), {float(a.x), float(a.y), float(b.x), float(b.y)});
    }
}

}  // namespace Orvex::GPU::FarVertices
