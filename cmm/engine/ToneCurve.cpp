/*
 * Builds, evaluates, inverts and stores tone curves held as 16-bit tables, some with the formula
 * they were sampled from. Evaluation uses the table alone. The formula matters when a curve is
 * inverted or written, and isParametric() accepts it only while the stored check matches type,
 * parameters and table. An empty table stands for the identity in evaluation and joining.
 */
#include "cmm/engine/ToneCurve.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/Colorimetry.h"
#include "cmm/engine/Interpolation.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/TagTypes.h"

#include <QDataStream>
#include <QIODevice>
#include <cmath>
#include <cstring>

namespace Orvex::CMM {

namespace {
// Shift register fed MSB first with the polynomial 0x04C11DB7 (bytes shifted in at the bottom).
const quint32 *crcTable()
{
    static quint32 table[256];
    // Initialising this static fills the table exactly once; C++ makes concurrent first callers
    // wait for it.
    static bool ready = [] {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int b = 0; b < 8; ++b)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
            table[i] = r;
        }
        return true;
    }();
    Q_UNUSED(ready);
    return table;
}

inline void feed(quint32 &reg, const quint8 *bytes, size_t n)
{
    const quint32 *t = crcTable();
    for (size_t i = 0; i < n; ++i)
        reg = ((reg << 8) | bytes[i]) ^ t[reg >> 24];
}

inline void feedLE32(quint32 &reg, quint32 v)
{
    const quint8 b[4] = {quint8(v), quint8(v >> 8), quint8(v >> 16), quint8(v >> 24)};
    feed(reg, b, 4);
}
} // namespace

quint32 toneCurveCheck(const sToneCurve &c)
{
    quint32 reg = 0xFFFFFFFFu;
    feedLE32(reg, quint32(c.type));
    // Parameters enter by their bit pattern, whether the type uses them or not, which is why
    // buildParametricCurve() zeroes the unused ones.
    for (float p : c.params) {
        quint32 bits;
        std::memcpy(&bits, &p, 4);
        feedLE32(reg, bits);
    }
    feedLE32(reg, quint32(c.table.size()));
    for (quint16 e : c.table) {
        const quint8 b[2] = {quint8(e), quint8(e >> 8)};
        feed(reg, b, 2);
    }
    return ~reg;
}

void updateCheck(sToneCurve &c) { c.check = toneCurveCheck(c); }

// Only the forward forms 1 to 5 qualify; a curve built from a negative type is treated as a plain
// table.
bool isParametric(const sToneCurve &c)
{
    return c.type >= 1 && c.type <= 5 && c.check == toneCurveCheck(c);
}

// The sign is dropped because an inverse uses the parameters of its forward form: 3 and -3 both
// need four. Zero means unsupported.
int parametricParamCount(int type)
{
    static const int counts[] = {0, 1, 3, 4, 5, 7};
    const int t = type < 0 ? -type : type;
    return t >= 1 && t <= 5 ? counts[t] : 0;
}

namespace {
// Type n is a forward form and -n its inverse, with the same parameters. pw() gives 0 for a base
// of 0 or less, so a negative base can't produce a NaN.
double evalForm(int type, const float *P, double x)
{
    const double g = P[0], a = P[1], b = P[2], c = P[3], d = P[4], e = P[5], f = P[6];
    auto pw = [](double base, double ex) { return base > 0 ? std::pow(base, ex) : 0.0; };
    switch (type) {
    case 1: return pw(x, g);
    case 2: {
        const double t = a * x + b;
        return (t > 0 && (a == 0 || x >= -b / a)) ? pw(t, g) : 0.0;
    }
    case 3: {
        const double t = a * x + b;
        return (a == 0 || x >= -b / a) ? pw(t, g) + c : c;
    }
    case 4: return x >= d ? pw(a * x + b, g) : c * x;
    case 5: return x >= d ? pw(a * x + b, g) + e : c * x + f;
    case -1: return g != 0 ? pw(x, 1.0 / g) : 0.0;
    case -2: return (g != 0 && a != 0) ? std::max(0.0, (pw(x, 1.0 / g) - b) / a) : 0.0;
    case -3:
        if (a == 0 || g == 0)
            return 0.0;
        if (x < c)
            return -b / a;
        return std::max(0.0, (pw(x - c, 1.0 / g) - b) / a);
    case -4:
        if (a == 0 || g == 0)
            return 0.0;
        // The branch point is the curve's output at d. With the sRGB values (g 2.4, a 1/1.055, b
        // 0.055/1.055, c 1/12.92, d 0.04045) it is about 0.00313, so x = 0.002 takes the straight
        // part and gives 0.02584.
        if (x < pw(a * d + b, g))
            return c != 0 ? x / c : 0.0;
        return (pw(x, 1.0 / g) - b) / a;
    case -5:
        if (a == 0 || g == 0)
            return 0.0;
        if (x < pw(a * d + b, g) + e)
            return c != 0 ? (x - f) / c : 0.0;
        return (pw(x - e, 1.0 / g) - b) / a;
    default: return 0.0;
    }
}
} // namespace

bool buildParametricCurve(sToneCurve &c, int entries, int type, const float *params)
{
    const int n = parametricParamCount(type);
    if (!n) {
        CMM_CRIT() << QStringLiteral("Unsupported parametric curve type=%1\n").arg(std::abs(type) - 1);
        return false;
    }
    // Two entries are the least possible, as x is divided by entries - 1.
    entries = std::clamp(entries, 2, 65530);
    c.type = type;
    // params must not point into c.params, which is cleared here before the copy.
    std::fill(std::begin(c.params), std::end(c.params), 0.0f);
    for (int i = 0; i < n; ++i)
        c.params[i] = params[i];
    c.table.resize(size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const float x = float(i) / float(entries - 1);
        const double y = evalForm(type, c.params, x);
        c.table[size_t(i)] = std::isfinite(y) ? saturateWord(y * 65535.0) : 0;
    }
    updateCheck(c);
    return true;
}

sToneCurve &copyToneCurve(sToneCurve &dst, const sToneCurve &src)
{
    dst.check = src.check;
    dst.type = src.type;
    // For type 0 the old params stay in dst, so the copied check may not match them;
    // isParametric() rejects type 0 before comparing.
    if (src.type != 0)
        std::copy(std::begin(src.params), std::end(src.params), std::begin(dst.params));
    dst.table = src.table;
    return dst;
}

quint16 evalCurve(const sToneCurve &c, quint16 w)
{
    if (c.table.empty())
        return w;
    return curveValue16(c.entries() - 1, w, c.table.data());
}

// Inverts a curve into m entries, or as many as it has when m is 0. A curve with a valid formula
// is sampled from the inverse formula; any other goes through reverseCurveValue16() for evenly
// spaced outputs.
sToneCurve reverseCurve(const sToneCurve &c, int m)
{
    if (m == 0)
        m = c.entries();
    sToneCurve r;
    if (isParametric(c)) {
        buildParametricCurve(r, m, -c.type, c.params);
        return r;
    }
    if (m <= 0 || c.table.empty())
        return r;
    if (m < 2)
        m = 2;
    r.table.resize(size_t(m));
    const int d = c.entries() - 1;
    for (int i = 0; i < m; ++i) {
        const quint16 y = quint16(roundHalfAway(double(i) * 65535.0 / (m - 1)));
        r.table[size_t(i)] = reverseCurveValue16(d, y, c.table.data());
    }
    updateCheck(r);
    return r;
}

// Results stay on the 0 to 65535 scale. A count of 1 samples input 0 only.
std::vector<float> sampleCurve(const sToneCurve &c, int count)
{
    std::vector<float> v(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const quint16 x = count > 1 ? quint16(roundHalfAway(double(i) * 65535.0 / (count - 1))) : 0;
        v[size_t(i)] = evalCurve(c, x);
    }
    return v;
}

// scale is the input value that becomes 65535: with 100, a value of 20 gives 13107. The check is
// not computed here.
sToneCurve curveFromFloats(const float *values, int count, float scale)
{
    sToneCurve c;
    c.table.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        c.table[size_t(i)] = saturateWord(double(values[i]) * 65535.0 / scale);
    return c;
}

void resampleCurve(sToneCurve &c, int m)
{
    if (c.entries() == m || m < 2)
        return;
    const std::vector<float> s = sampleCurve(c, m);
    // The samples are already 16-bit values, so this scale leaves them unchanged.
    c = curveFromFloats(s.data(), m, 65535.0f);
    c.check = 0;
}

// Applies first, then the inverse of second, so joining a steadily rising curve with itself comes
// out close to the identity. Inputs step by 257 because 255 * 257 is 65535.
sToneCurve joinCurves(const sToneCurve &first, const sToneCurve &second)
{
    sToneCurve r;
    r.table.resize(256);
    const int d2 = second.entries() - 1;
    for (int i = 0; i < 256; ++i) {
        const quint16 v = evalCurve(first, quint16(i * 257));
        r.table[size_t(i)] = second.table.empty() ? v : reverseCurveValue16(d2, v, second.table.data());
    }
    updateCheck(r);
    return r;
}

bool curveHasEndpoints(const sToneCurve &c)
{
    return !c.table.empty() && c.table.front() == 0 && c.table.back() == 0xFFFF;
}

bool curveIsMonotonic(const sToneCurve &c)
{
    for (size_t i = 1; i < c.table.size(); ++i)
        if (c.table[i - 1] > c.table[i])
            return false;
    return true;
}

// With four entries the ideal is 0, 21845, 43690, 65535; 21848 still passes and 21849 does not. An
// empty table counts as linear, a single entry does not.
bool tableIsLinear(const quint16 *t, int n)
{
    if (n < 2)
        return n == 0;
    for (int i = 0; i < n; ++i) {
        const long ideal = roundHalfAway(double(i) * 65535.0 / (n - 1));
        if (std::abs(long(t[i]) - ideal) > 3)
            return false;
    }
    return true;
}

bool curveIsLinear(const sToneCurve &c) { return tableIsLinear(c.table.data(), c.entries()); }

void slopeLimit(sToneCurve &c)
{
    const int n = c.entries();
    if (n < 50)
        return;
    // For 256 entries k is 5, so entries 0 to 4 become a line from 0 towards entry 5, which stays.
    // Below 50 entries k would be 0, hence the early return.
    const int k = (2 * n) / 100;
    const double end = c.table[size_t(k)];
    for (int i = 0; i < k; ++i)
        c.table[size_t(i)] = saturateWord(double(i) * end / k);
    updateCheck(c);
}

void labIdentityCurves(sToneCurve out[3])
{
    out[0] = sToneCurve();
    out[0].table.resize(257);
    // The last two entries are both 65535: the top is reached at index 255 of 256, where an input
    // of about 0xFF00 falls, the L* 100 of the older Lab encoding.
    for (int i = 0; i < 256; ++i)
        out[0].table[size_t(i)] = quint16(i * 257);
    out[0].table[256] = 65535;
    updateCheck(out[0]);
    const float one = 1.0f;
    buildParametricCurve(out[1], 257, 1, &one);
    buildParametricCurve(out[2], 257, 1, &one);
}

// grey must not be an element of out, which is cleared before grey is read. Its output is taken as
// L* with neutral a and b, and dividing X and Z by those of the D50 white puts them on the same
// full scale as Y.
void greyToXYZCurves(const sToneCurve &grey, sToneCurve out[3])
{
    for (int k = 0; k < 3; ++k) {
        out[k] = sToneCurve();
        out[k].table.resize(4096);
    }
    for (int i = 0; i < 4096; ++i) {
        const quint16 x = quint16(roundHalfAway(double(i) * 65535.0 / 4095.0));
        const float L = float(evalCurve(grey, x)) * 100.0f / 65535.0f;
        const sXYZ xyz = Lab2XYZ({L, 0, 0});
        out[0].table[size_t(i)] = saturateWord(double(xyz.X) * 65535.0 / 0.9642);
        out[1].table[size_t(i)] = saturateWord(double(xyz.Y) * 65535.0);
        out[2].table[size_t(i)] = saturateWord(double(xyz.Z) * 65535.0 / 0.8249);
    }
    for (int k = 0; k < 3; ++k)
        updateCheck(out[k]);
}

namespace {
void corrupt(QDataStream &s) { s.setStatus(QDataStream::ReadCorruptData); }

bool readWords(QDataStream &s, std::vector<quint16> &out, quint32 count, qint64 limit)
{
    QIODevice *d = s.device();
    // limit is a device position, and a negative one turns the check off. Testing before the
    // resize keeps a bad count from allocating memory.
    if (d && limit >= 0 && d->pos() + qint64(count) * 2 > limit) {
        corrupt(s);
        CMM_WARN() << "Curve table runs past its tag\n";
        return false;
    }
    out.resize(count);
    if (count == 0)
        return true;
    if (s.readRawData(reinterpret_cast<char *>(out.data()), int(count * 2)) != int(count * 2)) {
        corrupt(s);
        return false;
    }
    // Raw reads bypass the stream's byte order, so the big-endian words are swapped by hand for a
    // little-endian host.
    for (quint16 &w : out)
        w = quint16((w >> 8) | (w << 8));
    return true;
}
} // namespace

bool readCurveBody(QDataStream &s, quint32 type, sToneCurve &c, qint64 limit)
{
    c = sToneCurve();
    if (type == sig("curv") || type == 0x9478EE00u) {
        quint32 count = 0;
        s >> count;
        if (s.status() != QDataStream::Ok)
            return false;
        if (count >= 65536) {
            corrupt(s);
            CMM_WARN() << QStringLiteral("Too large curve table: %1 items.\n").arg(count);
            return false;
        }
        // No entries means the identity, one entry is a gamma in steps of 1/256 (563 gives
        // 2.19921875), and two or more are the table itself.
        if (count == 0) {
            c.table = {0, 65535};
        } else if (count == 1) {
            quint16 g = 0;
            s >> g;
            const float gamma = g / 256.0f;
            buildParametricCurve(c, 4096, 1, &gamma);
        } else if (!readWords(s, c.table, count, limit)) {
            return false;
        }
    } else if (type == sig("para")) {
        quint16 fn = 0, reserved = 0;
        s >> fn >> reserved;
        if (s.status() != QDataStream::Ok)
            return false;
        if (fn >= 5) {
            corrupt(s);
            CMM_WARN() << QStringLiteral("Unknown parametric curve type '%1' found.\n").arg(fn);
            return false;
        }
        const int n = parametricParamCount(fn + 1);
        float p[7] = {};
        for (int i = 0; i < n; ++i) {
            qint32 v = 0;
            s >> v;
            p[i] = float(v / 65536.0);
        }
        if (s.status() != QDataStream::Ok)
            return false;
        // The stored function number is one less than the type: 3 becomes type 4, with five
        // parameters.
        buildParametricCurve(c, 4096, fn + 1, p);
    } else {
        corrupt(s);
        CMM_WARN() << QStringLiteral("Bad tag signature %1 found\n").arg(type, 0, 16);
        return false;
    }
    updateCheck(c);
    return s.status() == QDataStream::Ok;
}

bool readCurveTag(QDataStream &s, sToneCurve &c, qint64 limit)
{
    quint32 type = 0;
    return readTagType(s, type) && readCurveBody(s, type, c, limit);
}

// A pure gamma goes out as a single number in any version, in steps of 1/256: 2.2 becomes 563.
// Other formulas need version 4; below it, and for inverted curves, the table is written.
bool writeCurveTag(QDataStream &s, const sToneCurve &c, quint32 version)
{
    if (isParametric(c) && c.type == 1) {
        s << sig("curv") << quint32(0) << quint32(1) << quint16(saturateWord(double(c.params[0]) * 256.0));
    } else if (isParametric(c) && version >= 0x04000000u) {
        s << sig("para") << quint32(0) << quint16(c.type - 1) << quint16(0);
        const int n = parametricParamCount(c.type);
        for (int i = 0; i < n; ++i)
            s << qint32(roundHalfAway(double(c.params[i]) * 65536.0));
    } else {
        s << sig("curv") << quint32(0) << quint32(c.table.size());
        for (quint16 w : c.table)
            s << w;
    }
    return s.status() == QDataStream::Ok;
}

} // namespace Orvex::CMM
