#pragma once
// The colour mathematics of four-colour (GMCY) sensors: XYZ -> camera as 4 x 3 matrices and their
// left pseudo-inverse (Mᵀ M)⁻¹ Mᵀ, which takes four camera values back to XYZ.
//
// Failures: a matrix whose Mᵀ M is singular throws FileFormatError "Matrix Invert3by3 error".

#include "formats/raw/detail/RawColorMath.h"

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

using Vec4 = std::array<double, 4>;

// Four rows of three: XYZ -> camera.
struct Mat43
{
    double m[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

    bool IsZero() const;
    Vec4 operator*(const Vec3& v) const;
    Mat43 operator*(const Mat3& o) const;
    Mat43 operator*(double s) const;
    Mat43 operator+(const Mat43& o) const;
};

// Three rows of four: camera -> XYZ.
struct Mat34
{
    double m[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};

    Vec3 operator*(const Vec4& v) const;
};

Mat34 operator*(const Mat3& a, const Mat34& b);
Mat34 PseudoInverse(const Mat43& a);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
