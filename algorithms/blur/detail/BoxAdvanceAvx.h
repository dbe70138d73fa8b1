#pragma once

#include <immintrin.h>

// The box passes' step for the kernels picked at run time when the processor has AVX: only the
// functions marked ORVEX_AVX use its instructions, so their files build and link for any x86-64.
// No fused multiply-add: every lane computes exactly the scalar pass's operations in its order.
#define ORVEX_AVX __attribute__((target("avx")))

namespace Orvex {
namespace DataStorage {

// sum + (J (a - b) + G (c - d)): the scalar pass's order of operations.
ORVEX_AVX inline __m256 advance8(__m256 s, __m256 a, __m256 b, __m256 c, __m256 d, __m256 J, __m256 G)
{
    return _mm256_add_ps(s, _mm256_add_ps(_mm256_mul_ps(J, _mm256_sub_ps(a, b)), _mm256_mul_ps(G, _mm256_sub_ps(c, d))));
}

ORVEX_AVX inline __m128 advance4(__m128 s, __m128 a, __m128 b, __m128 c, __m128 d, __m128 J, __m128 G)
{
    return _mm_add_ps(s, _mm_add_ps(_mm_mul_ps(J, _mm_sub_ps(a, b)), _mm_mul_ps(G, _mm_sub_ps(c, d))));
}

} // namespace DataStorage
} // namespace Orvex
