#pragma once
// What the scalar and the SSE2 forms of the specialised rows share: the sample modes and the
// per-sample rules of the formatters they stand in for. Internal to RowKernels*.cpp.
#include "cmm/engine/Formatters.h"
#include "cmm/engine/Interpolation.h"
#include "cmm/engine/MatShaper.h"
#include "cmm/engine/RowKernels.h"
#include "cmm/engine/SampleAccess.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Orvex::CMM {

class cLUT;

namespace detail {

enum InMode { In8, In16, InF };
enum OutMode { Out8, Out16, OutF, OutLab8, OutLab16, OutLabF };

inline float floatFromBits(quint32 b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
// the single-precision constant nearest 1/65535
inline float inv65535() { return floatFromBits(0x37800080u); }
// 100 / 65280 in single precision: the float Lab L of a working word
constexpr float kLabL = 0.0015318628f;

template <int M>
constexpr int inBytes() { return M == In8 ? 1 : (M == In16 ? 2 : 4); }
template <int M>
constexpr int outBytes() { return (M == Out8 || M == OutLab8) ? 1 : ((M == Out16 || M == OutLab16) ? 2 : 4); }

template <int M>
inline quint16 inputWord(const quint8 *p)
{
    if constexpr (M == In8)
        return quint16(*p * 257);
    else if constexpr (M == In16)
        return loadSample<quint16>(p);
    else
        return wordFromFloat(loadSample<float>(p));
}

// The output formatters' rules, channel c of the colour part.
template <int M>
inline void storeWord(quint8 *p, int c, quint16 w)
{
    if constexpr (M == Out8)
        *p = quint8((w + 127u) / 257u);
    else if constexpr (M == Out16)
        storeSample<quint16>(p, w);
    else if constexpr (M == OutF)
        storeSample<float>(p, float(w) * inv65535());
    else if constexpr (M == OutLab8)
        *p = quint8((std::min<unsigned>(w, 65280u) + 127u) >> 8);
    else if constexpr (M == OutLab16)
        storeSample<quint16>(p, quint16((std::min<unsigned>(w, 65280u) * 257u + 128u) >> 8));
    else
        storeSample<float>(p, c == 0 ? w * kLabL : w / 256.0f - 128.0f);
}

// The tables of a joined matrix-shaper row, built once per processing object: the input side of
// every 8-bit code, the output curve A of every word (with the 8-bit formatter folded in for
// 8-bit rows). Channels whose output curves are equal share one table.
struct sShaperTables {
    sShaperTables(const sMatShaper &ms, bool byteInput, bool byteOutput);

    // curve B (or the plain to-fixed step) of an input word, before the matrix
    qint32 inFix(int c, quint16 w) const
    {
        return hasB ? curveValueFix(ms.domainB, w, ms.B[size_t(c)].data()) : w + (w + 0x7FFF) / 0xFFFF;
    }
    quint16 curveA(int c, int w) const
    {
        return hasA ? curveValue16(ms.domainA, quint16(w), ms.A[size_t(c)].data()) : quint16(w);
    }
    // curve A of a word from the tables (wider rows)
    quint16 outWord16(int c, int w) const { return hasA ? o16[c][size_t(w)] : quint16(w); }

    const sMatShaper &ms;
    const bool hasA, hasB;
    std::vector<qint32> in8[3];
    std::vector<quint8> out8[3];
    std::vector<quint16> out16[3];
    const quint8 *o8[3] = {};
    const quint16 *o16[3] = {};
};

// The SSE2 forms, or nullptr where the build has no SSE2.
std::unique_ptr<sRowState> linkRowSSE2(const cLUT &lut, int inMode, int outMode, int nOut);
std::unique_ptr<sRowState> shaperRowSSE2(const sMatShaper &ms, int inMode, int outMode);

} // namespace detail
} // namespace Orvex::CMM
