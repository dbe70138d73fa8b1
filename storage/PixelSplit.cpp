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
// Byte k of 16 pixels: each 32-bit lane shifted down by 8k and masked, then narrowed twice
// (values stay within 0..255, so neither saturating pack changes them).
inline __m128i byteOfPixels(__m128i p0, __m128i p1, __m128i p2, __m128i p3, int k)
{
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i shift = _mm_cvtsi32_si128(8 * k);
    const __m128i a = _mm_and_si128(_mm_srl_epi32(p0, shift), mask);
    const __m128i b = _mm_and_si128(_mm_srl_epi32(p1, shift), mask);
    const __m128i c = _mm_and_si128(_mm_srl_epi32(p2, shift), mask);
    const __m128i d = _mm_and_si128(_mm_srl_epi32(p3, shift), mask);
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

void splitRowSSE2(uint8_t* const dst[4], std::ptrdiff_t offset, const uint8_t* src, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint8_t* s = src + 4 * x;
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
        for (int k = 0; k < 4; ++k)
            if (dst[k])
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[k] + offset + x), byteOfPixels(p0, p1, p2, p3, k));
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
