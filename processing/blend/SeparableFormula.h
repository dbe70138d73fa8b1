#pragma once
// What the formula headers of the separable modes (this folder and detail/) build on: the general
// numerator, the helpers of the dodge and burn values and BlendValueFormula. A formula header
// includes this one only; the kernels, factories and the mode table are in SeparableModes.h.

#include "processing/BlendModeKernel.h"

namespace Orvex::DataStorage {

namespace SeparableDetail {
// The general numerator of separable compositing with the blend value b.
inline float generalCompose(float cs, float cb, float as, float ab, float b)
{
    return ((cs * as) * (1.0f - ab) + (cb * ab) * (1.0f - as)) + (b * ab) * as;
}
inline float clamp01(float v)
{
    return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
}
inline float burn(float cb, float cs)
{
    if (cb >= 1.0f)
        return 1.0f;
    if (cs <= 0.0f)
        return 0.0f;
    const float t = (1.0f - cb) / cs;
    return 1.0f - (t > 1.0f ? 1.0f : t);
}
inline float dodge(float cb, float cs)
{
    if (cb <= 0.0f)
        return 0.0f;
    if (cs >= 1.0f)
        return 1.0f;
    const float t = cb / (1.0f - cs);
    return t > 1.0f ? 1.0f : t;
}
} // namespace SeparableDetail

// A formula type: compose(Cs, Cb, as, ab) gives the numerator n; modes that only define their
// blend value B(Cb, Cs) derive from BlendValueFormula.
template <class Mode> struct BlendValueFormula
{
    static float compose(float cs, float cb, float as, float ab)
    {
        return SeparableDetail::generalCompose(cs, cb, as, ab, Mode::blend(cb, cs));
    }
};

} // namespace Orvex::DataStorage
