#pragma once
// Colorimetric vocabulary of the engine: XYZ/xyY/Lab (D50), their 16-bit encodings, colour
// difference, 3x3 matrices, Bradford adaptation, RGB primaries and white points. Pure functions,
// single precision unless stated; failures are returned as false.
#include <QString>
#include <QtGlobal>
#include <array>
#include <cmath>

namespace Orvex::CMM {

struct sXYZ { float X = 0, Y = 0, Z = 0; };
struct sxyY { float x = 0, y = 0, Y = 0; };
struct sCIELab { float L = 0, a = 0, b = 0; };

using sMat3 = std::array<float, 9>; // row by row

constexpr sXYZ kD50{0.9642f, 1.0f, 0.8249f};

inline sMat3 identity3() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// Half away from zero, the rounding of every fixed-point conversion of the engine.
inline long roundHalfAway(double v) { return std::lround(v); }
inline quint16 saturateWord(double v)
{
    const long r = std::lround(v);
    return quint16(r < 0 ? 0 : (r > 0xFFFF ? 0xFFFF : r));
}

float cubeRoot(float v);
sCIELab XYZ2Lab(const sXYZ &xyz);
sXYZ Lab2XYZ(const sCIELab &lab);
sXYZ xyY2XYZ(const sxyY &v);
sxyY XYZ2xyY(const sXYZ &v);

sXYZ XYZ16ToFloat(const quint16 *w);
sCIELab Lab16ToFloat(const quint16 *w); // version 2 encoding
void floatToXYZ16(const sXYZ &xyz, quint16 *w);
void floatToLab16(const sCIELab &lab, quint16 *w);

float deltaE(const sCIELab &a, const sCIELab &b);

bool invert3(const sMat3 &m, sMat3 &out);
sMat3 mul3(const sMat3 &a, const sMat3 &b);
sXYZ mulVec3(const sMat3 &m, const sXYZ &v);

bool bradfordMatrix(const sXYZ &src, const sXYZ &dst, sMat3 &out, const sMat3 *cone = nullptr);
bool adaptXYZ(const sXYZ &value, const sXYZ &srcWhite, const sXYZ &dstWhite, sXYZ &out);
bool adaptMatrixToD50(sMat3 &m, const sxyY &white);
bool rgbToXYZMatrix(const sxyY &white, const sxyY primaries[3], sMat3 &out);

bool WhitePointFromTemp(int kelvin, sxyY &out);
float temperatureFromWhitePoint(const sxyY &white);
QString whitePointName(const sxyY &white);

struct sDaylightEntry { QString name; sxyY white; };
const sDaylightEntry *daylightTable(int &count);

} // namespace Orvex::CMM
