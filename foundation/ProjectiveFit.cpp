/*
 * Fits the projective map that takes four points onto four others, and finds the box a rectangle
 * covers under such a map. The fit is written as eight linear equations for QRDecomposition, with
 * degenerate points turned away beforehand and non-finite results afterwards. ProjectedAABB works
 * in source space: it intersects the source rectangle with the clip's preimage, gathers the
 * corners of the overlap and maps only those forward. The collinearity, inside and convexity tests
 * all rest on the same cross product.
 */
#include "foundation/ProjectiveFit.h"

#include "foundation/QRDecomposition.h"

#include <QtGlobal>

#include <cmath>
#include <limits>
#include <utility>

namespace Orvex {

namespace {

// Absolute bound: edge pairs whose cross product is no larger than this count as parallel in
// ProjectedAABB.
constexpr double kEpsilon = static_cast<double>(1e-6f);

double cross(const DPoint& a, const DPoint& b, const DPoint& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// p lies inside the polygon or on its border: no two edge products of strictly opposite sign.
bool insideConvex(const DPoint poly[4], const DPoint& p)
{
    // Either winding works, as only mixed signs reject. For the square (0,0), (2,0), (2,2), (0,2)
    // the point (3,1) gives 2 on the first edge and -2 on the second, so it is outside.
    bool positive = false, negative = false;
    for (int i = 0; i < 4; ++i) {
        const double c = cross(poly[i], poly[(i + 1) % 4], p);
        positive |= c > 0;
        negative |= c < 0;
    }
    return !(positive && negative);
}

// Three of the four points on one line (repeated points included), up to a relative tolerance:
// no projective map exists then, but rounding can keep the QR diagonal away from exact zero and
// yield a huge, meaningless transform.
bool hasCollinearTriple(const DPoint p[4])
{
    for (int skip = 0; skip < 4; ++skip) {
        const DPoint* t[3];
        int n = 0;
        for (int i = 0; i < 4; ++i)
            if (i != skip)
                t[n++] = &p[i];
        const double ab = std::hypot(t[1]->x - t[0]->x, t[1]->y - t[0]->y);
        const double ac = std::hypot(t[2]->x - t[0]->x, t[2]->y - t[0]->y);
        // The cross product equals ab * ac * sin(angle), so this bounds the sine at 1e-10 whatever
        // the scale. It must be <= because repeated points make both sides 0.
        if (std::fabs(cross(*t[0], *t[1], *t[2])) <= 1e-10 * ab * ac)
            return true;
    }
    return false;
}

double nextUp(double v)
{
    return std::nextafter(v, std::numeric_limits<double>::infinity());
}

} // namespace

bool solveProjective(tAffineTransform<double>& out, const DPoint dst[4], const DPoint src[4])
{
    if (hasCollinearTriple(src) || hasCollinearTriple(dst))
        return false;
    MatrixDynamic<double> a(8, 8);
    std::vector<double> b(8);
    for (int i = 0; i < 4; ++i) {
        const double x = src[i].x, y = src[i].y;
        const double xp = dst[i].x, yp = dst[i].y;
        double* r0 = a.row(i);
        // Multiplying out the denominator makes the equations linear, with the ninth coefficient
        // fixed at 1. For (2,3) going to (10,20) this row reads 2 h0 + 3 h1 + h2 - 20 h6 - 30 h7 =
        // 10.
        r0[0] = x; r0[1] = y; r0[2] = 1; r0[6] = -x * xp; r0[7] = -y * xp;
        double* r1 = a.row(4 + i);
        r1[3] = x; r1[4] = y; r1[5] = 1; r1[6] = -x * yp; r1[7] = -y * yp;
        b[i] = xp;
        b[4 + i] = yp;
    }
    const QRDecomposition qr(a);
    if (!qr.isFullRank())
        return false;
    const std::vector<double> h = qr.solve(b);
    if (h.empty())
        return false;
    // A tiny but nonzero diagonal passes the rank test and can still overflow in the division, so
    // out is written only after this check.
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(h[i]))
            return false;
    // The coefficients are passed grouped by what they multiply: x, then y, then the constant;
    // h[6], h[7] and 1.0 form the denominator.
    out = tAffineTransform<double>(h[0], h[3], h[6], h[1], h[4], h[7], h[2], h[5], 1.0);
    return true;
}

bool isConvexQuad(const DPoint& p0, const DPoint& p1, const DPoint& p2, const DPoint& p3)
{
    const DPoint p[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) {
        const DPoint& a = p[i];
        const DPoint& b = p[(i + 1) % 4];
        const double c1 = cross(a, b, p[(i + 2) % 4]);
        const double c2 = cross(a, b, p[(i + 3) % 4]);
        if (c1 * c2 < 0)
            return false;
    }
    return true;
}

void ProjectedAABB(const tAffineTransform<double>& t, const tAffineTransform<double>& inverse, const DRect& source,
                   const DRect& clip, DRect& out)
{
    const DPoint q[4] = {
        inverse.map(DPoint(clip.left, clip.top)),
        inverse.map(DPoint(clip.right, clip.top)),
        inverse.map(DPoint(clip.right, clip.bottom)),
        inverse.map(DPoint(clip.left, clip.bottom)),
    };
    if (!isConvexQuad(q)) {
        out = DRect(0, 0, 0, 0);
        qCritical("ProjectedAABB not Convex\n");
        return;
    }
    const DPoint s[4] = {
        DPoint(source.left, source.top),
        DPoint(source.right, source.top),
        DPoint(source.right, source.bottom),
        DPoint(source.left, source.bottom),
    };

    // Room for the worst case: 4 clip corners, 4 source corners and 4 x 4 edge crossings.
    DPoint points[24];
    int count = 0;
    for (const DPoint& v : q)
        if (insideConvex(s, v))
            points[count++] = t.map(v);
    for (const DPoint& c : s)
        if (insideConvex(q, c))
            points[count++] = t.map(c);
    for (int j = 0; j < 4; ++j) {
        const DPoint& a0 = s[(j + 3) % 4];
        const DPoint& a1 = s[j];
        const double ax = a1.x - a0.x, ay = a1.y - a0.y;
        for (int k = 0; k < 4; ++k) {
            const DPoint& b0 = q[(k + 3) % 4];
            const DPoint& b1 = q[k];
            const double bx = b1.x - b0.x, by = b1.y - b0.y;
            const double det = ax * by - ay * bx;
            // The negated comparison also skips a NaN determinant. Parallel edges that overlap
            // lose nothing, because the ends of the overlap are corners the two loops above have
            // collected.
            if (!(std::fabs(det) > kEpsilon))
                continue;
            const double dx = b0.x - a0.x, dy = b0.y - a0.y;
            const double u = (dx * by - dy * bx) / det;  // along the source edge
            const double v = (dx * ay - dy * ax) / det;  // along the clip edge
            if (u >= 0 && u <= 1 && v >= 0 && v <= 1)
                points[count++] = t.map(DPoint(a0.x + u * ax, a0.y + u * ay));
        }
    }
    if (count <= 2) {
        out = DRect(0, 0, 0, 0);
        qCritical("ProjectedAABB ABBB isEmpty\n");
        return;
    }

    DRect box(points[0].x, points[0].y, points[1].x, points[1].y);
    // The first two points may share a coordinate, so the far edge moves up by one representable
    // double to keep the box from being empty. The swaps then order the edges before more points
    // are included.
    if (box.left == box.right)
        box.right = nextUp(box.right);
    if (box.top == box.bottom)
        box.bottom = nextUp(box.bottom);
    if (box.left > box.right)
        std::swap(box.left, box.right);
    if (box.top > box.bottom)
        std::swap(box.top, box.bottom);
    for (int i = 2; i < count; ++i)
        box.include(points[i]);
    out = box;
}

} // namespace Orvex
