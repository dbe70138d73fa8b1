#include "processing/AlphaBlendAvx2.h"

#include "processing/AlphaBlendSSE2.h"
#include "processing/AlphaBlendUniformU8.h"
#include "processing/KernelSupport.h"
#include "simd/SimdConstants.h"
#include "storage/ChannelType.h"

#include <immintrin.h>

#define ORVEX_AVX2 __attribute__((target("avx2")))
#define ORVEX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace Orvex::DataStorage {

namespace {

// Quarter i of 32 bytes as eight floats, v × k8: lanes 4i … 4i + 3 and 16 + 4i … 19 + 4i (the
// unpacks work within each half; the packs below restore the order).
template <int I> ORVEX_AVX2_INLINE __m256 quarterF(__m256i v, __m256 k8)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = I < 2 ? _mm256_unpacklo_epi8(v, zero) : _mm256_unpackhi_epi8(v, zero);
    const __m256i q = (I & 1) ? _mm256_unpackhi_epi16(half, zero) : _mm256_unpacklo_epi16(half, zero);
    return _mm256_mul_ps(_mm256_cvtepi32_ps(q), k8);
}

// Quarter i of the result: (w + x) − w·x with w = s2 × op, times 255, rounded to an integer.
template <int I> ORVEX_AVX2_INLINE __m256i unitedQuarter(__m256i a, __m256i b, __m256 op, __m256 k8)
{
    const __m256 x = quarterF<I>(a, k8);
    const __m256 w = _mm256_mul_ps(quarterF<I>(b, k8), op);
    const __m256 r = _mm256_sub_ps(_mm256_add_ps(w, x), _mm256_mul_ps(w, x));
    return _mm256_cvtps_epi32(_mm256_mul_ps(r, _mm256_set1_ps(255.0f)));
}

ORVEX_AVX2_INLINE void group32(uint8_t* dst, const uint8_t* s1, const uint8_t* s2, __m256 op, __m256 k8)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s2));
    // The low byte of each value saturated to int16, as the SSE2 form stores it.
    const __m256i lowByte = _mm256_set1_epi16(255);
    const __m256i lo = _mm256_and_si256(
        _mm256_packs_epi32(unitedQuarter<0>(a, b, op, k8), unitedQuarter<1>(a, b, op, k8)), lowByte);
    const __m256i hi = _mm256_and_si256(
        _mm256_packs_epi32(unitedQuarter<2>(a, b, op, k8), unitedQuarter<3>(a, b, op, k8)), lowByte);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_packus_epi16(lo, hi));
}

// Eight lanes of a line: ⌊(a·m + c) / 2^15⌋ from the pairs (a, 1).
template <bool High> ORVEX_AVX2_INLINE __m256i lineQuarter(__m256i a16, __m256i mc)
{
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i pair = High ? _mm256_unpackhi_epi16(a16, one) : _mm256_unpacklo_epi16(a16, one);
    return _mm256_srai_epi32(_mm256_madd_epi16(pair, mc), 15);
}

// 32 lanes of the narrow line (a·2^8 as the high byte of each 16-bit lane; the order comes back
// in the pack).
ORVEX_AVX2_INLINE __m256i narrowGroup(__m256i a, __m256i m, __m256i c, __m256i k)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, a), m), c), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, a), m), c), 8);
    return _mm256_add_epi8(_mm256_packus_epi16(lo, hi), k);
}

ORVEX_AVX2 void narrowRowsAvx2(const ISize* size, const UniformAlphaLine& line, uint8_t* dst, const uint8_t* s1,
                               int wide)
{
    const __m256i m = _mm256_set1_epi16(int16_t(uint16_t(line.m)));
    const __m256i c = _mm256_set1_epi16(int16_t(line.c));
    const __m256i k = _mm256_set1_epi8(char(line.k));
    for (int y = 0; y < size->height; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * KernelRowPitch;
        for (int x = 0; x < wide; x += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + row + x));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + row + x), narrowGroup(a, m, c, k));
        }
    }
}

// 32 lanes of the wide line at a time.
ORVEX_AVX2 void wideRowsAvx2(const ISize* size, const UniformAlphaLine& line, uint8_t* dst, const uint8_t* s1, int wide)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i mc = _mm256_set1_epi32(int(uint32_t(line.m) | (uint32_t(line.c) << 16)));
    const __m256i k = _mm256_set1_epi16(int16_t(line.k));
    for (int y = 0; y < size->height; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * KernelRowPitch;
        for (int x = 0; x < wide; x += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + row + x));
            const __m256i lo = _mm256_unpacklo_epi8(a, zero), hi = _mm256_unpackhi_epi8(a, zero);
            const __m256i r0 = _mm256_add_epi16(_mm256_packs_epi32(lineQuarter<false>(lo, mc), lineQuarter<true>(lo, mc)), k);
            const __m256i r1 = _mm256_add_epi16(_mm256_packs_epi32(lineQuarter<false>(hi, mc), lineQuarter<true>(hi, mc)), k);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + row + x), _mm256_packus_epi16(r0, r1));
        }
    }
}

} // namespace

ORVEX_AVX2 void alphaBlendU8Avx2(const ISize* size, float opacity, uint8_t* dst, const uint8_t* s1,
                                 const uint8_t* s2)
{
    const __m256 op = _mm256_set1_ps(opacity);
    const __m256 k8 = _mm256_set1_ps(_mm_cvtss_f32(simdConstF(kF32x4_K8)));
    const int wide = size->width & ~31;
    for (int y = 0; y < size->height; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * KernelRowPitch;
        for (int x = 0; x < wide; x += 32)
            group32(dst + row + x, s1 + row + x, s2 + row + x, op, k8);
    }
    if (wide != size->width) {
        const ISize last(size->width - wide, size->height);
        alphaBlendSSE2<ChannelU8, ChannelU8, ChannelU8>(&last, 16, opacity, dst + wide, s1 + wide, s2 + wide);
    }
}

// The uniform source 2's rows by their line, 32 lanes at a time (the unpacks and packs work within
// each half, so the order comes back).
ORVEX_AVX2 void uniformAlphaRowsAvx2(const ISize* size, const UniformAlphaLine& line, uint8_t* dst, const uint8_t* s1)
{
    const int wide = size->width & ~31;
    if (line.narrow)
        narrowRowsAvx2(size, line, dst, s1, wide);
    else
        wideRowsAvx2(size, line, dst, s1, wide);
    if (wide != size->width) {
        const ISize last(size->width - wide, size->height);
        uniformAlphaRowsSse2(&last, line, dst + wide, s1 + wide);
    }
}

} // namespace Orvex::DataStorage
