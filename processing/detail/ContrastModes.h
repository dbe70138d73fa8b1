#pragma once
// Overlay, hard light and soft light: their per-element numerators, scalar and SSE2, for the
// frame of detail/SeparableFrame.h (cs, as the layer's colour and alpha, cb, ab the backdrop's).
//
// Each numerator is written in the operation order that fixes its results to the bit; the two
// forms of a mode take the same branch at ties and give the same values (the multiply form's
// 2·(f·g) and (2·f)·g are equal, doubling being exact). The scalar forms add +0 to their products and partial sums so that a computed
// float result is never -0. The SSE2 forms compute every candidate and select by lane masks, the
// costly ones only when some lane of the group needs them.
//
// Included by SeparableModes.h; not for other users.

#include <cmath>
#include <emmintrin.h>

namespace Orvex::DataStorage {

// Overlay: hard light with the roles exchanged; the backdrop chooses the form. A backdrop of
// exactly one half (ab = 2f) takes the multiply form.
struct internalFuncOverlay
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float f = cb * ab + 0.0f;
        const float g = cs * as + 0.0f;
        float t;
        if (ab >= f + f) {
            const float gf = g * f + 0.0f;
            t = gf + gf;
        } else {
            const float p = (as - g) * (ab - f) + 0.0f;
            t = (as * ab + 0.0f) - (p + p);
        }
        return (((1.0f - ab) * g + (1.0f - as) * f) + 0.0f) + t;
    }
};

// Hard light: the layer chooses the form; a layer of exactly one half takes the multiply form.
struct internalFuncHardLight
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float both = as * ab;
        const float d = cb * ab;
        const float s = cs * as;
        float t;
        if (as >= s + s) {
            const float sd = s * d;
            t = sd + sd;
        } else {
            const float q = (as - s) * (ab - d);
            t = both - (q + q);
        }
        return ((1.0f - ab) * s + (1.0f - as) * d) + t;
    }
};

// Soft light: p stands for as·ab·(B(Cb, Cs) − Cb); the polynomial is (D(Cb) − Cb) / Cb of the
// low branch in a form that needs no division.
struct internalFuncSoftLight
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float g = cs * as;
        const float o = cb * ab;
        const float d = g + g;
        const float l = (d - as) * ab;
        float p;
        if (as >= d)
            p = (l * cb) * (1.0f - cb);
        else if (ab >= o * 4.0f)
            p = (l * cb) * (((cb * 16.0f) + 4.0f) * (cb - 1.0f) + 7.0f);
        else
            p = l * (std::sqrt(cb) - cb);
        return ((1.0f - ab) * g + (1.0f - as) * o) + (o * as + p);
    }
};

namespace Simd {

namespace ContrastDetail {
inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// Hard light's numerator with the chooser c (its premultiplied colour pc and alpha ac) and the
// other operand (po, ao): the multiply form where 2·pc <= ac, as the scalar test takes a chooser of
// exactly one half, else the screen form (NaN included).
inline __m128 hardLightOf(__m128 pc, __m128 ac, __m128 po, __m128 ao)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 e = _mm_mul_ps(pc, two);
    const __m128 m = _mm_cmple_ps(e, ac);
    __m128 t = _mm_mul_ps(e, po);
    if (_mm_movemask_ps(m) != 0xf) {
        const __m128 screen =
            _mm_sub_ps(_mm_mul_ps(ac, ao), _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(ac, pc), _mm_sub_ps(ao, po)), two));
        t = select(m, t, screen);
    }
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, ao), pc), _mm_mul_ps(_mm_sub_ps(one, ac), po)), t);
}
} // namespace ContrastDetail

struct OverlayFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        return ContrastDetail::hardLightOf(_mm_mul_ps(ab, cb), ab, _mm_mul_ps(as, cs), as);
    }
};

struct HardLightFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        return ContrastDetail::hardLightOf(_mm_mul_ps(as, cs), as, _mm_mul_ps(ab, cb), ab);
    }
};

// The (1 − Cb) candidate where 2g < as, the polynomial where 4o < ab, the square root elsewhere
// (strict tests: ties take the later candidate, which is equal there).
struct SoftLightFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 g = _mm_mul_ps(as, cs);
        const __m128 o = _mm_mul_ps(cb, ab);
        const __m128 k = _mm_sub_ps(_mm_mul_ps(g, _mm_set1_ps(2.0f)), as);
        const __m128 l = _mm_mul_ps(k, ab);
        const __m128 lc = _mm_mul_ps(l, cb);
        const __m128 low = _mm_cmplt_ps(k, _mm_setzero_ps());
        const __m128 quarter = _mm_cmplt_ps(_mm_mul_ps(_mm_set1_ps(4.0f), o), ab);
        __m128 p = _mm_mul_ps(_mm_sub_ps(one, cb), lc);
        const int lowBits = _mm_movemask_ps(low);
        if (lowBits != 0xf) {
            const __m128 poly = _mm_add_ps(
                _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(16.0f), cb), _mm_set1_ps(4.0f)), _mm_sub_ps(cb, one)),
                _mm_set1_ps(7.0f));
            __m128 high = _mm_mul_ps(poly, lc);
            if ((_mm_movemask_ps(_mm_or_ps(low, quarter))) != 0xf)
                high = ContrastDetail::select(quarter, high, _mm_mul_ps(_mm_sub_ps(_mm_sqrt_ps(cb), cb), l));
            p = ContrastDetail::select(low, p, high);
        }
        return _mm_add_ps(_mm_add_ps(p, _mm_mul_ps(as, o)),
                          _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, as), o), _mm_mul_ps(_mm_sub_ps(one, ab), g)));
    }
};

} // namespace Simd

} // namespace Orvex::DataStorage
