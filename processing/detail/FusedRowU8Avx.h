#pragma once
// The fused 8-bit row of the separable modes (fusedRowU8 in SeparableFrame.h) eight lanes at a
// time with AVX, for a mode whose SIMD formula type has an eight-lane compose (SimdFn::avx). Each
// lane sees the SSE2 row's operations in the same order (no fused multiply-add), so the bytes are
// the SSE2 row's. Only these functions use AVX instructions; the caller picks them at run time
// (cpuHasAVX). Included by SeparableFrame.h; not for other users.

#include "processing/detail/SSE2Lanes.h"

#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <type_traits>

#define ORVEX_AVX __attribute__((target("avx")))
#define ORVEX_AVX_INLINE __attribute__((target("avx"), always_inline)) inline

namespace Orvex::DataStorage::SeparableFrame {

template <class SimdFn, class = void> struct HasAvxCompose : std::false_type
{
};
template <class SimdFn>
struct HasAvxCompose<SimdFn, std::void_t<decltype(SimdFn::avx)>> : std::bool_constant<SimdFn::avx>
{
};

namespace AvxRow {

// Elements 8h .. 8h + 7 of 16 bytes as floats: quarterF<2h> and quarterF<2h + 1> side by side.
template <int H> ORVEX_AVX_INLINE __m256 halfF(__m128i v, __m256 k8)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = H == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
    const __m256i both = _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi16(half, zero)),
                                                 _mm_unpackhi_epi16(half, zero), 1);
    return _mm256_mul_ps(_mm256_cvtepi32_ps(both), k8);
}

// The two halves' quotients as bytes the way the scalar store makes them: trunc(q·255 + 0.5), the
// low byte. Rounding halves to even instead made a block's bytes depend on its width.
ORVEX_AVX_INLINE __m128i toU8(__m256 q0, __m256 q1)
{
    const __m256 s = _mm256_set1_ps(255.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i i0 = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(q0, s), half));
    const __m256i i1 = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(q1, s), half));
    const __m128i p0 = _mm_packs_epi32(_mm256_castsi256_si128(i0), _mm256_extractf128_si256(i0, 1));
    const __m128i p1 = _mm_packs_epi32(_mm256_castsi256_si128(i1), _mm256_extractf128_si256(i1, 1));
    const __m128i lowByte = _mm_set1_epi16(255);
    return _mm_packus_epi16(_mm_and_si128(p0, lowByte), _mm_and_si128(p1, lowByte));
}

} // namespace AvxRow

// The constants of one row.
struct AvxRowConstants
{
    __m256 one, zero, o, k8;
    __m128i ones;
};

// Half H of a group: the quotients (0 where ar is 0 unless NoEmpty) and, unless NoEmpty, the
// lanes where ar is 0 and whether there are any.
template <class SimdFn, bool Scaled, bool NoEmpty, int H>
ORVEX_AVX_INLINE __m256 fusedHalfAvx(const AvxRowConstants& k, __m128i ub, __m128i layer,
                                                            __m128i underAlpha, __m128i layerAlpha, __m256& z,
                                                            int& empty)
{
    const __m256 cb = AvxRow::halfF<H>(ub, k.k8);
    const __m256 cs = AvxRow::halfF<H>(layer, k.k8);
    const __m256 ab = AvxRow::halfF<H>(underAlpha, k.k8);
    __m256 as = AvxRow::halfF<H>(layerAlpha, k.k8);
    if constexpr (Scaled)
        as = _mm256_mul_ps(as, k.o);
    const __m256 a = _mm256_sub_ps(_mm256_add_ps(as, ab), _mm256_mul_ps(as, ab));
    const __m256 num = SimdFn::compose(cs, cb, as, ab);
    __m256 v = k.one;
    if (_mm256_movemask_ps(_mm256_cmp_ps(num, a, _CMP_LT_OS)) != 0)
        v = _mm256_min_ps(_mm256_div_ps(num, a), k.one);
    if constexpr (NoEmpty)
        return v;
    z = _mm256_cmp_ps(a, k.zero, _CMP_EQ_OQ);
    empty |= _mm256_movemask_ps(z);
    return _mm256_andnot_ps(z, v);
}

// One group of 16 elements at i, as fusedRowU8's group.
template <class SimdFn, bool Scaled, bool Complement, bool NoEmpty>
ORVEX_AVX_INLINE void fusedGroupAvx(const AvxRowConstants& k, int i, uint8_t* dst,
                                                           const uint8_t* x1, const uint8_t* a1, const uint8_t* x2,
                                                           const uint8_t* a2)
{
    const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x1 + i));
    const __m128i underAlpha = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a1 + i));
    const __m128i layerAlpha = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a2 + i));
    const __m128i ub = Complement ? _mm_xor_si128(under, k.ones) : under;
    __m128i layer = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x2 + i));
    if constexpr (Complement)
        layer = _mm_xor_si128(layer, k.ones);
    __m256 z[2] = {k.zero, k.zero};
    int empty = 0;
    const __m256 q0 = fusedHalfAvx<SimdFn, Scaled, NoEmpty, 0>(k, ub, layer, underAlpha, layerAlpha, z[0], empty);
    const __m256 q1 = fusedHalfAvx<SimdFn, Scaled, NoEmpty, 1>(k, ub, layer, underAlpha, layerAlpha, z[1], empty);
    __m128i r = AvxRow::toU8(q0, q1);
    if constexpr (Complement)
        r = _mm_xor_si128(r, k.ones);
    // Where ar is 0 the backdrop stays as it is (complemented twice with the flag).
    if (empty != 0) {
        const __m128 zq[4] = {_mm256_castps256_ps128(z[0]), _mm256_extractf128_ps(z[0], 1),
                              _mm256_castps256_ps128(z[1]), _mm256_extractf128_ps(z[1], 1)};
        const __m128i m01 = _mm_packs_epi32(_mm_castps_si128(zq[0]), _mm_castps_si128(zq[1]));
        const __m128i m23 = _mm_packs_epi32(_mm_castps_si128(zq[2]), _mm_castps_si128(zq[3]));
        const __m128i m = _mm_packs_epi16(m01, m23);
        r = _mm_or_si128(_mm_and_si128(m, under), _mm_andnot_si128(m, r));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
}

// fusedRowU8 with its groups of 16 each worked as two halves of eight lanes.
template <class SimdFn, bool Scaled, bool Complement>
ORVEX_AVX void fusedRowU8Avx(int n, float opacity, uint8_t* dst, const uint8_t* x1, const uint8_t* a1,
                             const uint8_t* x2, const uint8_t* a2)
{
    const AvxRowConstants k{_mm256_set1_ps(1.0f), _mm256_setzero_ps(), _mm256_set1_ps(opacity),
                            _mm256_set1_ps(_mm_cvtss_f32(Sse2::Detail::k8())), _mm_set1_epi8(char(0xFF))};
    const bool emptyKeeps = !Scaled || !std::isnan(opacity);
    const bool emptyByBytes = !Scaled || (opacity >= 1e-20f && opacity <= 1.0f);
    for (int i = 0; i < n; i += 16) {
        // Both alphas 0 throughout: the backdrop stays (as in fusedRowU8).
        if (emptyKeeps) {
            const __m128i either = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a1 + i)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(a2 + i)));
            const int zeroBytes = _mm_movemask_epi8(_mm_cmpeq_epi8(either, _mm_setzero_si128()));
            if (zeroBytes == 0xffff) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(x1 + i)));
                continue;
            }
            if (emptyByBytes && zeroBytes == 0) {
                fusedGroupAvx<SimdFn, Scaled, Complement, true>(k, i, dst, x1, a1, x2, a2);
                continue;
            }
        }
        fusedGroupAvx<SimdFn, Scaled, Complement, false>(k, i, dst, x1, a1, x2, a2);
    }
}

template <class SimdFn, bool Scaled, bool Complement> constexpr FusedRowU8 fusedRowAvxOf()
{
    if constexpr (HasAvxCompose<SimdFn>::value)
        return &fusedRowU8Avx<SimdFn, Scaled, Complement>;
    else
        return nullptr;
}

} // namespace Orvex::DataStorage::SeparableFrame
