// Column sums of 8-bit rows for the single-channel block averages (BlockReduce.h): the portable
// form and the SSE2 form, 16 samples at a time; both give the same sums.

#include "algorithms/resampling/detail/BlockColumns.h"

#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {
namespace Detail {

void addColumnsScalar(uint32_t* columns, const uint8_t* row, int count)
{
    for (int x = 0; x < count; ++x)
        columns[x] += row[x];
}

void addColumnsSSE2(uint32_t* columns, const uint8_t* row, int count)
{
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        const __m128i part[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                 _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
        for (int q = 0; q < 4; ++q) {
            __m128i* c = reinterpret_cast<__m128i*>(columns + x + 4 * q);
            _mm_storeu_si128(c, _mm_add_epi32(_mm_loadu_si128(c), part[q]));
        }
    }
    addColumnsScalar(columns + x, row + x, count - x);
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
