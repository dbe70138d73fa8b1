#include "algorithms/blur/detail/BlurLines.h"

#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {

namespace {

inline void storeFour(float* out, __m128i lo16, __m128i hi16, const __m128i zero)
{
    _mm_storeu_ps(out, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo16, zero)));
    _mm_storeu_ps(out + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo16, zero)));
    _mm_storeu_ps(out + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi16, zero)));
    _mm_storeu_ps(out + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi16, zero)));
}

inline __m128 weighted(__m128i s16, __m128i w16, bool high, const __m128i zero, __m128 k)
{
    const __m128 s = _mm_cvtepi32_ps(high ? _mm_unpackhi_epi16(s16, zero) : _mm_unpacklo_epi16(s16, zero));
    const __m128 w = _mm_cvtepi32_ps(high ? _mm_unpackhi_epi16(w16, zero) : _mm_unpacklo_epi16(w16, zero));
    return _mm_mul_ps(s, _mm_mul_ps(w, k));
}

} // namespace

void loadLine8Sse2(const uint8_t* samples, const uint8_t* weights, float* out, int n)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    if (weights) {
        const __m128 k = _mm_set1_ps(0.003921569f);
        for (; i + 16 <= n; i += 16) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
            const __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
            const __m128i wl = _mm_unpacklo_epi8(w, zero), wh = _mm_unpackhi_epi8(w, zero);
            _mm_storeu_ps(out + i, weighted(sl, wl, false, zero, k));
            _mm_storeu_ps(out + i + 4, weighted(sl, wl, true, zero, k));
            _mm_storeu_ps(out + i + 8, weighted(sh, wh, false, zero, k));
            _mm_storeu_ps(out + i + 12, weighted(sh, wh, true, zero, k));
        }
    } else {
        for (; i + 16 <= n; i += 16) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
            storeFour(out + i, _mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero), zero);
        }
    }
    loadLine8(samples + i, weights ? weights + i : nullptr, out + i, n - i);
}

namespace {

// Four values to four int32 exactly like the scalar form: divided where |norm| > 1e-6, half
// away from zero, truncated (out of range and NaN give INT32_MIN, as cvttps does). Clamped
// results need no sign test: below zero both roundings give at most 0, which clamps to 0.
template <bool Normalise, bool Clamp>
inline __m128i roundFour(const float* values, const float* norm)
{
    __m128 v = _mm_loadu_ps(values);
    if constexpr (Normalise) {
        const __m128 q = _mm_loadu_ps(norm);
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 use = _mm_cmpgt_ps(_mm_and_ps(q, absMask), _mm_set1_ps(1e-6f));
        const __m128 divided = _mm_div_ps(v, q);
        v = _mm_or_ps(_mm_and_ps(use, divided), _mm_andnot_ps(use, v));
    }
    if constexpr (Clamp)
        return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
    // 0.5 with v's sign: half away from zero. A negative zero gets -0.5 and still gives 0; NaN
    // gives INT32_MIN either way.
    const __m128 sign = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u))));
    const __m128 half = _mm_or_ps(_mm_set1_ps(0.5f), sign);
    return _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(v, half)), _mm_set1_epi32(0xff));
}

template <bool Normalise, bool Clamp>
int storeSixteens(const float* values, const float* normalising, uint8_t* out, int n)
{
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const float* q = Normalise ? normalising + i : nullptr;
        const __m128i r0 = roundFour<Normalise, Clamp>(values + i, q);
        const __m128i r1 = roundFour<Normalise, Clamp>(values + i + 4, Normalise ? q + 4 : nullptr);
        const __m128i r2 = roundFour<Normalise, Clamp>(values + i + 8, Normalise ? q + 8 : nullptr);
        const __m128i r3 = roundFour<Normalise, Clamp>(values + i + 12, Normalise ? q + 12 : nullptr);
        // Signed saturation to 16 bits keeps every value below 0 (INT32_MIN too) negative and
        // every value above 255 above 255; the unsigned pack then clamps to 0..255. Without
        // clamping the values are bytes already.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    return i;
}

} // namespace

void storeLine8Sse2(const float* values, const float* normalising, uint8_t* out, int n, bool clamp)
{
    int i;
    if (normalising)
        i = clamp ? storeSixteens<true, true>(values, normalising, out, n)
                  : storeSixteens<true, false>(values, normalising, out, n);
    else
        i = clamp ? storeSixteens<false, true>(values, normalising, out, n)
                  : storeSixteens<false, false>(values, normalising, out, n);
    storeLine8(values + i, normalising ? normalising + i : nullptr, out + i, n - i, clamp);
}

} // namespace DataStorage
} // namespace Orvex
