#pragma once
// Per-sample conversions between memory samples and 16-bit working values, shared by the
// fixed-pair converters and the run-time converter so that both give identical results.
// Working scale: 0..65535 for grey, RGB, CMYK and every extra channel; Lab colour words in the
// version 2 encoding (0xFF00 is L = 100, 0x8000 is a = 0). Memory Lab: 8-bit L = 100·v/255 and
// a = v − 128; 16-bit the same over 65535; float L = 100·v and a = 255·v − 128.
#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/SampleAccess.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Orvex::DataStorage::Detail {

using CMM::loadSample;
using CMM::storeSample;

struct InputConvDo {
    // x rounded half away from zero step by step in single precision, limited to 0..65535; NaN 0.
    static quint16 roundWord(float x)
    {
        const float s = x >= 0.0f ? x + 0.5f : x - 0.5f;
        if (!(s >= 1.0f))
            return 0;
        if (s >= 65536.0f)
            return 0xFFFF;
        return quint16(s);
    }
    static quint16 in(quint8 v) { return quint16(v * 257u); }
    static quint16 in(quint16 v) { return v; }
    static quint16 in(float v) { return roundWord(v * 65535.0f); }
    static quint16 inLab(quint8 v) { return quint16(v * 256u); }
    // v · 65280 / 65535 rounded to nearest
    static quint16 inLab(quint16 v) { return quint16((quint32(v) * 256u + 128u) / 257u); }
    static quint16 inLab(float v) { return roundWord(v * 65280.0f); }
};

struct OutputConvDo {
    static float inv65535() { return bits(0x37800080u); }
    static float inv65280() { return bits(0x37808081u); }
    template <class T>
    static T out(quint16 w)
    {
        if constexpr (std::is_same_v<T, quint8>)
            return quint8((w + 127u) / 257u);
        else if constexpr (std::is_same_v<T, quint16>)
            return w;
        else
            return float(w) * inv65535();
    }
    template <class T>
    static T outLab(quint16 w)
    {
        const quint32 c = std::min<quint32>(w, 65280u);
        if constexpr (std::is_same_v<T, quint8>)
            return quint8((c + 127u) >> 8);
        else if constexpr (std::is_same_v<T, quint16>)
            return quint16((c * 257u + 128u) >> 8);
        else
            return float(c) * inv65280();
    }

private:
    static float bits(quint32 b)
    {
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
};


// Memory position of canonical channel k in a pixel of n samples (order bits 10 and 11).
constexpr int memoryIndex(int k, int n, bool reverse, bool swapFirst)
{
    if (!reverse && !swapFirst)
        return k;
    if (reverse && !swapFirst)
        return n - 1 - k;
    if (!reverse)
        return k == n - 1 ? 0 : k + 1;
    return k == n - 1 ? n - 1 : n - 2 - k;
}

} // namespace Orvex::DataStorage::Detail

namespace Orvex::CMM {

// What a pixel-format code says, at compile time. The colour space alone decides the colour
// channels; exactly one extra channel counts as alpha, any other count as none.
template <quint32 F>
struct tColorFormat {
    static constexpr quint32 code = F;
    static constexpr int space = int((F >> 16) & 0x1F);
    static constexpr int sampleType = int(F & 7);
    static constexpr bool lab = space == cColorFormat::SpaceLab;
    static constexpr bool gray = space == cColorFormat::SpaceGray;
    static constexpr int colors = gray ? 1 : (space == cColorFormat::SpaceCMYK ? 4 : 3);
    static constexpr bool alpha = ((F >> 7) & 7) == 1;
    static constexpr int samples = colors + (alpha ? 1 : 0);
    static constexpr bool reverse = (F >> 10) & 1;
    static constexpr bool swapFirst = (F >> 11) & 1;
    using Sample = std::conditional_t<sampleType == 1, quint8, std::conditional_t<sampleType == 2, quint16, float>>;
    static constexpr int pixelBytes = samples * int(sizeof(Sample));
    static constexpr int at(int k) { return DataStorage::Detail::memoryIndex(k, samples, reverse, swapFirst); }
};

} // namespace Orvex::CMM
