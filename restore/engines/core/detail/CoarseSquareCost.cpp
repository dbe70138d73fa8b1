/*
 * Sums squared byte differences between two pixel squares, in plain C++ and in SSE2. The SSE2 path
 * widens bytes to 16 bits, gathers the squares in four 32-bit lanes and folds those into one total
 * for each row. Both forms test the bound between rows, never inside one, which keeps their early
 * exits identical.
 */
#include "restore/engines/core/detail/CoarseSquareCost.h"

#include "simd/SimdLevel.h"

#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {

int coarseSquareCostScalar(const std::uint8_t* a, const std::uint8_t* b, int rowBytes, int rows,
                           std::size_t stride, int bound)
{
    int sum = 0;
    for (int i = 0; i < rows; ++i, a += stride, b += stride) {
        for (int k = 0; k < rowBytes; ++k) {
            const int d = int(a[k]) - int(b[k]);
            sum += d * d;
        }
        // A result at or above bound is a partial sum: it says the square is no better, not what
        // it costs.
        if (sum >= bound)
            return sum;
    }
    return sum;
}

namespace {

// Squares of the differences of the eight 16-bit lanes, summed in pairs onto acc.
inline __m128i addSquares(__m128i acc, __m128i a16, __m128i b16)
{
    // Widened bytes differ by -255 to 255, so no 16-bit lane wraps, and a pair of squares adds at
    // most 130050 to a 32-bit lane.
    const __m128i d = _mm_sub_epi16(a16, b16);
    return _mm_add_epi32(acc, _mm_madd_epi16(d, d));
}

inline int lanesSum(__m128i v)
{
    // Adds the swapped halves, then the swapped neighbours: lanes 1, 2, 3, 4 become 4, 6, 4, 6,
    // then 10 in each.
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

int rowSquares(const std::uint8_t* a, const std::uint8_t* b, int n)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        acc = addSquares(acc, _mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
        acc = addSquares(acc, _mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    }
    // The half-width load keeps the read inside the row: 27 bytes go as 16, 8, then 3 singly.
    if (k + 8 <= n) {
        const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + k));
        const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + k));
        acc = addSquares(acc, _mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
        k += 8;
    }
    int sum = lanesSum(acc);
    for (; k < n; ++k) {
        const int d = int(a[k]) - int(b[k]);
        sum += d * d;
    }
    return sum;
}

} // namespace

int coarseSquareCostSSE2(const std::uint8_t* a, const std::uint8_t* b, int rowBytes, int rows, std::size_t stride,
                         int bound)
{
    int sum = 0;
    for (int i = 0; i < rows; ++i, a += stride, b += stride) {
        sum += rowSquares(a, b, rowBytes);
        if (sum >= bound)
            return sum;
    }
    return sum;
}

CoarseSquareCostFunction selectCoarseSquareCost()
{
    return simdLevel() >= 1 ? &coarseSquareCostSSE2 : &coarseSquareCostScalar;
}

} // namespace DataStorage
} // namespace Orvex
