#include "algorithms/blur/detail/BlurLines.h"

#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {

void loadLine8Sse2(const uint8_t* samples, const uint8_t* weights, float* out, int n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128 k = _mm_set1_ps(0.003921569f);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        const __m128i lo = _mm_unpacklo_epi8(s, zero), hi = _mm_unpackhi_epi8(s, zero);
        __m128 f[4] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)),
                       _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero))};
        if (weights) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
            const __m128i wl = _mm_unpacklo_epi8(w, zero), wh = _mm_unpackhi_epi8(w, zero);
            const __m128 g[4] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(wl, zero)),
                                 _mm_cvtepi32_ps(_mm_unpackhi_epi16(wl, zero)),
                                 _mm_cvtepi32_ps(_mm_unpacklo_epi16(wh, zero)),
                                 _mm_cvtepi32_ps(_mm_unpackhi_epi16(wh, zero))};
            for (int q = 0; q < 4; ++q)
                f[q] = _mm_mul_ps(f[q], _mm_mul_ps(g[q], k));
        }
        for (int q = 0; q < 4; ++q)
            _mm_storeu_ps(out + i + 4 * q, f[q]);
    }
    loadLine8(samples + i, weights ? weights + i : nullptr, out + i, n - i);
}

namespace {

// Four values to four int32 exactly like the scalar form: divided where |norm| > 1e-6, half
// away from zero, truncated (out of range and NaN give INT32_MIN, as cvttps does).
template <bool Normalise>
inline __m128i roundFour(__m128 v, const float* norm)
{
    if constexpr (Normalise) {
        const __m128 q = _mm_loadu_ps(norm);
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 use = _mm_cmpgt_ps(_mm_and_ps(q, absMask), _mm_set1_ps(1e-6f));
        const __m128 divided = _mm_div_ps(v, q);
        v = _mm_or_ps(_mm_and_ps(use, divided), _mm_andnot_ps(use, v));
    }
    const __m128 negative = _mm_cmplt_ps(v, _mm_setzero_ps());
    const __m128 half = _mm_or_ps(_mm_and_ps(negative, _mm_set1_ps(-0.5f)), _mm_andnot_ps(negative, _mm_set1_ps(0.5f)));
    return _mm_cvttps_epi32(_mm_add_ps(v, half));
}

template <bool Normalise, bool Clamp>
int storeSixteens(const float* values, const float* normalising, uint8_t* out, int n)
{
    const __m128i low = _mm_set1_epi32(0xff);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i r[4];
        for (int q = 0; q < 4; ++q)
            r[q] = roundFour<Normalise>(_mm_loadu_ps(values + i + 4 * q), Normalise ? normalising + i + 4 * q : nullptr);
        if constexpr (!Clamp) {
            for (int q = 0; q < 4; ++q)
                r[q] = _mm_and_si128(r[q], low);
        }
        // Signed saturation to 16 bits keeps every value below 0 (INT32_MIN too) negative and
        // every value above 255 above 255; the unsigned pack then clamps to 0..255. Without
        // clamping the values are bytes already.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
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
