#pragma once
// Plus: its per-element numerator, scalar and SSE2, for the frame of detail/SeparableFrame.h
// (cs, as the layer's colour and alpha, cb, ab the backdrop's). Color dodge is in
// processing/blend/ColorDodgeMode.h.
// Plus: B = Cb + Cs, limited to 0…1 in the scalar form and from above only in the SSE2 form
// (the same for colours within 0…1; a NaN sum gives 1 there). The SSE2 formula also has an AVX
// form of eight lanes with the same operations.
//
// Included by SeparableModes.h; not for other users.

#include <emmintrin.h>
#include <immintrin.h>

namespace Orvex::DataStorage {

struct internalFuncPlus
{
    static float compose(float cs, float cb, float as, float ab)
    {
        float b = cb + cs;
        if (b > 1.0f)
            b = 1.0f;
        else if (b < 0.0f)
            b = 0.0f;
        return ((cs * as) * (1.0f - ab) + (cb * ab) * (1.0f - as)) + (b * ab) * as;
    }
};

namespace Simd {

struct PlusFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 m = _mm_min_ps(_mm_add_ps(cb, cs), one);
        return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(m, ab), as),
                          _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, as), _mm_mul_ps(cb, ab)),
                                     _mm_mul_ps(_mm_sub_ps(one, ab), _mm_mul_ps(cs, as))));
    }
    // The same on eight lanes, operation for operation.
    static constexpr bool avx = true;
    __attribute__((target("avx"))) static __m256 compose(__m256 cs, __m256 cb, __m256 as, __m256 ab)
    {
        const __m256 one = _mm256_set1_ps(1.0f);
        const __m256 m = _mm256_min_ps(_mm256_add_ps(cb, cs), one);
        return _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(m, ab), as),
                             _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, as), _mm256_mul_ps(cb, ab)),
                                           _mm256_mul_ps(_mm256_sub_ps(one, ab), _mm256_mul_ps(cs, as))));
    }
};

} // namespace Simd

} // namespace Orvex::DataStorage
