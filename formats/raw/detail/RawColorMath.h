#pragma once
// The colour mathematics of RAW development: 3 x 3 matrices in double precision, chromaticity and
// XYZ, the PCS white (D50), Bradford adaptation between two whites, and the correlated colour
// temperature and tint of a chromaticity by Robertson's isotemperature lines.
//
// Failures: inverting a singular matrix throws FileFormatError "Matrix Invert3by3 error".

#include <array>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

using Vec3 = std::array<double, 3>;

struct Mat3
{
    double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

    static Mat3 Identity();
    static Mat3 Diagonal(const Vec3& d);
    bool IsZero() const;
    Mat3 operator*(const Mat3& o) const;
    Vec3 operator*(const Vec3& v) const;
    Mat3 operator*(double s) const;
    Mat3 operator+(const Mat3& o) const;
};

Mat3 Invert(const Mat3& a);

struct Chromaticity
{
    double x = 0.3457;
    double y = 0.3585;
};

struct TemperatureTint
{
    double temperature = 0;
    double tint = 0;
};

Vec3 ChromaticityToXYZ(Chromaticity c);
Chromaticity XYZToChromaticity(const Vec3& xyz);
inline Chromaticity PcsWhiteChromaticity() { return {0.3457, 0.3585}; }
Vec3 PcsWhiteXYZ();
// Maps XYZ seen under white 1 to XYZ under white 2.
Mat3 BradfordAdaptation(Chromaticity white1, Chromaticity white2);
TemperatureTint TemperatureFromChromaticity(Chromaticity c);

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
