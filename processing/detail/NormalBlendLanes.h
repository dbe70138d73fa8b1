#pragma once
// The SSE2 source-over of straight colours behind the three members of the normal blend's SSE2
// family (NormalBlendSSE2.h), which differ only in where the layer alpha comes from, and the
// members' definitions. Included by the files that instantiate them, per destination type.
//
// Per lane, in single precision and in this order: b = n(a1), s = the layer alpha,
// u = (s + b) − s·b; where u is exactly 0 (−0 included, NaN not) the colour underneath converted
// to the destination type; elsewhere n = (n(x1)·b)·(1 − s) + n(x2)·s and r = n / u where n < u,
// 1.0 where not (n ≥ u or NaN). r goes to an integer destination by rounding r × 255 or r × 65535
// to nearest, halves to even (8-bit: the low byte of the value saturated to int16; 16-bit: the
// low 16 bits), to a float destination as it is. n(v) is v × k8, v × k16 or a float as it is.
//
// Groups of 16 lanes: a group whose union alphas are all zero stores the converted colour
// underneath without reading x2 or dividing. Where a union alpha may be negative (float alphas
// underneath, float masks, a negative layer alpha) each quarter compares n with u and skips the
// division when no lane is below; elsewhere the capped quotient is min(n / u, 1), the same value.
// Streaming stores when every operand is 16-byte aligned, fenced before returning.
// Header only, inline, stateless; SSE2 only.

#include "processing/NormalBlendSSE2.h"
#include "processing/detail/KernelInstances.h"
#include "processing/detail/SSE2Lanes.h"

namespace Orvex::DataStorage::Sse2 {

// The float nearest 1/255 and 1/65535 in every lane: the factors of n(v).
inline constexpr const SimdVector& R255 = kF32x4_K8;
inline constexpr const SimdVector& R65535 = kF32x4_K16;

// Where a loop takes the layer alpha from.
enum class LayerAlpha {
    Mask,             // n(a2)
    MaskTimesOpacity, // n(a2) × opacity
    Constant          // one value for the block; a2 is never read
};

namespace Detail {

template <LayerAlpha Kind, typename M> [[gnu::always_inline]] inline LanesF layerAlpha(const M* a2, __m128 k)
{
    if constexpr (Kind == LayerAlpha::Constant) {
        return {{k, k, k, k}};
    } else {
        LanesF s = toF(loadRaw(a2));
        if constexpr (Kind == LayerAlpha::MaskTimesOpacity)
            eachQuarter([&](auto i) { s.q[i] = _mm_mul_ps(s.q[i], k); });
        return s;
    }
}

// Forced inline: as a call per group the compiler spills the 16 lanes around every call.
// NonNegative: the caller knows that no union alpha is negative (alphas underneath in 0…1 and
// layer alphas not below 0). Then n < u fails exactly where n / u is at least 1 or NaN, and the
// capped quotient is min(n / u, 1), without the comparison and the blend of each quarter.
template <bool NonNegative, LayerAlpha Kind, typename D, typename C1, typename C2, typename M>
[[gnu::always_inline]] inline void overGroup(D* dst, const C1* x1, const C1* a1, const C2* x2, const M* a2, __m128 k,
                                             bool stream)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = simdConstF(kF32x4_1);
    const LanesF b = toF(loadRaw(a1));
    const LanesF s = layerAlpha<Kind>(a2, k);
    __m128 u[4], z[4];
    eachQuarter([&](auto i) {
        u[i] = _mm_sub_ps(_mm_add_ps(s.q[i], b.q[i]), _mm_mul_ps(s.q[i], b.q[i]));
        z[i] = _mm_cmpeq_ps(u[i], zero);
    });
    const int allZero = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(z[0], z[1]), _mm_and_ps(z[2], z[3])));
    const LanesT<C1> under = loadRaw(x1);
    if (allZero == 0xF) {
        storeRaw(dst, convertLanes<D>(under), stream);
        return;
    }
    const int anyZero = _mm_movemask_ps(_mm_or_ps(_mm_or_ps(z[0], z[1]), _mm_or_ps(z[2], z[3])));
    const LanesT<C2> over = loadRaw(x2);
    LanesF r;
    eachQuarter([&](auto i) {
        const __m128 p = quarterF<i>(under);
        const __m128 q = quarterF<i>(over);
        const __m128 n = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, b.q[i]), _mm_sub_ps(one, s.q[i])), _mm_mul_ps(q, s.q[i]));
        if constexpr (NonNegative) {
            // min returns its second operand for a NaN quotient.
            r.q[i] = _mm_min_ps(_mm_div_ps(n, u[i]), one);
        } else {
            const __m128 below = _mm_cmplt_ps(n, u[i]);
            if (_mm_movemask_ps(below) == 0)
                r.q[i] = one;
            else
                r.q[i] = _mm_or_ps(_mm_and_ps(below, _mm_div_ps(n, u[i])), _mm_andnot_ps(below, one));
        }
    });
    LanesT<D> out = convertLanes<D>(r);
    if (anyZero != 0) {
        eachQuarter([&](auto i) { z[i] = _mm_cmpeq_ps(u[i], zero); });
        out = mergeLanes<D>(z, convertLanes<D>(under), out);
    }
    storeRaw(dst, out, stream);
}

// All-8-bit operands with layer alphas that are 0 only where the mask byte is (ZeroByMask, the
// mask kinds) or never (the constant kind): u = (s + b) − s·b with s, b in 0…1 is exactly 0 where
// s and b both are, so the groups without a zero union alpha, nearly all of them, are known from
// the bytes and skip the zero tests and the merge. Same operations and values as overGroup.
template <LayerAlpha Kind>
[[gnu::always_inline]] inline void overGroupU8(uint8_t* dst, const uint8_t* x1, const uint8_t* a1, const uint8_t* x2,
                                               const uint8_t* a2, __m128 k, bool stream)
{
    const Lanes8 underAlpha = loadRaw(a1);
    if constexpr (Kind != LayerAlpha::Constant) {
        const __m128i either = _mm_or_si128(underAlpha.v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a2)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(either, _mm_setzero_si128())) != 0) {
            overGroup<true, Kind>(dst, x1, a1, x2, a2, k, stream);
            return;
        }
    }
    const __m128 one = simdConstF(kF32x4_1);
    const LanesF b = toF(underAlpha);
    const LanesF s = layerAlpha<Kind>(a2, k);
    const Lanes8 under = loadRaw(x1);
    const Lanes8 over = loadRaw(x2);
    LanesF r;
    eachQuarter([&](auto i) {
        const __m128 u = _mm_sub_ps(_mm_add_ps(s.q[i], b.q[i]), _mm_mul_ps(s.q[i], b.q[i]));
        const __m128 p = quarterF<i>(under);
        const __m128 q = quarterF<i>(over);
        const __m128 n = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, b.q[i]), _mm_sub_ps(one, s.q[i])), _mm_mul_ps(q, s.q[i]));
        r.q[i] = _mm_min_ps(_mm_div_ps(n, u), one);
    });
    storeRaw(dst, convertLanes<uint8_t>(r), stream);
}

} // namespace Detail

namespace Detail {
template <bool Stream, LayerAlpha Kind>
inline void overRowsU8(const ISize* size, int step, __m128 k, uint8_t* dst, const uint8_t* x1, const uint8_t* a1,
                       const uint8_t* x2, const uint8_t* a2)
{
    for (int y = 0; y < size->height; ++y) {
        for (int x = 0; x < size->width; x += step)
            overGroupU8<Kind>(dst + x, x1 + x, a1 + x, x2 + x, Kind == LayerAlpha::Constant ? nullptr : a2 + x, k,
                              Stream);
        dst += KernelRowPitch;
        x1 += KernelRowPitch;
        a1 += KernelRowPitch;
        x2 += KernelRowPitch;
        if constexpr (Kind != LayerAlpha::Constant)
            a2 += KernelRowPitch;
    }
}

template <bool Stream, bool NonNegative, LayerAlpha Kind, typename D, typename C1, typename C2, typename M>
inline void overRows(const ISize* size, int step, __m128 k, D* dst, const C1* x1, const C1* a1, const C2* x2,
                     const M* a2)
{
    for (int y = 0; y < size->height; ++y) {
        for (int x = 0; x < size->width; x += step) {
            if constexpr (Kind == LayerAlpha::Constant)
                overGroup<NonNegative, Kind, D, C1, C2, uint8_t>(dst + x, x1 + x, a1 + x, x2 + x, nullptr, k, Stream);
            else
                overGroup<NonNegative, Kind>(dst + x, x1 + x, a1 + x, x2 + x, a2 + x, k, Stream);
        }
        dst += KernelRowPitch;
        x1 += KernelRowPitch;
        a1 += KernelRowPitch;
        x2 += KernelRowPitch;
        if constexpr (Kind != LayerAlpha::Constant)
            a2 += KernelRowPitch;
    }
}

template <bool Stream, LayerAlpha Kind, typename D, typename C1, typename C2, typename M>
inline void overRowsChecked(const ISize* size, int step, float k, D* dst, const C1* x1, const C1* a1, const C2* x2,
                            const M* a2)
{
    // Integer alphas underneath lie in 0…1; the layer alpha is an integer mask (times k) or k.
    constexpr bool unitUnder = !std::is_same_v<C1, float>;
    constexpr bool unitMask = Kind == LayerAlpha::Constant || !std::is_same_v<M, float>;
    const __m128 kv = _mm_set1_ps(k);
    if constexpr (std::is_same_v<D, uint8_t> && std::is_same_v<C1, uint8_t> && std::is_same_v<C2, uint8_t> &&
                  (Kind == LayerAlpha::Constant || std::is_same_v<M, uint8_t>)) {
        // The layer alpha is 0 exactly where the mask byte is: a constant in (0, 1], an opacity
        // large enough that no mask byte times it rounds to 0 (and not above 1).
        const bool zeroByMask = Kind == LayerAlpha::Mask || (Kind == LayerAlpha::Constant && k > 0.0f && k <= 1.0f) ||
                                (Kind == LayerAlpha::MaskTimesOpacity && k >= 1e-20f && k <= 1.0f);
        if (zeroByMask) {
            overRowsU8<Stream, Kind>(size, step, kv, dst, x1, a1, x2, reinterpret_cast<const uint8_t*>(a2));
            return;
        }
    }
    if constexpr (unitUnder && unitMask) {
        if (Kind == LayerAlpha::Mask || !(k < 0.0f)) {
            overRows<Stream, true, Kind>(size, step, kv, dst, x1, a1, x2, a2);
            return;
        }
    }
    overRows<Stream, false, Kind>(size, step, kv, dst, x1, a1, x2, a2);
}
} // namespace Detail

// The source-over over width × height elements (rows 64 elements apart in every operand; the
// width a multiple of the step, 16). `k` is the opacity (MaskTimesOpacity) or the layer alpha
// (Constant) and is unused for Mask. With Constant, a2 only takes part in the alignment test.
template <LayerAlpha Kind, typename D, typename C1, typename C2, typename M>
inline void sourceOverRows(const ISize* size, int step, float k, D* dst, const C1* x1, const C1* a1, const C2* x2,
                           const M* a2)
{
    if (allAligned16(dst, x1, a1, x2, a2)) {
        Detail::overRowsChecked<true, Kind>(size, step, k, dst, x1, a1, x2, a2);
        _mm_sfence();
    } else {
        Detail::overRowsChecked<false, Kind>(size, step, k, dst, x1, a1, x2, a2);
    }
}

} // namespace Orvex::DataStorage::Sse2

namespace Orvex::DataStorage {

template <int D, int X1, int X2, int A2>
void blendOverSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<X1>* x1, const KSample<X1>* a1,
                   const KSample<X2>* x2, const KSample<A2>* a2)
{
    Sse2::sourceOverRows<Sse2::LayerAlpha::Mask>(size, step, 1.0f, dst, x1, a1, x2, a2);
}

template <int D, int X1, int X2>
void blendConstSSE2(const ISize* size, int step, float a, KSample<D>* dst, const KSample<X1>* x1,
                    const KSample<X1>* a1, const KSample<X2>* x2, const void* a2)
{
    Sse2::sourceOverRows<Sse2::LayerAlpha::Constant>(size, step, a, dst, x1, a1, x2, a2);
}

template <int D, int X1, int X2, int A2>
void blendMaskSSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<X1>* x1,
                   const KSample<X1>* a1, const KSample<X2>* x2, const KSample<A2>* a2)
{
    Sse2::sourceOverRows<Sse2::LayerAlpha::MaskTimesOpacity>(size, step, opacity, dst, x1, a1, x2, a2);
}

} // namespace Orvex::DataStorage

// The members of destination type d: 27 over, 9 constant-alpha and 27 mask-times-opacity.
#define ORVEX_NORMAL_BLEND_MASK_MEMBERS_(d, x1, x2, a2)                                                              \
    template void blendOverSSE2<d, x1, x2, a2>(const ISize*, int, KSample<d>*, const KSample<x1>*,                   \
                                               const KSample<x1>*, const KSample<x2>*, const KSample<a2>*);          \
    template void blendMaskSSE2<d, x1, x2, a2>(const ISize*, int, float, KSample<d>*, const KSample<x1>*,            \
                                               const KSample<x1>*, const KSample<x2>*, const KSample<a2>*);
#define ORVEX_NORMAL_BLEND_CONST_MEMBER_(d, x1, x2)                                                                  \
    template void blendConstSSE2<d, x1, x2>(const ISize*, int, float, KSample<d>*, const KSample<x1>*,               \
                                            const KSample<x1>*, const KSample<x2>*, const void*);
#define ORVEX_NORMAL_BLEND_SSE2_MEMBERS(d)                                                                           \
    namespace Orvex::DataStorage {                                                                                   \
    ORVEX_KT_EACH4B_(ORVEX_NORMAL_BLEND_MASK_MEMBERS_, d)                                                            \
    ORVEX_KT_EACH3B_(ORVEX_NORMAL_BLEND_CONST_MEMBER_, d)                                                            \
    }
