#include "storage/PixelSplit.h"

#include "simd/SimdLevel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex {
namespace DataStorage {

namespace {

void splitRowPortable(uint8_t* const dst[4], std::ptrdiff_t offset, const uint8_t* src, int from, int width)
{
    for (int k = 0; k < 4; ++k) {
        if (!dst[k])
            continue;
        uint8_t* d = dst[k] + offset;
        for (int x = from; x < width; ++x)
            d[x] = src[4 * x + k];
    }
}

#if defined(__SSE2__)
// Sixteen pixels' bytes regrouped by entry: three rounds of byte unpacks take pixels j and j + 4
// side by side, then j and j + 2, then j and j + 1 (entry k's bytes of pixels 0 … 7 in the low
// half of one register, of 8 … 15 in another); the 64-bit halves then make each entry's 16.
void splitSixteen(const uint8_t* s, __m128i (&entry)[4])
{
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
    const __m128i a0 = _mm_unpacklo_epi8(p0, p1), a1 = _mm_unpackhi_epi8(p0, p1);
    const __m128i a2 = _mm_unpacklo_epi8(p2, p3), a3 = _mm_unpackhi_epi8(p2, p3);
    const __m128i b0 = _mm_unpacklo_epi8(a0, a1), b1 = _mm_unpackhi_epi8(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi8(a2, a3), b3 = _mm_unpackhi_epi8(a2, a3);
    const __m128i c0 = _mm_unpacklo_epi8(b0, b1), c1 = _mm_unpackhi_epi8(b0, b1);  // 0 and 1, 2 and 3 of 0 … 7
    const __m128i c2 = _mm_unpacklo_epi8(b2, b3), c3 = _mm_unpackhi_epi8(b2, b3);  // the same of 8 … 15
    entry[0] = _mm_unpacklo_epi64(c0, c2);
    entry[1] = _mm_unpackhi_epi64(c0, c2);
    entry[2] = _mm_unpacklo_epi64(c1, c3);
    entry[3] = _mm_unpackhi_epi64(c1, c3);
}

void splitRowSSE2(uint8_t* const dst[4], std::ptrdiff_t offset, const uint8_t* src, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i entry[4];
        splitSixteen(src + 4 * x, entry);
        for (int k = 0; k < 4; ++k)
            if (dst[k])
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[k] + offset + x), entry[k]);
    }
    splitRowPortable(dst, offset, src, x, width);
}
#endif

}  // namespace

void splitPixels8x4Portable(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src,
                            std::ptrdiff_t srcStride, int width, int rows)
{
    for (int r = 0; r < rows; ++r)
        splitRowPortable(dst, r * dstStride, src + r * srcStride, 0, width);
}

void splitPixels8x4(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src, std::ptrdiff_t srcStride,
                    int width, int rows)
{
#if defined(__SSE2__)
    if (simdLevel() >= 1) {
        for (int r = 0; r < rows; ++r)
            splitRowSSE2(dst, r * dstStride, src + r * srcStride, width);
        return;
    }
#endif
    splitPixels8x4Portable(dst, dstStride, src, srcStride, width, rows);
}

}  // namespace DataStorage
}  // namespace Orvex
