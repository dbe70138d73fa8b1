/*
 * Counts twins four entries at a time, with lane masks in place of branches, and leaves the last n
 * % 4 entries to the scalar form, so no load runs past the arrays.
 */
#include "restore/engines/core_v3/detail/NearbyTwins.h"

#include <emmintrin.h>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

inline __m128i load(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// All-ones lanes where v lies within 1 of c: c - 2 < v < c + 2.
inline __m128i within1(__m128i v, __m128i below, __m128i above)
{
    return _mm_and_si128(_mm_cmpgt_epi32(v, below), _mm_cmplt_epi32(v, above));
}

} // namespace

int nearbyTwinsSSE2(const std::int32_t* sx, const std::int32_t* sy, const std::int32_t* px, const std::int32_t* py,
                    int n, int cx, int cy)
{
    const __m128i vcx = _mm_set1_epi32(cx), vcy = _mm_set1_epi32(cy);
    const __m128i xBelow = _mm_set1_epi32(cx - 2), xAbove = _mm_set1_epi32(cx + 2);
    const __m128i yBelow = _mm_set1_epi32(cy - 2), yAbove = _mm_set1_epi32(cy + 2);
    __m128i sum = _mm_setzero_si128(); // minus the twins, per lane
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i near = _mm_and_si128(within1(load(sx + i), xBelow, xAbove), within1(load(sy + i), yBelow, yAbove));
        const __m128i continues = _mm_and_si128(_mm_cmpeq_epi32(load(px + i), vcx), _mm_cmpeq_epi32(load(py + i), vcy));
        // Each twin's lane is all ones, that is -1, so adding the masks counts downwards. The
        // andnot inverts its first operand: near and not continues.
        sum = _mm_add_epi32(sum, _mm_andnot_si128(continues, near));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    // The two folds above leave the total in the lowest lane; for n = 10 it covers entries 0 to 7,
    // and the scalar call adds 8 and 9.
    return -_mm_cvtsi128_si32(sum) + nearbyTwinsScalar(sx + i, sy + i, px + i, py + i, n - i, cx, cy);
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
