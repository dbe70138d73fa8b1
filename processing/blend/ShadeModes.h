#pragma once
// Darken, lighten, multiply, screen, color burn and linear burn: their per-element numerators,
// scalar and SSE2, on the frame of SeparableModes.h. Each numerator is written in the operation
// order its stored values depend on (single precision, one rounding per operation); the SSE2
// forms run the same operations four lanes at a time, so both forms give the same numerator
// bit for bit, and the frame stores both alike.
//
// Names: cs, cb the layer and backdrop colours (complemented when the kernel's flag is set),
// as the layer alpha times the opacity, ab the backdrop alpha.

#include "processing/blend/SeparableFormula.h"

#include <emmintrin.h>

namespace Orvex::DataStorage {

// The darker of the two blend terms (Cs·as)·ab and (Cb·ab)·as: the first only when it is smaller,
// so ties and NaN take the backdrop term.
struct internalFuncDarken
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float p = cb * ab, q = cs * as;
        const float t = ((1.0f - as) * p + (1.0f - ab) * q) + 0.0f;
        const float m1 = q * ab + 0.0f, m2 = p * as + 0.0f;
        return t + (m1 < m2 ? m1 : m2);
    }
};
// The lighter term, the layer's only when it is larger.
struct internalFuncLighten
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float b = cb * ab, l = cs * as;
        const float s = (1.0f - as) * b + (1.0f - ab) * l;
        const float m1 = l * ab, m2 = b * as;
        return s + (m1 > m2 ? m1 : m2);
    }
};
// The product Ps·Pb of the premultiplied colours is the multiply term.
struct internalFuncMultiply
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float ps = cs * as, pb = cb * ab;
        return ((1.0f - ab) * ps + (1.0f - as) * pb) + ps * pb;
    }
};
// Source-over with the screen value reduces to ps + pb − ps·pb.
struct internalFuncScreen
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float ps = cs * as, pb = cb * ab;
        return (ps + pb) - ps * pb;
    }
};
// A layer colour of 0 is decided on the premultiplied colour: the burn value is then 1 only over
// a backdrop at its maximum (Pb = ab). Elsewhere the term enters as as·ab − min(1, (1 − Cb)/Cs)·as·ab,
// a NaN quotient passing.
struct internalFuncColorBurn
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float ps = cs * as, pb = ab * cb, both = as * ab;
        if (ps == 0.0f) {
            const float n = pb * (1.0f - as);
            return pb == ab ? n + both : n;
        }
        const float q = (1.0f - cb) / cs;
        const float m = 1.0f < q ? 1.0f : q;
        return (((1.0f - ab) * ps + pb * (1.0f - as)) + both) - m * both;
    }
};
// Cb + Cs − 1 limited to 0…1 (NaN passes), weighted (B·ab)·as.
struct internalFuncLinearBurn
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float h = (cb + cs) - 1.0f;
        const float b = h > 1.0f ? 1.0f : (h < 0.0f ? 0.0f : h);
        return ((cs * as) * (1.0f - ab) + (cb * ab) * (1.0f - as)) + (b * ab) * as;
    }
};

namespace Simd {

namespace ShadeDetail {
inline __m128 one()
{
    return _mm_set1_ps(1.0f);
}
inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
} // namespace ShadeDetail

// _mm_min_ps(a, b) is a < b ? a : b and _mm_max_ps(a, b) a > b ? a : b, the scalar tests exactly.
struct DarkenFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = ShadeDetail::one(), zero = _mm_setzero_ps();
        const __m128 p = _mm_mul_ps(cb, ab), q = _mm_mul_ps(cs, as);
        const __m128 t = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, as), p), _mm_mul_ps(_mm_sub_ps(one, ab), q)), zero);
        const __m128 m1 = _mm_add_ps(_mm_mul_ps(q, ab), zero), m2 = _mm_add_ps(_mm_mul_ps(p, as), zero);
        return _mm_add_ps(t, _mm_min_ps(m1, m2));
    }
};
struct LightenFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = ShadeDetail::one();
        const __m128 b = _mm_mul_ps(cb, ab), l = _mm_mul_ps(cs, as);
        const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, as), b), _mm_mul_ps(_mm_sub_ps(one, ab), l));
        return _mm_add_ps(s, _mm_max_ps(_mm_mul_ps(l, ab), _mm_mul_ps(b, as)));
    }
};
struct MultiplyFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = ShadeDetail::one();
        const __m128 ps = _mm_mul_ps(cs, as), pb = _mm_mul_ps(cb, ab);
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, ab), ps), _mm_mul_ps(_mm_sub_ps(one, as), pb)),
                          _mm_mul_ps(ps, pb));
    }
};
struct ScreenFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 ps = _mm_mul_ps(cs, as), pb = _mm_mul_ps(cb, ab);
        return _mm_sub_ps(_mm_add_ps(ps, pb), _mm_mul_ps(ps, pb));
    }
};
// Both branches of the scalar form, chosen per lane; the quotient of a zero layer colour is
// computed and discarded (the processor's exceptions stay masked).
struct ColorBurnFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = ShadeDetail::one(), zero = _mm_setzero_ps();
        const __m128 ps = _mm_mul_ps(cs, as), pb = _mm_mul_ps(ab, cb), both = _mm_mul_ps(as, ab);
        const __m128 bare = _mm_mul_ps(pb, _mm_sub_ps(one, as));
        const __m128 white = _mm_cmpeq_ps(pb, ab);
        const __m128 flat = ShadeDetail::select(white, _mm_add_ps(bare, both), bare);
        const __m128 m = _mm_min_ps(one, _mm_div_ps(_mm_sub_ps(one, cb), cs));
        const __m128 burnt = _mm_sub_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, ab), ps), _mm_mul_ps(pb, _mm_sub_ps(one, as))), both),
            _mm_mul_ps(m, both));
        return ShadeDetail::select(_mm_cmpeq_ps(ps, zero), flat, burnt);
    }
};
struct LinearBurnFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = ShadeDetail::one();
        const __m128 h = _mm_sub_ps(_mm_add_ps(cb, cs), one);
        const __m128 b = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(one, h));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(cs, as), _mm_sub_ps(one, ab)),
                                     _mm_mul_ps(_mm_mul_ps(cb, ab), _mm_sub_ps(one, as))),
                          _mm_mul_ps(_mm_mul_ps(b, ab), as));
    }
};

} // namespace Simd

} // namespace Orvex::DataStorage
