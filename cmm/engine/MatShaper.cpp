/*
 * Turns grey and RGB profiles with curves and colorants into sMatShaper objects and evaluates them
 * in integer arithmetic. The three builders read the tags, invert curves and matrix where the way
 * leads to the device, and hand both to alloc or allocSmelted. These quantize the matrix, copy the
 * tables, set a flag for each part that does real work and last pick the evalMS instance for those
 * flags. Between steps 1.0 is 0x10000. A builder that lacks a tag or an inverse returns an object
 * without a routine, so isValid must be tested before evaluate.
 */
#include "cmm/engine/MatShaper.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/Interpolation.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/ToneCurve.h"

#include <algorithm>
#include <cmath>

namespace Orvex::CMM {

namespace {
constexpr int kDenseInverseEntries = 65530;
constexpr int kTableInverseEntries = 4096;

// Word to 16.16, so that full scale is exactly 1.0: 0xFFFF gives 0x10000, 0x8000 gives 0x8001 and
// 0 stays 0.
inline int T(int w) { return w + (w + 0x7FFF) / 0xFFFF; }
// The way back from T, clamped because a matrix can leave the range: 0x10000 gives 0xFFFF, 0x8001
// gives 0x8000, a negative value gives 0.
inline int F(qint64 x)
{
    const qint64 v = x - ((x + 0x7FFF) >> 16);
    return int(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}
// XYZ words hold 1.0 as 0x8000, so the 16.16 value is halved. From 0x20000 up the result sticks at
// 0xFFFF instead of wrapping.
inline int xyzOut(qint64 x) { return x < 0 ? 0 : (x < 0x20000 ? int(x >> 1) : 0xFFFF); }
// Adding 0x8000 before the shift rounds to nearest. The qint64 operands keep the products from
// overflowing 32 bits. r must not be v, as each row reads all of v.
inline void mat(const qint32 *m, const qint64 *v, qint64 *r)
{
    for (int i = 0; i < 3; ++i)
        r[i] = (m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2] + 0x8000) >> 16;
}

// The routine of each flag combination; the template keeps the per-pixel path free of tests.
template <quint32 Flags>
void evalMS(const sMatShaper &s, const quint16 *in, quint16 *out)
{
    constexpr bool hasM = Flags & sMatShaper::HasMatrix;
    constexpr bool hasA = Flags & sMatShaper::HasA;
    constexpr bool hasB = Flags & sMatShaper::HasB;
    constexpr quint32 dir = Flags & sMatShaper::Both;
    qint64 v[3], r[3];
    // v through the matrix (when there is one) to 16 bits, then the A curves (when there are).
    auto toDevice = [&] {
        if constexpr (hasM)
            mat(s.matrix, v, r);
        else
            r[0] = v[0], r[1] = v[1], r[2] = v[2];
        for (int i = 0; i < 3; ++i) {
            // F clamps before the lookup, so a matrix result outside the range still lands inside
            // the curve's table.
            const int w = F(r[i]);
            out[i] = hasA ? curveValue16(s.domainA, quint16(w), s.A[size_t(i)].data()) : quint16(w);
        }
    };
    if constexpr (dir == sMatShaper::Input) {
        // In this direction the A curves run before the matrix, not after it as in toDevice.
        for (int i = 0; i < 3; ++i)
            v[i] = hasA ? curveValueFix(s.domainA, in[i], s.A[size_t(i)].data()) : T(in[i]);
        if constexpr (hasM) {
            mat(s.matrix, v, r);
            for (int i = 0; i < 3; ++i)
                out[i] = quint16(xyzOut(r[i]));
        } else {
            // Without curves v comes from T and can't pass 0x10000, so a plain shift needs no
            // clamp.
            for (int i = 0; i < 3; ++i)
                out[i] = quint16(hasA ? xyzOut(v[i]) : (v[i] >> 1));
        }
    } else if constexpr (dir == sMatShaper::Both) {
        for (int i = 0; i < 3; ++i)
            v[i] = hasB ? curveValueFix(s.domainB, in[i], s.B[size_t(i)].data()) : T(in[i]);
        toDevice();
    } else { // XYZ to device (also used without direction bits)
        // Doubling undoes the halved XYZ scale: 0x8000 becomes 0x10000.
        for (int i = 0; i < 3; ++i)
            v[i] = 2 * qint64(in[i]);
        toDevice();
    }
}

// Turns the run-time matrix and curve bits into a template argument. low must lie within 0 to 7,
// since default stands for 7.
template <quint32 F0>
sMatShaper::Routine pick(quint32 low)
{
    switch (low) {
    case 0: return evalMS<F0 | 0>;
    case 1: return evalMS<F0 | 1>;
    case 2: return evalMS<F0 | 2>;
    case 3: return evalMS<F0 | 3>;
    case 4: return evalMS<F0 | 4>;
    case 5: return evalMS<F0 | 5>;
    case 6: return evalMS<F0 | 6>;
    default: return evalMS<F0 | 7>;
    }
}

// Only the joined form has a second curve set, so HasB with a single direction gives a null
// routine. No direction bits at all select Output.
sMatShaper::Routine chooseRoutine(quint32 f)
{
    const quint32 dir = f & sMatShaper::Both, low = f & 7;
    if (dir == sMatShaper::Both)
        return pick<sMatShaper::Both>(low);
    if (low & sMatShaper::HasB) {
        CMM_CRIT() << QStringLiteral("Unexpected flag combination: %1").arg(f, 0, 16);
        return nullptr;
    }
    if (dir == sMatShaper::Input)
        return pick<sMatShaper::Input>(low);
    return pick<sMatShaper::Output>(low);
}

// Returns whether the curves need evaluating. They are dropped only if all three are linear; one
// curved channel keeps all three tables.
bool copySet(const sToneCurve *curves, std::array<std::vector<quint16>, 3> &dst, int &entries, int &domain)
{
    bool linear = true;
    for (int i = 0; i < 3; ++i)
        linear = linear && curveIsLinear(curves[i]);
    if (linear) {
        for (auto &c : dst)
            c.clear();
        entries = domain = 0;
        return false;
    }
    entries = curves[0].entries();
    domain = entries > 0 ? entries - 1 : 0;
    for (int i = 0; i < 3; ++i) {
        // One entry count and domain serve all channels, so the others follow the first: with
        // 1024, 1024 and 256 entries the third is resampled to 1024. This is done on a copy, as
        // the source is const.
        sToneCurve c = curves[i];
        if (c.entries() != entries)
            resampleCurve(c, entries);
        dst[size_t(i)] = c.table;
    }
    return entries >= 2;
}

// Output curves of matrix-shapers: the inverse of a parametric curve is analytic, so it is sampled
// densely; its slope is unbounded at black (x^(1/g)) and 4096 entries lose up to 0.7% there. A
// short table's inverse has its corners at the table's values, not at even steps: sampled at the
// table's own count (20 entries in small sRGB profiles) it misses them by up to 6% of the range.
sToneCurve reverseForOutput(const sToneCurve &c)
{
    if (isParametric(c))
        return reverseCurve(c, kDenseInverseEntries);
    return reverseCurve(c, std::max(c.entries(), kTableInverseEntries));
}

// Returns false for an identity and leaves out alone, which the callers have just reset to the
// unit matrix. The tolerance of 1e-5 is about 0.66 of a 1/65536 step.
bool matrixToFixed(const sMat3 &m, qint32 *out)
{
    bool identity = true;
    for (int i = 0; i < 9; ++i)
        identity = identity && std::fabs(m[size_t(i)] - (i % 4 == 0 ? 1.0f : 0.0f)) <= 1e-5f;
    if (identity)
        return false;
    for (int i = 0; i < 9; ++i)
        out[i] = qint32(roundHalfAway(double(m[size_t(i)]) * 65536.0));
    return true;
}
} // namespace

// The routine was picked for these flags and must travel with them and the tables. It gets the
// object as an argument, so the pointer still fits after the exchange.
void sMatShaper::swap(sMatShaper &o) noexcept
{
    std::swap(flags, o.flags);
    std::swap(matrix, o.matrix);
    std::swap(entriesA, o.entriesA);
    std::swap(domainA, o.domainA);
    A.swap(o.A);
    std::swap(entriesB, o.entriesB);
    std::swap(domainB, o.domainB);
    B.swap(o.B);
    std::swap(routine, o.routine);
}

// Starts from an empty object so that nothing of an earlier set remains. The routine comes last
// because it depends on the finished flags.
bool sMatShaper::alloc(const sMat3 &m, const sToneCurve *curves, quint32 direction)
{
    *this = sMatShaper();
    flags = direction;
    if (matrixToFixed(m, matrix))
        flags |= HasMatrix;
    if (copySet(curves, A, entriesA, domainA))
        flags |= HasA;
    routine = chooseRoutine(flags);
    return routine != nullptr;
}

// B takes the curves used before the matrix and A those after it.
bool sMatShaper::allocSmelted(const sMat3 &m, const sToneCurve *inCurves, const sToneCurve *outCurves)
{
    *this = sMatShaper();
    flags = Both;
    if (matrixToFixed(m, matrix))
        flags |= HasMatrix;
    if (copySet(inCurves, B, entriesB, domainB))
        flags |= HasB;
    if (copySet(outCurves, A, entriesA, domainA))
        flags |= HasA;
    routine = chooseRoutine(flags);
    return routine != nullptr;
}

namespace {
bool colorants(const cProfile &p, sMat3 &m)
{
    const sXYZ *r = p.findXYZ(sig("rXYZ")), *g = p.findXYZ(sig("gXYZ")), *b = p.findXYZ(sig("bXYZ"));
    if (!r || !g || !b)
        return false;
    // One colorant per column, so the matrix times linear (r, g, b) gives X, Y and Z.
    m = {r->X, g->X, b->X, r->Y, g->Y, b->Y, r->Z, g->Z, b->Z};
    return true;
}

bool rgbCurves(const cProfile &p, sToneCurve *out)
{
    const sToneCurve *c[3] = {p.findCurve(sig("rTRC")), p.findCurve(sig("gTRC")), p.findCurve(sig("bTRC"))};
    for (int i = 0; i < 3; ++i) {
        if (!c[i] || c[i]->entries() < 2)
            return false;
        out[i] = *c[i];
    }
    return true;
}
} // namespace

sMatShaper buildInputMatShaper(const cProfile &p)
{
    sMatShaper s;
    if (p.colorSpace() == sig("RGB ")) {
        sMat3 m;
        sToneCurve c[3];
        if (colorants(p, m) && rgbCurves(p, c))
            s.alloc(m, c, sMatShaper::Input);
    } else if (p.colorSpace() == sig("GRAY")) {
        const sToneCurve *k = p.findCurve(sig("kTRC"));
        if (!k || k->entries() < 2)
            return s;
        sToneCurve c[3];
        if (p.pcs() == sig("Lab "))
            greyToXYZCurves(*k, c);
        else
            c[0] = c[1] = c[2] = *k;
        const sXYZ I = p.illuminant();
        // Each column holds a third of the illuminant, so the same grey in all three words sums to
        // grey times white: 0.6 gives Y = 3 * 0.6 * Iy / 3 = 0.6 Iy.
        const sMat3 m = {I.X / 3, I.X / 3, I.X / 3, I.Y / 3, I.Y / 3, I.Y / 3, I.Z / 3, I.Z / 3, I.Z / 3};
        s.alloc(m, c, sMatShaper::Input);
    }
    return s;
}

sMatShaper buildOutputMatShaper(const cProfile &p)
{
    sMatShaper s;
    if (p.colorSpace() == sig("RGB ")) {
        sMat3 m, inv;
        sToneCurve c[3];
        // The order matters: invert3 needs the m that colorants fills. Linearly dependent
        // colorants have no inverse, and the result stays empty.
        if (!colorants(p, m) || !rgbCurves(p, c) || !invert3(m, inv))
            return s;
        sToneCurve r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = reverseForOutput(c[i]);
        s.alloc(inv, r, sMatShaper::Output);
    } else if (p.colorSpace() == sig("GRAY")) {
        const sToneCurve *k = p.findCurve(sig("kTRC"));
        if (!k || k->entries() < 2)
            return s;
        sToneCurve r[3];
        if (p.pcs() == sig("Lab ")) {
            sToneCurve c[3];
            greyToXYZCurves(*k, c);
            for (int i = 0; i < 3; ++i)
                r[i] = reverseForOutput(c[i]);
        } else {
            r[0] = reverseForOutput(*k);
            r[1] = r[2] = r[0];
        }
        const sXYZ I = p.illuminant();
        if (I.X == 0 || I.Y == 0 || I.Z == 0)
            return s;
        // Every output channel takes Y / Iy: grey g becomes X = Ix g, Y = Iy g on input, so dividing Y
        // by Ix (or Z by Iz) would not give g back.
        const sMat3 m = {0, 1 / I.Y, 0, 0, 1 / I.Y, 0, 0, 1 / I.Y, 0};
        s.alloc(m, r, sMatShaper::Output);
    }
    return s;
}

sMatShaper buildSmeltedMatShaper(const cProfile &P, const cProfile &Q)
{
    sMatShaper s;
    if (P.colorSpace() != sig("RGB ") || Q.colorSpace() != sig("RGB "))
        return s;
    sMat3 mp, mq, iq;
    sToneCurve cp[3], cq[3];
    if (!colorants(P, mp) || !colorants(Q, mq) || !invert3(mq, iq) || !rgbCurves(P, cp) || !rgbCurves(Q, cq))
        return s;
    sToneCurve rq[3];
    for (int i = 0; i < 3; ++i)
        rq[i] = reverseForOutput(cq[i]);
    // mp acts first and leads to XYZ, then iq leads on to the RGB of Q. No XYZ words are stored
    // between, so nothing is rounded or clipped there. Equal colorants give nearly the identity,
    // and the matrix step drops out.
    s.allocSmelted(mul3(iq, mp), cp, rq);
    return s;
}

} // namespace Orvex::CMM
