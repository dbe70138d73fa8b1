#include "algorithms/resampling/detail/TransformBounds.h"

#include "foundation/DRect.h"
#include "foundation/ProjectiveFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Orvex {
namespace DataStorage {

namespace {

// Tiles mapped far off the source or next to the vanishing line give huge or non-finite
// coordinates; clamping keeps the int conversion defined.
constexpr double kLimit = double(1 << 30);

int clampedFloor(double v) { return int(std::floor(std::max(-kLimit, std::min(kLimit, v)))); }
int clampedCeil(double v) { return int(std::ceil(std::max(-kLimit, std::min(kLimit, v)))); }

IRect outward(const DRect& r)
{
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) || !std::isfinite(r.bottom))
        return IRect();
    return IRect(clampedFloor(r.left), clampedFloor(r.top), clampedCeil(r.right), clampedCeil(r.bottom));
}

// The first non-zero cross product of an edge is its reference; a later one of the opposite sign
// means the quadrilateral folds.
bool convex(const DPoint p[4])
{
    for (int i = 0; i < 4; ++i) {
        const DPoint& a = p[i];
        const DPoint& b = p[(i + 1) & 3];
        double reference = 0.0;
        for (int k = 2; k < 4; ++k) {
            const DPoint& c = p[(i + k) & 3];
            const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (reference == 0.0)
                reference = cross;
            else if (reference * cross < 0.0)
                return false;
        }
    }
    return true;
}

} // namespace

IRect mappedRectBounds(const IRect& rect, const IRect& clip, const tAffineTransform<double>& t,
                       const tAffineTransform<double>& inverse)
{
    const DPoint corners[4] = {t.map(DPoint(rect.left, rect.top)), t.map(DPoint(rect.right, rect.top)),
                               t.map(DPoint(rect.right, rect.bottom)), t.map(DPoint(rect.left, rect.bottom))};
    bool finite = true;
    for (const DPoint& p : corners)
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    // A corner on or beyond the vanishing line is answered from the other side.
    if (t.isProjective() && (!finite || !convex(corners))) {
        DRect out;
        ProjectedAABB(t, inverse, DRect(rect.left, rect.top, rect.right, rect.bottom),
                      DRect(clip.left, clip.top, clip.right, clip.bottom), out);
        return outward(out);
    }
    if (!finite)
        return IRect();
    const double inf = std::numeric_limits<double>::infinity();
    DRect r(corners[0].x, corners[0].y, corners[2].x, corners[2].y);
    if (r.right == r.left)
        r.right = std::nextafter(r.right, inf);
    if (r.bottom == r.top)
        r.bottom = std::nextafter(r.bottom, inf);
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    r.include(corners[1]);
    r.include(corners[3]);
    return outward(r);
}

} // namespace DataStorage
} // namespace Orvex
