#pragma once
// Color dodge on the frame of SeparableModes.h: its per-element numerator, in the operation order
// its stored values depend on (single precision, one rounding per operation), and its SSE2 form.
// A white layer never divides by zero (the dodge proper needs Cs·as < as).

#include "processing/blend/SeparableFormula.h"

#include <emmintrin.h>

namespace Orvex::DataStorage {

// Three cases, the first that holds: the dodge proper where the premultiplied layer colour lies
// below the layer alpha (so 1 − Cs is never 0 there), min(1, Cb / (1 − Cs)) weighting as·ab with a
// NaN quotient passing; a blend value of 1 where the premultiplied backdrop is not 0 (a NaN counts
// as not 0); else 0.
struct internalFuncColorDodge
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float both = as * ab;
        const float ps = cs * as, pb = cb * ab;
        if (as > ps) {
            const float q = cb / (1.0f - cs);
            const float b = q > 1.0f ? 1.0f : q;
            return b * both + ((1.0f - ab) * ps + (1.0f - as) * pb);
        }
        if (pb != 0.0f)
            return ((1.0f - as) * pb + (1.0f - ab) * ps) + both;
        return (1.0f - ab) * ps;
    }
};

namespace Simd {
struct ColorDodgeFn
{
    static constexpr bool available = true;
    // The scalar numerator's three cases lane by lane, in its operation order, so that the two
    // forms agree to the bit (signs of zero and NaN included).
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 both = _mm_mul_ps(as, ab);
        const __m128 ps = _mm_mul_ps(cs, as), pb = _mm_mul_ps(cb, ab);
        const __m128 layerPart = _mm_mul_ps(_mm_sub_ps(one, ab), ps);
        const __m128 backdropPart = _mm_mul_ps(_mm_sub_ps(one, as), pb);
        const __m128 below = _mm_cmplt_ps(ps, as);
        __m128 dodge = _mm_setzero_ps();
        if (_mm_movemask_ps(below) != 0) {
            // min(1, t) with 1 first: a NaN quotient passes, as in the scalar form.
            const __m128 b = _mm_min_ps(one, _mm_div_ps(cb, _mm_sub_ps(one, cs)));
            dodge = _mm_add_ps(_mm_mul_ps(b, both), _mm_add_ps(layerPart, backdropPart));
        }
        const __m128 full = _mm_add_ps(_mm_add_ps(backdropPart, layerPart), both);
        const __m128 empty = _mm_cmpeq_ps(pb, _mm_setzero_ps());
        const __m128 rest = _mm_or_ps(_mm_and_ps(empty, layerPart), _mm_andnot_ps(empty, full));
        return _mm_or_ps(_mm_and_ps(below, dodge), _mm_andnot_ps(below, rest));
    }
};
} // namespace Simd

} // namespace Orvex::DataStorage
