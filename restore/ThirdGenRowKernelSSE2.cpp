#include "restore/ThirdGenRowKernel.h"

#include <emmintrin.h>

#include <cstring>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

// Squared B, G, R differences of four pixel pairs as four int32 (alpha masked off).
inline __m128i squaredDifferences(__m128i c, __m128i t)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(0x00ffffff);
    c = _mm_and_si128(c, rgb);
    t = _mm_and_si128(t, rgb);
    const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(c, zero));
    // (b² + g², r² + 0) per pixel, then the two halves of each pixel added.
    const __m128i mlo = _mm_madd_epi16(dlo, dlo); // p0a p0b p1a p1b
    const __m128i mhi = _mm_madd_epi16(dhi, dhi); // p2a p2b p3a p3b
    const __m128 flo = _mm_castsi128_ps(mlo), fhi = _mm_castsi128_ps(mhi);
    const __m128i a = _mm_castps_si128(_mm_shuffle_ps(flo, fhi, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i b = _mm_castps_si128(_mm_shuffle_ps(flo, fhi, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_epi32(a, b); // p0 p1 p2 p3
}

// All-ones 64-bit lanes where the mask byte equals the marker, for elements 0-1 and 2-3.
inline void knownLanes(const std::uint8_t* mask, std::uint8_t marker, __m128d& lo, __m128d& hi)
{
    std::int32_t four;
    std::memcpy(&four, mask, 4);
    __m128i m = _mm_cmpeq_epi8(_mm_cvtsi32_si128(four), _mm_set1_epi8(char(marker)));
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_unpacklo_epi16(m, m);
    lo = _mm_castsi128_pd(_mm_unpacklo_epi32(m, m));
    hi = _mm_castsi128_pd(_mm_unpackhi_epi32(m, m));
}

} // namespace

void rowProductsSSE2(const std::uint32_t* candidate, const std::uint8_t* candidateMask, std::uint8_t knownMarker,
                     const std::uint32_t* target, const double* weights, int count, double* products,
                     double* countedWeights)
{
    for (int g = 0; g < count; g += 4) {
        __m128i c;
        __m128d klo = _mm_castsi128_pd(_mm_set1_epi32(-1)), khi = klo;
        if (g + 4 <= count) {
            c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate + g));
            if (candidateMask)
                knownLanes(candidateMask + g, knownMarker, klo, khi);
        } else {
            // The tail: the missing elements read as known zeros; their weights are 0.
            std::uint32_t px[4] = {0, 0, 0, 0};
            std::uint8_t mk[4] = {knownMarker, knownMarker, knownMarker, knownMarker};
            std::memcpy(px, candidate + g, std::size_t(count - g) * 4);
            if (candidateMask) {
                std::memcpy(mk, candidateMask + g, std::size_t(count - g));
                knownLanes(mk, knownMarker, klo, khi);
            }
            c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
        }
        const __m128i d = squaredDifferences(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + g)));
        const __m128d wa = _mm_and_pd(_mm_loadu_pd(weights + g), klo);
        const __m128d wb = _mm_and_pd(_mm_loadu_pd(weights + g + 2), khi);
        _mm_storeu_pd(products + g, _mm_mul_pd(wa, _mm_cvtepi32_pd(d)));
        _mm_storeu_pd(products + g + 2, _mm_mul_pd(wb, _mm_cvtepi32_pd(_mm_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2)))));
        if (countedWeights) {
            _mm_storeu_pd(countedWeights + g, wa);
            _mm_storeu_pd(countedWeights + g + 2, wb);
        }
    }
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
