/*
 * Computes one chain step of the three box passes four lanes at a time with SSE2, then writes the
 * staged pass 3 rows out transposed. boxChainStep4 does the whole step; the AVX step calls
 * boxChainLanes4 and storeStageTransposed for the lanes and rows its own blocks leave over. The
 * running sums carry over from step to step in sums, 64 floats per pass, so steps must follow one
 * another in row order.
 */
#include "algorithms/blur/detail/BoxChainStep.h"

#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {

namespace {

// sum + (J (a - b) + G (c - d)): the scalar pass's order of operations.
inline __m128 advance(__m128 s, __m128 a, __m128 b, __m128 c, __m128 d, __m128 J, __m128 G)
{
    // Float addition is not associative: regrouping these terms would change low bits, and chained
    // passes would no longer match passes run one by one.
    return _mm_add_ps(s, _mm_add_ps(_mm_mul_ps(J, _mm_sub_ps(a, b)), _mm_mul_ps(G, _mm_sub_ps(c, d))));
}

void fourLanes(const BoxChainRows& p, float* sums, float* stage, int steps, int l, __m128 J, __m128 G)
{
    __m128 s1 = _mm_load_ps(sums + l), s2 = _mm_load_ps(sums + 64 + l), s3 = _mm_load_ps(sums + 128 + l);
    // Pass 3 at row q adds pass 2's row q + r, still in s2, and needs row q + r - 1 from c3. With
    // r = 3 and q = 10 these are rows 13 and 12.
    __m128 c2 = _mm_load_ps(p.c2 + l), c3 = _mm_load_ps(p.c3 + l);
    for (int k = 0; k < steps; ++k) {
        // Pass 3 takes pass 2's row of the step before, pass 2 pass 1's: the three are
        // independent within a step.
        const __m128 n3 = advance(s3, s2, _mm_load_ps(p.d3[k] + l), c3, _mm_load_ps(p.d3[k + 1] + l), J, G);
        c3 = s2;
        const __m128 n2 = advance(s2, s1, _mm_load_ps(p.d2[k] + l), c2, _mm_load_ps(p.d2[k + 1] + l), J, G);
        c2 = s1;
        s1 = advance(s1, _mm_load_ps(p.a1[k + 1] + l), _mm_load_ps(p.d1[k] + l), _mm_load_ps(p.a1[k] + l),
                     _mm_load_ps(p.d1[k + 1] + l), J, G);
        s2 = n2;
        s3 = n3;
        // These stores must stay inside the loop: from k = 2r + 1 on, d2[k + 1] is the row written
        // as w1[k - 2r - 1]. With r = 3, k = 7 reads back what k = 0 stored.
        _mm_store_ps(p.w1[k] + l, s1);
        _mm_store_ps(p.w2[k] + l, s2);
        _mm_store_ps(stage + size_t(k) * 64 + size_t(l), s3);
    }
    _mm_store_ps(sums + l, s1);
    _mm_store_ps(sums + 64 + l, s2);
    _mm_store_ps(sums + 128 + l, s3);
}

} // namespace

void boxChainLanes4(const BoxChainRows& rows, float* sums, float* stage, const BoxParams& p, int steps, int lane,
                    int width)
{
    const __m128 J = _mm_set1_ps(p.outer), G = _mm_set1_ps(p.innerOnly);
    for (int l = lane; l < width; l += 4)
        fourLanes(rows, sums, stage, steps, l, J, G);
}

void boxChainStep4(const BoxChainRows& rows, float* sums, float* stage, const BoxParams& p, int steps, int width,
                   float* out, size_t stride)
{
    boxChainLanes4(rows, sums, stage, p, steps, 0, width);
    storeStageTransposed(stage, steps, width, out, stride);
}

void storeStageTransposed(const float* stage, int steps, int width, float* out, size_t stride)
{
    int k = 0;
    for (; k + 4 <= steps; k += 4) {
        const float* s = stage + size_t(k) * 64;
        for (int l = 0; l < width; l += 4) {
            __m128 v0 = _mm_load_ps(s + l), v1 = _mm_load_ps(s + 64 + l);
            __m128 v2 = _mm_load_ps(s + 128 + l), v3 = _mm_load_ps(s + 192 + l);
            _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
            float* o = out + size_t(l) * stride + size_t(k);
            // Stores are unaligned because out starts at the step's first row, which can be any
            // column of the transposed output.
            _mm_storeu_ps(o, v0);
            _mm_storeu_ps(o + stride, v1);
            _mm_storeu_ps(o + 2 * stride, v2);
            _mm_storeu_ps(o + 3 * stride, v3);
        }
    }
    for (; k < steps; ++k)
        for (int l = 0; l < width; ++l)
            out[size_t(l) * stride + size_t(k)] = stage[size_t(k) * 64 + size_t(l)];
}

} // namespace DataStorage
} // namespace Orvex
