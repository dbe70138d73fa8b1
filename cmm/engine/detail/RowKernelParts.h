#pragma once
// What the scalar and the SSE2 forms of the specialised rows share: the sample modes and the
// per-sample rules of the formatters they stand in for. Internal to RowKernels*.cpp.
#include "cmm/engine/Formatters.h"
#include "cmm/engine/RowKernels.h"
#include "cmm/engine/SampleAccess.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Orvex::CMM {

class cLUT;
struct sMatShaper;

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

// The SSE2 forms, or nullptr where the build has no SSE2.
std::unique_ptr<sRowState> linkRowSSE2(const cLUT &lut, int inMode, int outMode, int nOut);
std::unique_ptr<sRowState> shaperRowSSE2(const sMatShaper &ms, int inMode, int outMode);

} // namespace detail
} // namespace Orvex::CMM
