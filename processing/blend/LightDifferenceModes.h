#pragma once
// The contrast modes (linear light, vivid light, pin light, hard mix) and the comparing modes
// (difference, exclusion, subtract, divide): their formulas on the separable frame of
// SeparableModes.h, with their SSE2 formulas. Those of the light modes and hard mix give the
// scalar numerators bit for bit and keep the scalar quotient and store (sameValues).
//
// Every operation is single precision, rounded on its own, in the grouping written; the
// grouping decides the last bit. The SSE2 formulas compute the same numerator as their scalar
// twins (sums and products with their operands swapped only), except that divide's NaN ratio is 1
// there; the frame stores both forms alike.

#include "processing/blend/SeparableFormula.h"

#include <emmintrin.h>

namespace Orvex::DataStorage {

// 2·Cs + Cb − 1 summed from the left, limited to 0…1 (NaN passes).
struct internalFuncLinearLight : BlendValueFormula<internalFuncLinearLight>
{
    static float blend(float cb, float cs)
    {
        const float g = ((cs + cs) + cb) - 1.0f;
        return g > 1.0f ? 1.0f : (g < 0.0f ? 0.0f : g);
    }
};

// Burn by 2·Cs below one half (a NaN layer colour included), dodge by 2·Cs − 1 above. The ends of
// the layer colour come first, so a white layer gives 1 and a black one 0 whatever the backdrop;
// they also keep both divisions away from zero.
struct internalFuncVividLight : BlendValueFormula<internalFuncVividLight>
{
    static float blend(float cb, float cs)
    {
        if (cs >= 1.0f)
            return 1.0f;
        if (cs <= 0.0f)
            return 0.0f;
        float t;
        if (cs > 0.5f) {
            const float h = cs - 0.5f;
            const float q = cb / (1.0f - (h + h));
            t = 1.0f < q ? 1.0f : q;
        } else {
            const float q = (1.0f - cb) / (cs + cs);
            t = 1.0f - (1.0f < q ? 1.0f : q);
        }
        return t > 1.0f ? 1.0f : (t < 0.0f ? 0.0f : t);
    }
};

struct internalFuncPinLight : BlendValueFormula<internalFuncPinLight>
{
    static float blend(float cb, float cs)
    {
        float b;
        if (cs > 0.5f) {
            float t = cs - 0.5f;
            t = t + t;
            b = t > cb ? t : cb;
        } else {
            const float t = cs + cs;
            b = t < cb ? t : cb;
        }
        return b > 1.0f ? 1.0f : (b < 0.0f ? 0.0f : b);
    }
};

// 1 where the layer colour exceeds the rounded 1 − Cb or the backdrop is at its maximum, else 0.
struct internalFuncHardMix : BlendValueFormula<internalFuncHardMix>
{
    static float blend(float cb, float cs)
    {
        const float t = 1.0f - cb;
        return (cs > t || t == 0.0f) ? 1.0f : 0.0f;
    }
};

// |Cb − Cs| in premultiplied form: ps + pb less twice the smaller one-sided term, so the sign of
// the difference is settled by the minimum alone (a NaN term gives pb).
struct internalFuncDifference
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float b = cb * ab, s = cs * as;
        const float ps = s * ab, pb = b * as;
        const float m = ps < pb ? ps : pb;
        return (s + b) - (m + m);
    }
};

// f + g − 2fg with f, g the premultiplied layer and backdrop colours.
struct internalFuncExclusion
{
    static float compose(float cs, float cb, float as, float ab)
    {
        const float g = cb * ab, f = cs * as;
        const float t = ((g * as) + (f * ab)) - ((f + f) * g);
        const float u = ((1.0f - ab) * f) + ((1.0f - as) * g);
        return t + u;
    }
};

struct internalFuncSubtract : BlendValueFormula<internalFuncSubtract>
{
    static float blend(float cb, float cs)
    {
        const float t = cb - cs;
        return t > 0.0f ? t : 0.0f;
    }
};

// A black layer colour gives 1, also over a black backdrop.
struct internalFuncDivide : BlendValueFormula<internalFuncDivide>
{
    static float blend(float cb, float cs) { return cb >= cs ? 1.0f : cb / cs; }
};

namespace Simd {

struct DifferenceFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 b = _mm_mul_ps(cb, ab), s = _mm_mul_ps(cs, as);
        // minps gives its second operand on a tie or a NaN, as the scalar test does.
        const __m128 m = _mm_min_ps(_mm_mul_ps(s, ab), _mm_mul_ps(b, as));
        return _mm_sub_ps(_mm_add_ps(s, b), _mm_add_ps(m, m));
    }
};

struct ExclusionFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 g = _mm_mul_ps(cb, ab), f = _mm_mul_ps(cs, as);
        const __m128 t = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(ab, f), _mm_mul_ps(as, g)),
                                    _mm_mul_ps(_mm_mul_ps(f, g), _mm_set1_ps(2.0f)));
        const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, as), g), _mm_mul_ps(_mm_sub_ps(one, ab), f));
        return _mm_add_ps(t, u);
    }
};

// The general numerator with the blend term added last: (B·ab)·as + ((1 − as)·(ab·Cb) +
// (1 − ab)·(as·Cs)), the same sums as the scalar form.
[[gnu::always_inline]] inline __m128 generalCompose(__m128 cs, __m128 cb, __m128 as, __m128 ab, __m128 b)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 p1 = _mm_mul_ps(_mm_mul_ps(b, ab), as);
    const __m128 p2 = _mm_mul_ps(_mm_sub_ps(one, as), _mm_mul_ps(ab, cb));
    const __m128 p3 = _mm_mul_ps(_mm_sub_ps(one, ab), _mm_mul_ps(as, cs));
    return _mm_add_ps(p1, _mm_add_ps(p2, p3));
}

// The light modes and hard mix: four-lane forms of the scalar numerators, operation for operation
// (sameValues), so that the frame keeps the scalar quotient and rounding. Both branches of a test
// are computed and chosen by lane; min(1, g) and max(0, g) let a NaN pass as the scalar tests do.
namespace LightDetail {
inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// g > 1 ? 1 : (g < 0 ? 0 : g)
inline __m128 clamp01(__m128 g)
{
    return _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), g));
}
} // namespace LightDetail

struct LinearLightFn
{
    static constexpr bool available = false;
    static constexpr bool sameValues = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 g = _mm_sub_ps(_mm_add_ps(_mm_add_ps(cs, cs), cb), _mm_set1_ps(1.0f));
        return generalCompose(cs, cb, as, ab, LightDetail::clamp01(g));
    }
};

struct VividLightFn
{
    static constexpr bool available = false;
    static constexpr bool sameValues = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
        const __m128 h = _mm_sub_ps(cs, _mm_set1_ps(0.5f));
        const __m128 dodge = _mm_min_ps(one, _mm_div_ps(cb, _mm_sub_ps(one, _mm_add_ps(h, h))));
        const __m128 burn = _mm_sub_ps(one, _mm_min_ps(one, _mm_div_ps(_mm_sub_ps(one, cb), _mm_add_ps(cs, cs))));
        const __m128 t = LightDetail::clamp01(LightDetail::select(_mm_cmpgt_ps(cs, _mm_set1_ps(0.5f)), dodge, burn));
        // The ends of the layer colour first: 1 from white, 0 from black.
        const __m128 b = LightDetail::select(_mm_cmple_ps(cs, zero), zero, t);
        return generalCompose(cs, cb, as, ab, LightDetail::select(_mm_cmpge_ps(cs, one), one, b));
    }
};

struct PinLightFn
{
    static constexpr bool available = false;
    static constexpr bool sameValues = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 h = _mm_sub_ps(cs, _mm_set1_ps(0.5f));
        // max(t, cb) is t > cb ? t : cb and min(t, cb) t < cb ? t : cb, the scalar tests.
        const __m128 lighter = _mm_max_ps(_mm_add_ps(h, h), cb);
        const __m128 darker = _mm_min_ps(_mm_add_ps(cs, cs), cb);
        const __m128 b = LightDetail::select(_mm_cmpgt_ps(cs, _mm_set1_ps(0.5f)), lighter, darker);
        return generalCompose(cs, cb, as, ab, LightDetail::clamp01(b));
    }
};

struct HardMixFn
{
    static constexpr bool available = false;
    static constexpr bool sameValues = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 t = _mm_sub_ps(one, cb);
        const __m128 full = _mm_or_ps(_mm_cmpgt_ps(cs, t), _mm_cmpeq_ps(t, _mm_setzero_ps()));
        return generalCompose(cs, cb, as, ab, _mm_and_ps(full, one));
    }
};

struct SubtractFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        // maxps gives +0 where the difference is not above zero, NaN included.
        return generalCompose(cs, cb, as, ab, _mm_max_ps(_mm_sub_ps(cb, cs), _mm_setzero_ps()));
    }
};

struct DivideFn
{
    static constexpr bool available = true;
    static __m128 compose(__m128 cs, __m128 cb, __m128 as, __m128 ab)
    {
        // The quotient where Cb < Cs, else 1 (a NaN on either side too); other lanes are dropped.
        const __m128 below = _mm_cmplt_ps(cb, cs);
        const __m128 b = _mm_or_ps(_mm_and_ps(below, _mm_div_ps(cb, cs)), _mm_andnot_ps(below, _mm_set1_ps(1.0f)));
        return generalCompose(cs, cb, as, ab, b);
    }
};

} // namespace Simd

} // namespace Orvex::DataStorage
