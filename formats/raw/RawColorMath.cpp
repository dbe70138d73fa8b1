/*
 * Provides double-precision 3x3 matrix arithmetic, conversion between xy chromaticities and XYZ,
 * white adaptation, and the reduction of a chromaticity to temperature and tint. Vectors are
 * columns, so in a product the right-hand matrix acts first. The adaptation chains the
 * chromaticity conversion, the inverse and the products, while the temperature search needs only
 * the constant isotherm table. No function changes shared state, so calls may come in any order.
 */
#include "formats/raw/detail/RawColorMath.h"

#include "formats/framework/FileFormatError.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

Mat3 Mat3::Identity()
{
    return Diagonal({1, 1, 1});
}

Mat3 Mat3::Diagonal(const Vec3& d)
{
    // Only the diagonal is written, so this relies on a new Mat3 starting out as zeros.
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        r.m[i][i] = d[i];
    return r;
}

bool Mat3::IsZero() const
{
    for (const auto& row : m)
        for (double v : row)
            if (v != 0)
                return false;
    return true;
}

Mat3 Mat3::operator*(const Mat3& o) const
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
}

Vec3 Mat3::operator*(const Vec3& v) const
{
    Vec3 r;
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

Mat3 Mat3::operator*(double s) const
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][j] * s;
    return r;
}

Mat3 Mat3::operator+(const Mat3& o) const
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][j] + o.m[i][j];
    return r;
}

Mat3 Invert(const Mat3& a)
{
    const auto& m = a.m;
    // Cofactors of the first row, used both for the determinant and as the first column of the
    // result.
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // The limit is absolute, so scale counts: a diagonal of three 1e-5 entries has determinant
    // 1e-15 and is refused.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        ThrowFileFormatError("Matrix Invert3by3 error");
    Mat3 r;
    r.m[0][0] = c00;
    r.m[1][0] = c01;
    r.m[2][0] = c02;
    r.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    r.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    r.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    r.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    r.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    r.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return r * (1.0 / det);
}

Vec3 ChromaticityToXYZ(Chromaticity c)
{
    // Keeping y above zero protects the divisions below.
    double x = std::clamp(c.x, 1e-6, 0.999999);
    double y = std::clamp(c.y, 1e-6, 0.999999);
    // Scaling both keeps x / y and leaves Z positive: (0.8, 0.6) sums to 1.4 and becomes about
    // (0.5714, 0.4286).
    if (x + y > 0.999999) {
        const double s = 0.999999 / (x + y);
        x *= s;
        y *= s;
    }
    return {x / y, 1.0, (1.0 - x - y) / y};
}

Chromaticity XYZToChromaticity(const Vec3& xyz)
{
    const double s = xyz[0] + xyz[1] + xyz[2];
    // A zero, negative or NaN sum has no usable chromaticity and yields the PCS white.
    if (s > 0)
        return {xyz[0] / s, xyz[1] / s};
    return PcsWhiteChromaticity();
}

Vec3 PcsWhiteXYZ()
{
    return ChromaticityToXYZ(PcsWhiteChromaticity());
}

namespace {

const Mat3 kBradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

struct Isotherm
{
    // Reciprocal temperature (1e6 / kelvin), the locus point in CIE 1960 uv, and the slope of the
    // isotherm through it.
    double mired, u, v, t;
};

// Rows must stay in rising mired order, since the search stops at the first isotherm crossed.
const Isotherm kIsotherms[31] = {
    {0, 0.18006, 0.26352, -0.24341},    {10, 0.18066, 0.26589, -0.25479},   {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},   {40, 0.18293, 0.27407, -0.30470},   {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},   {70, 0.18611, 0.28342, -0.37915},   {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},   {100, 0.19032, 0.29326, -0.47888},  {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471},  {175, 0.20525, 0.31647, -0.84901},  {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},   {250, 0.22511, 0.33439, -1.4512},   {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},   {325, 0.24702, 0.34655, -2.4681},   {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},   {400, 0.27218, 0.35407, -4.3633},   {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},   {475, 0.29685, 0.35823, -8.5955},   {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},   {550, 0.32129, 0.36011, -23.325},   {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};


}  // namespace

Mat3 BradfordAdaptation(Chromaticity white1, Chromaticity white2)
{
    Vec3 w1 = kBradford * ChromaticityToXYZ(white1);
    Vec3 w2 = kBradford * ChromaticityToXYZ(white2);
    Vec3 a;
    for (int k = 0; k < 3; ++k) {
        w1[k] = std::max(w1[k], 0.0);
        w2[k] = std::max(w2[k], 0.0);
        // Limits each cone gain to 0.1 to 10, with 10 for an empty source response; 0.5 to 0.02
        // would be 0.04 and becomes 0.1.
        a[k] = std::clamp(w1[k] > 0 ? w2[k] / w1[k] : 10.0, 0.1, 10.0);
    }
    // Read right to left: XYZ to cone responses, gains, back to XYZ.
    return Invert(kBradford) * Mat3::Diagonal(a) * kBradford;
}

TemperatureTint TemperatureFromChromaticity(Chromaticity c)
{
    // xy to CIE 1960 uv; (0.3457, 0.3585) gives about (0.2092, 0.3254).
    const double den = 1.5 - c.x + 6 * c.y;
    const double u = 2 * c.x / den, v = 3 * c.y / den;
    double lastDt = 0, lastDu = 0, lastDv = 0, dt = 0, du = 0, dv = 0;
    int i = 1;
    for (; i <= 30; ++i) {
        const double len = std::sqrt(1 + kIsotherms[i].t * kIsotherms[i].t);
        du = 1 / len;
        dv = kIsotherms[i].t / len;
        // Signed distance from the isotherm, positive until the point has been passed.
        dt = (v - kIsotherms[i].v) * du - (u - kIsotherms[i].u) * dv;
        if (dt <= 0 || i == 30)
            break;
        lastDt = dt;
        lastDu = du;
        lastDv = dv;
    }
    // Weight of the earlier row: distances 0.003 then -0.001 give 0.25. Past either end it is 0,
    // which pins the temperature to row 1 (100000 K) or row 30 (about 1667 K) and keeps row 0's
    // zero mired out of the division.
    const double f = (i == 1 || (i == 30 && dt > 0)) ? 0 : -dt / (lastDt - dt);
    const Isotherm& a = kIsotherms[i - 1];
    const Isotherm& b = kIsotherms[i];
    TemperatureTint r;
    // Interpolates in mireds, not kelvin: weight 0.25 between 175 and 200 gives 193.75, about 5161
    // K.
    r.temperature = 1e6 / (f * a.mired + (1 - f) * b.mired);
    const double uu = u - (f * a.u + (1 - f) * b.u);
    const double vv = v - (f * a.v + (1 - f) * b.v);
    double du2 = (1 - f) * du + f * lastDu, dv2 = (1 - f) * dv + f * lastDv;
    // A blend of two unit vectors is shorter than one, so it is normalised before measuring along
    // it.
    const double n = std::sqrt(du2 * du2 + dv2 * dv2);
    du2 /= n;
    dv2 /= n;
    // Tint is the offset along the isotherm; 0.01 towards higher u and lower v gives -30.
    r.tint = (uu * du2 + vv * dv2) * -3000;
    return r;
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
