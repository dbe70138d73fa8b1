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
    const __m128i low3 = _mm_set_epi32(0, 0x00ffffff, 0, 0x00ffffff);
    const __m128i mid3 = _mm_set_epi32(0x0000ffff, int(0xff000000u), 0x0000ffff, int(0xff000000u));
    const __m128i low6 = _mm_set_epi32(0, 0, 0x0000ffff, -1);
    const __m128i next6 = _mm_set_epi32(0, -1, int(0xffff0000u), 0);
    auto sixteen = [&](int i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + i));
        const __m128i d = p3 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + i)) : zero;
        const __m128i abLo = _mm_unpacklo_epi8(a, b), abHi = _mm_unpackhi_epi8(a, b);
        const __m128i cdLo = _mm_unpacklo_epi8(c, d), cdHi = _mm_unpackhi_epi8(c, d);
        // Four named registers, not an array looped over: the loop is not unrolled at -O2 and
        // would send all four through the stack.
        const __m128i px0 = _mm_unpacklo_epi16(abLo, cdLo), px1 = _mm_unpackhi_epi16(abLo, cdLo);
        const __m128i px2 = _mm_unpacklo_epi16(abHi, cdHi), px3 = _mm_unpackhi_epi16(abHi, cdHi);
        if (p3) {
            __m128i* o = reinterpret_cast<__m128i*>(dst + size_t(i) * 4);
            _mm_storeu_si128(o, px0);
            _mm_storeu_si128(o + 1, px1);
            _mm_storeu_si128(o + 2, px2);
            _mm_storeu_si128(o + 3, px3);
        } else {
            // Each register's four pixels packed to twelve bytes: in each 64-bit half the odd
            // pixel's three bytes moved next to the even one's, then the upper half's six bytes
            // next to the lower half's; stored as eight bytes and four, nothing past the pixels.
            auto twelve = [&](__m128i px, uint8_t* o) {
                const __m128i u = _mm_or_si128(_mm_and_si128(px, low3), _mm_and_si128(_mm_srli_epi64(px, 8), mid3));
                const __m128i v = _mm_or_si128(_mm_and_si128(u, low6), _mm_and_si128(_mm_srli_si128(u, 2), next6));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), v);
                const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
                std::memcpy(o + 8, &last, 4);
            };
            uint8_t* o = dst + size_t(i) * 3;
            twelve(px0, o);
            twelve(px1, o + 12);
            twelve(px2, o + 24);
            twelve(px3, o + 36);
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
    // Short rows of four-sample pixels: four pixels at a time.
    if (p3)
        for (; i + 4 <= count; i += 4) {
            auto four = [&](const uint8_t* q) {
                int32_t v;
                std::memcpy(&v, q + i, 4);
                return _mm_cvtsi32_si128(v);
            };
            const __m128i ab = _mm_unpacklo_epi8(four(p0), four(p1)), cd = _mm_unpacklo_epi8(four(p2), four(p3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(i) * 4), _mm_unpacklo_epi16(ab, cd));
        }
    const uint8_t* rest[4] = {p0 + i, p1 + i, p2 + i, p3 ? p3 + i : nullptr};
    interleaveRowScalar(rest, n, count - i, dst + size_t(i) * size_t(n));
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
