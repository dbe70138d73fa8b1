#pragma once
// Cubic Bezier arithmetic shared by the path code: splitting at the middle, the
// tight bounding box and the adaptive flattening. Internal to paths; pure
// functions, any thread.

#include "foundation/DRect.h"
#include "foundation/PointT.h"

#include <vector>

namespace Orvex {
namespace DataStorage {
namespace Detail {

struct Cubic
{
    DPoint p0, p1, p2, p3;
};

inline DPoint mid(const DPoint& a, const DPoint& b)
{
    return DPoint((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
}

// de Casteljau at t = 1/2.
inline void splitHalf(const Cubic& c, Cubic& first, Cubic& second)
{
    const DPoint a = mid(c.p0, c.p1), b = mid(c.p1, c.p2), d = mid(c.p2, c.p3);
    const DPoint ab = mid(a, b), bd = mid(b, d), m = mid(ab, bd);
    first = Cubic{c.p0, a, ab, m};
    second = Cubic{m, bd, d, c.p3};
}

// The box (min/max of x and y) of the cubic's points on the curve, extremes
// included.
void cubicExtent(const Cubic& c, double& left, double& top, double& right, double& bottom);

// Appends the cubic's points after p0 to out, subdivided until each piece is
// flat within tolerance (at most 32 pieces deep). Non-finite pieces count as
// flat.
void flattenCubic(const Cubic& c, double tolerance, std::vector<DPoint>& out);

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
