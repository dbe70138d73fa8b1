#pragma once
// Color dodge and plus: their per-element numerators, scalar and SSE2, for the frame of
// detail/SeparableFrame.h (cs, as the layer's colour and alpha, cb, ab the backdrop's).
//
// Color dodge: B = min(1, Cb / (1 − Cs)) while the layer's premultiplied colour is below its
// alpha, 1 once it reaches it, and 0 where the backdrop contributes nothing (Cb·ab = 0), so a
// white layer never divides by zero. A NaN quotient stays NaN in the scalar form and counts as 1
// in the SSE2 form (minps), which is where the two may differ besides the frame's rounding.
// Plus: B = Cb + Cs, limited to 0…1 in the scalar form and from above only in the SSE2 form
// (the same for colours within 0…1; a NaN sum gives 1 there).
//
// Included by SeparableModes.h; not for other users.

#include <emmintrin.h>

namespace Orvex::DataStorage {

struct internalFuncColorDodge
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float p = cb * ab;
        const float q = cs * as;
        if (q < as) {
            const float t = cb / (1.0f - cs);
            const float b = 1.0f < t ? 1.0f : t;
            return b * (as * ab) + ((1.0f - ab) * q + (1.0f - as) * p);
        }
        if (p != 0.0f)
            return ((1.0f - as) * p + (1.0f - ab) * q) + as * ab;
        return (1.0f - ab) * q;
    }
};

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

struct ColorDodgeFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 p = _mm_mul_ps(cb, ab);
        const __m128 q = _mm_mul_ps(cs, as);
        const __m128 onlyLayer = _mm_mul_ps(_mm_sub_ps(one, ab), q);
        const __m128 empty = _mm_cmpeq_ps(p, _mm_setzero_ps());
        if (_mm_movemask_ps(empty) == 0xf)
            return onlyLayer;
        const __m128 below = _mm_cmplt_ps(q, as);
        __m128 b = one;
        if (_mm_movemask_ps(below) != 0) {
            const __m128 t = _mm_min_ps(_mm_div_ps(cb, _mm_sub_ps(one, cs)), one);
            b = _mm_or_ps(_mm_and_ps(below, t), _mm_andnot_ps(below, one));
        }
        const __m128 n = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, as), p), onlyLayer),
                                    _mm_mul_ps(b, _mm_mul_ps(as, ab)));
        return _mm_or_ps(_mm_and_ps(empty, onlyLayer), _mm_andnot_ps(empty, n));
    }
};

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
};

} // namespace Simd

} // namespace Orvex::DataStorage
