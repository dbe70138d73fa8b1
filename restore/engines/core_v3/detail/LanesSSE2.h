#pragma once

// SSE2 lane helpers shared by the row kernels of ns_Pentimore_v3; included by their SSE2 sources
// only.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace Orvex {
namespace ns_Pentimore_v3 {
namespace LanesSSE2 {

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

// All-ones 32-bit lanes where the four mask bytes equal the marker.
inline __m128i markerLanes(const std::uint8_t* mask, std::uint8_t marker)
{
    std::int32_t four;
    std::memcpy(&four, mask, 4);
    __m128i m = _mm_cmpeq_epi8(_mm_cvtsi32_si128(four), _mm_set1_epi8(char(marker)));
    m = _mm_unpacklo_epi8(m, m);
    return _mm_unpacklo_epi16(m, m);
}

} // namespace LanesSSE2
} // namespace ns_Pentimore_v3
} // namespace Orvex
