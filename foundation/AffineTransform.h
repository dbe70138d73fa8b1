#pragma once

#include "foundation/PointT.h"

#include <cmath>

// The 3 x 3 geometric transform of the system (despite the name it also carries perspective).
// Nine elements in row-major order, m[0] ... m[8] = m00 m01 m02 / m10 m11 m12 / m20 m21 m22; a
// point is the row vector (x, y, 1) times the matrix:
//   x' = x*m00 + y*m10 + m20,  y' = x*m01 + y*m11 + m21,  w = x*m02 + y*m12 + m22.
// The transform counts as affine when the last column is (0, 0, 1) within the single-precision
// value of 1e-6; only then is the division by w skipped. A plain value; nothing is checked:
// a point on the w = 0 line and a singular inversion follow IEEE arithmetic.

namespace Orvex {

template <typename T>
struct tAffineTransform
{
    // 1e-6 as a float, widened (9.999999974752427e-7).
    static constexpr T kTolerance = static_cast<T>(1e-6f);

    T m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    tAffineTransform() = default;
    tAffineTransform(T m00, T m01, T m02, T m10, T m11, T m12, T m20, T m21, T m22)
        : m{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }

    static tAffineTransform identity() { return tAffineTransform(); }
    static tAffineTransform translation(T tx, T ty) { return tAffineTransform(1, 0, 0, 0, 1, 0, tx, ty, 1); }
    static tAffineTransform scaling(T sx, T sy) { return tAffineTransform(sx, 0, 0, 0, sy, 0, 0, 0, 1); }

    T& operator()(int row, int col) { return m[row * 3 + col]; }
    T operator()(int row, int col) const { return m[row * 3 + col]; }
    T& operator[](int i) { return m[i]; }
    T operator[](int i) const { return m[i]; }

    // Not affine within the tolerance.
    bool isProjective() const
    {
        return !(std::fabs(m[2]) <= kTolerance && std::fabs(m[5]) <= kTolerance && std::fabs(m[8] - 1) <= kTolerance);
    }
    // Exactly the identity, no tolerance.
    bool isIdentity() const
    {
        return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 1 && m[5] == 0 && m[6] == 0 &&
               m[7] == 0 && m[8] == 1;
    }

    // Exactly a translation (no tolerance): the linear part is the identity and m22 is 1.
    bool isTranslation() const
    {
        return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 1 && m[5] == 0 && m[8] == 1;
    }

    PointT<T> map(const PointT<T>& p) const
    {
        const T x = p.x * m[0] + p.y * m[3] + m[6];
        const T y = p.x * m[1] + p.y * m[4] + m[7];
        if (!isProjective())
            return PointT<T>(x, y);
        const T w = p.x * m[2] + p.y * m[5] + m[8];
        return PointT<T>(x / w, y / w);
    }

    // Lengths of the images of the unit vectors at the origin.
    void scaleFactors(T& sx, T& sy) const
    {
        const PointT<T> o = map(PointT<T>(0, 0));
        const PointT<T> ex = map(PointT<T>(1, 0));
        const PointT<T> ey = map(PointT<T>(0, 1));
        sx = std::hypot(ex.x - o.x, ex.y - o.y);
        sy = std::hypot(ey.x - o.x, ey.y - o.y);
    }

    // Adjugate over determinant; no singularity test.
    static tAffineTransform inverted(const tAffineTransform& t)
    {
        const T* a = t.m;
        const T det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[3] * (a[1] * a[8] - a[2] * a[7]) +
                      a[6] * (a[1] * a[5] - a[2] * a[4]);
        const T r = T(1) / det;
        return tAffineTransform((a[4] * a[8] - a[5] * a[7]) * r, (a[2] * a[7] - a[1] * a[8]) * r,
                                (a[1] * a[5] - a[2] * a[4]) * r, (a[5] * a[6] - a[3] * a[8]) * r,
                                (a[0] * a[8] - a[2] * a[6]) * r, (a[2] * a[3] - a[0] * a[5]) * r,
                                (a[3] * a[7] - a[4] * a[6]) * r, (a[1] * a[6] - a[0] * a[7]) * r,
                                (a[0] * a[4] - a[1] * a[3]) * r);
    }
    tAffineTransform inverted() const { return inverted(*this); }

    // *this = other x *this: a point is mapped by other first, then by the former *this.
    tAffineTransform& multiply(const tAffineTransform& other)
    {
        T r[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i * 3 + j] = other.m[i * 3] * m[j] + other.m[i * 3 + 1] * m[3 + j] + other.m[i * 3 + 2] * m[6 + j];
        for (int i = 0; i < 9; ++i)
            m[i] = r[i];
        return *this;
    }

    bool operator==(const tAffineTransform& o) const
    {
        for (int i = 0; i < 9; ++i)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    bool operator!=(const tAffineTransform& o) const { return !(*this == o); }
};

using DAffineTransform = tAffineTransform<double>;

} // namespace Orvex
