/*
 * Computes the row products four elements a round: the squared differences come out as 32-bit
 * integers, are widened in two pairs to doubles and multiplied by weights that the known lanes
 * have kept or cleared. Full groups are read straight from the caller's arrays, while a last group
 * of 1 to 3 goes through padded copies.
 */
#include "restore/engines/core_v3/detail/LanesSSE2.h"
#include "restore/engines/core_v3/detail/RowProducts.h"

#include <emmintrin.h>

#include <cstring>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

using LanesSSE2::squaredDifferences;

// All-ones 64-bit lanes where the mask byte equals the marker, for elements 0-1 and 2-3.
inline void knownLanes(const std::uint8_t* mask, std::uint8_t marker, __m128d& lo, __m128d& hi)
{
    const __m128i m = LanesSSE2::markerLanes(mask, marker);
    // Pairing each 32-bit lane with itself widens it to 64 bits: lanes a b c d become a a b b here
    // and c c d d below.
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
        // Stays all ones when there is no mask, so the AND below leaves the weights as they are.
        __m128d klo = _mm_castsi128_pd(_mm_set1_epi32(-1)), khi = klo;
        if (g + 4 <= count) {
            c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate + g));
            if (candidateMask)
                knownLanes(candidateMask + g, knownMarker, klo, khi);
        } else {
            // The tail: the missing elements read as known zeros; their weights are 0.
            std::uint32_t px[4] = {0, 0, 0, 0};
            std::uint8_t mk[4] = {knownMarker, knownMarker, knownMarker, knownMarker};
            // Copies only what the row still has: with count 6 and g 4, two pixels, so
            // candidate[6] is not touched.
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
        // The conversion takes only the two low integers, so the shuffle first brings elements 2
        // and 3 down.
        _mm_storeu_pd(products + g + 2, _mm_mul_pd(wb, _mm_cvtepi32_pd(_mm_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2)))));
        if (countedWeights) {
            _mm_storeu_pd(countedWeights + g, wa);
            _mm_storeu_pd(countedWeights + g + 2, wb);
        }
    }
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
