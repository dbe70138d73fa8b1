// Planar to interleaved 8-bit rows (Interleave.h): the portable form and the SSE2 form, which
// unpacks 16 pixels at a time.

#include "algorithms/resampling/detail/Interleave.h"

#include <cstring>
#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {
namespace Detail {

void interleaveRowScalar(const uint8_t* const* planes, int n, int count, uint8_t* dst)
{
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < n; ++k)
            dst[size_t(i) * size_t(n) + size_t(k)] = planes[k][i];
}

void interleaveRowSSE2(const uint8_t* const* planes, int n, int count, uint8_t* dst)
{
    const uint8_t* p0 = planes[0];
    const uint8_t* p1 = planes[1];
    const uint8_t* p2 = planes[2];
    const uint8_t* p3 = n == 4 ? planes[3] : nullptr;
    const __m128i zero = _mm_setzero_si128();
    auto sixteen = [&](int i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + i));
        const __m128i d = p3 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + i)) : zero;
        const __m128i abLo = _mm_unpacklo_epi8(a, b), abHi = _mm_unpackhi_epi8(a, b);
        const __m128i cdLo = _mm_unpacklo_epi8(c, d), cdHi = _mm_unpackhi_epi8(c, d);
        __m128i px[4] = {_mm_unpacklo_epi16(abLo, cdLo), _mm_unpackhi_epi16(abLo, cdLo), _mm_unpacklo_epi16(abHi, cdHi),
                         _mm_unpackhi_epi16(abHi, cdHi)};
        if (p3) {
            for (int q = 0; q < 4; ++q)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(i + 4 * q) * 4), px[q]);
        } else {
            // Four bytes per pixel stored three apart: each store's last byte is overwritten by
            // the next pixel's first (the last one lands in the slack or the next row's start).
            uint8_t* o = dst + size_t(i) * 3;
            for (int q = 0; q < 4; ++q) {
                alignas(16) uint32_t w[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(w), px[q]);
                for (int j = 0; j < 4; ++j, o += 3)
                    std::memcpy(o, &w[j], 4);
            }
        }
    };
    int i = 0;
    for (; i + 16 <= count; i += 16)
        sixteen(i);
    // A short rest of a longer row: its last sixteen pixels once more (the same bytes again).
    if (i < count && count >= 16) {
        sixteen(count - 16);
        return;
    }
    const uint8_t* rest[4] = {p0 + i, p1 + i, p2 + i, p3 ? p3 + i : nullptr};
    interleaveRowScalar(rest, n, count - i, dst + size_t(i) * size_t(n));
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
