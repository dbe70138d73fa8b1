/*
 * Composes the placement fields of a content box into a 3 x 3 matrix and splits a matrix back into
 * such fields. Update builds the matrix and its inverse, which the mapping methods then read, so a
 * changed field has no effect on them until it runs. SetBox derives centre and pivot and ends in
 * Update; SetCentre does the same after rebasing the pivot, and goes through DecomposeXForm when
 * perspective is present.
 */
#include "document/layers/XFormParams.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document::XFormUtils {

namespace {

constexpr double kEps = DAffineTransform::kTolerance;
constexpr float kAngleEps = 1e-6f;

bool nearZero(double v)
{
    return std::fabs(v) <= kEps;
}

// rotate x perspective x shear x scale x translate(-centre), skipping identity factors; the pivot
// translation is added by the caller.
DAffineTransform placementWithoutPivot(const XFormParams& p)
{
    // The argument of multiply acts on the point before what m already holds. A point is therefore
    // moved by minus the centre, scaled, sheared, put in perspective and rotated last, the reverse
    // of the order written here.
    DAffineTransform m;
    if (std::fabs(p.angle) > kAngleEps)
        m.multiply(RotationMatrix(p.angle));
    if (!(nearZero(p.perspectiveX) && nearZero(p.perspectiveY)))
        m.multiply(PerspectiveMatrix(p.perspectiveX, p.perspectiveY));
    if (!(nearZero(p.shearX) && nearZero(p.shearY)))
        m.multiply(ShearMatrix(p.shearX, p.shearY));
    if (!(nearZero(p.scaleX - 1.0) && nearZero(p.scaleY - 1.0)))
        m.multiply(DAffineTransform::scaling(p.scaleX, p.scaleY));
    if (p.centreX != 0.0 || p.centreY != 0.0)
        m.multiply(DAffineTransform::translation(-p.centreX, -p.centreY));
    return m;
}

DRect boundsOf(const DPoint* pts, int n)
{
    DRect r(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) {
        r.left = std::min(r.left, pts[i].x);
        r.top = std::min(r.top, pts[i].y);
        r.right = std::max(r.right, pts[i].x);
        r.bottom = std::max(r.bottom, pts[i].y);
    }
    return r;
}

} // namespace

DRect MapBox(const DAffineTransform& m, const DRect& r)
{
    const DPoint pts[4] = {m.map(DPoint(r.left, r.top)), m.map(DPoint(r.right, r.top)),
                           m.map(DPoint(r.right, r.bottom)), m.map(DPoint(r.left, r.bottom))};
    return boundsOf(pts, 4);
}

// A positive angle turns the x axis toward the y axis: 90 degrees takes (1, 0) to (0, 1),
// clockwise where y grows downward.
DAffineTransform RotationMatrix(float degrees)
{
    const double t = double(degrees) * M_PI / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    return DAffineTransform(c, s, 0, -s, c, 0, 0, 0, 1);
}

DAffineTransform PerspectiveMatrix(double px, double py)
{
    return DAffineTransform(1, 0, px, 0, 1, py, 0, 0, 1);
}

DAffineTransform ShearMatrix(double shx, double shy)
{
    return DAffineTransform(1, shy, 0, shx, 1, 0, 0, 0, 1);
}

void XFormParams::SetBox(const DPoint& origin, const DPoint& size)
{
    originX = origin.x;
    originY = origin.y;
    sizeX = size.x;
    sizeY = size.y;
    centreX = size.x / 2.0;
    centreY = size.y / 2.0;
    const DPoint off = PivotOffset();
    pivotX = originX + off.x;
    pivotY = originY + off.y;
    Update();
}

void XFormParams::Update()
{
    DAffineTransform m;
    if (pivotX != 0.0 || pivotY != 0.0)
        m.multiply(DAffineTransform::translation(pivotX, pivotY));
    m.multiply(placementWithoutPivot(*this));
    matrix = m;
    inverse = m.inverted();
}

DPoint XFormParams::PivotOffset() const
{
    if (!(sizeX > 0.0 && sizeY > 0.0))
        return DPoint(0.0, 0.0);
    if (IsTranslationOnly())
        return DPoint(centreX, centreY);
    // A 100 x 40 box turned by 90 degrees about its centre spans -20..20 by -50..50, so the offset
    // is (20, 50). With the origin at (10, 10) the pivot becomes (30, 60) and the bounds start at
    // (10, 10).
    const DRect r = MapBox(placementWithoutPivot(*this), DRect(0.0, 0.0, sizeX, sizeY));
    return DPoint(-r.left, -r.top);
}

void XFormParams::SetCentre(const DPoint& p)
{
    if (p.x == centreX && p.y == centreY)
        return;
    // The matrix is a plain translation by pivot minus centre here, so moving both by the same
    // amount leaves the content in place.
    if (IsTranslationOnly()) {
        pivotX += p.x - centreX;
        pivotY += p.y - centreY;
    } else if (nearZero(perspectiveX) && nearZero(perspectiveY)) {
        // Without perspective the linear part does not depend on the centre, so the new pivot is
        // where the old matrix puts p.
        const DPoint q = matrix.map(p);
        pivotX = q.x;
        pivotY = q.y;
    } else {
        // The current matrix with the new fixed point moved to the origin of box coordinates.
        DAffineTransform m = matrix;
        m.multiply(DAffineTransform::translation(p.x, p.y));
        DecomposedXForm d;
        // No field has been assigned yet, so a failed decomposition leaves centre, pivot and
        // matrix consistent.
        if (!DecomposeXForm(d, m))
            return;
        pivotX = d.translationX;
        pivotY = d.translationY;
        angle = float(d.angle);
        scaleX = d.scaleX;
        scaleY = d.scaleY;
        shearX = d.shearX;
        shearY = d.shearY;
        perspectiveX = d.perspectiveX;
        perspectiveY = d.perspectiveY;
    }
    centreX = p.x;
    centreY = p.y;
    Update();
}

DRect XFormParams::MapRect(const DRect& r) const
{
    return MapBox(matrix, r);
}

IPoint XFormParams::MapPointToInt(const IPoint& p) const
{
    const DPoint q = matrix.map(DPoint(p.x, p.y));
    return IPoint(int(std::trunc(q.x)), int(std::trunc(q.y)));
}

bool XFormParams::IsTranslationOnly() const
{
    return std::fabs(angle) <= kAngleEps && nearZero(scaleX - 1.0) && nearZero(scaleY - 1.0) && nearZero(shearX) &&
           nearZero(shearY) && nearZero(perspectiveX) && nearZero(perspectiveY);
}

XFormParams XFormParams::Relative(const XFormParams& from, const XFormParams& to)
{
    // Compares field by field and does not divide matrices: scales 2 and 3 give 1.5. The scales of
    // from must not be 0, and matrix and inverse are not rebuilt.
    XFormParams r;
    r.angle = to.angle - from.angle;
    r.scaleX = to.scaleX / from.scaleX;
    r.scaleY = to.scaleY / from.scaleY;
    r.shearX = to.shearX - from.shearX;
    r.shearY = to.shearY - from.shearY;
    r.perspectiveX = to.perspectiveX - from.perspectiveX;
    r.perspectiveY = to.perspectiveY - from.perspectiveY;
    return r;
}

bool DecomposeXForm(DecomposedXForm& out, const DAffineTransform& matrix)
{
    double m00 = matrix.m[0], m01 = matrix.m[1], m02 = matrix.m[2];
    double m10 = matrix.m[3], m11 = matrix.m[4], m12 = matrix.m[5];
    const double m20 = matrix.m[6], m21 = matrix.m[7], m22 = matrix.m[8];
    if (std::fabs(m22) <= kEps)
        return false;
    const double tx = m20 / m22, ty = m21 / m22;
    if (std::fabs(m22 - 1.0) > kEps) {
        m00 /= m22;
        m01 /= m22;
        m02 /= m22;
        m10 /= m22;
        m11 /= m22;
        m12 /= m22;
    }
    out.translationX = tx;
    out.translationY = ty;
    double px = m02, py = m12;
    out.perspectiveX = px;
    out.perspectiveY = py;
    // The translation added tx or ty times the perspective term to these entries; taking that out
    // leaves scale, shear and rotation alone.
    const double A = m00 - tx * px, B = m01 - ty * px, C = m10 - tx * py, D = m11 - ty * py;
    const double det = D * A - C * B;
    if (std::fabs(det) <= kEps)
        return false;
    double sx, sy, shx, shy, c, s, radians;
    // Four numbers cannot fix two scales, two shears and an angle, so one shear is set to 0: shx
    // when the second row lies along an axis, shy otherwise. In this branch c holds minus the sine
    // and s the cosine.
    if (std::fabs(C) <= kEps || std::fabs(D) <= kEps) {
        shx = 0.0;
        sy = std::sqrt(C * C + D * D);
        c = C / sy;
        s = D / sy;
        shy = (A * c + B * s) / (A * s - B * c);
        const double divisor = shy * c + s;
        // An exact quarter turn leaves 0/0 here; the length of the first row is the scale then.
        sx = divisor != 0.0 ? A / divisor : std::sqrt(A * A + B * B);
        // With A = 1, D = -1 and B = C = 0 the steps above give scales -1 and 1 at half a turn;
        // the flip turns that into 1 and -1 at angle 0.
        if (det < 0) {
            sx = -sx;
            sy = -sy;
            c = -c;
            s = -s;
        }
        radians = std::atan2(-c, s);
    } else {
        // In this branch c holds the sine and s the cosine, hence the other atan2 arguments.
        shy = 0.0;
        sx = std::sqrt(A * A + B * B);
        c = B / sx;
        s = A / sx;
        shx = (D * c + C * s) / (D * s - C * c);
        const double divisor = shx * c + s;
        sy = divisor != 0.0 ? D / divisor : std::sqrt(C * C + D * D);
        if (det < 0) {
            sx = -sx;
            sy = -sy;
            c = -c;
            s = -s;
        }
        radians = std::atan2(c, s);
    }
    out.angle = radians * 57.29577951308232;
    out.scaleX = sx;
    out.scaleY = sy;
    out.shearX = shx;
    out.shearY = shy;
    // Takes scale and shear back out of the raw perspective terms. One shear is 0 in either
    // branch, so k is 1.
    const double a = px / sx, b = py / sy, k = 1.0 - shx * shy;
    out.perspectiveX = (a - b * shy) / k;
    out.perspectiveY = (b - a * shx) / k;
    return true;
}

} // namespace Orvex::Document::XFormUtils
