#include "storage/PixelSplit.h"

#include "simd/SimdLevel.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex {
namespace DataStorage {

namespace {

// Samples of one byte: Wide writes byte * 257 as a 16-bit sample.
template <bool Wide> constexpr std::ptrdiff_t kSampleBytes = Wide ? 2 : 1;

template <bool Wide> inline void storeByte(uint8_t* d, uint8_t v)
{
    if constexpr (Wide) {
        const uint16_t w = uint16_t(v * 257u);
        std::memcpy(d, &w, 2);
    } else {
        *d = v;
    }
}

template <bool Wide>
void splitRowPortable(uint8_t* const dst[4], std::ptrdiff_t offset, const uint8_t* src, int from, int width)
{
    for (int k = 0; k < 4; ++k) {
        if (!dst[k])
            continue;
        uint8_t* d = dst[k] + offset;
        for (int x = from; x < width; ++x)
            storeByte<Wide>(d + x * kSampleBytes<Wide>, src[4 * x + k]);
    }
}

template <bool Wide>
void splitPortable(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src, std::ptrdiff_t srcStride,
                   int width, int rows)
{
    for (int r = 0; r < rows; ++r)
        splitRowPortable<Wide>(dst, r * dstStride, src + r * srcStride, 0, width);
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

// 16 samples: the bytes, or each byte beside itself (v | v << 8 == v * 257).
template <bool Wide> inline void storeSamples(uint8_t* d, __m128i v)
{
    if constexpr (Wide) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi8(v, v));
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }
}

template <bool Wide>
void splitRowSSE2(uint8_t* const dst[4], std::ptrdiff_t offset, const uint8_t* src, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i entry[4];
        splitSixteen(src + 4 * x, entry);
        for (int k = 0; k < 4; ++k)
            if (dst[k])
                storeSamples<Wide>(dst[k] + offset + x * kSampleBytes<Wide>, entry[k]);
    }
    splitRowPortable<Wide>(dst, offset, src, x, width);
}
#endif

template <bool Wide>
void split(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src, std::ptrdiff_t srcStride, int width,
           int rows)
{
#if defined(__SSE2__)
    if (simdLevel() >= 1) {
        for (int r = 0; r < rows; ++r)
            splitRowSSE2<Wide>(dst, r * dstStride, src + r * srcStride, width);
        return;
    }
#endif
    splitPortable<Wide>(dst, dstStride, src, srcStride, width, rows);
}

// The bits of the bytes that differ from the first pixel's somewhere in row r, ORed into diff.
template <bool Simd> uint32_t rowDifference(const uint8_t* s, int width, uint32_t first)
{
    uint32_t diff = 0;
    int x = 0;
#if defined(__SSE2__)
    if constexpr (Simd) {
        const __m128i f = _mm_set1_epi32(int(first));
        __m128i acc = _mm_setzero_si128();
        for (; x + 4 <= width; x += 4)
            acc = _mm_or_si128(acc, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x)), f));
        acc = _mm_or_si128(acc, _mm_srli_si128(acc, 8));
        acc = _mm_or_si128(acc, _mm_srli_si128(acc, 4));
        diff = uint32_t(_mm_cvtsi128_si32(acc));
    }
#endif
    for (; x < width; ++x) {
        uint32_t p;
        std::memcpy(&p, s + 4 * x, 4);
        diff |= p ^ first;
    }
    return diff;
}

template <bool Simd> unsigned uniformBytes(const uint8_t* src, std::ptrdiff_t srcStride, int width, int rows)
{
    if (width <= 0 || rows <= 0)
        return 0;
    uint32_t first, diff = 0;
    std::memcpy(&first, src, 4);
    uint8_t d[4] = {};
    for (int r = 0; r < rows; ++r) {
        diff |= rowDifference<Simd>(src + r * srcStride, width, first);
        std::memcpy(d, &diff, 4);
        if (d[0] && d[1] && d[2] && d[3])
            return 0;
    }
    unsigned bits = 0;
    for (int k = 0; k < 4; ++k)
        if (!d[k])
            bits |= 1u << k;
    return bits;
}

}  // namespace

void splitPixels8x4Portable(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src,
                            std::ptrdiff_t srcStride, int width, int rows)
{
    splitPortable<false>(dst, dstStride, src, srcStride, width, rows);
}

void splitPixels8x4(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src, std::ptrdiff_t srcStride,
                    int width, int rows)
{
    split<false>(dst, dstStride, src, srcStride, width, rows);
}

void splitPixels8x4To16Portable(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src,
                                std::ptrdiff_t srcStride, int width, int rows)
{
    splitPortable<true>(dst, dstStride, src, srcStride, width, rows);
}

void splitPixels8x4To16(uint8_t* const dst[4], std::ptrdiff_t dstStride, const uint8_t* src,
                        std::ptrdiff_t srcStride, int width, int rows)
{
    split<true>(dst, dstStride, src, srcStride, width, rows);
}

unsigned uniformBytes8x4Portable(const uint8_t* src, std::ptrdiff_t srcStride, int width, int rows)
{
    return uniformBytes<false>(src, srcStride, width, rows);
}

unsigned uniformBytes8x4(const uint8_t* src, std::ptrdiff_t srcStride, int width, int rows)
{
#if defined(__SSE2__)
    if (simdLevel() >= 1)
        return uniformBytes<true>(src, srcStride, width, rows);
#endif
    return uniformBytes<false>(src, srcStride, width, rows);
}

}  // namespace DataStorage
}  // namespace Orvex
