/*
 * Converts colours between XYZ, xyY and D50 Lab, encodes them as 16-bit words, and builds the 3x3
 * matrices for white point adaptation and RGB primaries. The matrix builders rest on invert3, and
 * both adaptation functions go through bradfordMatrix, so a singular matrix or unusable white
 * travels up as false. White points are handled in both directions: WhitePointFromTemp also fills
 * the daylight table, which whitePointName searches before it falls back to
 * temperatureFromWhitePoint. The only state is constant tables.
 */
#include "cmm/engine/Colorimetry.h"

#include "cmm/engine/CmmLog.h"

#include <vector>

namespace Orvex::CMM {

float cubeRoot(float v) { return std::cbrt(v); }

sCIELab XYZ2Lab(const sXYZ &v)
{
    // Black is returned exactly instead of relying on 116 * 0.13793103 - 16 to cancel to zero;
    // Lab2XYZ and deltaE treat a negative L as invalid.
    if (std::fabs(v.X) < 1e-6f && std::fabs(v.Y) < 1e-6f && std::fabs(v.Z) < 1e-6f)
        return {0, 0, 0};
    // The straight segment meets the cube root at t = 0.008856, where both give about 0.2069.
    // Lab2XYZ switches at that same value, so the two thresholds must change together.
    auto f = [](float t) { return t <= 0.008856452f ? 7.787037f * t + 0.13793103f : cubeRoot(t); };
    // Y needs no division because the Y of kD50 is 1.
    const float fx = f(v.X / kD50.X), fy = f(v.Y), fz = f(v.Z / kD50.Z);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

sXYZ Lab2XYZ(const sCIELab &lab)
{
    if (lab.L < 0)
        return {0, 0, 0};
    const float fy = (lab.L + 16.0f) / 116.0f;
    // Undoes XYZ2Lab: 0.002 is 1/500 and 0.005 is 1/200.
    const float fx = fy + 0.002f * lab.a;
    const float fz = fy - 0.005f * lab.b;
    auto g = [](float t) {
        // Below 0.1379 the straight segment would turn negative, so it is cut off at zero.
        return t > 0.20689656f ? t * t * t : std::max(0.0f, (t - 0.13793103f) * 0.12841855f);
    };
    return {kD50.X * g(fx), g(fy), kD50.Z * g(fz)};
}

sXYZ xyY2XYZ(const sxyY &v)
{
    // A y of zero cannot be divided by and gives black. adaptMatrixToD50 relies on this: the black
    // white point is then refused by bradfordMatrix.
    if (v.y == 0)
        return {0, 0, 0};
    return {v.x / v.y * v.Y, v.Y, (1 - v.x - v.y) / v.y * v.Y};
}

sxyY XYZ2xyY(const sXYZ &v)
{
    const float s = v.X + v.Y + v.Z;
    // Without a sum there is no chromaticity, so x and y become 0 while Y is kept.
    if (s == 0)
        return {0, 0, v.Y};
    return {v.X / s, v.Y / s, v.Y};
}

// The word 32768 stands for 1.0, so the range ends just below 2.
sXYZ XYZ16ToFloat(const quint16 *w) { return {w[0] / 32768.0f, w[1] / 32768.0f, w[2] / 32768.0f}; }

sCIELab Lab16ToFloat(const quint16 *w)
{
    // L reaches 100 at 65280 (0xFF00), so larger words decode to slightly more than 100. For a and
    // b the word 32768 is zero.
    return {w[0] * 100.0f / 65280.0f, w[1] / 256.0f - 128.0f, w[2] / 256.0f - 128.0f};
}

void floatToXYZ16(const sXYZ &xyz, quint16 *w)
{
    // A negative Y blacks out the whole colour, whereas a negative X or Z is only clamped on its
    // own.
    if (xyz.Y < 0) {
        w[0] = w[1] = w[2] = 0;
        return;
    }
    auto enc = [](float v) {
        // The upper limit still reaches the last word: 1.99996 * 32768 is 65534.7, which rounds to
        // 65535.
        v = std::clamp(v, 0.0f, 1.99996f);
        return saturateWord(double(v) * 32768.0);
    };
    w[0] = enc(xyz.X);
    w[1] = enc(xyz.Y);
    w[2] = enc(xyz.Z);
}

void floatToLab16(const sCIELab &lab, quint16 *w)
{
    const float L = std::clamp(lab.L, 0.0f, 100.0f);
    // 127.9961 is the largest value that fits: (127.9961 + 128) * 256 is 65535.
    const float a = std::clamp(lab.a, -128.0f, 127.9961f);
    const float b = std::clamp(lab.b, -128.0f, 127.9961f);
    w[0] = saturateWord(double(L) * 652.8);
    w[1] = saturateWord((double(a) + 128.0) * 256.0);
    w[2] = saturateWord((double(b) + 128.0) * 256.0);
}

float deltaE(const sCIELab &p, const sCIELab &q)
{
    auto bad = [](const sCIELab &v) {
        return v.L < 0 || v.a < -200 || v.a > 200 || v.b < -200 || v.b > 200;
    };
    // Out-of-range Lab yields a huge distance instead of an error, so a comparison with a
    // tolerance fails. Colours decoded by Lab16ToFloat stay inside these limits.
    if (bad(p) || bad(q))
        return 65536.0f;
    const float dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

// Gauss-Jordan elimination in double precision on m with the identity appended; once the left half
// is the identity, the right half is the inverse. out is written only on success and after m has
// been copied, so both may be the same matrix.
bool invert3(const sMat3 &m, sMat3 &out)
{
    double a[3][6];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            a[r][c] = m[r * 3 + c];
            a[r][c + 3] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // The limit is absolute, not relative to the size of the entries: 1e-7 times the identity
        // also counts as singular.
        if (std::fabs(a[pivot][col]) <= 1e-6)
            return false;
        if (pivot != col)
            for (int c = 0; c < 6; ++c)
                std::swap(a[pivot][c], a[col][c]);
        // The pivot is copied first because the loop overwrites a[col][col] on its way. The same
        // holds for f below.
        const double p = a[col][col];
        for (int c = 0; c < 6; ++c)
            a[col][c] /= p;
        for (int r = 0; r < 3; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col];
            for (int c = 0; c < 6; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = float(a[r][c + 3]);
    return true;
}

// Applying the product to a vector applies b first, then a.
sMat3 mul3(const sMat3 &a, const sMat3 &b)
{
    sMat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

sXYZ mulVec3(const sMat3 &m, const sXYZ &v)
{
    return {m[0] * v.X + m[1] * v.Y + m[2] * v.Z, m[3] * v.X + m[4] * v.Y + m[5] * v.Z,
            m[6] * v.X + m[7] * v.Y + m[8] * v.Z};
}

bool bradfordMatrix(const sXYZ &src, const sXYZ &dst, sMat3 &out, const sMat3 *cone)
{
    static const sMat3 bradford = {0.8951f, 0.2664f, -0.1614f, -0.7502f, 1.7135f,
                                   0.0367f, 0.0389f, -0.0685f, 1.0296f};
    // A caller may supply its own cone matrix; without one the Bradford matrix is used.
    const sMat3 &C = cone ? *cone : bradford;
    sMat3 Ci;
    if (!invert3(C, Ci))
        return false;
    const sXYZ s = mulVec3(C, src), d = mulVec3(C, dst);
    // The source white's cone responses are the divisors of the scaling below.
    if (s.X == 0 || s.Y == 0 || s.Z == 0)
        return false;
    const sMat3 diag = {d.X / s.X, 0, 0, 0, d.Y / s.Y, 0, 0, 0, d.Z / s.Z};
    // Read from the right: convert to cone responses, scale each by the ratio of the whites,
    // convert back. The source white therefore lands on the destination white.
    out = mul3(Ci, mul3(diag, C));
    return true;
}

bool adaptXYZ(const sXYZ &value, const sXYZ &srcWhite, const sXYZ &dstWhite, sXYZ &out)
{
    sMat3 m;
    if (!bradfordMatrix(srcWhite, dstWhite, m))
        return false;
    out = mulVec3(m, value);
    return true;
}

// Only the chromaticity of white counts, as its Y is replaced by 1. m is changed in place and
// stays as it was on failure.
bool adaptMatrixToD50(sMat3 &m, const sxyY &white)
{
    sMat3 b;
    if (!bradfordMatrix(xyY2XYZ({white.x, white.y, 1.0f}), kD50, b))
        return false;
    // The adaptation stands on the left so that it acts on the XYZ values m produces.
    m = mul3(b, m);
    return true;
}

// The primaries form the columns of P, and each column is scaled so that RGB (1, 1, 1) gives the
// white point with Y = 1. out is not touched on failure.
bool rgbToXYZMatrix(const sxyY &white, const sxyY primaries[3], sMat3 &out)
{
    sMat3 P;
    for (int i = 0; i < 3; ++i) {
        P[0 * 3 + i] = primaries[i].x;
        P[1 * 3 + i] = primaries[i].y;
        P[2 * 3 + i] = 1 - primaries[i].x - primaries[i].y;
    }
    sMat3 Pi;
    if (!invert3(P, Pi) || white.y == 0)
        return false;
    const sXYZ W{white.x / white.y, 1.0f, (1 - white.x - white.y) / white.y};
    // Solves P * S = W, which gives the amount of each primary needed to mix the white.
    const sXYZ S = mulVec3(Pi, W);
    const float s[3] = {S.X, S.Y, S.Z};
    out = P;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] *= s[c];
    return true;
}

// Follows the CIE daylight curve: x is a polynomial in 1/T with one set of coefficients up to 7000
// K and another above, and y follows from x. 6500 K gives about x = 0.3128, y = 0.3292. out is not
// written when the temperature is refused.
bool WhitePointFromTemp(int T, sxyY &out)
{
    if (T < 4000 || T > 25000) {
        CMM_WARN() << "WhitePointFromTemp: invalid temperature\n";
        return false;
    }
    // Computed in double because the cube of even 4000 does not fit a 32-bit int.
    const double t = T, t2 = t * t, t3 = t2 * t;
    double x;
    if (T <= 7000)
        x = -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063;
    else
        x = -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.23704;
    const double y = -3.0 * x * x + 2.87 * x - 0.275;
    out = {float(x), float(y), 1.0f};
    return true;
}

namespace {
// mirek is one million divided by the temperature in kelvin, u and v are the point on the
// black-body curve in CIE 1960 coordinates, and t is the slope of the line through it. Rows must
// stay in rising mirek order, since the search interpolates between neighbours.
struct sIsoTemp { double mirek, u, v, t; };
// Robertson's isotemperature lines (Wyszecki & Stiles).
const sIsoTemp kIsoTemp[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},
    {20, 0.18133, 0.26846, -0.26876},  {30, 0.18208, 0.27119, -0.28539},
    {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},
    {80, 0.18740, 0.28668, -0.40955},  {90, 0.18880, 0.28997, -0.44278},
    {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901},
    {200, 0.21142, 0.32312, -1.0182},  {225, 0.21807, 0.32909, -1.2168},
    {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},
    {350, 0.25591, 0.34951, -2.9641},  {375, 0.26400, 0.35200, -3.5814},
    {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},
    {500, 0.30505, 0.35907, -11.324},  {525, 0.31320, 0.35968, -15.628},
    {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45}};
}

// Measures the signed distance of the white to each line in turn; a change of sign means it lies
// between that line and the previous one. Returns -1 when no such pair is found.
float temperatureFromWhitePoint(const sxyY &w)
{
    const double x = w.x, y = w.y;
    const double den = -x + 6 * y + 1.5;
    if (den == 0)
        return -1;
    // Chromaticity in CIE 1960 u, v, the coordinates of the table.
    const double u = 2 * x / den, v = 3 * y / den;
    double dPrev = 0;
    for (int j = 0; j < 31; ++j) {
        const sIsoTemp &l = kIsoTemp[j];
        const double d = ((v - l.v) - l.t * (u - l.u)) / std::sqrt(1 + l.t * l.t);
        if (j > 0 && d != 0 && dPrev / d < 0) {
            const double mPrev = kIsoTemp[j - 1].mirek;
            // Interpolates in mirek, not in kelvin. Distances of 0.002 and -0.002 at rows 150 and
            // 175 give 162.5, which is about 6154 K.
            const double mired = mPrev + dPrev / (dPrev - d) * (l.mirek - mPrev);
            return float(1e6 / mired);
        }
        dPrev = d;
    }
    return -1;
}

// Built once on first use and never changed afterwards, so the returned pointer stays valid.
const sDaylightEntry *daylightTable(int &count)
{
    static const std::vector<sDaylightEntry> table = [] {
        std::vector<sDaylightEntry> t;
        for (int k = 40; k <= 149; ++k) {
            sxyY w;
            // The result needs no check: 4000 to 14900 K lies inside the accepted range.
            WhitePointFromTemp(k * 100, w);
            t.push_back({QStringLiteral("D%1").arg(k), w});
        }
        return t;
    }();
    count = int(table.size());
    return table.data();
}

QString whitePointName(const sxyY &w)
{
    struct Cand { const char *name; float x, y; };
    static const Cand fixed[] = {{"D65 (daylight)", 0.3127f, 0.3291f},
                                 {"CIE illuminant A", 0.4476f, 0.4074f},
                                 {"CIE illuminant C", 0.3101f, 0.3162f}};
    auto near = [&](float x, float y) {
        // The limit is on the squared distance, so a match lies within about 0.0022 in x, y.
        const float dx = w.x - x, dy = w.y - y;
        return dx * dx + dy * dy <= 0.000005f;
    };
    // The fixed names come first, otherwise a D65 white would be reported under the plain table
    // name. In the daylight table the lowest matching temperature wins.
    for (const Cand &c : fixed)
        if (near(c.x, c.y))
            return QString::fromLatin1(c.name);
    int n = 0;
    const sDaylightEntry *t = daylightTable(n);
    for (int i = 0; i < n; ++i)
        if (near(t[i].white.x, t[i].white.y))
            return t[i].name;
    const float temp = temperatureFromWhitePoint(w);
    if (temp > 0)
        return QStringLiteral("%1K").arg(qRound(temp));
    return {};
}

} // namespace Orvex::CMM
