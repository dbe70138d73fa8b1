#include "algorithms/blur/detail/BlurLines.h"

#include <immintrin.h>

// Only the functions marked ORVEX_AVX2 use its instructions, so that the file builds and links
// for any x86-64; they run only where the processor has AVX2.
#define ORVEX_AVX2 __attribute__((target("avx2")))

namespace Orvex {
namespace DataStorage {

namespace {

// Eight values to eight int32 as the scalar form rounds them (see roundFour of the SSE2 form).
template <bool Clamp>
ORVEX_AVX2 inline __m256i roundEight(const float* values)
{
    const __m256 v = _mm256_loadu_ps(values);
    if constexpr (Clamp)
        return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
    const __m256 sign = _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(int(0x80000000u))));
    const __m256 half = _mm256_or_ps(_mm256_set1_ps(0.5f), sign);
    return _mm256_and_si256(_mm256_cvttps_epi32(_mm256_add_ps(v, half)), _mm256_set1_epi32(0xff));
}

template <bool Clamp>
ORVEX_AVX2 int storeThirtyTwos(const float* values, uint8_t* out, int n)
{
    // The packs work within 128-bit halves: the dwords of the result come out as 0 2 4 6 1 3 5 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i r0 = roundEight<Clamp>(values + i), r1 = roundEight<Clamp>(values + i + 8);
        const __m256i r2 = roundEight<Clamp>(values + i + 16), r3 = roundEight<Clamp>(values + i + 24);
        // Signed saturation to 16 bits, then unsigned to 8: below 0 (INT32_MIN too) gives 0,
        // above 255 gives 255; unclamped values are bytes already.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(r0, r1), _mm256_packs_epi32(r2, r3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(bytes, order));
    }
    return i;
}

} // namespace

ORVEX_AVX2 void loadLine8Avx2(const uint8_t* samples, const uint8_t* weights, float* out, int n)
{
    if (weights) {
        loadLine8Sse2(samples, weights, out, n);
        return;
    }
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + i));
        _mm256_storeu_ps(out + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(s)));
    }
    if (i < n)
        loadLine8(samples + i, nullptr, out + i, n - i);
}

ORVEX_AVX2 void storeLine8Avx2(const float* values, const float* normalising, uint8_t* out, int n, bool clamp)
{
    if (normalising) {
        storeLine8Sse2(values, normalising, out, n, clamp);
        return;
    }
    const int i = clamp ? storeThirtyTwos<true>(values, out, n) : storeThirtyTwos<false>(values, out, n);
    // Lines are mostly 64 samples: nothing is left.
    if (i < n)
        storeLine8Sse2(values + i, nullptr, out + i, n - i, clamp);
}

} // namespace DataStorage
} // namespace Orvex
