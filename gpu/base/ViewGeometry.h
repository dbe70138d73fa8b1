#pragma once
// Small geometry helpers of the view layer: rounding as the views do it (halves away from zero),
// rectangles mapped through 3 x 3 transforms, rectangles from two corners that never come out
// empty, and outward integer rectangles. Pure functions.

#include "foundation/AffineTransform.h"
#include "foundation/PointT.h"
#include "foundation/RectT.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex::GPU {

using DRectT = RectT<double>;

// A coordinate as an int, held within +-2^30 (far beyond any view, and with room to grow a
// rectangle by a margin); NaN gives 0. A plain cast of a value past the int range is undefined
// and on x86 wraps to INT_MIN, turning a far right edge into a far left one.
constexpr double kIntCoordLimit = 1073741824.0;
inline int saturatedInt(double x) { return x == x ? int(std::clamp(x, -kIntCoordLimit, kIntCoordLimit)) : 0; }

// x < 0 ? x - 0.5 : x + 0.5, truncated towards zero (saturated as saturatedInt).
inline int roundHalfAway(double x) { return saturatedInt(x < 0 ? x - 0.5 : x + 0.5); }
inline double roundHalfAwayD(double x) { return std::trunc(x < 0 ? x - 0.5 : x + 0.5); }

inline double nextUp(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }

// Left and top from the first corner, right and bottom from the second; an edge equal to its
// opposite moves to the next larger double.
inline DRectT rectFromCorners(const DPoint& a, const DPoint& b)
{
    DRectT r(a.x, a.y, b.x, b.y);
    if (r.right == r.left)
        r.right = nextUp(r.right);
    if (r.bottom == r.top)
        r.bottom = nextUp(r.bottom);
    return r;
}

// The bounding box of the four corners mapped through the transform.
inline DRectT mapRectBounds(const DAffineTransform& t, const DRectT& r)
{
    const DPoint c[4] = {t.map(DPoint(r.left, r.top)), t.map(DPoint(r.right, r.top)), t.map(DPoint(r.right, r.bottom)),
                         t.map(DPoint(r.left, r.bottom))};
    DRectT out(c[0].x, c[0].y, c[0].x, c[0].y);
    for (const DPoint& p : c) {
        out.left = std::min(out.left, p.x);
        out.top = std::min(out.top, p.y);
        out.right = std::max(out.right, p.x);
        out.bottom = std::max(out.bottom, p.y);
    }
    return out;
}

// Floor of left and top, ceiling of right and bottom.
inline IRect outwardRect(const DRectT& r)
{
    return IRect(saturatedInt(std::floor(r.left)), saturatedInt(std::floor(r.top)), saturatedInt(std::ceil(r.right)),
                 saturatedInt(std::ceil(r.bottom)));
}

inline bool nearlyEqual(double a, double b, double eps = 1e-6) { return std::fabs(a - b) <= eps; }

}  // namespace Orvex::GPU
