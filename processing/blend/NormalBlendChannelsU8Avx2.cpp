// blendChannelsU8's rows 32 lanes at a time: the SSE2 groups' operations on twice the lanes (the
// same weights, the same bytes), except that (x2 − x1)·W is one vpmulld of the whole weight, not
// pmaddwd of its two halves: the same 32-bit product without splitting W per pixel. The 256-bit
// unpacks and packs work within each half, so the
// weights of quarter i hold lanes 4i … 4i + 3 and 16 + 4i … 19 + 4i, and the packs restore the
// order. Only these functions use AVX2; blendChannelsU8 picks them at run time.

#include "processing/detail/NormalBlendFixedU8.h"

#include <algorithm>
#include <immintrin.h>

#define ORVEX_AVX2 __attribute__((target("avx2")))
#define ORVEX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace Orvex::DataStorage::FixedU8 {

namespace {

ORVEX_AVX2_INLINE __m256i load32(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Quarter i of 32 bytes as eight 32-bit lanes (the order above).
template <int I> ORVEX_AVX2_INLINE __m256i quarter32(__m256i v)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = I < 2 ? _mm256_unpacklo_epi8(v, zero) : _mm256_unpackhi_epi8(v, zero);
    return (I & 1) ? _mm256_unpackhi_epi16(half, zero) : _mm256_unpacklo_epi16(half, zero);
}

// The layer alpha s and the union alpha u = (s + b) − s·b of quarter i, as the SSE2 groups and
// the alpha blend compute them.
template <ChannelsLayerAlpha Kind, int I>
ORVEX_AVX2_INLINE void unionQuarter(__m256& s, __m256& u, __m256i underAlpha, __m256i layerAlpha, __m256 k)
{
    const __m256 k8 = _mm256_set1_ps(_mm_cvtss_f32(simdConstF(kF32x4_K8)));
    const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(quarter32<I>(underAlpha)), k8);
    s = k;
    if constexpr (Kind != ChannelsLayerAlpha::Constant) {
        s = _mm256_mul_ps(_mm256_cvtepi32_ps(quarter32<I>(layerAlpha)), k8);
        if constexpr (Kind == ChannelsLayerAlpha::MaskTimesOpacity)
            s = _mm256_mul_ps(s, k);
    }
    u = _mm256_sub_ps(_mm256_add_ps(s, b), _mm256_mul_ps(s, b));
}

// The weights of quarter i (weightPairs on eight lanes before the split into pairs: vpmulld takes
// them whole).
ORVEX_AVX2_INLINE void weightQuarter(int32_t* w, __m256 s, __m256 u)
{
    const __m256i v = _mm256_cvtps_epi32(_mm256_div_ps(_mm256_mul_ps(s, _mm256_set1_ps(kWeightScale)), u));
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), v);
}

// The union alphas of 32 lanes to bytes as alphaBlendU8Avx2 stores them (the packs restore the
// order of the quarters).
ORVEX_AVX2_INLINE void storeUnionBytes32(uint8_t* dst, const __m256 (&u)[4])
{
    const __m256 scale = _mm256_set1_ps(255.0f);
    const __m256i lowByte = _mm256_set1_epi16(255);
    const __m256i lo = _mm256_and_si256(_mm256_packs_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(u[0], scale)),
                                                           _mm256_cvtps_epi32(_mm256_mul_ps(u[1], scale))),
                                        lowByte);
    const __m256i hi = _mm256_and_si256(_mm256_packs_epi32(_mm256_cvtps_epi32(_mm256_mul_ps(u[2], scale)),
                                                           _mm256_cvtps_epi32(_mm256_mul_ps(u[3], scale))),
                                        lowByte);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_packus_epi16(lo, hi));
}

// As groupWeights, 32 lanes.
template <ChannelsLayerAlpha Kind>
ORVEX_AVX2_INLINE bool groupWeights32(int32_t* w, const uint8_t* a1, const uint8_t* a2, __m256 k, uint8_t* unionDst)
{
    const __m256i underAlpha = load32(a1);
    __m256i layerAlpha = underAlpha;
    bool zero = false;
    if constexpr (Kind != ChannelsLayerAlpha::Constant) {
        layerAlpha = load32(a2);
        const __m256i both = _mm256_or_si256(underAlpha, layerAlpha);
        zero = _mm256_movemask_epi8(_mm256_cmpeq_epi8(both, _mm256_setzero_si256())) != 0;
        if (zero && !unionDst)
            return false;
    }
    __m256 s[4], u[4];
    unionQuarter<Kind, 0>(s[0], u[0], underAlpha, layerAlpha, k);
    unionQuarter<Kind, 1>(s[1], u[1], underAlpha, layerAlpha, k);
    unionQuarter<Kind, 2>(s[2], u[2], underAlpha, layerAlpha, k);
    unionQuarter<Kind, 3>(s[3], u[3], underAlpha, layerAlpha, k);
    if (unionDst)
        storeUnionBytes32(unionDst, u);
    if (zero)
        return false;
    weightQuarter(w, s[0], u[0]);
    weightQuarter(w + 8, s[1], u[1]);
    weightQuarter(w + 16, s[2], u[2]);
    weightQuarter(w + 24, s[3], u[3]);
    return true;
}

// Quarter i of a channel: the rounded lerp steps t and the fractions whose lanes lie near a half
// when below kNearWidth.
template <int I>
ORVEX_AVX2_INLINE void lerpQuarter(const int32_t* w, const __m256i (&d)[2], const __m256i (&sign)[2], __m256i (&t)[4],
                                   __m256i (&fraction)[4])
{
    constexpr int h = I / 2;
    const __m256i d32 = (I & 1) ? _mm256_unpackhi_epi16(d[h], sign[h]) : _mm256_unpacklo_epi16(d[h], sign[h]);
    const __m256i g = _mm256_add_epi32(
        _mm256_mullo_epi32(d32, _mm256_load_si256(reinterpret_cast<const __m256i*>(w + 8 * I))),
        _mm256_set1_epi32(kRoundBand));
    t[I] = _mm256_srai_epi32(g, kShift);
    fraction[I] = _mm256_and_si256(g, _mm256_set1_epi32(kFraction));
}

// The differences x2 − x1 of 32 lanes as 16-bit halves and their signs.
struct Differences32
{
    __m256i under16[2], d[2], sign[2];
};

ORVEX_AVX2_INLINE Differences32 differences32(const uint8_t* x1, const uint8_t* x2)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i under = load32(x1);
    const __m256i over = load32(x2);
    Differences32 v;
    v.under16[0] = _mm256_unpacklo_epi8(under, zero);
    v.under16[1] = _mm256_unpackhi_epi8(under, zero);
    v.d[0] = _mm256_sub_epi16(_mm256_unpacklo_epi8(over, zero), v.under16[0]);
    v.d[1] = _mm256_sub_epi16(_mm256_unpackhi_epi8(over, zero), v.under16[1]);
    v.sign[0] = _mm256_srai_epi16(v.d[0], 15);
    v.sign[1] = _mm256_srai_epi16(v.d[1], 15);
    return v;
}

ORVEX_AVX2_INLINE void lerp32(const int32_t* w, const Differences32& v, __m256i (&t)[4], __m256i (&fraction)[4])
{
    lerpQuarter<0>(w, v.d, v.sign, t, fraction);
    lerpQuarter<1>(w, v.d, v.sign, t, fraction);
    lerpQuarter<2>(w, v.d, v.sign, t, fraction);
    lerpQuarter<3>(w, v.d, v.sign, t, fraction);
}

// Bit j: lane j lies near a half. Worked out again from the operands on the rare path, so that
// the common one keeps no fractions (held for it, they were spilled to the stack every group).
[[gnu::noinline]] ORVEX_AVX2 uint32_t nearLanes32(const int32_t* w, const uint8_t* x1, const uint8_t* x2)
{
    const Differences32 v = differences32(x1, x2);
    __m256i t[4], fraction[4];
    lerp32(w, v, t, fraction);
    const __m256i nearWidth = _mm256_set1_epi32(kNearWidth);
    __m256i nearMask[4];
    for (int i = 0; i < 4; ++i)
        nearMask[i] = _mm256_cmpgt_epi32(nearWidth, fraction[i]);
    return uint32_t(_mm256_movemask_epi8(_mm256_packs_epi16(_mm256_packs_epi32(nearMask[0], nearMask[1]),
                                                            _mm256_packs_epi32(nearMask[2], nearMask[3]))));
}

template <ChannelsLayerAlpha Kind>
ORVEX_AVX2_INLINE void channelGroup32(const int32_t* w, uint8_t* dst, const uint8_t* x1, const uint8_t* a1,
                                      const uint8_t* x2, const uint8_t* a2, float k)
{
    const Differences32 v = differences32(x1, x2);
    __m256i t[4], fraction[4];
    lerp32(w, v, t, fraction);
    __m256i bytes = _mm256_packus_epi16(_mm256_add_epi16(v.under16[0], _mm256_packs_epi32(t[0], t[1])),
                                        _mm256_add_epi16(v.under16[1], _mm256_packs_epi32(t[2], t[3])));
    // The fractions are not negative: one compare of their least finds a lane near a half.
    const __m256i least =
        _mm256_min_epi32(_mm256_min_epi32(fraction[0], fraction[1]), _mm256_min_epi32(fraction[2], fraction[3]));
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(_mm256_set1_epi32(kNearWidth), least)) != 0) [[unlikely]] {
        alignas(32) uint8_t lanes[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), bytes);
        mendNearHalves<Kind>(lanes, nearLanes32(w, x1, x2), x1, a1, x2, a2, k);
        bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), bytes);
}

// One channel of a run: `wide` groups of 32 and a last 16 when `tail`, from the run's weights.
template <ChannelsLayerAlpha Kind>
ORVEX_AVX2_INLINE void channelRun(const Weights& w, int wide, bool tail, uint8_t* dst, const uint8_t* x1,
                                  const uint8_t* a1, const uint8_t* x2, const uint8_t* a2, float k,
                                  uint8_t* unionDst)
{
    constexpr bool Constant = Kind == ChannelsLayerAlpha::Constant;
    const __m128 kv4 = _mm_set1_ps(k);
    for (int g = 0; g < wide; ++g) {
        const int o = 32 * g;
        const uint8_t* m = Constant ? nullptr : a2 + o;
        if (!Constant && ((w.zeroUnion >> g) & 1u)) [[unlikely]] {
            floatGroup<Kind>(dst + o, x1 + o, a1 + o, x2 + o, m, kv4);
            floatGroup<Kind>(dst + o + 16, x1 + o + 16, a1 + o + 16, x2 + o + 16, Constant ? nullptr : m + 16, kv4);
        } else {
            channelGroup32<Kind>(w.w + o, dst + o, x1 + o, a1 + o, x2 + o, m, k);
        }
        storeGroupUnion(unionDst, w, o, 32);
    }
    if (tail) {
        const int o = 32 * wide;
        const uint8_t* m = Constant ? nullptr : a2 + o;
        if ((w.zeroUnion >> wide) & 1u)
            floatGroup<Kind>(dst + o, x1 + o, a1 + o, x2 + o, m, kv4);
        else
            channelGroup<Kind>(w.w + o, dst + o, x1 + o, a1 + o, x2 + o, m, k);
        storeGroupUnion(unionDst, w, o, 16);
    }
}

template <ChannelsLayerAlpha Kind>
ORVEX_AVX2 void rows(float k, int channels, const ISize* size, uint8_t* const* dst, const uint8_t* const* x1,
                     const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2, uint8_t* unionDst,
                     const UniformAlphaLine* unionLine)
{
    constexpr bool Constant = Kind == ChannelsLayerAlpha::Constant;
    const __m256 kv = _mm256_set1_ps(k);
    const __m128 kv4 = _mm_set1_ps(k);
    Weights w;
    // The mask kinds' union comes with the weights; the constant kind's by the line, after the run.
    uint8_t* const maskUnion = Constant ? nullptr : unionDst;
    prefetchRun(channels, 0, std::min(kChunk, size->width), dst, x1, a1, x2, Constant ? nullptr : a2);
    for (int y = 0; y < size->height; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * KernelRowPitch;
        for (int x0 = 0; x0 < size->width; x0 += kChunk) {
            const int lanes = std::min(kChunk, size->width - x0);
            const int wide = lanes / 32;
            const bool tail = lanes % 32 != 0;
            const std::ptrdiff_t o0 = row + x0;
            prefetchNextRun(x0, y, size, channels, dst, x1, a1, x2, Constant ? nullptr : a2);
            w.zeroUnion = 0;
            for (int g = 0; g < wide; ++g)
                if (!groupWeights32<Kind>(w.w + 32 * g, a1 + o0 + 32 * g, Constant ? nullptr : a2 + o0 + 32 * g, kv,
                                          maskUnion ? w.unionBytes + 32 * g : nullptr))
                    w.zeroUnion |= 1u << g;
            const std::ptrdiff_t ot = o0 + 32 * wide;
            if (tail && !groupWeights<Kind>(w.w + 32 * wide, a1 + ot, Constant ? nullptr : a2 + ot, kv4,
                                            maskUnion ? w.unionBytes + 32 * wide : nullptr))
                w.zeroUnion |= 1u << wide;
            for (int c = 0; c < channels; ++c)
                channelRun<Kind>(w, wide, tail, dst[c] + o0, x1[c] + o0, a1 + o0, x2[c] + o0,
                                 Constant ? nullptr : a2 + o0, k,
                                 maskUnion && c == channels - 1 ? maskUnion + o0 : nullptr);
            if (Constant && unionDst)
                storeRunUnion(*unionLine, lanes, unionDst + o0, a1 + o0, uniformAlphaRowsAvx2);
        }
    }
}

} // namespace

void rowsAvx2(ChannelsLayerAlpha kind, float k, int channels, const ISize* size, uint8_t* const* dst,
              const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2,
              uint8_t* unionDst, const UniformAlphaLine* unionLine)
{
    switch (kind) {
    case ChannelsLayerAlpha::Mask:
        rows<ChannelsLayerAlpha::Mask>(k, channels, size, dst, x1, a1, x2, a2, unionDst, nullptr);
        return;
    case ChannelsLayerAlpha::MaskTimesOpacity:
        rows<ChannelsLayerAlpha::MaskTimesOpacity>(k, channels, size, dst, x1, a1, x2, a2, unionDst, nullptr);
        return;
    case ChannelsLayerAlpha::Constant:
        rows<ChannelsLayerAlpha::Constant>(k, channels, size, dst, x1, a1, x2, a2, unionDst, unionLine);
        return;
    }
}

} // namespace Orvex::DataStorage::FixedU8
