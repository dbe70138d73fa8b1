/*
 * Finds the extent of a cubic curve and turns curves into line points. The extent comes from the
 * end points plus the points where the derivative of x or y is zero. Flattening halves the curve
 * with splitHalf on a small fixed stack until each piece is flat enough or the depth limit is
 * reached, and appends the pieces' end points in curve order.
 */
#include "algorithms/paths/detail/Cubic.h"

#include "foundation/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {
namespace Detail {

namespace {

constexpr double kEps = tAffineTransform<double>::kTolerance;

DPoint at(const Cubic& c, double t)
{
    auto lerp = [t](const DPoint& a, const DPoint& b) {
        return DPoint(a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t);
    };
    const DPoint a = lerp(c.p0, c.p1), b = lerp(c.p1, c.p2), d = lerp(c.p2, c.p3);
    return lerp(lerp(a, b), lerp(b, d));
}

// Roots in [0, 1] of the derivative of one coordinate.
int extremes(double p0, double p1, double p2, double p3, double roots[2])
{
    // The derivative is a t^2 + b t + c. The values 0, 1, 1, 0 give a = 0, b = -6, c = 3: one root
    // at 0.5, where the curve reaches 0.75.
    const double a = 3 * (-p0 + 3 * p1 - 3 * p2 + p3);
    const double b = 6 * (p0 - 2 * p1 + p2);
    const double c = 3 * (p1 - p0);
    int n = 0;
    auto keep = [&](double t) {
        if (t >= 0 && t <= 1)
            roots[n++] = t;
    };
    if (std::fabs(a) <= kEps) {
        if (std::fabs(b) > kEps)
            keep(-c / b);
    } else {
        const double d = b * b - 4 * a * c;
        if (d >= 0) {
            const double s = std::sqrt(d);
            keep((s - b) / (2 * a));
            keep((-b - s) / (2 * a));
        }
    }
    return n;
}

} // namespace

void cubicExtent(const Cubic& c, double& left, double& top, double& right, double& bottom)
{
    left = std::min(c.p0.x, c.p3.x);
    right = std::max(c.p0.x, c.p3.x);
    top = std::min(c.p0.y, c.p3.y);
    bottom = std::max(c.p0.y, c.p3.y);
    auto include = [&](const DPoint& p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    };
    double roots[2];
    for (int axis = 0; axis < 2; ++axis) {
        const int n = axis == 0 ? extremes(c.p0.x, c.p1.x, c.p2.x, c.p3.x, roots)
                                : extremes(c.p0.y, c.p1.y, c.p2.y, c.p3.y, roots);
        for (int i = 0; i < n; ++i)
            include(at(c, roots[i]));
    }
}

void flattenCubic(const Cubic& c, double tolerance, std::vector<DPoint>& out)
{
    // A tolerance of 0 or below (or NaN) could never be met.
    const double t = tolerance > 1e-3 ? tolerance : 1e-3;
    // Halved at most 16 times: at most 2^16 pieces a curve. A curve with
    // coordinates of 1e9 would otherwise split into millions and take gigabytes.
    constexpr int kMaxDepth = 16;
    // Each halving leaves one second half waiting, so kMaxDepth + 1 entries are enough.
    Cubic stack[kMaxDepth + 1];
    int depth[kMaxDepth + 1];
    int top = 0;
    stack[0] = c;
    depth[0] = 0;
    while (top >= 0) {
        const Cubic& b = stack[top];
        double dx = b.p3.x - b.p0.x, dy = b.p3.y - b.p0.y;
        double l = std::fabs(dx) + std::fabs(dy);
        double d;
        if (l > 1) {
            // Sum of both control points' distances from the chord, times the chord's length. For
            // (0, 0), (2, 1), (8, 1), (10, 0) d is 20 and l is 10, so a tolerance of 0.5 splits.
            d = std::fabs((b.p0.y - b.p2.y) * dx - (b.p0.x - b.p2.x) * dy) +
                std::fabs((b.p0.y - b.p1.y) * dx - (b.p0.x - b.p1.x) * dy);
        } else {
            // With the ends nearly together the chord says little, even for a wide loop, so
            // distances from p0 count.
            d = std::fabs(b.p0.x - b.p1.x) + std::fabs(b.p0.y - b.p1.y) + std::fabs(b.p0.x - b.p2.x) +
                std::fabs(b.p0.y - b.p2.y);
            l = 1;
        }
        // Non-finite coordinates never get flat: take the piece as it is.
        if (d < t * l || depth[top] == kMaxDepth || !std::isfinite(d) || !std::isfinite(l)) {
            // Only end points are written; the start of the curve is left to the caller.
            out.push_back(b.p3);
            --top;
            continue;
        }
        // Split into locals, because b refers to stack[top], which is overwritten below.
        Cubic first, second;
        splitHalf(b, first, second);
        const int next = depth[top] + 1;
        stack[top] = second;
        depth[top] = next;
        ++top;
        stack[top] = first;
        depth[top] = next;
    }
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
