/*
 * Extends the matrix arithmetic to four-channel cameras: Mat43 takes three values to four and
 * Mat34 takes four back to three. PseudoInverse links the two, reducing the problem to a 3x3
 * matrix that the shared Invert can handle.
 */
#include "formats/raw/detail/RawColorMath4.h"

#include <cstddef>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

bool Mat43::IsZero() const
{
    for (const auto& row : m)
        for (double v : row)
            if (v != 0)
                return false;
    return true;
}

Vec4 Mat43::operator*(const Vec3& v) const
{
    Vec4 r;
    for (int i = 0; i < 4; ++i)
        r[size_t(i)] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

Mat43 Mat43::operator*(const Mat3& o) const
{
    Mat43 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
}

Mat43 Mat43::operator*(double s) const
{
    Mat43 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][j] * s;
    return r;
}

Mat43 Mat43::operator+(const Mat43& o) const
{
    Mat43 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][j] + o.m[i][j];
    return r;
}

Vec3 Mat34::operator*(const Vec4& v) const
{
    Vec3 r;
    for (int i = 0; i < 3; ++i)
        r[size_t(i)] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] * v[3];
    return r;
}

// The left matrix acts last, so a colour conversion can be folded into a four-channel camera
// matrix.
Mat34 operator*(const Mat3& a, const Mat34& b)
{
    Mat34 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Mat34 PseudoInverse(const Mat43& a)
{
    // The sums accumulate in place and so need p to start at zero.
    Mat3 p;  // Aᵀ A
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k)
                p.m[i][j] += a.m[k][i] * a.m[k][j];
    // Dependent columns in a make this product singular, and Invert then reports the error.
    const Mat3 q = Invert(p);
    Mat34 r;
    // Multiplies q by the transpose of a, hence the swapped indices. If a is the identity with its
    // last row repeated, p is diag(1, 1, 2) and the third output averages channels 2 and 3.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = q.m[i][0] * a.m[j][0] + q.m[i][1] * a.m[j][1] + q.m[i][2] * a.m[j][2];
    return r;
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
